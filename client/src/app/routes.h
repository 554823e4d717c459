#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "common/json_util.h"

class QWidget;

// Every destination of the client, and the only place that knows the screens' classes:
// a screen reaches another through these functions and never includes its header. Each
// function makes a new screen; the caller pushes it or replaces the stack with it.
//
// Adding a module: write its screen, give it a route here, and add one line to
// destinations() so that the dashboard and the side menu offer it.
namespace routes {

QWidget* home();
QWidget* login();
QWidget* signUp();
// The students of a class room; `classRoom` is its whole record.
QWidget* students(const Json& classRoom);

// The module screens, opened without arguments from the dashboard and the side menu.
QWidget* classRoom();
QWidget* subject();
QWidget* absent();
QWidget* activity();
QWidget* exam();
QWidget* report();

// The question editor of an exam room, opened from the exam room screen.
QWidget* question(const Json& examRoom, const QString& subjectTitle, const QString& classRoomName);
// Who is sitting an exam room and how far each has got, then its scores and answers;
// opened from the exam room screen with the same three values as the question editor.
QWidget* examResults(const Json& examRoom, const QString& subjectTitle,
                     const QString& classRoomName);
// The student's exam entry, opened from the login screen.
QWidget* examStudent();
// Answering an exam, with the exam and student records the entry's check returned, and
// how far the server's clock was found ahead of the local one (milliseconds), if known.
QWidget* examAnswer(const Json& exam, const Json& student,
                    std::optional<qint64> clockOffsetMs = {});

// Opens the side menu over `host`'s screen: the drawer of the dashboard and the modules.
void openDrawer(QWidget* host);

// A place the dashboard or the side menu offers.
struct Destination {
    const char* id;        // "ClassRoom": the card is "cardClassRoom", the entry "menuClassRoom"
    const char* labelKey;  // the English label of the card and of the menu entry
    const char* cardIcon;  // nullptr: no dashboard card
    const char* menuIcon;  // nullptr: no menu entry
    QWidget* (*open)();
};
// In the order of the side menu; the dashboard shows those with a card, in the same order.
const QList<Destination>& destinations();

}  // namespace routes
