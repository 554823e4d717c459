#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/my_app.h"
#include "app/routes.h"
#include "classroom/class_room.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/notices.h"
#include "exam/exam.h"
#include "exam/exam_student.h"
#include "exam/question.h"
#include "login/login.h"
#include "student/student.h"
#include "subject/subject.h"
#include "test_env.h"

namespace {

Json rooms(int count = 0) {
    return Json::array({{{"id", 3}, {"class_room_name", "5A"}, {"count_student", count}}});
}

const char* const kSubjects = R"([{"id": "21", "title": "Maths", "score_class_room": "10",
    "score_activity": "20", "score_exam": "70",
    "classRoom": {"id": 3, "class_room_name": "5A", "count_student": 2}}])";

const char* const kStudents = R"([{"id": 11, "student_code": "S1", "first_name": "Ka",
    "last_name": "Vong"}])";

}  // namespace

// What the teacher is told when a request fails, and the Undo after a delete.
class TestFeedback : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    Notices* notices() const { return env->app()->notices(); }
    QString noticeText() const { return notices()->currentText(); }
    QAbstractButton* undoButton() const {
        return ui::find<QAbstractButton>(notices(), "noticeAction");
    }
    template <class T>
    T* open(QWidget* screen) {
        env->loggedIn(7, "tok-123");
        env->startApp();
        env->nav()->push(screen);
        return qobject_cast<T*>(screen);
    }
    ClassRoom* openClassRooms() {
        auto* screen = open<ClassRoom>(new ClassRoom);
        if (!ui::waitUntil([&] { return screen->listClassRoom().has_value(); })) return nullptr;
        return screen;
    }
    void addClassRoom(ClassRoom* screen, const QString& name) {
        ui::type(ui::find<TextField>(screen, "className"), name);
        ui::click(ui::find<QAbstractButton>(screen, "addButton"));
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listclassroom", ScriptedReply::json(rooms()));
        env->server.on("api/apitoken", ScriptedReply::text("tok-new"));
    }
    void cleanup() { env.reset(); }

    void anEndedSessionForgetsTheLoginAndGoesToLogin() {
        env->server.on("api/listclassroom",
                       ScriptedReply::json(Json{{"error",
                                                 "Your login has ended. Please log in "
                                                 "again."},
                                                {"code", "login_required"}},
                                           401));
        env->prefs->setUser(QStringLiteral("{\"id\":7}"));
        open<ClassRoom>(new ClassRoom);
        // An offer of the old session lapses with it.
        notices()->offer([] { return QStringLiteral("Class room deleted"); }, "Undo", [] {});
        QVERIFY(ui::waitUntil([&] { return env->top<Login>() != nullptr; }));
        QCOMPARE(env->nav()->count(), 1);
        QCOMPARE(env->prefs->userId(), std::nullopt);
        QCOMPARE(env->prefs->user(), std::nullopt);
        QCOMPARE(noticeText(), QStringLiteral("ການເຂົ້າສູ່ລະບົບໝົດອາຍຸແລ້ວ, ກະລຸນາເຂົ້າສູ່ລະບົບອີກຄັ້ງ"));
        QCOMPARE(notices()->waiting(), 0);
        // The screen's own console line stays.
        QVERIFY(env->console.contains(QStringLiteral("Wrong List class room")));
        // The new login screen fetches its token as any login screen does.
        QVERIFY(ui::waitUntil([&] { return !env->top<Login>()->tokenLoading(); }));
        QCOMPARE(env->prefs->apiToken(), std::optional<QString>("tok-new"));
    }

    void aStudentsRefusedExamEntryKeepsTheStudentOnTheExamScreen() {
        env->server.on("api/checkexam",
                       ScriptedReply::json(Json{{"error", "no"}, {"code", "login_required"}}, 401));
        // Even with a teacher's login in the store, the exam's token is not that login.
        auto* screen = open<ExamStudent>(new ExamStudent);
        ui::type(ui::find<TextField>(screen, "studentCode"), "S1");
        ui::type(ui::find<TextField>(screen, "examCode"), "ABCDEFGHIJ");
        screen->submitCheckExam();
        QVERIFY(env->server.waitFor("api/checkexam"));
        QVERIFY(env->settle());
        QCOMPARE(env->top<ExamStudent>(), screen);
        QCOMPARE(env->prefs->userId(), std::optional<qint64>(7));
        QCOMPARE(noticeText(), QString());
    }

    // The student's entry renews its token itself; a failure there is no teacher's notice.
    void aFailedTokenRenewalOnTheStudentsEntryRaisesNoNotice() {
        env->server.on("api/checkexam",
                       ScriptedReply::json(Json{{"error", "no"}, {"code", "login_required"}}, 401));
        env->server.on("api/apitoken", ScriptedReply::networkFailure());
        auto* screen = open<ExamStudent>(new ExamStudent);
        ui::type(ui::find<TextField>(screen, "studentCode"), "S1");
        ui::type(ui::find<TextField>(screen, "examCode"), "ABCDEFGHIJ");
        screen->submitCheckExam();
        QVERIFY(env->server.waitFor("api/apitoken"));
        // The console lines come as each answer is handled, and the notice right after.
        QVERIFY(ui::waitUntil(
            [&] { return env->console.contains("Errors api token") && ui::allAnswered(screen); }));
        QCOMPARE(noticeText(), QString());
        QVERIFY(!notices()->isVisible());
    }

    // A screen's failure raised after another screen replaced it is not told there.
    void aFailureOfAScreenNoLongerShownRaisesNoNotice() {
        env->server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
        env->server.on("api/addstudent", ScriptedReply::json(Json{{"error", "x"}}, 500).heldBack());
        auto* screen = open<Student>(routes::students(rooms()[0]));
        QVERIFY(ui::waitUntil([&] { return screen->listStudent().has_value(); }));
        ui::type(ui::find<TextField>(screen, "studentCode"), "S1");
        ui::type(ui::find<TextField>(screen, "firstName"), "Ka");
        ui::type(ui::find<TextField>(screen, "lastName"), "Vong");
        ui::click(ui::find<QAbstractButton>(screen, "addButton"));
        QVERIFY(env->server.waitFor("api/addstudent"));
        auto* other = new ExamStudent;
        env->nav()->push(other);
        QVERIFY(env->server.releaseOne("api/addstudent"));
        QVERIFY(ui::waitUntil([&] { return ui::allAnswered(screen); }));
        QCOMPARE(env->console.last(), QStringLiteral("Wrong add student"));
        QCOMPARE(noticeText(), QString());
    }

    void aFailedRequestShowsOneNoticeInTheTeachersLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("text");
        const ScriptedReply taken = ScriptedReply::json(
            Json{{"error", "Another student of this class room already has the student code S1."},
                 {"code", "student_code_taken"}},
            409);
        const ScriptedReply unknown =
            ScriptedReply::json(Json{{"error", "Some new reason."}, {"code", "brand_new"}}, 409);
        QTest::newRow("network lo")
            << "lo" << ScriptedReply::networkFailure() << QStringLiteral("ບໍ່ສາມາດເຊື່ອມຕໍ່ກັບເຊີບເວີໄດ້");
        QTest::newRow("network en")
            << "en" << ScriptedReply::networkFailure() << QStringLiteral("Cannot reach the server");
        QTest::newRow("409 lo") << "lo" << taken << QStringLiteral("ນັກຮຽນອື່ນໃນຫ້ອງນີ້ໃຊ້ລະຫັດນີ້ແລ້ວ");
        QTest::newRow("409 en") << "en" << taken
                                << QStringLiteral(
                                       "Another student of this class room already has this code");
        QTest::newRow("unknown code lo: the server's words")
            << "lo" << unknown << QStringLiteral("Some new reason.");
        QTest::newRow("no reason at all") << "en" << ScriptedReply::empty(404)
                                          << QStringLiteral("The server refused the request");
        QTest::newRow("500 lo") << "lo" << ScriptedReply::json(Json{{"error", "x"}}, 500)
                                << QStringLiteral("ເຊີບເວີມີບັນຫາ");
    }
    void aFailedRequestShowsOneNoticeInTheTeachersLanguage() {
        QFETCH(QString, lang);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, text);
        env->server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
        env->server.on("api/addstudent", reply);
        auto* screen = open<Student>(routes::students(rooms()[0]));
        QVERIFY(ui::waitUntil([&] { return screen->listStudent().has_value(); }));
        env->translation.switchLang(lang);
        ui::type(ui::find<TextField>(screen, "studentCode"), "S1");
        ui::type(ui::find<TextField>(screen, "firstName"), "Ka");
        ui::type(ui::find<TextField>(screen, "lastName"), "Vong");
        ui::click(ui::find<QAbstractButton>(screen, "addButton"));
        QVERIFY(ui::waitUntil([&] { return !noticeText().isEmpty(); }));
        QCOMPARE(noticeText(), text);
        QCOMPARE(notices()->waiting(), 0);
        QVERIFY(notices()->isVisible());
        // What the screen did before stays as it was: its console line, its form.
        QCOMPARE(env->console.last(), QStringLiteral("Wrong add student"));
        QCOMPARE(ui::find<TextField>(screen, "studentCode")->text(), QStringLiteral("S1"));
    }

    // A notice is drawn over the screen's controls: a press on one of them goes to the
    // control, not to the notice. An offer's own button still takes its press.
    void aNoticeLetsThePressesThroughToWhatLiesUnderIt() {
        env->server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
        env->server.on("api/addstudent", ScriptedReply::json(Json{{"error", "x"}}, 500));
        auto* screen = open<Student>(routes::students(rooms()[0]));
        QVERIFY(ui::waitUntil([&] { return screen->listStudent().has_value(); }));
        ui::type(ui::find<TextField>(screen, "studentCode"), "S1");
        ui::type(ui::find<TextField>(screen, "firstName"), "Ka");
        ui::type(ui::find<TextField>(screen, "lastName"), "Vong");
        ui::click(ui::find<QAbstractButton>(screen, "addButton"));
        QVERIFY(ui::waitUntil([&] { return notices()->isVisible(); }));
        QWidget* window = notices()->parentWidget();
        for (const QPoint& at : {notices()->rect().center(), QPoint(4, 4),
                                 ui::find<QWidget>(notices(), "noticeText")->geometry().center()}) {
            const QPoint inWindow = notices()->mapTo(window, at);
            QWidget* hit = window->childAt(inWindow);
            QVERIFY(hit);
            QVERIFY2(hit != notices() && !notices()->isAncestorOf(hit),
                     qPrintable(hit->objectName()));
        }
        notices()->offer([] { return QStringLiteral("Deleted"); }, "Undo", [] {});
        QAbstractButton* undo = undoButton();
        QVERIFY(undo->isVisible());
        const QPoint onUndo = undo->mapTo(window, undo->rect().center());
        QCOMPARE(window->childAt(onUndo), undo);
    }

    // The login screen tells a wrong password, and a server out of reach, itself: no
    // notice repeats either.
    void aLoginFailureIsToldByTheScreenAlone() {
        env->server.on("api/apitoken", ScriptedReply::text("tok"));
        env->startApp();
        QVERIFY(
            ui::waitUntil([&] { return env->top<Login>() && !env->top<Login>()->tokenLoading(); }));
        Login* login = env->top<Login>();
        env->server.once(
            "api/login",
            ScriptedReply::json(
                Json{{"error", "Wrong user name or password."}, {"code", "wrong_login"}}, 401));
        ui::type(ui::find<TextField>(login, "username"), "noy");
        ui::type(ui::find<TextField>(login, "password"), "bad");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(ui::waitUntil([&] { return login->loginFailed() && !login->loggingIn(); }));
        QVERIFY(env->settle());
        QCOMPARE(noticeText(), QString());
        env->server.on("api/login", ScriptedReply::networkFailure());
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        auto* failed = ui::find<QLabel>(login, "loginFailedText");
        QVERIFY(ui::waitUntil([&] {
            return !login->loggingIn() && failed->text() == QStringLiteral("ບໍ່ສາມາດເຊື່ອມຕໍ່ກັບເຊີບເວີໄດ້");
        }));
        QCOMPARE(noticeText(), QString());
    }

    void aShownNoticeFollowsALanguageSwitch() {
        env->server.on("api/addclassroom", ScriptedReply::networkFailure());
        ClassRoom* screen = openClassRooms();
        QVERIFY(screen);
        addClassRoom(screen, "5B");
        QVERIFY(ui::waitUntil([&] { return !noticeText().isEmpty(); }));
        QCOMPARE(noticeText(), QStringLiteral("ບໍ່ສາມາດເຊື່ອມຕໍ່ກັບເຊີບເວີໄດ້"));
        env->translation.switchLang("en");
        QCOMPARE(noticeText(), QStringLiteral("Cannot reach the server"));
        QCOMPARE(ui::find<QLabel>(notices(), "noticeText")->text(),
                 QStringLiteral("Cannot reach the server"));
    }

    void theNoticeNeverBlocksInput() {
        env->server.on("api/addclassroom", ScriptedReply::networkFailure());
        ClassRoom* screen = openClassRooms();
        QVERIFY(screen);
        addClassRoom(screen, "5B");
        QVERIFY(ui::waitUntil([&] { return !noticeText().isEmpty(); }));
        QVERIFY(ui::overlays(screen).isEmpty());
        // The banner covers only itself: the form above it takes typing and clicks.
        const QRect banner(notices()->mapTo(env->app(), QPoint(0, 0)), notices()->size());
        auto* add = ui::find<QAbstractButton>(screen, "addButton");
        QVERIFY(!banner.intersects(QRect(add->mapTo(env->app(), QPoint(0, 0)), add->size())));
        env->server.on("api/addclassroom",
                       ScriptedReply::json(Json{{"id", 9}, {"class_room_name", "5C"}}));
        addClassRoom(screen, "5C");
        QVERIFY(ui::waitUntil(
            [&] { return env->server.last("api/addclassroom").value("class_room_name") == "5C"; }));
        QVERIFY(ui::waitUntil([&] { return screen->listClassRoom()->size() == 2; }));
    }

    void noticesShowOneAtATimeWithACount() {
        env->startApp();
        notices()->show("First");
        notices()->show("Second");
        notices()->show("First");  // the same failure again is not told twice
        notices()->show("Third");
        QCOMPARE(noticeText(), QStringLiteral("First"));
        QCOMPARE(notices()->waiting(), 2);
        QCOMPARE(ui::find<QLabel>(notices(), "noticeCount")->text(), QStringLiteral("+2"));
        QVERIFY(notices()->timer()->isActive());
        QCOMPARE(notices()->timer()->interval(), Notices::kShowMs);
        // Its time runs out: the next one follows.
        notices()->next();  // what the timer does when it runs out
        QCOMPARE(noticeText(), QStringLiteral("Second"));
        QVERIFY(ui::find<QLabel>(notices(), "noticeCount")->isVisible());
        notices()->next();  // what the timer does when it runs out
        QCOMPARE(noticeText(), QStringLiteral("Third"));
        QVERIFY(!ui::find<QLabel>(notices(), "noticeCount")->isVisible());
        notices()->next();  // what the timer does when it runs out
        QCOMPARE(noticeText(), QString());
        QVERIFY(!notices()->isVisible());

        // An offer does not wait behind the others.
        notices()->show("Failure");
        notices()->offer([] { return QStringLiteral("Class room deleted"); }, "Undo", [] {});
        QCOMPARE(noticeText(), QStringLiteral("Class room deleted"));
        QCOMPARE(notices()->timer()->interval(), Notices::kActionMs);
        notices()->next();
        QCOMPARE(noticeText(), QStringLiteral("Failure"));
    }

    void undoBringsADeletedRecordBack_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("class room") << "classroom";
        QTest::newRow("subject") << "subject";
        QTest::newRow("student") << "student";
    }
    void undoBringsADeletedRecordBack() {
        QFETCH(QString, kind);
        env->server.on("api/listsubject", ScriptedReply::json(Json::parse(kSubjects)));
        env->server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
        env->server.on("api/deleteclassroom", ScriptedReply::json(rooms()[0]));
        env->server.on("api/deletesubject", ScriptedReply::json(Json::parse(kSubjects)[0]));
        env->server.on("api/deletestudent", ScriptedReply::json(Json::parse(kStudents)[0]));
        env->server.on("api/restore", ScriptedReply::json(Json{{"restored", kind.toStdString()}}));
        QString list;
        qint64 id = 0;
        DataTable* table = nullptr;
        int actionColumn = 0;
        if (kind == "classroom") {
            auto* s = open<ClassRoom>(new ClassRoom);
            list = "api/listclassroom", id = 3, table = s->table(), actionColumn = 2;
        } else if (kind == "subject") {
            auto* s = open<Subject>(new Subject);
            list = "api/listsubject", id = 21, table = s->table(), actionColumn = 6;
        } else {
            auto* s = open<Student>(routes::students(rooms()[0]));
            list = "api/liststudent", id = 11, table = s->table(), actionColumn = 2;
        }
        QVERIFY(ui::waitUntil([&] { return table->rowCount() == 1; }));
        ui::clickCell(table, 0, actionColumn, 0);
        QVERIFY(ui::waitUntil([&] { return undoButton() && undoButton()->isVisible(); }));
        QCOMPARE(notices()->timer()->interval(), Notices::kActionMs);
        QCOMPARE(undoButton()->text(), QStringLiteral("ເອົາຄືນ"));
        const int listsBefore = env->server.countFor(list);
        ui::click(undoButton());
        QVERIFY(env->server.waitFor("api/restore"));
        const RecordedRequest r = env->server.last("api/restore");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "kind", "id"}));
        QCOMPARE(r.value("kind"), kind);
        QCOMPARE(r.value("id"), QString::number(id));
        QVERIFY(env->server.waitFor(list, listsBefore + 1));
        QVERIFY(!notices()->isVisible());
    }

    void undoServesExamRoomsAndQuestionsToo_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("list");
        QTest::newRow("exam room") << "examroom"
                                   << "api/listexam";
        QTest::newRow("question") << "question"
                                  << "api/listquestion";
    }
    void undoServesExamRoomsAndQuestionsToo() {
        QFETCH(QString, kind);
        QFETCH(QString, list);
        const Json record = {{"id", "41"}, {"subject_id", "21"}, {"url_answer", "Zz9Kq2mW0o"}};
        env->server.on("api/deleteexam", ScriptedReply::json(record));
        env->server.on("api/deletequestion", ScriptedReply::json(record));
        env->server.on("api/restore", ScriptedReply::json(Json{{"restored", kind.toStdString()}}));
        QWidget* screen = nullptr;
        if (kind == "examroom") {
            auto* exam = open<Exam>(new Exam);
            exam->deleteExamRoom(record);
            screen = exam;
        } else {
            auto* question = open<Question>(new Question(record, "Maths", "5A"));
            question->deleteQuestion(record);
            screen = question;
        }
        QVERIFY(ui::waitUntil([&] { return undoButton() && undoButton()->isVisible(); }));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(screen, "alertDone") != nullptr; }));
        const int listsBefore = env->server.countFor(list);
        ui::click(undoButton());
        // The "deleted" alert goes with the deletion it announced.
        QVERIFY(ui::overlay(screen, "alertDone") == nullptr);
        QVERIFY(env->server.waitFor("api/restore"));
        QCOMPARE(env->server.last("api/restore").value("kind"), kind);
        QCOMPARE(env->server.last("api/restore").value("id"), QStringLiteral("41"));
        QVERIFY(env->server.waitFor(list, listsBefore + 1));
    }

    void theUndoOfferEndsWithItsTime() {
        env->server.on("api/deleteclassroom", ScriptedReply::json(rooms()[0]));
        ClassRoom* screen = openClassRooms();
        QVERIFY(screen);
        ui::clickCell(screen->table(), 0, 2, 0);
        QVERIFY(ui::waitUntil([&] { return undoButton() && undoButton()->isVisible(); }));
        notices()->next();  // what the timer does when it runs out
        QVERIFY(!notices()->isVisible());
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/restore"), 0);
    }

    void countsAreFreshWhenTheClassRoomListIsShownAgain() {
        env->server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
        env->server.on("api/importcsv", ScriptedReply::json(Json{{"inserted", 2}}));
        ClassRoom* screen = openClassRooms();
        QVERIFY(screen);
        QCOMPARE(ui::rows(screen->table()).first().at(1), QStringLiteral("0"));
        ui::clickCell(screen->table(), 0, 1);
        QVERIFY(ui::waitUntil([&] { return env->top<Student>() != nullptr; }));
        QTemporaryDir dir;
        const QString path = dir.filePath("students.xlsx");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 sheet");
        f.close();
        env->picker.next(PickedFile{"students.xlsx", path});
        env->server.on("api/listclassroom", ScriptedReply::json(rooms(2)));
        env->top<Student>()->importExcel();
        QVERIFY(env->server.waitFor("api/importcsv"));
        // Excel first, every file second.
        const QStringList filters = env->picker.filters.last().split(";;");
        QCOMPARE(filters.size(), 2);
        QVERIFY(filters[0].endsWith("(*.xlsx *.xls)"));
        QVERIFY(filters[1].endsWith("(*)"));
        env->nav()->pop();
        QVERIFY(ui::waitUntil([&] { return ui::rows(screen->table()).first().at(1) == "2"; }));
    }

    void onlyTheHintOfADropDownIsGrey() {
        env->startApp();
        auto* field = new DropdownField("Class Room", "Select Class Room");
        env->nav()->push(field);
        field->setItems({"5A", "6B"});
        QComboBox* combo = field->combo();
        combo->showPopup();
        QVERIFY(ui::waitUntil([&] { return combo->view()->isVisible(); }));
        QCOMPARE(combo->property("hint").toBool(), true);
        // The items' text as drawn: the darkest pixel of the list is the text's colour.
        const auto darkest = [](const QImage& image) {
            int value = 255;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    value = qMin(value, qGray(image.pixel(x, y)));
            return value;
        };
        const int items = darkest(combo->view()->grab().toImage());
        combo->hidePopup();
        QVERIFY2(items < 0x60, qPrintable(QString::number(items, 16)));
    }

    // Every control of every screen has a name a screen reader can say.
    void everyControlHasAnAccessibleName_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("lo") << "lo";
        QTest::newRow("en") << "en";
    }
    void everyControlHasAnAccessibleName() {
        QFETCH(QString, lang);
        env->loggedIn();
        env->startApp();
        env->translation.switchLang(lang);
        QList<QPair<QString, QWidget*>> screens = {
            {"home", routes::home()},
            {"login", routes::login()},
            {"signUp", routes::signUp()},
            {"students", routes::students(rooms()[0])},
            {"examStudent", routes::examStudent()},
            {"question", routes::question(Json{{"id", "41"}, {"subject_id", "21"}}, "Maths", "5A")},
            {"examAnswer",
             routes::examAnswer(Json{{"id", 41}, {"end_time", "2030-01-01 10:00:00"}},
                                Json{{"id", 11}, {"first_name", "Ka"}, {"last_name", "Vong"}},
                                std::nullopt)},
        };
        for (const auto& d : routes::destinations()) screens.append({d.id, d.open()});
        QStringList unnamed;
        for (const auto& [name, screen] : screens) {
            env->nav()->push(screen);
            QCoreApplication::processEvents();
            // The dialogs of a screen belong to it: the side menu, the network-loss alert.
            if (name == "Home") routes::openDrawer(screen);
            if (name == "login") dialogs::AlertLoss(screen, [] {});
            for (QWidget* w : screen->findChildren<QWidget*>()) {
                // The parts of a drop-down or a spin box are named by the control itself.
                // Tables name their cells through their model; the corner button is Qt's own.
                if (qobject_cast<QComboBox*>(w->parentWidget()) ||
                    qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                    qobject_cast<QAbstractItemView*>(w->parentWidget()))
                    continue;
                const auto* button = qobject_cast<QAbstractButton*>(w);
                const bool control =
                    button || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                    qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
                if (!control) continue;
                const bool named = !w->accessibleName().trimmed().isEmpty() ||
                                   (button && !button->text().trimmed().isEmpty());
                if (!named)
                    unnamed << name + ": " + w->metaObject()->className() + " " + w->objectName();
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
    }
};

SORVANE_TEST_MAIN(TestFeedback)
#include "test_feedback.moc"
