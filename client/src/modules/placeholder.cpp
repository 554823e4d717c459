#include "modules/placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/theme.h"
#include "common/translation.h"

ModulePlaceholder::ModulePlaceholder(const char* titleKey, bool hasDrawer, QWidget* parent)
    : Screen(titleKey, hasDrawer, parent) {
    setObjectName(QStringLiteral("placeholder"));
    auto* column = new QVBoxLayout(content());
    column->addStretch();
    column->addWidget(icons::label(QStringLiteral("construction"), 64, theme::lightBlue), 0,
                      Qt::AlignHCenter);
    m_note = new QLabel(content());
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setFont(theme::font(14));
    m_note->setStyleSheet(QStringLiteral("color: #757575;"));
    column->addWidget(m_note);
    column->addStretch();
    retranslate();
}

void ModulePlaceholder::retranslate() { m_note->setText(tx("This screen is coming soon.")); }
