#include "activity/activity.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "activity/score_requests.h"
#include "common/console.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/navigator.h"
#include "common/prefs.h"
#include "common/send_journal.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/time_util.h"
#include "common/translation.h"
#include "config/config.h"
#include "student/requests.h"
#include "subject/requests.h"

// Scores. Every keystroke in a score input is a save of the whole text. Saves go through
// a KeyedSender keyed by student (and subject and activity), so the server gets them in
// the order they were typed and never an older text after a newer one; a save that did
// not reach the server is marked on the row ("Not saved yet") and sent again. The typed
// text stays in the input until the server's own rows replace it.
//
// Question-and-answer scores are kept as records of the server, one per student, subject
// and activity: a new score deletes the earlier record of the same three and then stores
// the new one, both in turn, so that the server never keeps an old score next to the new
// one. A record of another subject is that subject's score, never touched from here.

namespace {

// A white square turning inside a white ring, once every 500 ms.
class SquareSpinner : public QWidget {
public:
    explicit SquareSpinner(int size, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(size, size);
        setObjectName(QStringLiteral("pickSpinner"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(30);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_clock.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = width();
        p.setPen(QPen(theme::white, side / 16));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(side / 16, side / 16, side * 7 / 8, side * 7 / 8));
        p.translate(side / 2, side / 2);
        p.rotate(360.0 * static_cast<qreal>(m_clock.elapsed() % 500) / 500.0);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::white);
        const qreal s = side * 0.36;
        p.drawRect(QRectF(-s / 2, -s / 2, s, s));
    }
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

QLabel* blockHeading(QVBoxLayout* column, const char* objectName) {
    QLabel* heading = theme::heading(QString(), 16);
    heading->setObjectName(QString::fromLatin1(objectName));
    column->addWidget(heading);
    column->addWidget(theme::divider(theme::red));
    return heading;
}

// A round-ended button 100 high: an icon above a text, white on `color`.
QPushButton* roundButton(const char* objectName, QWidget** face, QLabel** text) {
    auto* button = new QPushButton;
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFixedHeight(100);
    button->setCursor(Qt::PointingHandCursor);
    *face = new QWidget(button);
    (*face)->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* faceColumn = new QVBoxLayout(*face);
    faceColumn->setContentsMargins(0, 0, 0, 0);
    faceColumn->setSpacing(2);
    *text = new QLabel;
    (*text)->setObjectName(QStringLiteral("buttonText"));
    (*text)->setFont(theme::font(13, true));
    (*text)->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    (*text)->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(8, 6, 8, 6);
    column->addWidget(*face, 0, Qt::AlignCenter);
    return button;
}

void paintRound(QPushButton* button, const QColor& color) {
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none;"
                                         " border-radius: 50px; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(theme::css(color), theme::css(color.darker(115))));
}

}  // namespace

Activity::Activity(QWidget* parent)
    : Screen("Activities", true, parent),
      m_ownScores(this),
      m_scores(services().scoreSaves ? *services().scoreSaves : m_ownScores),
      m_ownAnswers(this),
      m_answers(services().scoreSaves ? *services().scoreSaves : m_ownAnswers),
      m_answerTag(QString::fromLatin1(KeyedSender::newKey())) {
    setObjectName(QStringLiteral("activity"));
    QVBoxLayout* page = theme::scrollPanel(content());
    QWidget* card = theme::card(QStringLiteral("activityCard"), 10);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    page->addWidget(card);
    page->addStretch();

    buildSelections(column);
    column->addSpacing(10);
    m_block = new QWidget;
    m_block->setObjectName(QStringLiteral("studentBlock"));
    auto* blockColumn = new QVBoxLayout(m_block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_block);

    // One of the two shows: the score table, or the question-and-answer block.
    m_scorePage = new QWidget;
    m_scorePage->setObjectName(QStringLiteral("scoreBlock"));
    auto* scoreColumn = new QVBoxLayout(m_scorePage);
    scoreColumn->setContentsMargins(0, 0, 0, 0);
    buildScoreTable(scoreColumn);
    blockColumn->addWidget(m_scorePage);
    m_qaPage = new QWidget;
    m_qaPage->setObjectName(QStringLiteral("qaBlock"));
    auto* qaColumn = new QVBoxLayout(m_qaPage);
    qaColumn->setContentsMargins(0, 0, 0, 0);
    buildQuestionBlock(qaColumn);
    blockColumn->addWidget(m_qaPage);

    // A saved score keeps its typed text until the server's rows are reloaded: until
    // then it is the best known score.
    // A save that fails for a passing reason goes again after 1, 2, 4, ... at most 30 s.
    const KeyedSender::Resend resend{KeyedSender::doublingDelays(1000, 30000)};
    m_ownScores.setResend(resend);
    m_ownAnswers.setResend(resend);
    connect(&m_scores, &KeyedSender::changed, this, [this] { m_scoreTable->refresh(); });
    connect(&m_answers, &KeyedSender::changed, this, [this](const QString& key) {
        if (m_answers.state(key) == KeyedSender::State::Saved) m_round.forgetTyped(key);
        m_qaTable->refresh();
    });
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &Activity::tick);
    m_tick.start();
    tick();

