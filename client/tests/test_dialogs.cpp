#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "common/dialogs.h"
#include "common/screen.h"
#include "common/wave_spinner.h"
#include "test_env.h"

class TestDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Screen> screen;

    QStringList openNames() {
        QStringList out;
        for (Overlay* o : ui::overlays(screen.get())) out << o->objectName();
        return out;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        screen = std::make_unique<Screen>("Class room", false);
        screen->resize(800, 600);
        screen->show();
    }
    void cleanup() {
        screen.reset();
        env.reset();
    }

    void loadingClosesExactlyItsOwnDialog() {
        auto loading = dialogs::Loading(screen.get());
        dialogs::AlertDone(screen.get(), "Saved");
        QCOMPARE(openNames(), (QStringList{"loadingDialog", "alertDone"}));
        loading->close();
        loading->close();  // a second close is harmless
        QVERIFY(ui::waitUntil([&] { return openNames() == QStringList{"alertDone"}; }));
    }

    void loadingClosesWhenItsOperationLetsGo() {
        {
            auto loading = dialogs::Loading(screen.get());
            QCOMPARE(openNames(), QStringList{"loadingDialog"});
        }
        QVERIFY(ui::waitUntil([&] { return openNames().isEmpty(); }));
    }

    void tappingOutside_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closes");
        QTest::newRow("loading stays") << "loading" << false;
        QTest::newRow("success alert closes") << "done" << true;
        QTest::newRow("file error closes") << "error" << true;
        QTest::newRow("network loss stays") << "loss" << false;
    }
    void tappingOutside() {
        QFETCH(QString, kind);
        QFETCH(bool, closes);
        dialogs::LoadingHandle keep;
        if (kind == "loading") keep = dialogs::Loading(screen.get());
        if (kind == "done") dialogs::AlertDone(screen.get(), "Done");
        if (kind == "error") dialogs::fileError(screen.get(), "Bad file");
        if (kind == "loss") dialogs::AlertLoss(screen.get(), [] {});
        QCOMPARE(ui::overlays(screen.get()).size(), 1);
        ui::tapOutside(ui::overlays(screen.get()).first());
        if (closes) {
            QVERIFY(ui::waitUntil([&] { return ui::overlays(screen.get()).isEmpty(); }));
            return;
        }
        QVERIFY(env->settle());
        QCOMPARE(ui::overlays(screen.get()).size(), 1);
        // The back key does not close these either.
        QTest::keyClick(ui::overlays(screen.get()).first(), Qt::Key_Escape);
        QVERIFY(env->settle());
        QCOMPARE(ui::overlays(screen.get()).size(), 1);
    }

    void alertsShowTheirMessage() {
        Overlay* done = dialogs::AlertDone(screen.get(), "Successfull Deleted.!");
        QCOMPARE(ui::find<QLabel>(done, "message")->text(),
                 QStringLiteral("Successfull Deleted.!"));
        Overlay* error = dialogs::fileError(
            screen.get(), "Your file is not excel file\nThen extension xlsx, xls");
        QLabel* message = ui::find<QLabel>(error, "message");
        QCOMPARE(message->text(),
                 QStringLiteral("Your file is not excel file\nThen extension xlsx, xls"));
        QVERIFY(message->styleSheet().contains("#f44336"));
        QCOMPARE(openNames(), (QStringList{"alertDone", "fileError"}));  // two alerts stack
    }

    void networkLossRetriesFromItsButtonAndCloseMark_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("refresh button") << "refreshButton";
        QTest::newRow("close mark") << "closeMark";
    }
    void networkLossRetriesFromItsButtonAndCloseMark() {
        QFETCH(QString, control);
        int retries = 0;
        Overlay* alert = dialogs::AlertLoss(screen.get(), [&] { ++retries; });
        QVERIFY(
            ui::waitUntil([&] { return ui::find<QAbstractButton>(alert, control)->isVisible(); }));
        QCOMPARE(ui::find<QLabel>(alert, "title")->text(), QStringLiteral("ຂາດການເຊື່ອມຕໍ່ເຄືອຂ່າຍ"));
        ui::click(ui::find<QAbstractButton>(alert, control));
        QCOMPARE(retries, 1);
        QVERIFY(ui::waitUntil([&] { return ui::overlays(screen.get()).isEmpty(); }));
    }

    void dialogsDieWithTheirScreen() {
        QPointer<Overlay> alert = dialogs::AlertDone(screen.get(), "x");
        auto loading = dialogs::Loading(screen.get());
        screen.reset();
        QVERIFY(alert.isNull());
        QVERIFY(!loading->isOpen());
        loading->close();  // closing after the screen went is harmless
    }

    void waveBarsRiseInTurn() {
        // Bar 0 peaks at 240 ms; each next bar 100 ms later; all rest at 40 %.
        QCOMPARE(WaveSpinner::barScale(0, 240), 1.0);
        QCOMPARE(WaveSpinner::barScale(1, 340), 1.0);
        QCOMPARE(WaveSpinner::barScale(4, 640), 1.0);
        QCOMPARE(WaveSpinner::barScale(0, 600), 0.4);
        QCOMPARE(WaveSpinner::barScale(0, 240 + 1200), 1.0);  // one cycle is 1200 ms
        QVERIFY(WaveSpinner::barScale(1, 240) < WaveSpinner::barScale(0, 240));
    }
};

SORVANE_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
