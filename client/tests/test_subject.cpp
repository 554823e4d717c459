#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/app_bar.h"
#include "common/data_table.h"
#include "common/form.h"
#include "common/notices.h"
#include "config/config.h"
#include "student/student.h"
#include "subject/subject.h"
#include "test_env.h"

namespace {

// Two class rooms share the name "5A"; the later one is id 8.
const char* const kRooms =
    R"([{"id": 3, "class_room_name": "5A"}, {"id": 4, "class_room_name": "6B"},
                               {"id": 8, "class_room_name": "5A"}])";
const char* const kSubjects = R"([
  {"id": "21", "title": "Maths", "score_class_room": "20", "score_activity": "30", "score_exam": "50",
   "classRoom": {"id": 3, "class_room_name": "5A", "count_student": 32}},
  {"id": "22", "title": "English", "score_class_room": "10", "score_activity": 40, "score_exam": "50",
   "classRoom": {"id": 4, "class_room_name": "6B", "count_student": "28"}}])";

}  // namespace

class TestSubject : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    Subject* open() {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new Subject;
        env->nav()->push(screen);
        if (!ui::waitUntil([&] {
                return screen->listSubject().has_value() && !screen->classRoomNames().isEmpty();
            }))
            return nullptr;
        return screen;
    }
    DropdownField* dropdown(Subject* s) { return ui::find<DropdownField>(s, "classRoomDropdown"); }
    void choose(Subject* s, int index) {
        QComboBox* combo = dropdown(s)->combo();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    void fill(Subject* s, const QString& title, const QString& a, const QString& b,
              const QString& c) {
        ui::type(ui::find<TextField>(s, "subjectTitle"), title);
        ui::type(ui::find<TextField>(s, "scoreClassRoom"), a);
        ui::type(ui::find<TextField>(s, "scoreActivity"), b);
        ui::type(ui::find<TextField>(s, "scoreExam"), c);
    }
    QStringList formTexts(Subject* s) {
        QStringList out;
        for (const char* name : {"subjectTitle", "scoreClassRoom", "scoreActivity", "scoreExam"})
            out << ui::find<TextField>(s, name)->text();
        return out;
    }
    QAbstractButton* button(Subject* s) { return ui::find<QAbstractButton>(s, "addButton"); }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listclassroom", ScriptedReply::json(Json::parse(kRooms)));
        env->server.on("api/listsubject", ScriptedReply::json(Json::parse(kSubjects)));
    }
    void cleanup() { env.reset(); }

    void opensWithClassRoomsAndSubjects() {
        Subject* screen = open();
        QVERIFY(screen);
        // Both are sent at once, each on its own connection: they may arrive in either order.
        const QList<RecordedRequest> all = env->server.requests();
        QStringList actions;
        for (const RecordedRequest& r : all) {
            actions << r.action;
            QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id"}));
        }
        actions.sort();
        QCOMPARE(actions, (QStringList{"api/listclassroom", "api/listsubject"}));
        QCOMPARE(dropdown(screen)->items(), (QStringList{"5A", "6B", "5A"}));
        QCOMPARE(dropdown(screen)->value(), QString());
        QCOMPARE(ui::rows(screen->table()),
                 (QList<QStringList>{{"5A", "Maths", "20", "30", "50", "32", ""},
                                     {"6B", "English", "10", "40", "50", "28", ""}}));
        env->translation.switchLang("en");
        QStringList headers;
        for (int i = 0; i < screen->table()->columnCount(); ++i)
            headers << screen->table()->headerText(i);
        QCOMPARE(headers,
                 (QStringList{"Class room", "Subject", "Class room score weight",
                              "Activity score weight", "Exam score weight", "Students", ""}));
        // The report shows real scores under the same keys; here they are the weights.
        env->translation.switchLang("lo");
        // Zero-width spaces between the words: a narrow header wraps there, not inside one.
        QCOMPARE(screen->table()->headerText(2), QStringLiteral("ສັດສ່ວນ\u200bຄະແນນ\u200bຫ້ອງຮຽນ"));
        QCOMPARE(screen->table()->headerText(3), QStringLiteral("ສັດສ່ວນ\u200bຄະແນນ\u200bກິດຈະກຳ"));
        QCOMPARE(screen->table()->headerText(4), QStringLiteral("ສັດສ່ວນ\u200bຄະແນນ\u200bສອບເສັງ"));
        env->translation.switchLang("en");
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Subject"));
        QVERIFY(env->console.isEmpty());
    }

    void onWindowsTheTableUsesItsFixedWidths() {
        config::setPlatformProvider([] { return std::optional<QString>("windows"); });
        Subject* screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->table()->horizontalHeader()->sectionSize(2), 140);
        QCOMPARE(screen->table()->horizontalHeader()->sectionSize(6), 100);
        QCOMPARE(screen->table()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    }

    void emptyInputsAreRefusedAndNothingIsSent() {
        Subject* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        ui::type(ui::find<TextField>(screen, "scoreActivity"), "30");
        ui::click(button(screen));
        QCOMPARE(dropdown(screen)->errorText(), QStringLiteral("Please select class room"));
        QCOMPARE(ui::find<TextField>(screen, "subjectTitle")->errorText(),
                 QStringLiteral("Please enter subject"));
        QCOMPARE(ui::find<TextField>(screen, "scoreClassRoom")->errorText(),
                 QStringLiteral("Please enter the class room score weight"));
        QCOMPARE(ui::find<TextField>(screen, "scoreActivity")->errorText(), QString());
        QCOMPARE(ui::find<TextField>(screen, "scoreExam")->errorText(),
                 QStringLiteral("Please enter the exam score weight"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/addsubject"), 0);
    }

    void addingSendsTheLastClassRoomOfTheChosenName() {
        Subject* screen = open();
        QVERIFY(screen);
        env->server.on("api/addsubject", ScriptedReply::json(Json{{"id", "23"}}));
        choose(screen, 0);  // the first "5A" in the list
        fill(screen, "Physics", "-5", "abc", "200");
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/addsubject"));
        const RecordedRequest r = env->server.last("api/addsubject");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "class_room_id", "title",
                                         "score_class_room", "score_activity", "score_exam"}));
        QCOMPARE(r.value("class_room_id"), QStringLiteral("8"));
        QCOMPARE(r.value("title"), QStringLiteral("Physics"));
        // Weights go as typed: no parsing, no bounds, no sum.
        QCOMPARE(r.value("score_class_room"), QStringLiteral("-5"));
        QCOMPARE(r.value("score_activity"), QStringLiteral("abc"));
        QCOMPARE(r.value("score_exam"), QStringLiteral("200"));
        QVERIFY(env->server.waitFor("api/listsubject", 2));
        QVERIFY(ui::waitUntil([&] { return formTexts(screen) == QStringList{"", "", "", ""}; }));
        QCOMPARE(dropdown(screen)->value(), QString());
        QCOMPARE(dropdown(screen)->combo()->currentIndex(), -1);

        // The selection was reset: the next press is refused.
        fill(screen, "Physics", "1", "2", "3");
        ui::click(button(screen));
        QCOMPARE(dropdown(screen)->errorText(), QStringLiteral("ກະລຸນາເລືອກຫ້ອງຮຽນ"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/addsubject"), 1);
        choose(screen, 1);
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/addsubject", 2));
        QCOMPARE(env->server.last("api/addsubject").value("class_room_id"), QStringLiteral("4"));
    }

    void aNameNoClassRoomHasSendsNoClassRoomId() {
        Subject* screen = open();
        QVERIFY(screen);
        // A subject whose class room is no longer in the list puts that name in the form.
        Json orphan = Json::parse(kSubjects).at(0);
        orphan["classRoom"]["class_room_name"] = "gone";
        screen->selecteditSubject(orphan);
        QCOMPARE(dropdown(screen)->value(), QStringLiteral("gone"));
        env->server.once("api/editsubject", ScriptedReply::json(Json{{"id", "21"}}));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/editsubject"));
        const RecordedRequest r = env->server.last("api/editsubject");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "title", "score_class_room",
                                         "score_activity", "score_exam", "id"}));
    }

    void editingFillsTheFormAndTheLaterRowWins() {
        Subject* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        ui::clickCell(screen->table(), 0, 6, 1);
        QCOMPARE(formTexts(screen), (QStringList{"Maths", "20", "30", "50"}));
        QCOMPARE(dropdown(screen)->value(), QStringLiteral("5A"));
        QCOMPARE(screen->editingId(), 21);
        QCOMPARE(button(screen)->text(), QStringLiteral("Edit"));
        // A weight that is a number cannot be put into the form: the first row stays.
        ui::clickCell(screen->table(), 1, 6, 1);
        QCOMPARE(screen->editingId(), 21);
        QCOMPARE(formTexts(screen), (QStringList{"Maths", "20", "30", "50"}));

        Json second = Json::parse(kSubjects).at(1);
        second["score_activity"] = "40";
        screen->selecteditSubject(second);
        QCOMPARE(formTexts(screen), (QStringList{"English", "10", "40", "50"}));
        QCOMPARE(dropdown(screen)->value(), QStringLiteral("6B"));
        QCOMPARE(screen->editingId(), 22);

        env->server.once("api/editsubject", ScriptedReply::json({}, 500));
        ui::click(button(screen));
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{"Wrong edit subject"}; }));
        QVERIFY(screen->editing());
        QCOMPARE(formTexts(screen), (QStringList{"English", "10", "40", "50"}));

        env->server.once("api/editsubject", ScriptedReply::json(Json{{"id", "22"}}));
        ui::type(ui::find<TextField>(screen, "scoreExam"), "45");
        ui::click(button(screen));
        QVERIFY(ui::waitUntil([&] { return !screen->editing(); }));
        const RecordedRequest r = env->server.last("api/editsubject");
        QCOMPARE(r.names(),
                 (QStringList{"tokenID", "teacher_id", "class_room_id", "title", "score_class_room",
                              "score_activity", "score_exam", "id"}));
        QCOMPARE(r.value("class_room_id"), QStringLiteral("4"));
        QCOMPARE(r.value("score_exam"), QStringLiteral("45"));
        QCOMPARE(r.value("id"), QStringLiteral("22"));
        QCOMPARE(formTexts(screen), (QStringList{"", "", "", ""}));
        QCOMPARE(dropdown(screen)->value(), QString());
        QCOMPARE(button(screen)->text(), QStringLiteral("Add"));
        QVERIFY(env->server.waitFor("api/listsubject", 2));
    }

    void deletingSendsTheIdAsANumberAndReloads() {
        Subject* screen = open();
        QVERIFY(screen);
        env->server.once("api/deletesubject", ScriptedReply::json(Json{{"id", "22"}}));
        ui::clickCell(screen->table(), 1, 6, 0);
        QVERIFY(env->server.waitFor("api/deletesubject"));
        const RecordedRequest r = env->server.last("api/deletesubject");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "id"}));
        QCOMPARE(r.value("id"), QStringLiteral("22"));
        QVERIFY(env->server.waitFor("api/listsubject", 2));
        env->server.once("api/deletesubject", ScriptedReply::empty(200));
        ui::clickCell(screen->table(), 0, 6, 0);
        QVERIFY(env->server.waitFor("api/deletesubject", 2));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/listsubject"), 2);  // no body, no reload
        QVERIFY(env->console.isEmpty());
    }

    void failures_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("console");
        QTest::newRow("class rooms refused")
            << "api/listclassroom" << ScriptedReply::json({}, 500) << "Wrong List class room";
        QTest::newRow("class rooms not a list")
            << "api/listclassroom" << ScriptedReply::json(Json{{"id", 1}})
            << "Wrong List class room";
        QTest::newRow("class rooms answered with no body")
            << "api/listclassroom" << ScriptedReply::empty(200) << "Wrong List class room";
        QTest::newRow("class room name a number")
            << "api/listclassroom"
            << ScriptedReply::json(Json::parse(R"([{"id": 1, "class_room_name": 5}])"))
            << "Wrong List class room";
        QTest::newRow("subjects refused")
            << "api/listsubject" << ScriptedReply::json({}, 500) << "Wrong List subject";
        QTest::newRow("a subject without its class room")
            << "api/listsubject"
            << ScriptedReply::json(Json::parse(R"([{"id": "1", "title": "x"}])"))
            << "Wrong List subject";
    }
    void failures() {
        QFETCH(QString, action);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, console);
        env->server.on(action, reply);
        env->loggedIn();
        env->startApp();
        auto* screen = new Subject;
        env->nav()->push(screen);
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{console}; }));
        QVERIFY(env->settle());
        QCOMPARE(env->console, QStringList{console});
        if (action == "api/listsubject") {
            QVERIFY(!screen->listSubject());
            QVERIFY(ui::find<QWidget>(screen, "waveSpinner")->isVisible());
        } else {
            QVERIFY(screen->classRoomNames().isEmpty());
            QVERIFY(dropdown(screen)->items().isEmpty());
        }
    }

    void failedAddsAndDeletesKeepTheScreen() {
        Subject* screen = open();
        QVERIFY(screen);
        env->server.once("api/addsubject", ScriptedReply::json({}, 422));
        choose(screen, 1);
        fill(screen, "Art", "1", "2", "3");
        ui::click(button(screen));
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{"Wrong add subject"}; }));
        QCOMPARE(formTexts(screen), (QStringList{"Art", "1", "2", "3"}));
        QCOMPARE(dropdown(screen)->value(), QStringLiteral("6B"));
        env->server.once("api/deletesubject", ScriptedReply::json({}, 500));
        ui::clickCell(screen->table(), 0, 6, 0);
        QVERIFY(ui::waitUntil([&] { return env->console.size() == 2; }));
        QCOMPARE(env->console.last(), QStringLiteral("Wrong delete subject"));
        QCOMPARE(env->server.countFor("api/listsubject"), 1);
    }

    // The screen sends the weights as typed; the server's refusal is told in the
    // teacher's language.
    void aRefusedWeightIsToldInTheTeachersLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("lo") << "lo" << QStringLiteral("ສັດສ່ວນຄະແນນແຕ່ລະອັນຕ້ອງເປັນຈຳນວນເຕັມແຕ່ 0 ຫາ 100");
        QTest::newRow("en") << "en"
                            << QStringLiteral(
                                   "Each score weight must be a whole number from 0 to 100");
    }
    void aRefusedWeightIsToldInTheTeachersLanguage() {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        Subject* screen = open();
        QVERIFY(screen);
        env->translation.switchLang(lang);
        env->server.once("api/addsubject",
                         ScriptedReply::json(Json{{"error",
                                                   "The exam score weight must be a whole "
                                                   "number from 0 to 100."},
                                                  {"code", "invalid_weight"}},
                                             422));
        choose(screen, 1);
        fill(screen, "Art", "abc", "-5", "999");
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/addsubject"));
        const RecordedRequest sent = env->server.last("api/addsubject");
        QCOMPARE(sent.value("score_class_room"), QStringLiteral("abc"));
        QCOMPARE(sent.value("score_activity"), QStringLiteral("-5"));
        QCOMPARE(sent.value("score_exam"), QStringLiteral("999"));
        QVERIFY(ui::waitUntil([&] { return env->app()->notices()->currentText() == text; }));
        QCOMPARE(formTexts(screen), (QStringList{"Art", "abc", "-5", "999"}));
    }

    void theStudentsButtonOpensTheSubjectsClassRoom() {
        env->server.on("api/liststudent", ScriptedReply::json(Json::array()));
        Subject* screen = open();
        QVERIFY(screen);
        ui::clickCell(screen->table(), 1, 5);
        auto* student = env->top<Student>();
        QVERIFY(student);
        QCOMPARE(student->data(), Json::parse(kSubjects).at(1).at("classRoom"));
        QVERIFY(env->server.waitFor("api/liststudent"));
        QCOMPARE(env->server.last("api/liststudent").value("class_room_id"), QStringLiteral("4"));
        ui::click(ui::find<QAbstractButton>(student->appBar(), "backButton"));
        QCOMPARE(env->top<Subject>(), screen);
    }
};

SORVANE_TEST_MAIN(TestSubject)
#include "test_subject.moc"
