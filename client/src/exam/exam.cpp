#include "exam/exam.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleHints>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/routes.h"
#include "common/console.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/navigator.h"
#include "common/overlay.h"
#include "common/services.h"
#include "common/single_press.h"
#include "common/theme.h"
#include "common/time_util.h"
#include "common/translation.h"
#include "common/undo.h"
#include "config/config.h"
#include "exam/date_time_field.h"
#include "exam/exam_code.h"
#include "exam/room_requests.h"
#include "exam/show_to_class.h"
#include "subject/requests.h"

namespace {

const QColor kBlueAccent(0x44, 0x8a, 0xff);
const QColor kDeepPurple(0x67, 0x3a, 0xb7);
const QColor kBrown(0x79, 0x55, 0x48);
// The row actions, by their index in the actions column's icons.
enum RowAction { kRemove, kEdit, kDuplicate, kResults };
// The code cell's icons.
enum CodeAction { kCopy, kShow };

using examroom::classRoomNameOf;
using examroom::subjectTitleOf;

// Whole minutes above 0, as the total time must be.
const char* totalTimeCheck(const QString& v) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    bool ok = false;
    const qlonglong minutes = v.toLongLong(&ok);
    if (!digits.match(v).hasMatch() || !ok || minutes <= 0)
        return "Please check you start time or end time incorrect";
    return nullptr;
}

Validator atLeast16(const char* message) {
    return [message](const QString& v) -> const char* { return v.size() < 16 ? message : nullptr; };
}

}  // namespace

Exam::Exam(QWidget* parent) : Screen("Class exam", true, parent) {
    setObjectName(QStringLiteral("exam"));
    QVBoxLayout* column = theme::scrollPanel(content());
    buildForm(column);

    auto* listRow = new QHBoxLayout;
    m_listHeading = theme::heading(QString(), 16);
    listRow->addWidget(m_listHeading);
    listRow->addStretch();
    m_toggle = new QToolButton;
    m_toggle->setObjectName(QStringLiteral("formToggle"));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setIconSize(QSize(20, 20));
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    connect(m_toggle, &QToolButton::clicked, this, &Exam::toggleForm);
    listRow->addWidget(m_toggle);
    column->addSpacing(12);
    column->addLayout(listRow);
    column->addWidget(theme::divider(theme::red));
    m_table = new DataTable;
    m_table->setCentredHeader(true);
    m_table->setObjectName(QStringLiteral("examTable"));
    column->addWidget(m_table);
    tableListExam();
    column->addStretch();

    retranslate();
    redraw();
    m_picker->listDataClassRoom();
    codeGenerateRandomString();
    listDataExam();
}