    retranslate();
    redraw();
    m_picker->listDataClassRoom();
}

void Activity::buildSelections(QVBoxLayout* column) {
    m_selectHeading = blockHeading(column, "selectHeading");
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_picker = new ClassRoomPicker(subject::pickerLoads(), this);
    m_activity = new DropdownField("Activity", "Select Activity");
    m_activity->setObjectName(QStringLiteral("activityDropdown"));
    m_activity->setValidator(notEmpty("Please select activity"));
    for (DropdownField* f : {m_picker->classRoomField(), m_picker->subjectField(), m_activity})
        row->addWidget(f, 1);
    column->addLayout(row);

    connect(m_picker, &ClassRoomPicker::classRoomsLoaded, this, [this] {
        m_listStudent = Json::array();
        redraw();
    });
    connect(m_picker, &ClassRoomPicker::classRoomChosen, this, &Activity::classRoomChosen);
    connect(m_picker, &ClassRoomPicker::subjectsLoaded, this, &Activity::redraw);
    connect(m_picker, &ClassRoomPicker::chosen, this,
            [this](const ClassRoomPicker::Choice&, const ClassRoomPicker::Choice& subject) {
                m_subjectTitle = subject.name;
                redraw();
                listDataActivity();
            });
    connect(m_activity, &DropdownField::chosen, this, [this](const QString& name) {
        m_activityName = name;
        redraw();
        listDataStudent();
    });
}

void Activity::buildScoreTable(QVBoxLayout* column) {
    m_scoreHeading = blockHeading(column, "scoreHeading");
    m_scoreTable = new DataTable;
    m_scoreTable->setObjectName(QStringLiteral("scoreTable"));
    column->addWidget(m_scoreTable);
    tableListStudent();
}

void Activity::buildQuestionBlock(QVBoxLayout* column) {
    m_qaHeading = blockHeading(column, "qaHeading");
    m_clock = new QLabel;
    m_clock->setObjectName(QStringLiteral("qaClock"));
    m_clock->setAlignment(Qt::AlignCenter);
    m_clock->setFont(theme::font(16, true));
    column->addWidget(m_clock);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    QWidget* endFace = nullptr;
    m_randomButton = roundButton("randomButton", &m_randomFace, &m_randomText);
    m_randomFace->layout()->addWidget(
        icons::label(QStringLiteral("update"), icons::pixelsOf(50), theme::white, m_randomFace));
    m_randomFace->layout()->setAlignment(Qt::AlignHCenter);
    m_randomFace->layout()->addWidget(m_randomText);
    m_randomSpinner = new SquareSpinner(icons::pixelsOf(50), m_randomButton);
    m_randomButton->layout()->addWidget(m_randomSpinner);
    m_randomButton->layout()->setAlignment(m_randomSpinner, Qt::AlignCenter);
    connect(m_randomButton, &QPushButton::clicked, this, &Activity::randomStudent);
    m_endButton = roundButton("endButton", &endFace, &m_endText);
    endFace->layout()->addWidget(
        icons::label(QStringLiteral("stop"), icons::pixelsOf(50), theme::white, endFace));
    endFace->layout()->setAlignment(Qt::AlignHCenter);
    endFace->layout()->addWidget(m_endText);
    paintRound(m_endButton, theme::red);
    connect(m_endButton, &QPushButton::clicked, this, &Activity::randomStudentEnd);
    buttons->addWidget(m_randomButton, 1);
    buttons->addWidget(m_endButton, 1);
    column->addLayout(buttons);
    column->addSpacing(10);

    m_qaListHeading = blockHeading(column, "qaListHeading");
    m_qaTable = new DataTable;
    m_qaTable->setObjectName(QStringLiteral("qaTable"));
    column->addWidget(m_qaTable);
    tableListStudentSeleted();
}

