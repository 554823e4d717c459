#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "common/data_table.h"
#include "config/config.h"
#include "exam/exam.h"
#include "exam/qr_code.h"
#include "exam/show_to_class.h"
#include "test_env.h"

namespace {

const char* const kExamRooms = R"([
  {"id": "41", "subject_id": "21", "start_time": "2024-03-05 08:00:00", "end_time": "2024-03-05 09:30:00",
   "url_answer": "O0lI1aB7xQ", "time_answer": "90",
   "subject": {"id": "21", "title": "Maths", "classRoom": {"id": 8, "class_room_name": "5A"}}}])";

// A finder pattern: a 7x7 dark ring, a light ring, a 3x3 dark centre, at (x, y).
bool finderAt(const QImage& image, int x, int y) {
    for (int dy = 0; dy < 7; ++dy)
        for (int dx = 0; dx < 7; ++dx) {
            const bool ring = dx == 0 || dy == 0 || dx == 6 || dy == 6;
            const bool centre = dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4;
            const bool dark = qGray(image.pixel(x + dx, y + dy)) < 128;
            if (dark != (ring || centre)) return false;
        }
    return true;
}

}  // namespace

class TestShowToClass : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    ShowToClass* openFromTheTable() {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new Exam;
        env->nav()->push(screen);
        if (!ui::waitUntil([&] { return screen->table()->rowCount() == 1; })) return nullptr;
        // The code cell's icon a screen reader names "Show to class", pressed where drawn.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(screen->table());
        QAccessibleInterface* cell =
            table && table->tableInterface() ? table->tableInterface()->cellAt(0, 4) : nullptr;
        const QStringList hint =
            cell ? cell->text(QAccessible::Description).split(QStringLiteral(", ")) : QStringList();
        const int show =
            static_cast<int>(hint.indexOf(QStringLiteral("2: ") + tx("Show to class", "action")));
        if (show < 0) return nullptr;
        ui::clickCell(screen->table(), 0, 4, screen->table()->offeredActions(0, 4).at(show));
        ShowToClass* view = nullptr;
        ui::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = qobject_cast<ShowToClass*>(w); v && v->isVisible()) view = v;
            return view && !view->address().isEmpty();
        });
        return view;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listclassroom", ScriptedReply::json(Json::array()));
        env->server.on("api/listexam", ScriptedReply::json(Json::parse(kExamRooms)));
    }
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ShowToClass*>(w)) delete w;
        env.reset();
    }

    void theRowShowsTheCodeTheAddressAndItsQrCode_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("expectedBase");
        QTest::newRow("the server's public address")
            << ScriptedReply::json({{"url", "https://exam.school.la/sorvane/exam"}})
            << "https://exam.school.la/sorvane/exam";
        // Without --public-url, or from an older server: the address this client reaches.
        QTest::newRow("none given") << ScriptedReply::json({{"url", ""}}) << QString();
        QTest::newRow("an older server") << ScriptedReply::empty(404) << QString();
    }
    void theRowShowsTheCodeTheAddressAndItsQrCode() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, expectedBase);
        if (expectedBase.isEmpty()) expectedBase = config::ip() + QStringLiteral("/exam");
        env->server.on("api/exampage", reply);
        ShowToClass* view = openFromTheTable();
        QVERIFY(view);
        QVERIFY(view->isFullScreen());
        const QString address = expectedBase + QStringLiteral("?code=O0lI1aB7xQ");
        QCOMPARE(view->address(), address);
        QCOMPARE(view->findChild<QLabel*>("pageAddress")->text(), address);
        auto* code = view->findChild<QLabel*>("shownCode");
        QCOMPARE(code->text(), QStringLiteral("O0lI1aB7xQ"));
        QCOMPARE(code->font().family(), QStringLiteral("Inconsolata"));
        QCOMPARE(view->findChild<QLabel*>("classTitle")->text(), QStringLiteral("Maths - 5A"));
        QCOMPARE(view->qrImage(), qr::encode(address.toUtf8()));
        QCOMPARE(env->server.last("api/exampage").method, QByteArray("GET"));
        ui::click(view->findChild<QPushButton*>("closeShowToClass"));
        QVERIFY(ui::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<ShowToClass*>(w) && w->isVisible()) return false;
            return true;
        }));
    }

    void theCodeIsEncodedIntoTheAddress_data() {
        QTest::addColumn<QString>("fromServer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "http://10.0.0.2/exam"
                               << "Ab12Cd34Ef"
                               << "http://10.0.0.2/exam?code=Ab12Cd34Ef";
        QTest::newRow("characters of an address") << "http://s/exam"
                                                  << "a b&c=d#e"
                                                  << "http://s/exam?code=a%20b%26c%3Dd%23e";
    }
    void theCodeIsEncodedIntoTheAddress() {
        QFETCH(QString, fromServer);
        QFETCH(QString, code);
        QFETCH(QString, address);
        QCOMPARE(ShowToClass::pageAddress(fromServer, code), address);
    }

    void theQrCodeHasItsFinderPatternsAndQuietZone() {
        const QImage a = qr::encode("http://10.0.0.2/exam?code=Ab12Cd34Ef");
        QVERIFY(!a.isNull());
        const int n = a.width() - 8;  // the symbol, without the quiet zone of 4 on each side
        QCOMPARE(a.height(), a.width());
        QCOMPARE((n - 17) % 4, 0);  // 17 + 4 x version modules
        QVERIFY(finderAt(a, 4, 4));
        QVERIFY(finderAt(a, 4 + n - 7, 4));
        QVERIFY(finderAt(a, 4, 4 + n - 7));
        QVERIFY(!finderAt(a, 4 + n - 7, 4 + n - 7));
        for (int i = 0; i < a.width(); ++i) {
            QCOMPARE(qGray(a.pixel(i, 0)), 255);
            QCOMPARE(qGray(a.pixel(0, i)), 255);
            QCOMPARE(qGray(a.pixel(i, a.height() - 1)), 255);
        }
        QVERIFY(a != qr::encode("http://10.0.0.2/exam?code=Ab12Cd34Eg"));
    }
};

SORVANE_TEST_MAIN(TestShowToClass)
#include "test_show_to_class.moc"
