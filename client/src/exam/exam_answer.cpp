#include "exam/exam_answer.h"
#include "exam/exam_outbox.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <tuple>

#include "app/routes.h"
#include "common/console.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/navigator.h"
#include "common/overlay.h"
#include "common/send_journal.h"
#include "common/services.h"
#include "common/text_util.h"
#include "common/theme.h"
#include "common/time_util.h"
#include "common/translation.h"
#include "exam/answer_requests.h"
#include "exam/done_exam.h"
#include "exam/remote_image.h"

namespace {

const QColor kAmber{0xff, 0xa0, 0x00};
const QColor kIndigo{0x3f, 0x51, 0xb5};
const char* const kLetters[] = {"A", "B", "C", "D"};
constexpr int kImageHeight = 200;

// A question or choice: its text, or its picture, scaled down to a fixed height and
// scrollable sideways when wide.
QWidget* valueView(const QString& value, ImageCache* images, QWidget* parent) {
    if (!text::isImageName(value)) {
        auto* label = new QLabel(value, parent);
        label->setObjectName(QStringLiteral("valueText"));
        // A question about markup ("What does <br> do?") must read as the teacher typed it.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        return label;
    }
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("valueImage"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* image = new RemoteImage(images, value, QSize(4000, kImageHeight), scroll);
    scroll->setWidget(image);
    scroll->setWidgetResizable(false);
    // As tall as the picture (or its placeholder), with room for the sideways scroll bar.
    auto fit = [scroll, image] {
        scroll->setFixedHeight(image->height() +
                               scroll->horizontalScrollBar()->sizeHint().height() + 2);
    };
    QObject::connect(images, &ImageCache::finished, scroll, [fit, value](const QString& name) {
        if (name == value) fit();
    });
    fit();
    return scroll;
}

// One line of choices: a tap anywhere on it, on the letter, the text or the picture,
// picks the choice, as a tap on its radio button does.
class ChoiceRow : public QWidget {
public:
    ChoiceRow(std::function<void()> picked, QWidget* parent)
        : QWidget(parent), m_picked(std::move(picked)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_picked();
    }

private:
    std::function<void()> m_picked;
};

// The waits before the 1st, 2nd, ... resend in a row, of answers and of the lists alike.
const KeyedSender::Resend kResend{KeyedSender::doublingDelays(1000, 10000),
                                  KeyedSender::Resend::Backoff::PerKey};

}  // namespace

void ExamAnswer::Retry::failed(const QDateTime& now) {
    ++failures;
    at = now.addMSecs(kResend.delayMs(failures));
}

ExamAnswer::ExamAnswer(Json exam, Json student, ServerClock clock, QWidget* parent)
    : Screen("Start Exam", false, parent),
      m_sheet(exam, student, clock),
      m_outbox(ExamOutbox::acquire(m_sheet.examKey(), m_sheet.studentKey(), m_sheet.start(),
                                   m_sheet.end(), m_sheet.clock(), this)),
      m_saver(m_outbox->sender()) {
    setObjectName(QStringLiteral("examAnswer"));
    setForStudent(true);
    m_images = new ImageCache(this);
    m_pages = new QStackedLayout(content());
    auto* spinnerPage = new QWidget(content());
    auto* spinnerBox = new QVBoxLayout(spinnerPage);
    spinnerBox->addWidget(dialogs::circularSpinner(spinnerPage), 0, Qt::AlignCenter);
    m_pages->addWidget(spinnerPage);

    auto* scroll = new QScrollArea(content());
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* area = new QWidget(scroll);
    area->setObjectName(QStringLiteral("examAnswerArea"));
    area->setStyleSheet(
        QStringLiteral("#examAnswerArea { background: %1; }").arg(theme::css(theme::paleBlue)));
    auto* areaLayout = new QVBoxLayout(area);
    // Room at the bottom so that the badge never covers the last question.
    areaLayout->setContentsMargins(16, 16, 16, 140);
    m_box = new QWidget(area);
    m_box->setObjectName(QStringLiteral("questionBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(
        QStringLiteral("#questionBox { background: white; border-radius: 12px; }"));
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(20, 20, 20, 20);
    m_entriesLayout = new QVBoxLayout;
    m_entriesLayout->setSpacing(18);
    boxLayout->addLayout(m_entriesLayout);
    m_doneRow = new QWidget(m_box);
    auto* doneLayout = new QVBoxLayout(m_doneRow);
    doneLayout->setContentsMargins(0, 12, 0, 0);
    doneLayout->addWidget(theme::divider(theme::red, m_doneRow));
    m_answerDone = theme::iconButton(QStringLiteral("done"), theme::blue, m_doneRow);
    m_answerDone->setObjectName(QStringLiteral("answerDoneButton"));
    doneLayout->addWidget(m_answerDone, 0, Qt::AlignHCenter);
    connect(m_answerDone, &QPushButton::clicked, this,
            [this] { AlertDone(tx("You have done answer question\nGood luck to you.!")); });
    boxLayout->addWidget(m_doneRow);
    areaLayout->addWidget(m_box);
    areaLayout->addStretch();
    scroll->setWidget(area);
    m_pages->addWidget(scroll);

    // Answers wait for the start and stop at the end, both by the server's clock (the
    // outbox's hold).
    m_outbox->setShownBy(this, [this] { return m_sheet.outsideTheExam(); });
    connect(&m_saver, &KeyedSender::changed, this, &ExamAnswer::redrawMarks);
    connect(&m_saver, &KeyedSender::changed, this, &ExamAnswer::redrawLeaving);

    buildBadge();
    retranslate();

    checkTimeEnd();
    listDataQuestion();
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ExamAnswer::tick);
    m_tick.start();
}

void ExamAnswer::buildBadge() {
    m_badgeHost = new QWidget(this);
    m_badgeHost->setObjectName(QStringLiteral("badgeHost"));
    m_badgePages = new QStackedLayout(m_badgeHost);
    m_badge = new QLabel(m_badgeHost);
    m_badge->setObjectName(QStringLiteral("badge"));
    m_badge->setFont(theme::font(13, true));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumHeight(48);
    m_badgePages->addWidget(m_badge);
    m_doneExam = new DoneExam(m_badgeHost);
    m_badgePages->addWidget(m_doneExam);
    m_badgeHost->raise();
}

void ExamAnswer::retranslate() {
    m_answerDone->setText(tx("Answer done"));
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        for (int j = 0; j < e.letters.size(); ++j) {
            const QString letter =
                (j < 4 ? tx(kLetters[j]) : QString::number(j + 1)) + QStringLiteral(". ");
            e.letters[j]->setText(letter);
            // The radio button shows no text of its own: name it by what it picks.
            const QString& value = m_sheet.questions().at(i).choices.at(j).value;
            e.radios[j]->setAccessibleName(letter +
                                           (text::isImageName(value) ? tx("Picture") : value));
        }
    }
    timeExam();
    redraw();
}

