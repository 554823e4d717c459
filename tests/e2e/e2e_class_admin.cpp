// A teacher's first day against the real reference server: sign up, log in, add a class
// room, import its students from an xlsx file, add a subject with its weights, and open
// the students from the subject table. Only the file dialog is replaced.
#include <QComboBox>
#include <QtTest>
#include <algorithm>

#include "app/my_app.h"
#include "classroom/class_room.h"
#include "common/app_bar.h"
#include "common/data_table.h"
#include "common/form.h"
#include "e2e_support.h"
#include "home/home.h"
#include "login/login.h"
#include "register/register.h"
#include "student/student.h"
#include "subject/subject.h"
#include "support/sheets.hpp"

class E2eClassAdmin : public E2eSuite {
    Q_OBJECT

    QList<QStringList> sorted(QList<QStringList> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

private Q_SLOTS:
    void aTeacherKeepsAClassRoomFromSignUpToTheSubjectsStudents() {
        MyApp* app = env->startApp();
        QVERIFY(app);
        QVERIFY(ui::waitUntil(
            [&] { return env->top<Login>() && !env->top<Login>()->tokenLoading(); }, 15000));

        // Sign up, then log in on the fresh login screen.
        ui::click(ui::find<QAbstractButton>(env->top<Login>(), "signUpLink"));
        Register* reg = env->top<Register>();
        QVERIFY(reg);
        ui::type(ui::find<TextField>(reg, "firstName"), "Noy");
        ui::type(ui::find<TextField>(reg, "lastName"), "Phommachanh");
        ui::type(ui::find<TextField>(reg, "phoneNumber"), "02055555555");
        ui::type(ui::find<TextField>(reg, "email"), "noy@example.com");
        ui::type(ui::find<TextField>(reg, "username"), "noy");
        ui::type(ui::find<TextField>(reg, "password"), "a long secret");
        ui::click(ui::find<QAbstractButton>(reg, "signUpButton"));
        QVERIFY(
            ui::waitUntil([&] { return ui::overlay(reg, "registrationDone") != nullptr; }, 15000));
        ui::click(
            ui::find<QAbstractButton>(ui::overlay(reg, "registrationDone"), "dialogLoginButton"));
        QVERIFY(ui::waitUntil(
            [&] { return env->top<Login>() && !env->top<Login>()->tokenLoading(); }, 15000));
        Login* login = env->top<Login>();
        ui::type(ui::find<TextField>(login, "username"), "noy");
        ui::type(ui::find<TextField>(login, "password"), "a long secret");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<Home>() != nullptr; }, 15000));
        QVERIFY(env->prefs->userId().has_value());

        // A class room.
        ui::click(ui::find<QAbstractButton>(env->top<Home>(), "cardClassRoom"));
        auto* classRoom = env->top<ClassRoom>();
        QVERIFY(classRoom);
        QVERIFY(ui::waitUntil([&] { return classRoom->listClassRoom().has_value(); }, 15000));
        QCOMPARE(classRoom->table()->rowCount(), 0);
        ui::type(ui::find<TextField>(classRoom, "className"), "5A");
        ui::click(ui::find<QAbstractButton>(classRoom, "addButton"));
        QVERIFY(ui::waitUntil([&] { return classRoom->table()->rowCount() == 1; }, 15000));
        QCOMPARE(ui::rows(classRoom->table()), (QList<QStringList>{{"5A", "0", ""}}));

        // Its students, from a spreadsheet.
        ui::clickCell(classRoom->table(), 0, 1);
        auto* student = env->top<Student>();
        QVERIFY(student);
        QVERIFY(ui::waitUntil([&] { return student->listStudent().has_value(); }, 15000));
        const QString path = dir.filePath("students.xlsx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const std::string workbook =
            sorvane::test::makeXlsx({{{"Student code", "First name", "Last name"},
                                      {"ST001", "ສົມພອນ", "ແກ້ວມະນີ"},
                                      {"ST002", "Noy", "Phommachanh"},
                                      {"ST003", "Bounmy", "Sisouvanh"}}});
        file.write(workbook.data(), static_cast<qint64>(workbook.size()));
        file.close();
        env->picker.next(PickedFile{"students.xlsx", path});
        ui::click(ui::find<QAbstractButton>(student, "importButton"));
        QVERIFY(ui::waitUntil([&] { return student->table()->rowCount() == 3; }, 15000));
        QVERIFY(ui::waitUntil([&] { return ui::overlays(student).isEmpty(); }));
        QCOMPARE(sorted(ui::rows(student->table())),
                 (QList<QStringList>{{"ST001", "ສົມພອນ ແກ້ວມະນີ", ""},
                                     {"ST002", "Noy Phommachanh", ""},
                                     {"ST003", "Bounmy Sisouvanh", ""}}));
        env->nav()->pop();
        env->nav()->pop();

        // A subject with its weights.
        QVERIFY(ui::waitUntil([&] { return env->top<Home>() != nullptr; }));
        ui::click(ui::find<QAbstractButton>(env->top<Home>(), "cardSubject"));
        auto* subject = env->top<Subject>();
        QVERIFY(subject);
        QVERIFY(ui::waitUntil(
            [&] {
                return subject->listSubject().has_value() && !subject->classRoomNames().isEmpty();
            },
            15000));
        QComboBox* combo = ui::find<DropdownField>(subject, "classRoomDropdown")->combo();
        combo->setCurrentIndex(0);
        Q_EMIT combo->activated(0);
        ui::type(ui::find<TextField>(subject, "subjectTitle"), "Maths");
        ui::type(ui::find<TextField>(subject, "scoreClassRoom"), "20");
        ui::type(ui::find<TextField>(subject, "scoreActivity"), "30");
        ui::type(ui::find<TextField>(subject, "scoreExam"), "50");
        ui::click(ui::find<QAbstractButton>(subject, "addButton"));
        QVERIFY(ui::waitUntil([&] { return subject->table()->rowCount() == 1; }, 15000));
        QCOMPARE(ui::rows(subject->table()),
                 (QList<QStringList>{{"5A", "Maths", "20", "30", "50", "3", ""}}));

        // The students again, from the subject table.
        ui::clickCell(subject->table(), 0, 5);
        auto* again = env->top<Student>();
        QVERIFY(again);
        QVERIFY(ui::waitUntil([&] { return again->listStudent().has_value(); }, 15000));
        QCOMPARE(again->table()->rowCount(), 3);
        QCOMPARE(again->appBar()->title(), QStringLiteral("ຫ້ອງຮຽນ - 5A"));
        QVERIFY2(env->console.isEmpty(), qPrintable(env->console.join('\n')));
    }
};

SORVANE_TEST_MAIN(E2eClassAdmin)
#include "e2e_class_admin.moc"
