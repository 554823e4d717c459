#include "app/routes.h"

#include "absent/absent.h"
#include "activity/activity.h"
#include "classroom/class_room.h"
#include "exam/exam.h"
#include "exam/exam_answer.h"
#include "exam/exam_student.h"
#include "exam/question.h"
#include "home/home.h"
#include "login/login.h"
#include "menu/menu.h"
#include "register/register.h"
#include "report/exam_results.h"
#include "report/report.h"
#include "student/student.h"
#include "subject/subject.h"

namespace routes {

QWidget* home() { return new Home; }
QWidget* login() { return new Login; }
QWidget* signUp() { return new Register; }
QWidget* students(const Json& classRoom) { return new Student(classRoom); }

QWidget* classRoom() { return new ClassRoom; }
QWidget* subject() { return new Subject; }
QWidget* absent() { return new Absent; }
QWidget* activity() { return new Activity; }
QWidget* exam() { return new Exam; }
QWidget* report() { return new Report; }

QWidget* question(const Json& examRoom, const QString& subjectTitle, const QString& classRoomName) {
    return new Question(examRoom, subjectTitle, classRoomName);
}
QWidget* examResults(const Json& examRoom, const QString& subjectTitle,
                     const QString& classRoomName) {
    return new ExamResults(examRoom, subjectTitle, classRoomName);
}
QWidget* examStudent() { return new ExamStudent; }
QWidget* examAnswer(const Json& exam, const Json& student, std::optional<qint64> clockOffsetMs) {
    return new ExamAnswer(exam, student, ServerClock(clockOffsetMs));
}

void openDrawer(QWidget* host) { Menu::open(host); }

const QList<Destination>& destinations() {
    static const QList<Destination> table{
        {"Home", "Home", nullptr, "home", home},
        {"ClassRoom", "Class Room", "people_outline", "people", classRoom},
        {"Subject", "Subject", "menu_book", "menu_book", subject},
        {"Absent", "Check Absent", "domain_add", "domain_add", absent},
        {"Activity", "Activity", "confirmation_number", "confirmation_number", activity},
        {"Exam", "Exam", "text_fields", "text_fields", exam},
        {"Report", "Report", "bar_chart", "bar_chart", report},
    };
    return table;
}

}  // namespace routes