// --- time ------------------------------------------------------------------

void ExamAnswer::checkTimeEnd() {
    m_sheet.checkTimeEnd();
    redraw();
}

void ExamAnswer::timeExam() {
    const AnswerSheet::Badge badge = m_sheet.badge();
    if (badge.finished) {
        m_badgePages->setCurrentWidget(m_doneExam);
    } else {
        const bool little = badge.little;
        const qint64 minutes = badge.minutes;
        m_badge->setText((little ? tx("Still time") : tx("Time")) + ' ' + QString::number(minutes) +
                         ' ' + tx("Minutes"));
        const QString style =
            QStringLiteral("background: %1; color: white; border-radius: 24px; padding: 0 22px;")
                .arg(theme::css(little ? kAmber : theme::darkGreen));
        if (m_badge->styleSheet() != style) m_badge->setStyleSheet(style);  // not every second
        m_badgePages->setCurrentWidget(m_badge);
    }
    placeBadge();
}

QString ExamAnswer::badgeText() const { return showsDoneExam() ? QString() : m_badge->text(); }

bool ExamAnswer::showsDoneExam() const { return m_badgePages->currentWidget() == m_doneExam; }

void ExamAnswer::placeBadge() {
    QWidget* shown = m_badgePages->currentWidget();
    m_badgeHost->resize(
        shown->sizeHint().expandedTo(shown->minimumSizeHint()).expandedTo(shown->minimumSize()));
    // Clear of the list's scroll bar.
    m_badgeHost->move(width() - m_badgeHost->width() - 32, height() - m_badgeHost->height() - 16);
    m_badgeHost->raise();
    // Above the questions but under an open dialog, which must stay on top.
    for (Overlay* overlay : Overlay::openOn(this)) overlay->raise();
}

