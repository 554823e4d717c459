#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/api.h"

class DropdownField;
class QWidget;

// The class room drop-down and the drop-down of the chosen class room's subjects that the
// attendance, activity, report and exam-room screens share. It loads the teacher's class
// rooms, loads a class room's subjects behind the loading dialog when one is chosen, and
// finds the chosen records by name. The screen lays the two fields out itself.
//
// Drop-downs hold names, not records: a chosen record is the last one of the loaded list
// whose name equals the chosen text. A subject drop-down only ever offers the subjects of
// the class room chosen now: a class room choice empties it, and an answer for an earlier
// class room choice is dropped.
class ClassRoomPicker : public QObject {
    Q_OBJECT
public:
    // The two list requests it sends, given by the screen (subject::pickerLoads() are the
    // shared ones). Each writes `failure` to the console when its answer is no list of
    // records, and runs `done` inside the success test, where a throw counts as a failure.
    struct Loads {
        std::function<void(QObject* context, const QString& failure, api::ListDone done)>
            classRooms;
        std::function<void(QObject* context, const Json& classRoomId, const QString& failure,
                           api::ListDone done)>
            subjects;
    };

    // A choice: the text chosen, and the record that the name found, if any.
    struct Choice {
        QString name;
        std::optional<Json> record;
        // The record's "id" as it was received; null without a record.
        Json id() const;
    };

    // What a class room choice does to the subject already chosen.
    enum class SameClassRoom {
        ClearsSubject,  // every class room choice starts the subject again
        KeepsSubject,   // choosing the class room that is chosen already keeps it (a form)
    };

    // `host` is the screen: the loading dialog covers it.
    ClassRoomPicker(Loads loads, QWidget* host, SameClassRoom same = SameClassRoom::ClearsSubject);

    DropdownField* classRoomField() const { return m_classRoomField; }
    DropdownField* subjectField() const { return m_subjectField; }

    // "api/listclassroom": the class rooms, sent once when the screen opens. The names
    // before a record whose name is not text stay offered.
    void listDataClassRoom();
    // A class room choice, as the drop-down makes it: the subjects are emptied and those
    // of the chosen class room loaded ("api/listsubjectbyclassroom", "class_room_id" the
    // found record's id, or the one before when the name finds none).
    void listDataSubject(const QString& classRoomName);
    // Shows the choices of a stored record (an exam room being edited) and loads its class
    // room's subjects; the subject is found once they are in. Emits no choice.
    void preset(const QString& classRoomName, const QString& subjectTitle);
    // Clears both choices; the loaded lists stay.
    void clear();

    const QStringList& classRoomNames() const { return m_classRoomNames; }
    const QStringList& subjectTitles() const { return m_subjectTitles; }
    const Json& classRooms() const { return m_classRooms; }
    const Json& subjects() const { return m_subjects; }
    // The choices as they stand: the subject is looked up in the subjects loaded now.
    const Choice& classRoom() const { return m_classRoom; }
    Choice subject() const;

    // The last record of `list` whose `key` is the text `name`; records whose name is not
    // text never match.
    static std::optional<Json> lastMatch(const Json& list, const char* key, const QString& name);

Q_SIGNALS:
    void classRoomsLoaded();
    // A class room was chosen; the subjects are on their way.
    void classRoomChosen(const ClassRoomPicker::Choice& classRoom);
    void subjectsLoaded();
    // A subject was chosen, with the class room it belongs to.
    void chosen(const ClassRoomPicker::Choice& classRoom, const ClassRoomPicker::Choice& subject);

private:
    void chooseClassRoom(const QString& name);
    void subjectChosen();
    void loadSubjects();

    Loads m_loads;
    QWidget* m_host;
    SameClassRoom m_same;
    DropdownField* m_classRoomField;
    DropdownField* m_subjectField;

    Json m_classRooms = Json::array();
    QStringList m_classRoomNames;
    Json m_subjects = Json::array();
    QStringList m_subjectTitles;
    Choice m_classRoom;
    QString m_subjectTitle;
    quint64 m_subjectsAsked = 0;  // the latest subject request; older answers are dropped
};
