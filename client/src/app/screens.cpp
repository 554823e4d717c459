#include "app/screens.h"

#include "classroom/class_room.h"
#include "exam/exam.h"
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
            return new Exam;
        case Module::Report:
            return new ModulePlaceholder("Report Score", true);
    }
    return nullptr;
}

QWidget* makeExamStudent() { return new ModulePlaceholder("Exam Class Room", false); }