void ExamAnswer::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    placeBadge();
}

void ExamAnswer::tick() {
    timeExam();
    pump();
    redrawMarks();
}

// --- requests --------------------------------------------------------------

// Sends whatever is due: the lists until they have loaded, then the answers the exam's
// time held back.
void ExamAnswer::pump() {
    const QDateTime local = services().clock->now();
    if (m_questionLoad.due(local)) listDataQuestion();
    if (m_sheet.count() > 0 && m_answerLoad.due(local)) listDataStudentAnswer();
    m_saver.resume();
}

void ExamAnswer::listDataQuestion() {
    m_questionLoad.underWay = true;
    examanswer::studentExam(this, m_sheet.exam(),
                            [this](const api::Reply& r) { questionsArrived(r); });
}

void ExamAnswer::questionsArrived(const api::Reply& r) {
    m_questionLoad.underWay = false;
    m_sheet.clock().learn(r);
    const examanswer::QuestionsReply reply = examanswer::questionsOf(r);
    if (!reply.questions) {
        // The spinner stays either way; only what may change is asked again.
        if (reply.again)
            m_questionLoad.failed(services().clock->now());
        else
            m_questionLoad.done = true;
        return;
    }
    m_sheet.setQuestions(*reply.questions, r.body);
    m_questionLoad.done = true;
    buildEntries();
    checkTimeEnd();  // now by the server's clock, if the answer told it
    timeExam();
    listDataStudentAnswer();
}

void ExamAnswer::listDataStudentAnswer() {
    m_answerLoad.underWay = true;
    examanswer::listStudentAnswers(this, m_sheet.questionsAsSent(), m_sheet.studentId(),
                                   [this](const api::Reply& r) { answersArrived(r); });
}

void ExamAnswer::answersArrived(const api::Reply& r) {
    m_answerLoad.underWay = false;
    m_sheet.clock().learn(r);
    const examanswer::StoredAnswersReply reply = examanswer::storedAnswersOf(r);
    if (reply.again)
        m_answerLoad.failed(services().clock->now());
    else
        m_answerLoad.done = true;
    if (!reply.answers) return;
    m_sheet.takeStored(*reply.answers);
    redraw();
}

ExamAnswer::~ExamAnswer() {
    // Answers still unsent go on without the screen, by the clock it knew last.
    m_outbox->clock() = m_sheet.clock();
}

void ExamAnswer::resumeJournal(SendJournal& journal, QObject* owner) {
    for (const SendJournal::Entry& e : journal.entries()) {
        if (e.kind != SendJournal::kAnswer) continue;
        const ServerClock clock(e.offsetMs);
        if (e.end && clock.now() > *e.end) {
            // The server takes no answer once the exam has ended.
            console::write(QStringLiteral("Pending answer dropped: the exam has ended"));
            journal.remove(e.id, e.key);
            continue;
        }
        ExamOutbox* outbox =
            ExamOutbox::acquire(e.examId, e.studentId, e.start, e.end, clock, owner);
        Answer answer;
        answer.question = e.lane.toLongLong();
        std::tie(answer.questionId, answer.choiceId) = examanswer::answerIdsOf(e.fields);
        // The student's token and the key it was first sent under, as written down.
        const api::Form form = e.form();
        journal::submit(
            outbox->sender(), e,
            [outbox, answer, form](const KeyedSender::Attempt&, KeyedSender::Finish finish) {
                sendAnswer(QPointer<ExamAnswer>(), outbox, answer, form, std::move(finish));
            });
    }
}

void ExamAnswer::sendAnswer(const QPointer<ExamAnswer>& screen, ExamOutbox* outbox,
                            const Answer& answer, const api::Form& form,
                            KeyedSender::Finish finish) {
    examanswer::sendAnswer(
        outbox, form, [screen, outbox, answer, finish = std::move(finish)](const api::Reply& r) {
            answerEnded(screen, outbox, answer, r, finish);
        });
}