QColor Activity::getColor(bool active) { return active ? theme::blue : theme::red; }

TableColumn Activity::sentColumn() {
    TableColumn sent = TableColumn::check(
        "Sent", [this](const Json& r) { return checkBoxField(r); },
        [this](const Json& r, bool value) { editNotSendHomwork(value, r); });
    sent.boxColor = getColor(false);
    sent.activeColor = getColor(true);
    return sent;
}

void Activity::tableListStudent() {
    m_scoreTable->setColumns(
        {
            sentColumn(),
            TableColumn::input(
                "Score", [this](const Json& r) { return textFieldScore(r); }, InputRules::digits(2),
                [this](const Json& r, const QString& text) { editInputScore(text, r); }),
            TableColumn::plain(
                "Full name", [this](const Json& r) { return fullName(r, m_scores, scoreKey(r)); }),
            TableColumn::button(
                nullptr, [](const Json&) { return tx("History Score"); },
                {QStringLiteral("history"), theme::blueGrey},
                [this](const Json& r, int) { openHistory(r); })
                .withLeadingIcon(20)
                .withHeaderColor(theme::green)
                .withHeaderButton(
                    [this] {
                        if (m_sheet.generated())
                            return HeaderButton{{QStringLiteral("restore"), theme::white},
                                                "Remove Homework"};
                        return HeaderButton{{QStringLiteral("add"), theme::white},
                                            "Score Homework"};
                    },
                    [this] {
                        if (m_sheet.generated())
                            deleteGenerateScore();
                        else
                            generateScore();
                    }),
        },
        config::activityScoreColumnWidths());
}

void Activity::tableListStudentSeleted() {
    m_qaTable->setColumns(
        {
            TableColumn::input(
                "Score", [this](const Json& r) { return textFieldAnswerScore(r); },
                InputRules::digits(1),
                [this](const Json& r, const QString& text) { InputQAScore(text, r); })
                .withTrailingIcon([](const QString& text) -> std::optional<CellIcon> {
                    if (text.isEmpty()) return CellIcon{QStringLiteral("keyboard"), theme::grey};
                    return CellIcon{QStringLiteral("check_circle"), theme::green};
                }),
            TableColumn::plain(
                "Full name",
                [this](const Json& r) { return fullName(r, m_answers, answerKey(r)); }),
            TableColumn::button(
                nullptr, [](const Json&) { return tx("History Score"); },
                {QStringLiteral("history"), theme::blueGrey},
                [this](const Json& r, int) { openHistory(r); })
                .withLeadingIcon(20),
        },
        config::activityColumnWidths());
}

void Activity::retranslate() {
    m_selectHeading->setText(tx("Choose class room and subject"));
    m_scoreHeading->setText(tx("List Students"));
    m_qaHeading->setText(tx("Choose student answer question"));
    m_qaListHeading->setText(tx("List Students"));
    m_randomText->setText(tx("Random Student"));
    m_endText->setText(tx("End"));
    // The buttons draw their text in a label of their own.
    m_randomButton->setAccessibleName(tx("Random Student"));
    m_endButton->setAccessibleName(tx("End"));
    redraw();
}

void Activity::redraw() {
    m_block->setVisible(!m_listStudent.empty());
    m_scorePage->setVisible(!questionAndAnswer());
    m_qaPage->setVisible(questionAndAnswer());
    // Rows are laid out again only when the list changed, so that an input being typed
    // into keeps its editor through a redraw.
    if (m_scoreTable->records() != m_listStudent)
        m_scoreTable->setRecords(m_listStudent);
    else
        m_scoreTable->refresh();
    if (m_qaTable->records() != m_round.picks())
        m_qaTable->setRecords(m_round.picks());
    else
        m_qaTable->refresh();
    m_randomFace->setVisible(!m_randomRunning);
    m_randomSpinner->setVisible(m_randomRunning);
    paintRound(m_randomButton, m_randomRunning ? theme::green : theme::blue);
    m_scoreTable->horizontalHeader()->viewport()->update();
}

void Activity::tick() { m_clock->setText(clockText()); }

QString Activity::clockText() const { return timeutil::formatDateTime12(services().clock->now()); }

bool Activity::questionAndAnswer() const { return score::isQuestionAndAnswer(m_activityId); }

// --- cells

std::optional<bool> Activity::checkBoxField(const Json& student) const {
    return m_sheet.sentBox(student.value("id", Json()));
}

