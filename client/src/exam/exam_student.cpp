#include "exam/exam_student.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/routes.h"
#include "common/console.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/navigator.h"
#include "common/overlay.h"
#include "common/prefs.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/time_util.h"
#include "common/translation.h"
#include "common/wave_spinner.h"
#include "config/config.h"
#include "exam/entry_requests.h"

namespace {

const QColor kAmber{0xff, 0xc1, 0x07};
const QColor kDarkPink{0xad, 0x14, 0x57};

QLabel* line(const QString& text, const QColor& color, bool bold, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    // Names and titles come from the server: a "<" in them is a character, not markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::font(12, bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(color)));
    return label;
}

}  // namespace

// The clock starts from what the login screen's token reply showed, so that a computer
// whose clock is wrong shows the server's time before the first check too.
ExamStudent::ExamStudent(QWidget* parent)
    : Screen("Exam Class Room", false, parent), m_clock(ServerClock::lastKnown()) {
    setObjectName(QStringLiteral("examStudent"));
    setForStudent(true);
    buildForm();
    retranslate();
    redraw();
    tick();
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ExamStudent::tick);
    m_tick.start();
}

void ExamStudent::buildForm() {
    auto* outer = new QVBoxLayout(content());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(content());
    scroll->setWidgetResizable(true);
    auto* area = new QWidget(scroll);
    area->setObjectName(QStringLiteral("examStudentArea"));
    area->setStyleSheet(
        QStringLiteral("#examStudentArea { background: %1; }").arg(theme::css(theme::paleBlue)));
    auto* centre = new QHBoxLayout(area);
    centre->setContentsMargins(16, 24, 16, 24);

    m_panel = new QWidget(area);
    m_panel->setObjectName(QStringLiteral("examStudentPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(
        QStringLiteral("#examStudentPanel { background: white; border-radius: 16px; }"));
    if (config::isWindows()) m_panel->setFixedWidth(450);
    auto* form = new QVBoxLayout(m_panel);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(10);

    m_clockLabel = new QLabel(m_panel);
    m_clockLabel->setObjectName(QStringLiteral("clockLabel"));
    m_clockLabel->setAlignment(Qt::AlignCenter);
    m_clockLabel->setFont(theme::font(16, true));
    form->addWidget(m_clockLabel);
    form->addWidget(theme::divider(theme::red, m_panel));

    m_studentCode = new TextField("Student Code", m_panel);
    m_studentCode->setObjectName(QStringLiteral("studentCode"));
    m_studentCode->setValidator(notEmpty("Please enter student code"));
    m_examCode = new TextField("Exam Code", m_panel);
    m_examCode->setObjectName(QStringLiteral("examCode"));
    m_examCode->setValidator(notEmpty("Please enter exam class room code"));
    // The code typeface of the exam-room screens, where the code was read from: 0 and O,
    // 1 and l look different in it.
    m_examCode->input()->setFont(theme::codeFont(12, true));
    m_form.add(m_studentCode);
    m_form.add(m_examCode);
    form->addWidget(m_studentCode);
    form->addWidget(m_examCode);
    connect(m_examCode->input(), &QLineEdit::returnPressed, this, &ExamStudent::submitCheckExam);

    m_button = new QPushButton(m_panel);
    m_button->setObjectName(QStringLiteral("examRoomButton"));
    m_button->setProperty("role", "primary");
    m_button->setLayoutDirection(Qt::RightToLeft);  // the arrow after the text
    m_button->setIcon(icons::icon(QStringLiteral("arrow_forward"), 20, theme::white));
    m_button->setMinimumHeight(44);
    connect(m_button, &QPushButton::clicked, this, &ExamStudent::submitCheckExam);
    m_spinner = new WaveSpinner(30, {}, m_panel);
    form->addWidget(m_button);
    form->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_errorText = new QLabel(m_panel);
    m_errorText->setObjectName(QStringLiteral("codeErrorText"));
    m_errorText->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::red)));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    form->addWidget(m_errorText);

    centre->addStretch();
    centre->addWidget(m_panel, config::isWindows() ? 0 : 1, Qt::AlignTop);
    centre->addStretch();
    scroll->setWidget(area);
    outer->addWidget(scroll);
}

void ExamStudent::retranslate() {
    m_button->setText(tx("Exam Room"));
    // A check that never reached the codes says so: the student would retype good codes.
    m_errorText->setText(m_unreached ? api::failureText(*m_unreached)
                                     : tx("Code student or exam incorrect.!"));
}

void ExamStudent::redraw() {
    m_button->setVisible(!m_checking);
    m_spinner->setVisible(m_checking);
    m_errorText->setVisible(m_codeError);
}

namespace {
// A 12-hour time and its half of the day, kept on one line when the text wraps.
QString withHalf(const QString& time, const QDateTime& t) {
    return time + QChar(QChar::Nbsp) + timeutil::dayHalf(t);
}
}  // namespace

// The marker too: the student compares this clock with the exam's times.
void ExamStudent::tick() {
    const QDateTime now = m_clock.now();
    m_clockLabel->setText(withHalf(timeutil::formatDateTime12(now), now));
}