void ExamAnswer::answerEnded(const QPointer<ExamAnswer>& screen, ExamOutbox* outbox,
                             const Answer& sent, const api::Reply& r,
                             const KeyedSender::Finish& finish) {
    if (screen) screen->m_sheet.clock().learn(r);
    outbox->clock().learn(r);
    // Early on the start is still to come by the server's clock, and it will take the
    // answer soon.
    const bool early = screen ? screen->m_sheet.earlyInTheExam() : outbox->earlyInTheExam();
    const examanswer::Verdict verdict = examanswer::judgeAnswer(r, early);
    if (screen && verdict.closed) screen->m_sheet.refused(sent.question, *verdict.closed);
    finish(verdict.outcome);
}

// --- answering -------------------------------------------------------------

void ExamAnswer::choose(int position, int choice) {
    const std::optional<AnswerSheet::Pick> pick = m_sheet.choose(position, choice);
    if (!pick) {
        // An exam whose end has just come hides its questions.
        if (!m_sheet.isOpen()) redraw();
        return;
    }
    const Answer& answer = *pick;
    // The job outlives the screen: it holds the answer's fields, not the screen.
    const api::Form form = examanswer::answerForm(
        answer.questionId, answer.choiceId, m_sheet.studentId(), m_sheet.count(), m_sheet.examId());
    QPointer<ExamAnswer> self(this);
    ExamOutbox* outbox = m_outbox;
    // Written down before it goes, so that the answer outlives the client too.
    SendJournal::Entry kept;
    kept.kind = SendJournal::kAnswer;
    kept.path = QString::fromLatin1(examanswer::kAnswerPath);
    kept.fields = SendJournal::Entry::fieldsOf(form);
    kept.lane = kept.slot = QString::number(answer.question);
    kept.examId = m_sheet.examKey();
    kept.studentId = m_sheet.studentKey();
    kept.id = ExamOutbox::journalId(kept.examId, kept.studentId, kept.lane);
    kept.start = m_sheet.start();
    kept.end = m_sheet.end();
    kept.offsetMs = m_sheet.clock().offsetMs();
    journal::submit(m_saver, kept,
                    [self, outbox, answer, form](const KeyedSender::Attempt& attempt,
                                                 KeyedSender::Finish finish) {
                        sendAnswer(self, outbox, answer,
                                   api::Form(form).withIdempotencyKey(attempt.idempotencyKey),
                                   std::move(finish));
                    });
    redraw();
}

void ExamAnswer::setFolded(int position, bool folded) {
    m_sheet.setFolded(position, folded);
    redraw();
}

// --- drawing ---------------------------------------------------------------

void ExamAnswer::buildEntries() {
    const QList<examanswer::ExamQuestion>& questions = m_sheet.questions();
    for (int i = 0; i < questions.size(); ++i)
        m_entriesLayout->addWidget(buildEntry(i, questions.at(i)));
    retranslate();
}

QWidget* ExamAnswer::buildEntry(int position, const examanswer::ExamQuestion& question) {
    Entry e;
    e.id = question.id;
    e.box = new QWidget(m_box);
    e.box->setObjectName(QStringLiteral("question_%1").arg(position));
    auto* column = new QVBoxLayout(e.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    auto* number = new QLabel(QString::number(position + 1) + QStringLiteral(". "), e.box);
    number->setFont(theme::font(12, true));
    head->addWidget(number, 0, Qt::AlignTop);
    QWidget* text = valueView(question.question, m_images, e.box);
    text->setFont(theme::font(12, true));
    head->addWidget(text, 1);
    e.mark = new QLabel(e.box);
    e.mark->setObjectName(QStringLiteral("unsaved_%1").arg(position));
    e.mark->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::red)));
    e.mark->setFont(theme::font(10));
    head->addWidget(e.mark, 0, Qt::AlignTop);
    e.fold = new QToolButton(e.box);
    e.fold->setObjectName(QStringLiteral("fold_%1").arg(position));
    e.fold->setAutoRaise(true);
    e.fold->setIconSize(QSize(26, 26));
    head->addWidget(e.fold, 0, Qt::AlignTop);
    column->addLayout(head);
    connect(e.fold, &QToolButton::clicked, this,
            [this, position] { setFolded(position, m_sheet.unfolded(position)); });

    e.choices = new QWidget(e.box);
    auto* choices = new QVBoxLayout(e.choices);
    choices->setContentsMargins(28, 0, 0, 0);
    choices->setSpacing(4);
    e.group = new QButtonGroup(e.choices);
    e.group->setExclusive(false);  // the answer table decides what is selected
    int j = 0;
    for (const examanswer::Choice& answer : question.choices) {
        auto* line = new ChoiceRow(
            [this, position, j] {
                choose(position, j);
                redraw();
            },
            e.choices);
        line->setObjectName(QStringLiteral("choiceRow_%1_%2").arg(position).arg(j));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* radio = new QRadioButton(line);
        radio->setObjectName(QStringLiteral("choice_%1_%2").arg(position).arg(j));
        e.group->addButton(radio, j);
        auto* letter = new QLabel(line);
        const QString& value = answer.value;
        row->addWidget(radio, 0, Qt::AlignTop);
        row->addWidget(letter, 0, Qt::AlignTop);
        row->addWidget(valueView(value, m_images, line), 1);
        choices->addWidget(line);
        e.radios.append(radio);
        e.letters.append(letter);
        ++j;
    }
    connect(e.group, &QButtonGroup::idClicked, this, [this, position](int choice) {
        choose(position, choice);
        redraw();  // a refused click must not leave its radio button ticked
    });
    column->addWidget(e.choices);
    m_entries.append(e);
    return e.box;
}