std::optional<QString> Activity::textFieldScore(const Json& student) const {
    return m_sheet.scoreText(student.value("id", Json()), scoreKey(student));
}

std::optional<QString> Activity::textFieldAnswerScore(const Json& student) const {
    return m_round.answerText(answerKey(student), student.value("id", Json()), m_subjectId,
                              m_activityId);
}

QString Activity::fullName(const Json& student, const KeyedSender& sender,
                           const QString& key) const {
    const QString name = cellValue(student, "first_name") + ' ' + cellValue(student, "last_name");
    QString mark;
    switch (sender.state(key)) {
        case KeyedSender::State::Waiting:
            mark = tx("Not saved yet");
            break;
        case KeyedSender::State::Refused: {
            // A refusal is not sent again: it says so, and why.
            // Told in the language of the moment.
            const QString reason =
                m_refusals.contains(key) ? api::failureText(m_refusals.value(key)) : QString();
            mark = reason.isEmpty() ? tx("Not saved")
                                    : tx("Not saved") + QStringLiteral(": ") + reason;
            break;
        }
        default:
            break;
    }
    return mark.isEmpty() ? name : name + QStringLiteral(" (") + mark + ')';
}

void Activity::noteOutcome(const QString& key, KeyedSender::Outcome outcome, const api::Reply& r) {
    if (outcome == KeyedSender::Outcome::Refused)
        m_refusals.insert(key, r);
    else
        m_refusals.remove(key);
}

QString Activity::scoreKey(const Json& student) const {
    // The app's sender holds other screens' saves too.
    return score::scoreKey(m_subjectId, m_activityId, student);
}

QString Activity::answerKey(const Json& student) const {
    // The app's sender holds other screens' saves too, and earlier screens' of this kind.
    return score::answerKey(m_answerTag, m_round.set(), m_subjectId, m_activityId, student);
}

bool Activity::scoreUnsaved(const Json& student) const {
    const KeyedSender::State s = m_scores.state(scoreKey(student));
    return s == KeyedSender::State::Waiting || s == KeyedSender::State::Refused;
}

bool Activity::answerUnsaved(const Json& student) const {
    const KeyedSender::State s = m_answers.state(answerKey(student));
    return s == KeyedSender::State::Waiting || s == KeyedSender::State::Refused;
}

// --- selections and lists

void Activity::classRoomChosen(const ClassRoomPicker::Choice& classRoom) {
    // Students picked in another class room are not this one's: their scores would be
    // posted under its subjects.
    if (classRoom.name != m_classRoomName) startNewSet();
    // A subject and an activity chosen for another class room no longer apply.
    m_subjectTitle.clear();
    m_subjectId = Json();
    m_activityNames.clear();
    m_activity->setItems(m_activityNames);
    m_activityName.clear();
    m_activityId = Json();
    m_activity->setSelected(QString());
    if (classRoom.record) {
        m_classRoomId = classRoom.id();
        m_classRoomName = classRoom.name;
        m_listStudent = Json::array();
    }
    redraw();
}

void Activity::listDataActivity() {
    const dialogs::LoadingHandle loading = dialogs::Loading(this);
    m_listStudent = Json::array();
    m_activityNames.clear();
    m_activity->setItems(m_activityNames);
    // The activity chosen for another subject no longer applies.
    m_activityName.clear();
    m_activityId = Json();
    m_activity->setSelected(QString());
    redraw();
    score::listActivities(this, [this, loading](const score::ActivityList& got) {
        if (got.arrived) {
            m_listActivity = got.list;
            m_activityNames.append(got.names);
            m_activity->setItems(m_activityNames);
            if (got.complete) redraw();
        }
        loading->close();
    });
}

void Activity::listDataStudent() {
    const dialogs::LoadingHandle loading = dialogs::Loading(this);
    m_listStudent = Json::array();
    m_sheet.clearRows();
    redraw();
    if (const ClassRoomPicker::Choice subject = m_picker->subject(); subject.record)
        m_subjectId = subject.id();
    if (const auto id = score::activityIdOf(m_listActivity, m_activityName)) m_activityId = *id;
    // The loading dialog closes when the request ends, however it ends.
    student::listStudentsOfClassRoom(this, m_classRoomId, QStringLiteral("Wrong List Student"),
                                     [this, loading](const Json& list) {
                                         m_listStudent = list;
                                         redraw();
                                         checkGenerateScore(m_listStudent);
                                     });
}

