#pragma once

#include "common/json_util.h"

class QWidget;
class ServerClock;

// The module screens that the dashboard cards and the side menu open. One place makes
// them, so that the dashboard and the menu never disagree about what a destination is.
enum class Module { ClassRoom, Subject, Absent, Activity, Exam, Report };

QWidget* makeModule(Module module);
// The dashboard.
QWidget* makeHome();
// The student's exam entry, opened from the login screen.
QWidget* makeExamStudent();
// The student's answering screen, with the records the exam check returned.
QWidget* makeExamAnswer(const Json& exam, const Json& student, const ServerClock& clock);
