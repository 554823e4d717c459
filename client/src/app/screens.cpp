#include "app/screens.h"

#include "classroom/class_room.h"
#include "exam/exam_answer.h"
#include "exam/exam_student.h"
#include "home/home.h"
#include "modules/placeholder.h"
#include "subject/subject.h"

QWidget* makeModule(Module module) {
    switch (module) {
        case Module::ClassRoom:
            return new ClassRoom;
        case Module::Subject:
            return new Subject;
        case Module::Absent:
            return new ModulePlaceholder("Check Absent", true);
        case Module::Activity:
            return new ModulePlaceholder("Activities", true);
        case Module::Exam:
            return new ModulePlaceholder("Class exam", true);
        case Module::Report:
            return new ModulePlaceholder("Report Score", true);
    }
    return nullptr;
}

QWidget* makeHome() { return new Home; }

QWidget* makeExamStudent() { return new ExamStudent; }

QWidget* makeExamAnswer(const Json& exam, const Json& student, const ServerClock& clock) {
    return new ExamAnswer(exam, student, clock);
}
