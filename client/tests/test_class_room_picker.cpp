#include <QComboBox>
#include <QVBoxLayout>
#include <QtTest>

#include "app/my_app.h"
#include "common/class_room_picker.h"
#include "common/form.h"
#include "common/screen.h"
#include "subject/requests.h"
#include "test_env.h"

namespace {

// Two class rooms share the name "5A" and two subjects the title "Maths": the later record
// of each is the one a choice finds.
const char* const kRooms = R"([{"id": 3, "class_room_name": "5A"},
  {"id": 4, "class_room_name": "6B"}, {"id": 8, "class_room_name": "5A"}])";
const char* const kSubjects = R"([{"id": "21", "title": "Maths", "score_exam": "60"},
  {"id": "22", "title": "Lao"}, {"id": "23", "title": "Maths", "score_exam": "50"}])";
const char* const kOtherSubjects = R"([{"id": "31", "title": "Art"}])";

Json parse(const char* text) { return Json::parse(text); }

struct Seen {
    QString classRoom;
    Json classRoomId;
    QString subject;
    std::optional<Json> subjectRecord;
};

}  // namespace

class TestClassRoomPicker : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    Screen* screen = nullptr;
    ClassRoomPicker* picker = nullptr;
    QList<Seen> chosen;
    QStringList classRoomsChosen;

    // A screen holding a picker whose class rooms have arrived.
    bool open(ClassRoomPicker::SameClassRoom same = ClassRoomPicker::SameClassRoom::ClearsSubject) {
        env->loggedIn(7, "tok-123");
        env->startApp();
        screen = new Screen("Check Absent", false);
        picker = new ClassRoomPicker(subject::pickerLoads(), screen, same);
        auto* column = new QVBoxLayout(screen->content());
        column->addWidget(picker->classRoomField());
        column->addWidget(picker->subjectField());
        connect(picker, &ClassRoomPicker::classRoomChosen, this,
                [this](const ClassRoomPicker::Choice& c) { classRoomsChosen << c.name; });
        connect(picker, &ClassRoomPicker::chosen, this,
                [this](const ClassRoomPicker::Choice& c, const ClassRoomPicker::Choice& s) {
                    chosen << Seen{c.name, c.id(), s.name, s.record};
                });
        env->nav()->push(screen);
        picker->listDataClassRoom();
        return env->server.waitFor("api/listclassroom") &&
               ui::waitUntil([&] { return ui::allAnswered(picker); });
    }
    void choose(DropdownField* field, int index) {
        QComboBox* combo = field->combo();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    bool loading() { return ui::overlay(screen, "loadingDialog") != nullptr; }
    // Chooses the class room at `index` and waits for its subjects.
    bool chooseClassRoom(int index) {
        const int sent = env->server.countFor("api/listsubjectbyclassroom");
        choose(picker->classRoomField(), index);
        return env->server.waitFor("api/listsubjectbyclassroom", sent + 1) &&
               ui::waitUntil([&] { return !loading(); });
    }
    QStringList offered(DropdownField* field) {
        QStringList out;
        for (int i = 0; i < field->combo()->count(); ++i) out << field->combo()->itemText(i);
        return out;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listclassroom", ScriptedReply::json(parse(kRooms)));
        env->server.on("api/listsubjectbyclassroom", ScriptedReply::json(parse(kSubjects)));
        chosen.clear();
        classRoomsChosen.clear();
    }
    void cleanup() {
        env.reset();
        screen = nullptr;
        picker = nullptr;
    }

    void eachChoiceLoadsTheNextListAndTheLastMatchIsChosen() {
        QVERIFY(open());
        const RecordedRequest rooms = env->server.last("api/listclassroom");
        QCOMPARE(rooms.names(), (QStringList{"tokenID", "teacher_id"}));
        QCOMPARE(rooms.value("teacher_id"), QStringLiteral("7"));
        QCOMPARE(picker->classRoomField()->items(), (QStringList{"5A", "6B", "5A"}));
        QVERIFY(picker->subjectField()->items().isEmpty());

        env->server.hold("api/listsubjectbyclassroom");
        choose(picker->classRoomField(), 0);  // the first "5A" of the list
        QVERIFY(loading());
        QCOMPARE(classRoomsChosen, QStringList{"5A"});
        QCOMPARE(picker->classRoom().id(), Json(8));
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom"));
        const RecordedRequest subjects = env->server.last("api/listsubjectbyclassroom");
        QCOMPARE(subjects.names(), (QStringList{"tokenID", "teacher_id", "class_room_id"}));
        QCOMPARE(subjects.value("class_room_id"), QStringLiteral("8"));
        env->server.release("api/listsubjectbyclassroom");
        QVERIFY(ui::waitUntil([&] { return !loading(); }));
        QCOMPARE(picker->subjectTitles(), (QStringList{"Maths", "Lao", "Maths"}));
        QVERIFY(chosen.isEmpty());

        choose(picker->subjectField(), 0);  // the first "Maths"
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0].classRoom, QStringLiteral("5A"));
        QCOMPARE(chosen[0].classRoomId, Json(8));
        QCOMPARE(chosen[0].subject, QStringLiteral("Maths"));
        QVERIFY(chosen[0].subjectRecord);
        QCOMPARE(chosen[0].subjectRecord->value("id", Json()), Json("23"));
        QCOMPARE(chosen[0].subjectRecord->value("score_exam", Json()), Json("50"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.requests().size(), 2);
        QVERIFY(env->console.isEmpty());
    }

    void lastMatchTakesTheLastRecordOfTheName_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");  // the record's "id" text, "" for none
        QTest::newRow("the later of two") << kRooms << "5A"
                                          << "8";
        QTest::newRow("the only one") << kRooms << "6B"
                                      << "4";
        QTest::newRow("none of the name") << kRooms << "7C"
                                          << "";
        QTest::newRow("a name that is not text never matches")
            << R"([{"id": 1, "class_room_name": "5"}, {"id": 2, "class_room_name": 5}])"
            << "5"
            << "1";
        QTest::newRow("not a list") << R"({"id": 1, "class_room_name": "5A"})"
                                    << "5A"
                                    << "";
    }
    void lastMatchTakesTheLastRecordOfTheName() {
        QFETCH(QString, list);
        QFETCH(QString, name);
        QFETCH(QString, found);
        const auto record =
            ClassRoomPicker::lastMatch(Json::parse(list.toStdString()), "class_room_name", name);
        QCOMPARE(record ? json::textOf(record->value("id", Json())) : QString(), found);
    }

    // A class room choice empties the subjects at once: none of the former class room's
    // is offered or chosen, and its subjects arrive in place of the old ones.
    void anotherClassRoomClearsTheSubject() {
        QVERIFY(open());
        QVERIFY(chooseClassRoom(0));
        choose(picker->subjectField(), 2);
        QVERIFY(picker->subject().record);
        env->server.once("api/listsubjectbyclassroom",
                         ScriptedReply::json(parse(kOtherSubjects)).heldBack());
        choose(picker->classRoomField(), 1);
        QCOMPARE(picker->subjectField()->value(), QString());
        QCOMPARE(picker->subjectField()->combo()->count(), 0);
        QCOMPARE(picker->subject().record, std::nullopt);
        QVERIFY(picker->subjectTitles().isEmpty());
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom", 2));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").value("class_room_id"),
                 QStringLiteral("4"));
        QVERIFY(env->server.releaseOne("api/listsubjectbyclassroom"));
        QVERIFY(ui::waitUntil([&] { return !loading(); }));
        QCOMPARE(offered(picker->subjectField()), QStringList{"Art"});
        QCOMPARE(picker->subjectField()->combo()->currentIndex(), -1);
        QCOMPARE(chosen.size(), 1);
    }

    // Nothing chosen finds nothing, also where a subject's title is empty.
    void noSubjectChosenFindsNoSubject() {
        env->server.on("api/listsubjectbyclassroom",
                       ScriptedReply::json(parse(R"([{"id": "29", "title": ""}])")));
        QVERIFY(open());
        QVERIFY(chooseClassRoom(1));
        QCOMPARE(picker->subjectTitles(), QStringList{QString()});
        QCOMPARE(picker->subject().record, std::nullopt);
        QCOMPARE(picker->subject().id(), Json());
    }

    // The same class room chosen again starts the subject again too; a form keeps it.
    void theSameClassRoomAgain_data() {
        QTest::addColumn<bool>("form");
        QTest::addColumn<QString>("subject");
        QTest::newRow("choices") << false << "";
        QTest::newRow("form") << true << "Lao";
    }
    void theSameClassRoomAgain() {
        QFETCH(bool, form);
        QFETCH(QString, subject);
        QVERIFY(open(form ? ClassRoomPicker::SameClassRoom::KeepsSubject
                          : ClassRoomPicker::SameClassRoom::ClearsSubject));
        QVERIFY(chooseClassRoom(1));
        choose(picker->subjectField(), 1);
        QVERIFY(chooseClassRoom(1));
        QCOMPARE(picker->subjectField()->value(), subject);
        QCOMPARE(picker->subject().record.has_value(), form);
        // Another class room drops it in either case.
        QVERIFY(chooseClassRoom(0));
        QCOMPARE(picker->subjectField()->value(), QString());
        QCOMPARE(picker->subject().record, std::nullopt);
    }

    // The subjects of a class room chosen before answer late: they are not this one's.
    void aSubjectListForAnEarlierChoiceIsDropped() {
        QVERIFY(open());
        env->server.once("api/listsubjectbyclassroom",
                         ScriptedReply::json(parse(kSubjects)).heldBack());
        env->server.once("api/listsubjectbyclassroom", ScriptedReply::json(parse(kOtherSubjects)));
        choose(picker->classRoomField(), 0);
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom"));
        choose(picker->classRoomField(), 1);
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom", 2));
        QVERIFY(ui::waitUntil([&] { return picker->subjectTitles() == QStringList{"Art"}; }));
        QVERIFY(env->server.releaseOne("api/listsubjectbyclassroom"));
        QVERIFY(env->settle());  // the late answer has been handled
        QCOMPARE(picker->subjectTitles(), QStringList{"Art"});
        QCOMPARE(offered(picker->subjectField()), QStringList{"Art"});
        QCOMPARE(picker->subjects(), parse(kOtherSubjects));
        QCOMPARE(picker->classRoom().id(), Json(4));
        // Both loading dialogs have closed with their requests.
        QVERIFY(!loading());
        QVERIFY(env->console.isEmpty());
    }

    void namesBeforeABadOneStayOffered_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        QTest::newRow("class rooms")
            << "api/listclassroom"
            << R"([{"id": 3, "class_room_name": "5A"}, {"id": 4, "class_room_name": 6},
                   {"id": 5, "class_room_name": "7C"}])"
            << "Wrong List class room";
        QTest::newRow("subjects") << "api/listsubjectbyclassroom"
                                  << R"([{"id": "21", "title": "5A"}, {"id": "22", "title": null},
                                         {"id": "23", "title": "7C"}])"
                                  << "Wrong List subject";
    }
    void namesBeforeABadOneStayOffered() {
        QFETCH(QString, action);
        QFETCH(QString, list);
        QFETCH(QString, message);
        const Json body = Json::parse(list.toStdString());
        env->server.on(action, ScriptedReply::json(body));
        QVERIFY(open());
        DropdownField* field = picker->classRoomField();
        if (action == "api/listsubjectbyclassroom") {
            QVERIFY(chooseClassRoom(0));
            field = picker->subjectField();
        }
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QCOMPARE(env->console, QStringList{message});
        QCOMPARE(field->items(), QStringList{"5A"});
        // The record past the bad one is not offered, nor found by its name.
        const Json& held =
            field == picker->subjectField() ? picker->subjects() : picker->classRooms();
        QCOMPARE(held, Json::array({body.at(0)}));
        QVERIFY(!loading());
    }

    void aFailedSubjectListClosesTheLoadingDialogAndOffersNothing() {
        env->server.on("api/listsubjectbyclassroom", ScriptedReply::json({}, 500));
        QVERIFY(open());
        QVERIFY(chooseClassRoom(2));
        QCOMPARE(env->console, QStringList{"Wrong List subject"});
        QVERIFY(picker->subjectField()->items().isEmpty());
        QCOMPARE(picker->classRoom().id(), Json(8));
    }

    // A stored record's choices show at once; its subject is found once its class room's
    // subjects are in, and one they no longer hold is dropped.
    void aPresetIsFoundWhenItsSubjectsArrive_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("id");
        QTest::newRow("held") << "Maths"
                              << "23";
        QTest::newRow("gone") << "Physics"
                              << "";
    }
    void aPresetIsFoundWhenItsSubjectsArrive() {
        QFETCH(QString, title);
        QFETCH(QString, id);
        QVERIFY(open(ClassRoomPicker::SameClassRoom::KeepsSubject));
        env->server.hold("api/listsubjectbyclassroom");
        picker->preset(QStringLiteral("5A"), title);
        QVERIFY(loading());
        QCOMPARE(picker->classRoomField()->value(), QStringLiteral("5A"));
        QCOMPARE(picker->subjectField()->value(), title);
        QCOMPARE(picker->subject().record, std::nullopt);
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom"));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").value("class_room_id"),
                 QStringLiteral("8"));
        env->server.release("api/listsubjectbyclassroom");
        QVERIFY(ui::waitUntil([&] { return !loading(); }));
        const ClassRoomPicker::Choice subject = picker->subject();
        QCOMPARE(subject.record ? json::textOf(subject.id()) : QString(), id);
        QCOMPARE(picker->subjectField()->value(), id.isEmpty() ? QString() : title);
        QVERIFY(chosen.isEmpty());
        QVERIFY(classRoomsChosen.isEmpty());

        picker->clear();
        QCOMPARE(picker->classRoomField()->value(), QString());
        QCOMPARE(picker->subjectField()->value(), QString());
        QCOMPARE(picker->subject().record, std::nullopt);
        QCOMPARE(picker->subjectTitles().size(), 3);
    }

    // A name that finds no record (one typed into a stored record) keeps the class room
    // record of before: its id is the one sent.
    void aClassRoomNameWithoutARecordKeepsTheOneBefore() {
        QVERIFY(open());
        QVERIFY(chooseClassRoom(1));
        picker->listDataSubject(QStringLiteral("7C"));
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom", 2));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").value("class_room_id"),
                 QStringLiteral("4"));
        QCOMPARE(picker->classRoom().name, QStringLiteral("7C"));
        QCOMPARE(picker->classRoom().id(), Json(4));
    }

    // Before any class room was found the subject request goes without "class_room_id".
    void noClassRoomSendsNoClassRoomId() {
        env->server.on("api/listclassroom", ScriptedReply::json(Json::array()));
        QVERIFY(open());
        picker->listDataSubject(QStringLiteral("5A"));
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom"));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").names(),
                 (QStringList{"tokenID", "teacher_id"}));
        QVERIFY(ui::waitUntil([&] { return !loading(); }));
        QCOMPARE(picker->classRoom().id(), Json());
    }
};

SORVANE_TEST_MAIN(TestClassRoomPicker)
#include "test_class_room_picker.moc"