void Activity::checkGenerateScore(const Json& students) {
    const Json subjectId = m_subjectId;
    const Json activityId = m_activityId;
    score::checkScores(this, subjectId, students, activityId,
                       [this, subjectId, activityId](const Json& rows) {
                           // The rows of a subject or activity that is no longer chosen would
                           // show another list's marks.
                           if (subjectId != m_subjectId || activityId != m_activityId) return;
                           m_sheet.answered(rows, [this](const QString& key) {
                               return m_scores.state(key) == KeyedSender::State::Saved;
                           });
                           redraw();
                       });
}

void Activity::generateScore() {
    const dialogs::LoadingHandle loading = dialogs::Loading(this);
    score::generateScores(this, m_subjectId, m_listStudent, m_activityId,
                          [this, loading](bool made) {
                              if (made) checkGenerateScore(m_listStudent);
                              loading->close();
                          });
}

void Activity::deleteGenerateScore() {
    const dialogs::LoadingHandle loading = dialogs::Loading(this);
    score::removeScores(this, m_subjectId, m_listStudent, m_activityId,
                        [this, loading](bool removed) {
                            if (removed) {
                                m_sheet.removed();
                                redraw();
                            }
                            loading->close();
                        });
}

void Activity::editNotSendHomwork(bool value, const Json& student) {
    const dialogs::LoadingHandle loading = dialogs::Loading(this);
    score::editSent(this, m_subjectId, student.value("id", Json()), m_activityId, value,
                    [this, loading](bool stored) {
                        if (stored) checkGenerateScore(m_listStudent);
                        loading->close();
                    });
}

void Activity::editInputScore(const QString& text, const Json& student) {
    const QString key = scoreKey(student);
    m_sheet.typed(key, text);
    // The save belongs to the subject and activity chosen now, whatever is chosen later.
    // It is the app's: it goes on, and is sent again, after the screen has closed.
    const SendJournal::Entry kept =
        score::scoreEntry(key, m_subjectId, student.value("id", Json()), m_activityId, text);
    const api::Form form = SendJournal::formOf(kept.fields);
    QPointer<Activity> self(this);
    journal::submit(
        m_scores, kept,
        [self, form, key](const KeyedSender::Attempt& attempt, const KeyedSender::Finish& finish) {
            api::Form keyed = api::Form(form).withIdempotencyKey(attempt.idempotencyKey);
            // Once the screen has gone, its row marks are gone too: a resend failing then
            // is no notice on whatever screen is shown.
            if (!self || (services().navigator && services().navigator->top() != self.data()))
                keyed.toldByScreen();
            QObject* owner = services().scoreSaves ? static_cast<QObject*>(services().scoreSaves)
                                                   : static_cast<QObject*>(self.data());
            score::sendScore(
                owner, keyed,
                [self, finish, key](KeyedSender::Outcome outcome, const api::Reply& r) {
                    if (self) self->noteOutcome(key, outcome, r);
                    finish(outcome);
                });
        });
}

// --- question and answer

void Activity::InputQAScore(const QString& text, const Json& student) {
    const QString key = answerKey(student);
    m_round.typed(key, text);
    auto save = std::make_shared<AnswerSave>();
    save->studentId = student.value("id", Json());
    save->subjectId = m_subjectId;
    save->activityId = m_activityId;
    save->set = m_round.set();
    // Written down before it goes, so that it outlives the screen and the client; the
    // journal's copy always lists the records still to delete before the score.
    save->entry =
        score::qaScoreEntry(key, save->subjectId, save->studentId, save->activityId, text);
    // What it replaces as known now: a value waiting behind an earlier one of the student
    // replaces that one's entry, and a start after a crash must still delete the record.
    save->deletes =
        m_round.replacedBy(save->set, save->studentId, save->subjectId, save->activityId);
    for (const Json& id : save->deletes) save->entry.before.append(score::deleteQAScoreStep(id));
    QPointer<Activity> self(this);
    KeyedSender* sender = &m_answers;
    journal::submit(
        m_answers, save->entry,
        [self, sender, save, key](const KeyedSender::Attempt& attempt, KeyedSender::Finish finish) {
            save->entry.key = attempt.idempotencyKey;
            if (!self) {
                runAnswerSave(self, sender, save, std::move(finish));
                return;
            }
            self->m_answerRefusal = api::Reply{};
            // The requests of one attempt run in turn, so the reason of its
            // refusal, if any, is the one told last.
            KeyedSender::Finish noted = [self, key, finish](KeyedSender::Outcome o) {
                if (self && o == KeyedSender::Outcome::Refused)
                    self->m_refusals.insert(key, self->m_answerRefusal);
                else if (self)
                    self->m_refusals.remove(key);
                finish(o);
            };
            runAnswerSave(self, sender, save, std::move(noted));
        });
    m_qaTable->refresh();
}