void ExamStudent::submitCheckExam() {
    if (m_checking) return;
    if (!m_form.validate()) return;
    m_checking = true;
    redraw();
    sendCheckExam(true);
}

void ExamStudent::sendCheckExam(bool mayRenewToken) {
    examentry::checkExam(this, m_studentCode->text(), m_examCode->text(),
                         [this, mayRenewToken](const api::Reply& r) {
                             if (mayRenewToken && r.status == 401) {
                                 renewTokenAndCheck(r);
                             } else {
                                 checked(r);
                             }
                         });
}

// The server answers 401 only about the token (wrong codes are 404): one that waited past
// its idle time, as on a class room computer left at the login screen overnight. Every
// student would be told that the codes are wrong; a new token and one more check instead.
void ExamStudent::renewTokenAndCheck(const api::Reply& refused) {
    examentry::renewToken(this, [this, refused](std::optional<QString> token) {
        if (!token) {
            checked(refused);
            return;
        }
        services().prefs->setApiToken(*token);
        sendCheckExam(false);
    });
}

void ExamStudent::checked(const api::Reply& r) {
    m_clock.learn(r);
    tick();
    m_checking = false;
    m_unreached.reset();
    if (r.networkError || r.status >= 500) m_unreached = r;
    retranslate();
    const std::optional<examentry::Confirmation> c = examentry::confirmationOf(r);
    m_codeError = !c;
    if (c) AlertDone(*c);
    redraw();
}

void ExamStudent::checkTimeStart(const QDateTime& start) {
    const qint64 minutes = timeutil::wholeMinutes(m_clock.now(), start);
    console::write(QString::number(minutes));
    m_inTime = minutes < 1;
    redraw();
}

void ExamStudent::AlertDone(const examentry::Confirmation& c) {
    checkTimeStart(c.start);

    QVBoxLayout* layout = nullptr;
    QWidget* panel = dialogs::panel(400, &layout);
    layout->addWidget(icons::label(QStringLiteral("warning"), 50, kAmber), 0, Qt::AlignHCenter);
    const QColor ink(0x21, 0x21, 0x21);
    layout->addWidget(
        line(tx("Subject Exam") + QStringLiteral(": ") + c.subject, ink, true, "subjectLine"));
    // The 12-hour times carry their half of the day, so that a 14:00 exam does not read
    // 02:00. "Clock" (ໂມງ) has no English word there.
    const QString clock = txIfAny("Clock");
    layout->addWidget(line(tx("Time exam") + QStringLiteral(": ") +
                               withHalf(timeutil::formatDateTime12(c.start), c.start) +
                               QStringLiteral(" - ") +
                               withHalf(timeutil::formatTime12(c.end), c.end) +
                               (clock.isEmpty() ? QString() : QChar(QChar::Nbsp) + clock),
                           kDarkPink, false, "timeLine"));
    layout->addWidget(theme::divider(theme::red));
    layout->addWidget(line(tx("Name") + QStringLiteral(": ") + c.name, ink, true, "nameLine"));
    layout->addWidget(line(tx("Code") + QStringLiteral(": ") + c.code, ink, true, "codeLine"));
    layout->addWidget(theme::divider(theme::red));
    if (m_inTime)
        layout->addWidget(
            line(tx("Please check you name is correct or not?"), ink, true, "questionLine"));
    else
        layout->addWidget(line(tx("It is not yet time exam.!"), theme::red, true, "notYetLine"));

    auto* overlay = new Overlay(this, panel);
    overlay->setObjectName(QStringLiteral("confirmDialog"));
    overlay->setDismissible(false);
    overlay->setBackCloses(false);
    auto* buttons = new QHBoxLayout;
    if (m_inTime) {
        auto* incorrect = theme::iconButton(QStringLiteral("remove_circle_outline"), theme::red);
        incorrect->setObjectName(QStringLiteral("incorrectButton"));
        incorrect->setText(tx("Incorrect"));
        auto* correct = theme::iconButton(QStringLiteral("check_circle_outline"), theme::green);
        correct->setObjectName(QStringLiteral("correctButton"));
        correct->setText(tx("Correct"));
        buttons->addWidget(incorrect);
        buttons->addStretch();
        buttons->addWidget(correct);
        connect(incorrect, &QPushButton::clicked, overlay, &Overlay::dismiss);
        const Json exam = c.exam;
        const Json student = c.student;
        connect(correct, &QPushButton::clicked, this, [this, overlay, exam, student] {
            overlay->dismiss();
            openAnswering(exam, student);
        });
    } else {
        auto* close = theme::iconButton(QStringLiteral("remove_circle_outline"), theme::red);
        close->setObjectName(QStringLiteral("closeButton"));
        close->setText(tx("Close"));
        buttons->addStretch();
        buttons->addWidget(close);
        buttons->addStretch();
        connect(close, &QPushButton::clicked, overlay, &Overlay::dismiss);
    }
    layout->addLayout(buttons);
    overlay->open();
}

void ExamStudent::openAnswering(const Json& exam, const Json& student) {
    services().navigator->push(routes::examAnswer(exam, student, m_clock.offsetMs()));
}
