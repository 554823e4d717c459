#include <QLabel>
#include <QtTest>

#include "activity/activity_histort.h"
#include "app/my_app.h"
#include "common/overlay.h"
#include "common/wave_spinner.h"
#include "config/config.h"
#include "test_env.h"

namespace {

ActivityHistory::Inputs inputs() {
    return {Json(2),
            QStringLiteral("ວຽກບ້ານ"),
            Json(3),
            QStringLiteral("5A"),
            Json("21"),
            QStringLiteral("Maths"),
            Json::parse(R"({"id": 12, "student_code": "ST002", "first_name": "Noy",
                            "last_name": "Phommachanh"})")};
}

const char* const kRows = R"([
  {"date": "2026-12-21 08:00:00", "send": 1, "score": 7},
  {"date": "2026-12-22 08:00:00", "send": "1", "score": "9"},
  {"date": "2026-12-23 09:30:00", "send": 0, "score": 0}
])";

QString labelText(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

}  // namespace

class TestActivityHistory : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QWidget> window;

    // The view in a window of its own, as large as a dialog on a wide screen.
    ActivityHistory* show(ActivityHistory::Inputs in = inputs()) {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* view = new ActivityHistory(std::move(in), window.get());
        view->setGeometry(0, 0, 700, 680);
        window->show();
        return view;
    }
    bool spinning(ActivityHistory* view) {
        auto* spinner = view->findChild<WaveSpinner*>();
        return spinner && spinner->isVisible();
    }
    QStringList tileTexts(ActivityHistory* view) {
        QStringList out;
        for (QWidget* t : view->tiles())
            out << labelText(t, "tileDate") + '|' + labelText(t, "tileStatus") + '|' +
                       labelText(t, "tileScore") + '|' +
                       (t->property("sent").toBool() ? "teal" : "red");
        return out;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->loggedIn(7, "tok-123");
    }
    void cleanup() {
        window.reset();
        env.reset();
    }

    void asksForTheStudentsRowsOfTheSubjectAndActivity() {
        env->server.on("api/listhistoryactivity", ScriptedReply::json(Json::parse(kRows)));
        ActivityHistory* view = show();
        QVERIFY(env->server.waitFor("api/listhistoryactivity"));
        const RecordedRequest r = env->server.last("api/listhistoryactivity");
        QCOMPARE(r.names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "student_id", "activity_id"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-123"));
        QCOMPARE(r.value("teacher_id"), QStringLiteral("7"));
        QCOMPARE(r.value("subject_id"), QStringLiteral("21"));
        QCOMPARE(r.value("student_id"), QStringLiteral("12"));
        QCOMPARE(r.value("activity_id"), QStringLiteral("2"));
        QVERIFY(ui::waitUntil([&] { return !view->loading(); }));
        QVERIFY(env->console.isEmpty());
    }

    void showsOneTilePerRowWithDateStatusAndScore() {
        env->server.on("api/listhistoryactivity", ScriptedReply::json(Json::parse(kRows)));
        env->translation.switchLang("en");
        ActivityHistory* view = show();
        QVERIFY(spinning(view));
        QVERIFY(ui::waitUntil([&] { return !view->loading(); }));
        QVERIFY(!spinning(view));
        QCOMPARE(labelText(view, "historyHeading"), QStringLiteral("Score: ວຽກບ້ານ"));
        QCOMPARE(labelText(view, "historyName"),
                 QStringLiteral("Name: Noy Phommachanh, 5A, Subject: Maths"));
        // Only the number 1 counts as sent: the text "1" does not.
        QCOMPARE(tileTexts(view), (QStringList{"2026-12-21 |Sent/Joined|Score: 7|teal",
                                               "2026-12-22 |Not sent/joined|Score: 9|red",
                                               "2026-12-23 |Not sent/joined|Score: 0|red"}));
        env->translation.switchLang("lo");
        QCOMPARE(labelText(view->tiles().at(0), "tileStatus"), tx("Sent/Joined"));
        QVERIFY(tx("Sent/Joined") != QStringLiteral("Sent/Joined"));
        QVERIFY(labelText(view, "historyHeading").startsWith(tx("Score") + ": "));
    }

    void theSubjectTitleGoesThroughTheTranslationTable() {
        env->server.on("api/listhistoryactivity", ScriptedReply::json(Json::array()));
        ActivityHistory::Inputs in = inputs();
        in.subjectTitle = QStringLiteral("Lao");  // a text the Lao table holds
        ActivityHistory* view = show(in);
        QVERIFY(labelText(view, "historyName").endsWith(tx("Subject") + ": " + tx("Lao")));
        QVERIFY(tx("Lao") != QStringLiteral("Lao"));
    }

    void tilesPerRowFollowThePlatform_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("perRow");
        QTest::newRow("windows") << "windows" << 5;
        QTest::newRow("linux") << "linux" << 2;
    }
    void tilesPerRowFollowThePlatform() {
        QFETCH(QString, platform);
        QFETCH(int, perRow);
        config::setPlatformProvider([platform] { return std::optional<QString>(platform); });
        Json rows = Json::array();
        for (int i = 0; i < 6; ++i)
            rows.push_back({{"date", "2026-12-2" + std::to_string(i) + " 08:00:00"},
                            {"send", 1},
                            {"score", i}});
        env->server.on("api/listhistoryactivity", ScriptedReply::json(rows));
        ActivityHistory* view = show();
        QVERIFY(ui::waitUntil([&] { return view->tiles().size() == 6; }));
        QVERIFY(env->settle());
        const QList<QWidget*> tiles = view->tiles();
        for (QWidget* t : tiles) QCOMPARE(t->width(), t->height());
        QCOMPARE(tiles.at(perRow - 1)->y(), tiles.at(0)->y());
        QVERIFY(tiles.at(perRow)->y() > tiles.at(0)->y());
        QCOMPARE(tiles.at(perRow)->x(), tiles.at(0)->x());
    }

    void aStudentWithoutRowsShowsTheHeadingsAndAnEmptyGrid() {
        env->server.on("api/listhistoryactivity", ScriptedReply::json(Json::array()));
        ActivityHistory* view = show();
        QVERIFY(ui::waitUntil([&] { return !view->loading(); }));
        QVERIFY(!spinning(view));
        QVERIFY(view->tiles().isEmpty());
        QVERIFY(labelText(view, "historyName").contains("Noy Phommachanh"));
        QVERIFY(env->console.isEmpty());
    }

    void failuresKeepTheSpinner_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("reported");
        QTest::newRow("server error") << ScriptedReply::json(Json{{"error", "x"}}, 500) << true;
        QTest::newRow("no connection") << ScriptedReply::networkFailure() << true;
        QTest::newRow("not a list") << ScriptedReply::json(Json{{"date", "x"}}) << true;
        QTest::newRow("a row that is not a record")
            << ScriptedReply::json(Json::array({1})) << true;
        QTest::newRow("201") << ScriptedReply::json(Json::array(), 201) << false;
        QTest::newRow("no body") << ScriptedReply::empty(200) << false;
    }
    void failuresKeepTheSpinner() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, reported);
        env->server.on("api/listhistoryactivity", reply);
        ActivityHistory* view = show();
        QVERIFY(env->server.waitFor("api/listhistoryactivity"));
        QVERIFY(env->settle());
        QVERIFY(view->loading());
        QVERIFY(spinning(view));
        QCOMPARE(env->console,
                 reported ? QStringList{"Wrong List History Activity Score"} : QStringList{});
    }

    void shownDates_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("shown");
        QTest::newRow("19 characters") << R"("2026-12-24 08:15:00")"
                                       << "2026-12-24 ";
        QTest::newRow("exactly 8") << R"("08:15:00")"
                                   << "";
        QTest::newRow("too short to cut") << R"("2026")"
                                          << "2026";
        QTest::newRow("not text") << "20261224"
                                  << "20261224";
    }
    void shownDates() {
        QFETCH(QString, date);
        QFETCH(QString, shown);
        QCOMPARE(ActivityHistory::shownDate(Json::parse(date.toStdString())), shown);
    }

    void theDialogClosesOnATapOutsideAndEachOpeningAsksAgain() {
        env->server.on("api/listhistoryactivity", ScriptedReply::json(Json::parse(kRows)));
        MyApp* app = env->startApp();
        QWidget* screen = env->nav()->top();
        QVERIFY(app && screen);
        Overlay* dialog = ActivityHistory::open(screen, inputs());
        QVERIFY(env->server.waitFor("api/listhistoryactivity"));
        auto* view = dialog->findChild<ActivityHistory*>();
        QVERIFY(ui::waitUntil([&] { return view->tiles().size() == 3; }));
        // Seventy per cent of the screen's width.
        QCOMPARE(view->width(), screen->width() * 7 / 10);
        ui::tapOutside(dialog);
        QVERIFY(ui::waitUntil([&] { return ui::overlays(screen).isEmpty(); }));
        ActivityHistory::open(screen, inputs());
        QVERIFY(env->server.waitFor("api/listhistoryactivity", 2));
    }
};

SORVANE_TEST_MAIN(TestActivityHistory)
#include "test_activity_history.moc"
