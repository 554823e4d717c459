#pragma once

class QWidget;

// The module screens that the dashboard cards and the side menu open. One place makes
// them, so that the dashboard and the menu never disagree about what a destination is.
enum class Module { ClassRoom, Subject, Absent, Activity, Exam, Report };

QWidget* makeModule(Module module);
// The student's exam entry, opened from the login screen.
QWidget* makeExamStudent();
