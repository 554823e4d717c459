#include "absent/absent.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "absent/absent_history.h"
#include "absent/attendance_requests.h"
#include "common/console.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/prefs.h"
#include "common/send_journal.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"
#include "config/config.h"
#include "student/requests.h"
#include "subject/requests.h"

namespace {

constexpr int kListColumn = 3;

using attendance::laneOf;

std::optional<qint64> idOf(const Json& student) { return attendance::studentIdOf(student); }

// Whose a save's answer is: the app's sender, which outlives the screen, if there is one.
QObject* saveOwner(const QPointer<Absent>& screen) {
    if (services().markSaves) return services().markSaves;
    return screen.data();
}

QString fullName(const Json& student) {
    return cellValue(student, "first_name") + QLatin1Char(' ') + cellValue(student, "last_name");
}

// The sender sends nothing again here: a change that did not land is told to the teacher,
// and the list is reloaded to show what the server holds.
KeyedSender::Outcome outcomeOf(bool stored) {
    return stored ? KeyedSender::Outcome::Saved : KeyedSender::Outcome::Refused;
}

}  // namespace

Absent::Absent(QWidget* parent)
    : Screen("Check Absent", true, parent),
      m_sender(services().markSaves ? *services().markSaves : m_ownSender) {
    setObjectName(QStringLiteral("absent"));
    QVBoxLayout* page = theme::scrollPanel(content());
    QWidget* card = theme::card(QStringLiteral("absentCard"), 12);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);
    page->addWidget(card);
    page->addStretch();

    m_heading = theme::heading(QString(), 16);
    column->addWidget(m_heading);
    column->addWidget(theme::divider(theme::red));
    auto* choices = new QHBoxLayout;
    choices->setSpacing(16);
    m_picker = new ClassRoomPicker(subject::pickerLoads(), this);
    connect(m_picker, &ClassRoomPicker::classRoomChosen, this, &Absent::classRoomChosen);
    connect(m_picker, &ClassRoomPicker::subjectsLoaded, this, &Absent::redraw);
    connect(m_picker, &ClassRoomPicker::chosen, this,
            [this](const ClassRoomPicker::Choice&, const ClassRoomPicker::Choice& subject) {
                listDataStudent(subject);
            });
    choices->addWidget(m_picker->classRoomField(), 1);
    choices->addWidget(m_picker->subjectField(), 1);
    column->addLayout(choices);
    column->addSpacing(10);

    m_listBlock = new QWidget;
    auto* list = new QVBoxLayout(m_listBlock);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    m_listHeading = theme::heading(QString(), 16);
    list->addWidget(m_listHeading);
    list->addWidget(theme::divider(theme::red));
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("absentNotice"));
    m_notice->setWordWrap(true);
    m_notice->setFont(theme::font(12));
    m_notice->setStyleSheet(
        QStringLiteral("color: #b71c1c; background: #ffebee; padding: 8px;"
                       "border-radius: 6px;"));
    m_notice->hide();
    list->addWidget(m_notice);
    m_table = new DataTable;
    m_table->setObjectName(QStringLiteral("absentTable"));
    list->addWidget(m_table);
    column->addWidget(m_listBlock);

    tableListStudent();

    retranslate();
    m_picker->listDataClassRoom();
}

void Absent::tableListStudent() {
    TableColumn present = TableColumn::check(
        "Check Name", [this](const Json& r) { return checkBoxField(r); },
        [this](const Json& r, bool value) { markAbsent(r, value); });
    TableColumn reason = TableColumn::check(
        "Reason", [this](const Json& r) { return checkBoxFieldReason(r); },
        [this](const Json& r, bool value) { markReason(r, value); });
    for (TableColumn* c : {&present, &reason}) {
        c->boxColor = getColor(false);
        c->activeColor = getColor(true);
        c->align = Qt::AlignCenter;
    }
    TableColumn history = TableColumn::button(
        nullptr, [](const Json&) { return tx("History"); },
        {QStringLiteral("history"), theme::blueGrey},
        [this](const Json& r, int) { openHistory(r); });
    // The list button is the header cell's own: read by a screen reader as the header,
    // pressed from the keyboard in the column's cells.
    history.withHeaderColor(theme::green)
        .withLeadingIcon(20)
        .withHeaderButton(
            [this] {
                if (m_sheet.generated())
                    return HeaderButton{{QStringLiteral("restore"), theme::white}, "Remove Form"};
                return HeaderButton{{QStringLiteral("add"), theme::white}, "Generate From"};
            },
            [this] { pressListButton(); });
    m_table->setColumns({present, reason, TableColumn::plain("Full name", fullName), history},
                        config::abSentColumnWidths());
}

QColor Absent::getColor(bool active) { return active ? theme::blue : theme::red; }

void Absent::retranslate() {
    m_heading->setText(tx("Choose class room and subject"));
    m_listHeading->setText(tx("List Students"));
    if (!m_failedName.isEmpty())
        m_notice->setText(tx("The change was not saved") + QStringLiteral(": ") + m_failedName);
    redraw();
}

void Absent::redraw() {
    // The list is always an array: it starts empty and is replaced by the server's list.
    const bool any = !m_listStudent.empty();
    m_listBlock->setVisible(any);
    if (m_table->records() != m_listStudent) m_table->setRecords(m_listStudent);
    m_table->refresh();
    m_table->horizontalHeader()->viewport()->update();
}

QString Absent::listButtonText() const { return m_table->headerText(kListColumn); }

