#include <QLabel>
#include <QtTest>

#include "absent/absent_history.h"
#include "app/my_app.h"
#include "common/icons.h"
#include "common/screen.h"
#include "common/wave_spinner.h"
#include "config/config.h"
#include "test_env.h"

namespace {

const char* const kStudent =
    R"({"id": "12", "student_code": "ST002", "first_name": "Noy", "last_name": "Phommachanh"})";

Json rowOf(const char* date, const Json& absent, const Json& reason) {
    return Json{
        {"id", 1}, {"student_id", 12}, {"date", date}, {"absent", absent}, {"reason", reason}};
}

Json rows(int count) {
    Json out = Json::array();
    for (int i = 0; i < count; ++i)
        out.push_back(
            rowOf(qPrintable(QStringLiteral("2026-12-%1").arg(i + 1, 2, 10, QLatin1Char('0'))),
                  i % 2, 0));
    return out;
}

QString labelText(QWidget* tile, const char* name) {
    auto* label = ui::find<QLabel>(tile, QString::fromLatin1(name));
    return label ? label->text() : QString();
}

}  // namespace

class TestAbsentHistory : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    // Opens the dialog over a screen, as the attendance table's "History" button does.
    AbsentHistiry* open(Json student = Json::parse(kStudent), Json subjectId = "21") {
        env->loggedIn(7, "tok-123");
        if (!env->app()) {
            env->startApp();
            env->nav()->push(new Screen("Check Absent", true));
        }
        Overlay* dialog = AbsentHistiry::open(env->nav()->top(), 3, "5A", std::move(subjectId),
                                              "Maths", std::move(student));
        return qobject_cast<AbsentHistiry*>(dialog->panel());
    }
    bool loaded(AbsentHistiry* view) {
        return ui::waitUntil([&] { return !view->loading(); });
    }