void Exam::buildForm(QVBoxLayout* column) {
    m_formBlock = new QWidget;
    m_formBlock->setObjectName(QStringLiteral("examForm"));
    auto* form = new QVBoxLayout(m_formBlock);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    m_formHeading = theme::heading(QString(), 16);
    form->addWidget(m_formHeading);
    form->addWidget(theme::divider(theme::red));

    // The form's choices: the class room chosen again keeps its subject.
    m_picker = new ClassRoomPicker(subject::pickerLoads(), this,
                                   ClassRoomPicker::SameClassRoom::KeepsSubject);
    auto* choices = new QHBoxLayout;
    choices->setSpacing(12);
    choices->addWidget(m_picker->classRoomField(), 1, Qt::AlignTop);
    choices->addWidget(m_picker->subjectField(), 1, Qt::AlignTop);
    form->addLayout(choices);

    m_start = new DateTimeField("Start Date");
    m_start->setObjectName(QStringLiteral("startField"));
    m_start->setValidator(atLeast16("Please select  start date and time"));
    m_end = new DateTimeField("End Date");
    m_end->setObjectName(QStringLiteral("endField"));
    m_end->setValidator(atLeast16("Please select  end date and time"));
    for (DateTimeField* f : {m_start, m_end})
        connect(f, &DateTimeField::changed, this, &Exam::totalTimeExam);
    auto* times = new QHBoxLayout;
    times->setSpacing(24);
    // Top-aligned, so that a message under one field does not push its neighbour down.
    times->addWidget(m_start, 1, Qt::AlignTop);
    times->addWidget(m_end, 1, Qt::AlignTop);
    form->addLayout(times);

    m_totalTime = new TextField("Total Time");
    m_totalTime->setObjectName(QStringLiteral("totalTime"));
    m_totalTime->setValidator(totalTimeCheck);
    m_code = new TextField("Code Exam");
    m_code->setObjectName(QStringLiteral("examCode"));
    m_code->input()->setFont(theme::codeFont(12, true));
    // Both are worked out by the screen; a grey ground says that they are not typed in.
    for (TextField* f : {m_totalTime, m_code}) {
        f->input()->setReadOnly(true);
        f->input()->setStyleSheet(QStringLiteral("QLineEdit { background: #f5f5f5; }"));
    }
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    figures->addWidget(m_totalTime, 1, Qt::AlignTop);
    figures->addWidget(m_code, 1, Qt::AlignTop);
    form->addLayout(figures);

    for (Field* f : std::initializer_list<Field*>{
             m_picker->classRoomField(), m_picker->subjectField(), m_start, m_end, m_totalTime})
        m_form.add(f);
    m_button = theme::iconButton(QStringLiteral("arrow_forward"), kBlueAccent);
    m_button->setObjectName(QStringLiteral("examButton"));
    connect(m_button, &QPushButton::clicked, this, &Exam::submit);
    SinglePress::guard(m_button);  // a double click would send the create twice
    form->addWidget(m_button);
    column->addWidget(m_formBlock);
}

void Exam::tableListExam() {
    auto start = examroom::startOf;
    TableColumn quiz = TableColumn::actions(
        {{QStringLiteral("quiz"), kBrown, "Question"}},
        [this](const Json& r, int) { openQuestion(r, subjectTitleOf(r), classRoomNameOf(r)); });
    quiz.headerKey = "Question";
    TableColumn code =
        TableColumn::actions({{QStringLiteral("content_copy"), theme::blueGrey, "Copy code"},
                              {QStringLiteral("qr_code"), theme::blueGrey, "Show to class"}},
                             [this](const Json& r, int action) {
                                 if (action == kCopy)
                                     copyCode(r);
                                 else
                                     showToClass(r);
                             })
            .withLeadingText(examroom::codeOf, theme::codeFont(11, true), theme::red);
    code.headerKey = "Code Exam";
    code.iconPixels = 20;
    // Delete and edit while the room is open, duplicate after; the results always.
    TableColumn actions =
        TableColumn::actions({{QStringLiteral("remove_circle"), theme::red, "Delete"},
                              {QStringLiteral("edit"), theme::blue, "Edit"},
                              {QStringLiteral("control_point_duplicate"), theme::grey, "Duplicate"},
                              {QStringLiteral("assessment"), theme::darkGreen, "Results"}},
                             [this](const Json& r, int action) { rowAction(r, action); })
            .withOffered([this](const Json& r) {
                return isOpen(r) ? QList<int>{kRemove, kEdit, kResults}
                                 : QList<int>{kDuplicate, kResults};
            });
    m_table->setColumns(
        {
            TableColumn::plain("Class room", classRoomNameOf),
            TableColumn::plain("Subject", subjectTitleOf),
            TableColumn::plain("Date Exam", [start](const Json& r) { return start(r).left(10); }),
            TableColumn::plain("Time Exam",
                               [start](const Json& r) -> QString {
                                   return start(r).mid(10, 6) + QStringLiteral(" -") +
                                          examroom::endOf(r).mid(10, 6);
                               }),
            code,
            quiz,
            actions,
        },
        config::examColumnWidths());
}

void Exam::rowAction(const Json& record, int action) {
    switch (action) {
        case kRemove:
            if (rowActionTaken()) deleteExamRoom(record);
            break;
        case kEdit:
            selecteditExam(record);
            break;
        case kDuplicate:
            if (rowActionTaken()) duplicateExam(record);
            break;
        case kResults:
            services().navigator->push(
                routes::examResults(record, subjectTitleOf(record), classRoomNameOf(record)));
            break;
    }
}

