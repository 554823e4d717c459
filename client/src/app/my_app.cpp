#include "app/my_app.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "activity/score_requests.h"
#include "app/routes.h"
#include "common/keyed_sender.h"
#include "common/navigator.h"
#include "common/notices.h"
#include "common/prefs.h"
#include "common/send_journal.h"
#include "common/services.h"
#include "common/translation.h"
#include "exam/exam_answer.h"

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("myApp"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The window's size is the user's; screens do not push their minimum up to it.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    m_navigator = new Navigator(m_stack, this);
    services().navigator = m_navigator;
    services().openDrawer = routes::openDrawer;
    m_notices = new Notices(this);
    services().notices = m_notices;
    m_scoreSaves = new KeyedSender(this);
    // A save that fails for a passing reason goes again after 1, 2, 4, ... at most 30 s.
    m_scoreSaves->setResend(KeyedSender::Resend{KeyedSender::doublingDelays(1000, 30000)});
    services().scoreSaves = m_scoreSaves;
    m_markSaves = new KeyedSender(this);
    services().markSaves = m_markSaves;
    services().endSession = [this] {
        services().prefs->clear();
        m_navigator->replaceAll(routes::login());
        // What was waiting belongs to the session that ended; Undo cannot reach the server now.
        m_notices->clear();
        m_notices->show(
            Notices::Text([] { return tx("Your session has ended, please log in again"); }));
    };
    setWindowTitle(tx("Sorvane"));
    // Below this the Lao table headers and the forms no longer fit.
    setMinimumSize(640, 480);
    resize(1200, 800);
    m_navigator->push(routes::home());
    // What an earlier run sent and never heard back about goes again.
    m_journal = std::make_unique<SendJournal>(SendJournal::defaultPath());
    services().journal = m_journal.get();
    ExamAnswer::resumeJournal(*m_journal, this);
    journal::resumeTeacherSaves(*m_journal, *m_markSaves, *m_scoreSaves);
    score::resumeQaScores(*m_journal, *m_scoreSaves);
}

MyApp::~MyApp() {
    if (services().navigator == m_navigator) services().navigator = nullptr;
    if (services().scoreSaves == m_scoreSaves) services().scoreSaves = nullptr;
    if (services().markSaves == m_markSaves) services().markSaves = nullptr;
    if (services().journal == m_journal.get()) services().journal = nullptr;
    if (services().notices == m_notices) {
        services().notices = nullptr;
        services().endSession = nullptr;
    }
}

int MyApp::pendingSaves() const {
    return m_scoreSaves->pendingCount() + m_markSaves->pendingCount();
}

void MyApp::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setWindowTitle(tx("Sorvane"));
    QWidget::changeEvent(event);
}