void ExamAnswer::redraw() {
    m_pages->setCurrentIndex(m_sheet.count() == 0 ? 0 : 1);
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries.at(i);
        e.box->setVisible(m_sheet.isOpen());
        const bool unfolded = m_sheet.unfolded(i);
        e.choices->setVisible(unfolded);
        e.fold->setIcon(
            icons::icon(unfolded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                        26, unfolded ? theme::grey : theme::red));
        const QString foldName = unfolded ? tx("Hide the choices") : tx("Show the choices");
        e.fold->setToolTip(foldName);
        e.fold->setAccessibleName(foldName);
        const std::optional<qint64> chosen = m_sheet.chosen(i);
        const QList<examanswer::Choice>& choices = m_sheet.questions().at(i).choices;
        for (int j = 0; j < e.radios.size(); ++j)
            e.radios[j]->setChecked(chosen == choices.at(j).id);
    }
    m_doneRow->setVisible(m_sheet.isOpen() && !m_entries.isEmpty() && m_sheet.allAnswered());
    redrawMarks();
}

QString ExamAnswer::markText(int position) const {
    if (position < 0 || position >= m_entries.size()) return {};
    const QLabel* mark = m_entries.at(position).mark;
    return mark->isVisibleTo(m_box) ? mark->text() : QString();
}

void ExamAnswer::redrawMarks() {
    const QDateTime now = services().clock->now();
    for (Entry& e : m_entries) {
        QString text;
        switch (m_sheet.markOf(e.id, m_saver.status(QString::number(e.id)), now)) {
            case AnswerSheet::Mark::None:
                break;
            case AnswerSheet::Mark::NotSavedYet:
                text = tx("Not saved yet");
                break;
            case AnswerSheet::Mark::TimeOver:
                text = tx("Not saved: the exam time is over");
                break;
            case AnswerSheet::Mark::Refused:
                text = tx("Not saved: the server refused this answer");
                break;
        }
        e.mark->setText(text);
        e.mark->setVisible(!text.isEmpty());
    }
    const bool unsaved = AnswerSheet::leaving(m_saver).warns;
    if (m_unsavedWarning && m_unsavedWarning->isVisibleTo(m_completion) != unsaved) {
        m_unsavedWarning->setVisible(unsaved);
        m_completion->open();  // fits the dialog to its new height
    }
}

// --- leaving ---------------------------------------------------------------