void Exam::planActionsChange() {
    // A room stops being open a minute before its end (isOpen): its actions change then,
    // also on a screen left open. A far end is looked at again within the hour.
    constexpr qint64 kMostMs = 3600 * 1000;
    const QDateTime now = services().clock->now();
    std::optional<qint64> soonest;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const Json record = m_table->record(row);
        if (!isOpen(record)) continue;
        const auto end = timeutil::parseIsoLocal(examroom::endOf(record));
        const qint64 left = now.msecsTo(*end) - 60000 + 1;
        if (!soonest || left < *soonest) soonest = left;
    }
    const quint64 plan = ++m_actionsPlan;
    if (!soonest) return;
    services().clock->after(static_cast<int>(std::clamp<qint64>(*soonest, 1, kMostMs)), this,
                            [this, plan] {
                                if (plan != m_actionsPlan) return;
                                m_table->refresh();
                                planActionsChange();
                            });
}

bool Exam::rowActionTaken() {
    // A duplicate or delete rebuilds the rows when its answer comes, moving them: on a quick
    // server the second click of a double click would land on another row's button.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const QDateTime now = services().clock->now();
    if (m_lastRowAction.isValid()) {
        const qint64 since = m_lastRowAction.msecsTo(now);
        if (since >= 0 && since < interval) return false;  // a clock set back frees the row
    }
    m_lastRowAction = now;
    return true;
}

bool Exam::isOpen(const Json& examRoom) const {
    // An end that cannot be read offers nothing that changes the exam room.
    const auto end = timeutil::parseIsoLocal(examroom::endOf(examRoom));
    return end && timeutil::wholeMinutes(services().clock->now(), *end) > 0;
}

void Exam::retranslate() {
    m_formHeading->setText(tx("Choose class room and subject"));
    m_listHeading->setText(tx("Class Exam Room"));
    redraw();
}

void Exam::redraw() {
    m_formBlock->setVisible(m_formVisible);
    m_button->setText(m_idEdit == 0 ? tx("Create Exam") : tx("Edit Exam"));
    theme::setButtonGround(m_button, m_idEdit == 0 ? kBlueAccent : kDeepPurple);
    m_toggle->setText(m_formVisible ? tx("Hidden Form") : tx("Create Exam Room"));
    m_toggle->setIcon(icons::icon(m_formVisible ? QStringLiteral("remove") : QStringLiteral("add"),
                                  20, theme::blue));
}

void Exam::toggleForm() {
    m_formVisible = !m_formVisible;
    redraw();
}

void Exam::submit() {
    if (!m_form.validate()) return;
    if (m_idEdit != 0)
        editExamRoom();
    else
        creatExamRoom();
}

QString Exam::examCode() const { return m_code->text(); }
QString Exam::totalTime() const { return m_totalTime->text(); }

void Exam::codeGenerateRandomString() { m_code->setText(examcode::generate(*services().random)); }

void Exam::totalTimeExam() {
    const auto start = timeutil::parseIsoLocal(m_start->value());
    const auto end = timeutil::parseIsoLocal(m_end->value());
    if (!start || !end) return;
    m_totalTime->setText(QString::number(timeutil::wholeMinutes(*start, *end)));
}

void Exam::resetAllFieldToNull() {
    m_picker->clear();
    m_start->clear();
    m_end->clear();
    m_code->clear();
    m_totalTime->clear();
}

std::optional<Json> Exam::subjectId() const {
    const ClassRoomPicker::Choice subject = m_picker->subject();
    if (!subject.record) return std::nullopt;
    return subject.id();
}

examroom::Fields Exam::examFields() const {
    return {subjectId().value_or(Json()), m_start->value(), m_end->value(), m_code->text(),
            m_totalTime->text()};
}

