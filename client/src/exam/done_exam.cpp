#include "exam/done_exam.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/routes.h"
#include "common/icons.h"
#include "common/navigator.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"

DoneExam::DoneExam(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("doneExam"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
                      "#doneExam { background: white; border-radius: 12px; border: 1px solid %1; }")
                      .arg(theme::css(theme::lightGrey)));
    setFixedWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(icons::label(QStringLiteral("timer_off"), 50, theme::red, this), 0,
                      Qt::AlignHCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("doneExamText"));
    m_text->setFont(theme::font(13, true));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_backHome = theme::iconButton(QStringLiteral("home"), theme::blue, this);
    m_backHome->setObjectName(QStringLiteral("backHomeButton"));
    layout->addWidget(m_backHome);
    connect(m_backHome, &QPushButton::clicked, this,
            [] { services().navigator->replaceAll(routes::home()); });
    retranslate();
}

void DoneExam::retranslate() {
    m_text->setText(tx("Exam Time Finished.!"));
    m_backHome->setText(tx("Back Home"));
}

void DoneExam::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