void Activity::runAnswerSave(QPointer<Activity> self, KeyedSender* sender,
                             std::shared_ptr<AnswerSave> save, KeyedSender::Finish finish) {
    if (self) {
        // While the screen is open its records say what the score replaces.
        save->deletes =
            self->m_round.replacedBy(save->set, save->studentId, save->subjectId, save->activityId);
    }
    SendJournal::Entry& entry = save->entry;
    QList<SendJournal::Entry::Step> steps;
    for (const Json& id : save->deletes) steps.append(score::deleteQAScoreStep(id));
    bool stepsChanged = steps.size() != entry.before.size();
    for (qsizetype i = 0; !stepsChanged && i < steps.size(); ++i)
        stepsChanged = steps.at(i).fields != entry.before.at(i).fields;
    entry.before = steps;
    if (stepsChanged && services().journal) services().journal->update(entry);
    const bool gone = !self;
    const bool elsewhere =
        gone || (services().navigator && services().navigator->top() != self.data());

    if (!save->deletes.isEmpty()) {
        // The earlier record goes first; the next one (or the new score) follows its answer.
        const Json deleteId = save->deletes.first();
        console::write(score::idText(deleteId));
        api::Form form = score::deleteQAScoreForm(deleteId);
        if (elsewhere) form.toldByScreen();
        score::deleteQAScore(sender, form,
                             [self, sender, save, deleteId, finish](KeyedSender::Outcome outcome,
                                                                    const api::Reply& r) {
                                 if (outcome != KeyedSender::Outcome::Saved) {
                                     if (self && r.failed() && r.status != 404)
                                         self->m_answerRefusal = r;
                                     finish(outcome);
                                     return;
                                 }
                                 save->deletes.removeFirst();
                                 if (self) self->m_round.deleted(save->set, deleteId);
                                 runAnswerSave(self, sender, save, finish);
                             });
        return;
    }
    // Each attempt of one score under one key: a resend whose first answer was lost gets
    // the record already made.
    api::Form form = SendJournal::formOf(entry.fields).withIdempotencyKey(entry.key);
    if (elsewhere) form.toldByScreen();
    score::inputQAScore(
        sender, form,
        [self, save, finish](KeyedSender::Outcome outcome, const Json& made, const api::Reply& r) {
            if (self && outcome == KeyedSender::Outcome::Saved) {
                self->m_round.stored(save->set, made, save->subjectId, save->activityId);
            } else if (self && r.failed()) {
                self->m_answerRefusal = r;
            }
            finish(outcome);
            if (self) self->redraw();
        });
}

void Activity::deleteQAScore(const Json& recordId, KeyedSender::Finish done) {
    score::deleteQAScore(
        this, score::deleteQAScoreForm(recordId),
        [this, done = std::move(done)](KeyedSender::Outcome o, const api::Reply& r) {
            if (r.failed() && r.status != 404) m_answerRefusal = r;
            done(o);
        });
}

void Activity::randomStudent() {
    m_randomRunning = true;
    redraw();
    services().clock->after(5000, this, [this] { finishPick(); });
}

void Activity::finishPick() {
    // A pick that ends while no students are listed (another class room was chosen
    // meanwhile) has no one to draw from and adds no row.
    if (!m_listStudent.empty()) {
        const int count = static_cast<int>(m_listStudent.size());
        const int index = services().random->bounded(count);
        m_round.picked(m_listStudent.at(static_cast<std::size_t>(index)));
    }
    m_randomRunning = false;
    redraw();
}

void Activity::startNewSet() { m_round.startNewSet(m_answers.anyUnsaved()); }

void Activity::randomStudentEnd() {
    startNewSet();
    m_randomRunning = false;
    redraw();
}

// --- history

ActivityHistory::Inputs Activity::historyInputs(const Json& student) const {
    return {m_activityId, m_activityName, m_classRoomId, m_classRoomName,
            m_subjectId,  m_subjectTitle, student};
}

void Activity::openHistory(const Json& student) {
    ActivityHistory::open(this, historyInputs(student));
}

QString Activity::listButtonText() const { return m_scoreTable->headerText(3); }