void ExamAnswer::AlertDone(const QString& message) {
    QVBoxLayout* layout = nullptr;
    QWidget* panel = dialogs::panel(400, &layout);
    layout->addWidget(icons::label(QStringLiteral("done_all"), 50, theme::green), 0,
                      Qt::AlignHCenter);
    auto* text = new QLabel(message);
    text->setObjectName(QStringLiteral("message"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(theme::font(12));
    layout->addWidget(text);
    // Leaving drops the answers that are still being resent: say so while there are any.
    auto* warning = new QLabel(tx("Some answers are not saved yet"));
    warning->setObjectName(QStringLiteral("unsavedWarning"));
    warning->setAlignment(Qt::AlignCenter);
    warning->setWordWrap(true);
    warning->setFont(theme::font(12, true));
    warning->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::red)));
    layout->addWidget(warning);
    layout->addWidget(theme::divider(theme::red));
    auto* buttons = new QHBoxLayout;
    auto* done = theme::iconButton(QStringLiteral("exit_to_app"), theme::darkGreen);
    done->setObjectName(QStringLiteral("examDoneButton"));
    done->setText(tx("Exam done"));
    auto* more = theme::iconButton(QStringLiteral("fact_check"), kIndigo);
    more->setObjectName(QStringLiteral("checkAnswerMoreButton"));
    more->setText(tx("Check answer more"));
    buttons->addWidget(done);
    buttons->addStretch();
    buttons->addWidget(more);
    layout->addLayout(buttons);

    auto* overlay = new Overlay(this, panel);
    overlay->setObjectName(QStringLiteral("completionDialog"));
    overlay->setDismissible(false);
    overlay->setBackCloses(false);
    connect(done, &QPushButton::clicked, this, [this] { leave(); });
    connect(more, &QPushButton::clicked, overlay, &Overlay::dismiss);
    m_completion = overlay;
    m_unsavedWarning = warning;
    warning->setVisible(AnswerSheet::leaving(m_saver).warns);
    overlay->open();
}

void ExamAnswer::leave() {
    leaveWhenSaved([] { services().navigator->replaceAll(routes::home()); });
}

void ExamAnswer::goBack() {
    leaveWhenSaved([] { services().navigator->pop(); });
}

void ExamAnswer::leaveWhenSaved(std::function<void()> go) {
    if (!AnswerSheet::leaving(m_saver).waits) {
        go();
        return;
    }
    m_leaveBy = std::move(go);
    if (m_leaving) {
        redrawLeaving();
        return;
    }
    QVBoxLayout* layout = nullptr;
    QWidget* panel = dialogs::panel(400, &layout);
    layout->addWidget(dialogs::circularSpinner(), 0, Qt::AlignHCenter);
    auto* text = new QLabel;
    text->setObjectName(QStringLiteral("leavingText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(theme::font(12));
    layout->addWidget(text);
    auto* warning = new QLabel(tx("Some answers are not saved yet"));
    warning->setObjectName(QStringLiteral("leavingWarning"));
    warning->setAlignment(Qt::AlignCenter);
    warning->setWordWrap(true);
    warning->setFont(theme::font(12, true));
    warning->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::red)));
    layout->addWidget(warning);
    auto* buttons = new QHBoxLayout;
    auto* stay = new QPushButton(tx("Cancel"));
    stay->setObjectName(QStringLiteral("stayButton"));
    auto* anyway = new QPushButton(tx("Leave anyway"));
    anyway->setObjectName(QStringLiteral("leaveAnywayButton"));
    buttons->addWidget(stay);
    buttons->addStretch();
    buttons->addWidget(anyway);
    layout->addLayout(buttons);
    auto* overlay = new Overlay(this, panel);
    overlay->setObjectName(QStringLiteral("leavingDialog"));
    overlay->setDismissible(false);
    connect(stay, &QPushButton::clicked, overlay, [this, overlay] {
        m_leaveBy = nullptr;
        m_leaving = nullptr;  // it is closing: the next leave opens a new one
        overlay->dismiss();
    });
    // What is unsent goes on in the background until the exam ends.
    connect(anyway, &QPushButton::clicked, this, [this] {
        const std::function<void()> go = std::move(m_leaveBy);
        m_leaveBy = nullptr;
        if (m_leaving) m_leaving->dismiss();
        if (go) go();
    });
    m_leaving = overlay;
    m_leavingText = text;
    redrawLeaving();
    overlay->open();
}

void ExamAnswer::redrawLeaving() {
    if (!m_leaving || !m_leaveBy) return;
    const int pending = m_saver.pendingCount();
    if (pending == 0) {
        // Everything is saved: leave as asked, without the warning.
        const std::function<void()> go = std::move(m_leaveBy);
        m_leaveBy = nullptr;
        m_leaving->dismiss();
        // Not from inside the sender's signal: leaving deletes this screen.
        QMetaObject::invokeMethod(
            this, [go] { go(); }, Qt::QueuedConnection);
        return;
    }
    m_leavingText->setText(tx("Saving answers, please wait") + QStringLiteral(" (") +
                           QString::number(pending) + ')');
}