QRect Absent::listButtonRect() const { return m_table->headerButtonRect(kListColumn); }

std::optional<bool> Absent::checkBoxField(const Json& student) const {
    // A student whose id cannot be matched to an attendance row gets no box.
    return m_sheet.presentBox(idOf(student));
}

std::optional<bool> Absent::checkBoxFieldReason(const Json& student) const {
    return m_sheet.reasonBox(idOf(student));
}

void Absent::classRoomChosen(const ClassRoomPicker::Choice& classRoom) {
    hideNotice();
    if (classRoom.record) {
        m_classRoomId = classRoom.id();
        m_classRoomName = classRoom.name;
        m_listStudent = Json::array();
    }
    m_sheet.forgetChecks();
    redraw();
}

void Absent::listDataStudent(const ClassRoomPicker::Choice& subject) {
    const dialogs::LoadingHandle loading = dialogs::Loading(this);
    m_listStudent = Json::array();
    hideNotice();
    m_sheet.forgetChecks();
    redraw();
    if (subject.record) {
        m_subjectId = subject.id();
        m_subjectTitle = subject.name;
    }
    student::listStudentsOfClassRoom(this, m_classRoomId, QStringLiteral("Wrong List Student"),
                                     [this, loading](const Json& list) {
                                         m_listStudent = list;
                                         redraw();
                                         checkGenerateDate(m_listStudent);
                                     });
}

void Absent::checkGenerateDate(const Json& students) {
    redraw();
    const quint64 sentAt = m_sheet.checkSent();
    QPointer<Absent> self(this);
    attendance::checkList(
        this, m_subjectId, students,
        [self, sentAt] { return self && self->m_sheet.latest(sentAt); },
        [this, sentAt](std::optional<attendance::Check> check) {
            if (check) {
                const Json subjectId = m_subjectId;
                m_sheet.checkAnswered(sentAt, *check, [this, subjectId](qint64 id) {
                    return m_sender.busy(laneOf(subjectId, id));
                });
            }
            redraw();
        });
}

void Absent::pressListButton() {
    if (m_sheet.generated())
        deleteGenerateDate();
    else
        generateDate();
}

void Absent::generateDate() {
    const dialogs::LoadingHandle loading = dialogs::Loading(this);
    attendance::generateList(this, m_subjectId, m_listStudent, [this, loading](bool made) {
        if (made) checkGenerateDate(m_listStudent);
        loading->close();
    });
}

void Absent::deleteGenerateDate() {
    const dialogs::LoadingHandle loading = dialogs::Loading(this);
    attendance::removeList(this, m_subjectId, m_listStudent, [this, loading](bool removed) {
        if (removed) {
            // A check sent before the removal would bring the removed list back.
            m_sheet.removed();
            redraw();
        }
        loading->close();
    });
}

void Absent::markAbsent(const Json& student, bool value) {
    const auto id = idOf(student);
    if (!id) return;
    m_sheet.came(*id, value);
    hideNotice();
    editAbsent(value, student);
    redraw();
}

void Absent::markReason(const Json& student, bool value) {
    const auto id = idOf(student);
    if (!id) return;
    m_sheet.excused(*id, value);
    hideNotice();
    editAbsentReason(value, student);
    redraw();
}

void Absent::editAbsent(bool value, const Json& student) {
    const auto id = idOf(student);
    if (!id) return;
    const attendance::MarkSave save = attendance::cameSave(laneOf(m_subjectId, *id), m_subjectId,
                                                           student.value("id", Json()), value);
    const QString name = fullName(student);
    // The change is the app's: it is sent also when the screen has closed meanwhile.
    QPointer<Absent> self(this);
    journal::submit(
        m_sender, save.entry,
        [self, save, name](const KeyedSender::Attempt& attempt, const KeyedSender::Finish& finish) {
            attendance::sendMark(saveOwner(self), save, attempt.idempotencyKey,
                                 [self, name, finish](bool stored) {
                                     finish(outcomeOf(stored));
                                     if (!stored && self) self->editFailed(name);
                                 });
        });
}

void Absent::editAbsentReason(bool value, const Json& student) {
    const auto id = idOf(student);
    if (!id) return;
    const attendance::MarkSave save = attendance::reasonSave(laneOf(m_subjectId, *id), m_subjectId,
                                                             student.value("id", Json()), value);
    const QString name = fullName(student);
    QPointer<Absent> self(this);
    journal::submit(
        m_sender, save.entry,
        [self, save, name](const KeyedSender::Attempt& attempt, const KeyedSender::Finish& finish) {
            attendance::sendMark(saveOwner(self), save, attempt.idempotencyKey,
                                 [self, name, finish](bool stored) {
                                     finish(outcomeOf(stored));
                                     if (!self) return;
                                     if (stored)
                                         self->checkGenerateDate(self->m_listStudent);
                                     else
                                         self->editFailed(name);
                                 });
        });
}

void Absent::editFailed(const QString& studentName) {
    m_failedName = studentName;
    m_notice->setText(tx("The change was not saved") + QStringLiteral(": ") + m_failedName);
    m_notice->show();
    checkGenerateDate(m_listStudent);
}

void Absent::hideNotice() {
    m_failedName.clear();
    m_notice->hide();
}

void Absent::openHistory(const Json& student) {
    AbsentHistiry::open(this, m_classRoomId, m_classRoomName, m_subjectId, m_subjectTitle, student);
}