private Q_SLOTS:
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void sendsTheSubjectAndTheStudentIdAsReceived_data() {
        QTest::addColumn<QString>("student");
        QTest::addColumn<QString>("subjectId");
        QTest::addColumn<QString>("sentStudent");
        QTest::addColumn<QString>("sentSubject");
        QTest::newRow("text ids") << kStudent << R"("21")"
                                  << "12"
                                  << "21";
        QTest::newRow("number ids") << R"({"id": 12, "first_name": "Noy", "last_name": "P"})"
                                    << "21"
                                    << "12"
                                    << "21";
    }
    void sendsTheSubjectAndTheStudentIdAsReceived() {
        QFETCH(QString, student);
        QFETCH(QString, subjectId);
        QFETCH(QString, sentStudent);
        QFETCH(QString, sentSubject);
        env->server.on("api/listhistoryabsent", ScriptedReply::json(Json::array()));
        open(Json::parse(student.toStdString()), Json::parse(subjectId.toStdString()));
        QVERIFY(env->server.waitFor("api/listhistoryabsent"));
        const RecordedRequest r = env->server.last("api/listhistoryabsent");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "subject_id", "student_id"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-123"));
        QCOMPARE(r.value("teacher_id"), QStringLiteral("7"));
        QCOMPARE(r.value("subject_id"), sentSubject);
        QCOMPARE(r.value("student_id"), sentStudent);
    }

    void theSpinnerStandsInUntilTheRowsArrive() {
        env->server.on("api/listhistoryabsent", ScriptedReply::json(rows(2)).after(300));
        AbsentHistiry* view = open();
        QVERIFY(ui::waitUntil([&] { return view->isVisible(); }));
        QVERIFY(view->spinner()->isVisible());
        QVERIFY(!view->grid()->isVisible());
        QCOMPARE(ui::find<QLabel>(view, "subjectLine")->text(), QStringLiteral("ວິຊາ: Maths"));
        QCOMPARE(ui::find<QLabel>(view, "nameLine")->text(),
                 QStringLiteral("ຊື່: Noy Phommachanh, 5A"));
        QVERIFY(loaded(view));
        QVERIFY(!view->spinner()->isVisible());
        QVERIFY(view->grid()->isVisible());
        QCOMPARE(view->grid()->tiles().size(), 2);
        env->translation.switchLang("en");
        QCOMPARE(ui::find<QLabel>(view, "subjectLine")->text(), QStringLiteral("Subject: Maths"));
        QCOMPARE(ui::find<QLabel>(view, "nameLine")->text(),
                 QStringLiteral("Name: Noy Phommachanh, 5A"));
        QCOMPARE(labelText(view->grid()->tiles().at(1), "status"), QStringLiteral("Present"));
        QVERIFY(env->console.isEmpty());
    }

    void eachTileShowsItsDayAndWhetherTheStudentCame_data() {
        QTest::addColumn<QString>("absent");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("background");
        const QColor teal(0x00, 0x96, 0x88), red200(0xef, 0x9a, 0x9a), red(0xf4, 0x43, 0x36);
        QTest::newRow("came") << "1"
                              << "0"
                              << "Present" << teal;
        QTest::newRow("came, a reason too: came is looked at first") << "1"
                                                                     << "1"
                                                                     << "Present" << teal;
        QTest::newRow("away with a reason") << "0"
                                            << "1"
                                            << "Absent (excused)" << red200;
        QTest::newRow("away without") << "0"
                                      << "0"
                                      << "Absent (unexcused)" << red;
        QTest::newRow("the text 1 is not a 1") << R"("1")"
                                               << R"("1")"
                                               << "Absent (unexcused)" << red;
        QTest::newRow("null marks") << "null"
                                    << "null"
                                    << "Absent (unexcused)" << red;
    }
    void eachTileShowsItsDayAndWhetherTheStudentCame() {
        QFETCH(QString, absent);
        QFETCH(QString, reason);
        QFETCH(QString, status);
        QFETCH(QColor, background);
        const Json row = rowOf("2026-12-21", Json::parse(absent.toStdString()),
                               Json::parse(reason.toStdString()));
        env->server.on("api/listhistoryabsent", ScriptedReply::json(Json::array({row})));
        AbsentHistiry* view = open();
        QVERIFY(loaded(view));
        env->translation.switchLang("en");
        QCOMPARE(view->grid()->tiles().size(), 1);
        QWidget* tile = view->grid()->tiles().first();
        QCOMPARE(labelText(tile, "date"), QStringLiteral("2026-12-21"));
        QCOMPARE(labelText(tile, "status"), status);
        // The tile's own ground, inside its margin.
        QCOMPARE(tile->grab().toImage().pixelColor(3, 3), background);
        // Its 50-point icon, by the one conversion of points the dashboard's 60 points
        // (80 pixels) follow too.
        QCOMPARE(icons::pixelsOf(60), 80);
        QLabel* icon = nullptr;
        for (QLabel* l : tile->findChildren<QLabel*>())
            if (!l->pixmap().isNull()) icon = l;
        QVERIFY(icon);
        QCOMPARE(icon->size(), QSize(icons::pixelsOf(50), icons::pixelsOf(50)));
        QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), icon->size());
    }

    void aStudentWithoutRowsShowsTheHeadingsAndAnEmptyGrid() {
        env->server.on("api/listhistoryabsent", ScriptedReply::json(Json::array()));
        AbsentHistiry* view = open();
        QVERIFY(loaded(view));
        QVERIFY(view->grid()->tiles().isEmpty());
        QVERIFY(!view->spinner()->isVisible());
        QVERIFY(ui::find<QLabel>(view, "nameLine")->isVisible());
    }

    void tilesPerRowFollowThePlatform_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("columns");
        QTest::newRow("windows") << "windows" << 5;
        QTest::newRow("linux") << "linux" << 2;
        QTest::newRow("android") << "android" << 2;
        QTest::newRow("unknown") << "" << 2;
    }
    void tilesPerRowFollowThePlatform() {
        QFETCH(QString, platform);
        QFETCH(int, columns);
        config::setPlatformProvider([platform]() -> std::optional<QString> {
            if (platform.isEmpty()) return std::nullopt;
            return platform;
        });
        env->server.on("api/listhistoryabsent", ScriptedReply::json(rows(7)));
        AbsentHistiry* view = open();
        QVERIFY(loaded(view));
        QCOMPARE(view->grid()->columns(), columns);
        const QList<QWidget*> tiles = view->grid()->tiles();
        QCOMPARE(tiles.size(), 7);
        // Seven rows: full lines of `columns` tiles, then the rest, each tile square.
        for (int i = 0; i < tiles.size(); ++i) {
            const QRect g = tiles[i]->geometry();
            QCOMPARE(g.width(), g.height());
            QCOMPARE(g.width(), tiles[0]->width());
            QCOMPARE(g.y(), tiles[i - i % columns]->y());
            QCOMPARE(g.x(), tiles[i % columns]->x());
            if (i % columns) QVERIFY(g.x() > tiles[i - 1]->x());
            if (i >= columns) QVERIFY(g.y() > tiles[i - columns]->y());
        }
        QCOMPARE(labelText(tiles[6], "date"), QStringLiteral("2026-12-07"));
    }

    void failuresKeepTheSpinner_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        const QStringList message{"Wrong List History Absent"};
        QTest::newRow("refused") << ScriptedReply::json(Json{{"error", "no"}}, 404) << message;
        QTest::newRow("no connection") << ScriptedReply::networkFailure() << message;
        QTest::newRow("not a list") << ScriptedReply::json(Json{{"date", "2026-12-01"}}) << message;
        QTest::newRow("rows that are not records")
            << ScriptedReply::json(Json::array({1, 2})) << message;
        QTest::newRow("another success status")
            << ScriptedReply::json(rows(2), 201) << QStringList{};
        QTest::newRow("no body") << ScriptedReply::empty(200) << QStringList{};
    }
    void failuresKeepTheSpinner() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        env->server.on("api/listhistoryabsent", reply);
        AbsentHistiry* view = open();
        QVERIFY(env->server.waitFor("api/listhistoryabsent"));
        QVERIFY(env->settle());
        QCOMPARE(env->console, console);
        QVERIFY(view->loading());
        QVERIFY(view->spinner()->isVisible());
        QVERIFY(!view->grid()->isVisible());
    }

    void theDialogIsSeventyPercentWideAndClosesOnATapOutside() {
        env->server.on("api/listhistoryabsent", ScriptedReply::json(rows(3)));
        AbsentHistiry* view = open();
        QVERIFY(loaded(view));
        auto* dialog = ui::overlay(env->nav()->top(), "absentHistoryDialog");
        QVERIFY(dialog);
        QCOMPARE(view->width(), dialog->width() * 7 / 10);
        ui::tapOutside(dialog);
        QVERIFY(
            ui::waitUntil([&] { return !ui::overlay(env->nav()->top(), "absentHistoryDialog"); }));
        // A new opening asks again and keeps nothing from the last one.
        AbsentHistiry* again = open();
        QVERIFY(env->server.waitFor("api/listhistoryabsent", 2));
        QVERIFY(loaded(again));
        QCOMPARE(again->grid()->tiles().size(), 3);
    }
};

SORVANE_TEST_MAIN(TestAbsentHistory)
#include "test_absent_history.moc"