void Exam::listDataExam() {
    // A delete's reload may answer after the Undo's: only the latest list is the table.
    const quint64 request = ++m_listRequest;
    examroom::listExamRooms(
        this, subjectId().value_or(Json()), [this, request] { return request == m_listRequest; },
        [this](const Json& rooms) {
            m_listExam = rooms;
            if (m_listExam.empty()) m_formVisible = true;
            m_table->setRecords(m_listExam);
            planActionsChange();
            redraw();
        });
}

void Exam::creatExamRoom() {
    examroom::createExamRoom(
        this, examFields(),
        // The notice asks for a new code, and the teacher cannot type one: make it here, so
        // that pressing the button again can succeed.
        [this] { codeGenerateRandomString(); },
        [this](const Json& room) {
            listDataExam();
            openQuestion(room, subjectTitle(), classRoomName());
        });
}

void Exam::editExamRoom() {
    auto loading = dialogs::Loading(this);
    examroom::editExamRoom(
        this, examFields(), m_idEdit,
        [this, loading] {
            listDataExam();
            loading->close();
            dialogs::AlertDone(this, tx("Successfull Edited.!"));
            resetAllFieldToNull();
            codeGenerateRandomString();
            m_formVisible = true;
            m_idEdit = 0;
            redraw();
        },
        [loading] { loading->close(); });
}

void Exam::deleteExamRoom(const Json& record) {
    examroom::deleteExamRoom(this, record, [this](std::optional<qint64> id) {
        listDataExam();
        dialogs::AlertDone(this, tx("Successfull Deleted.!"));
        if (id)
            undo::offerRestore(this, "Exam room deleted", QStringLiteral("examroom"), *id,
                               [this] { listDataExam(); });
    });
}

void Exam::duplicateExam(const Json& record) {
    auto loading = dialogs::Loading(this);
    codeGenerateRandomString();
    examroom::duplicateExamRoom(
        this, record, m_code->text(),
        [this, loading] {
            listDataExam();
            loading->close();
            dialogs::AlertDone(this, tx("Successfull Duplicated.!"));
            codeGenerateRandomString();
        },
        [loading] { loading->close(); });
}

void Exam::selecteditExam(const Json& record) {
    const auto room = examroom::editableOf(record);
    // A record that cannot fill the form leaves the form as it was.
    if (!room) return;
    m_picker->preset(room->classRoomName, room->subjectTitle);
    m_formVisible = true;
    m_idEdit = room->id;
    m_start->setText(room->start);
    m_end->setText(room->end);
    m_code->setText(room->code);
    m_totalTime->setText(room->totalTime);
    redraw();
}

void Exam::showToClass(const Json& record) {
    auto* view = new ShowToClass(
        examroom::codeOf(record),
        subjectTitleOf(record) + QStringLiteral(" - ") + classRoomNameOf(record), this);
    view->showFullScreen();
}

void Exam::copyCode(const Json& record) {
    const QString code = examroom::codeOf(record);
    QGuiApplication::clipboard()->setText(code);
    // The success alert, with the code itself under the message, in the face that tells
    // 0 from O, so that the teacher can read it out or copy it by hand.
    QVBoxLayout* layout = nullptr;
    QWidget* body = dialogs::panel(300, &layout);
    layout->addWidget(icons::label(QStringLiteral("done_all"), 50, theme::green), 0,
                      Qt::AlignHCenter);
    auto* message = new QLabel(tx("Coppied code exam.!"));
    message->setObjectName(QStringLiteral("message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(theme::font(12));
    layout->addWidget(message);
    auto* shown = new QLabel(code);
    shown->setObjectName(QStringLiteral("copiedCode"));
    shown->setAlignment(Qt::AlignCenter);
    shown->setFont(theme::codeFont(16, true));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(shown);
    auto* alert = new Overlay(this, body);
    alert->setObjectName(QStringLiteral("alertDone"));
    alert->open();
}

void Exam::openQuestion(const Json& examRoom, const QString& subjectTitle,
                        const QString& classRoomName) {
    services().navigator->push(routes::question(examRoom, subjectTitle, classRoomName));
}
