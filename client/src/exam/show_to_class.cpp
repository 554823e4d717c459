#include "exam/show_to_class.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/theme.h"
#include "common/translation.h"
#include "config/config.h"
#include "exam/qr_code.h"
#include "exam/room_requests.h"

ShowToClass::ShowToClass(const QString& code, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), m_code(code) {
    setObjectName(QStringLiteral("showToClass"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#showToClass { background: white; }"));
    setWindowTitle(tx("Show to class"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("classTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(theme::font(24, true));
    column->addWidget(heading);

    auto* codeLabel = new QLabel(tx("Exam Code"), this);
    codeLabel->setAlignment(Qt::AlignCenter);
    codeLabel->setFont(theme::font(20));
    column->addWidget(codeLabel);
    // The face that tells 0 from O and l from 1: students copy it letter by letter.
    auto* shown = new QLabel(code, this);
    shown->setObjectName(QStringLiteral("shownCode"));
    shown->setTextFormat(Qt::PlainText);
    shown->setAlignment(Qt::AlignCenter);
    shown->setFont(theme::codeFont(64, true));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(shown);

    m_qr = new QrView(this);
    m_qr->setObjectName(QStringLiteral("qrCode"));
    column->addWidget(m_qr, 1);

    m_addressLabel = new QLabel(this);
    m_addressLabel->setObjectName(QStringLiteral("pageAddress"));
    m_addressLabel->setTextFormat(Qt::PlainText);
    m_addressLabel->setAlignment(Qt::AlignCenter);
    m_addressLabel->setWordWrap(true);
    m_addressLabel->setFont(theme::codeFont(28, true));
    m_addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_addressLabel);
    auto* hint = new QLabel(tx("Open this address on a phone, or scan the QR code"), this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setFont(theme::font(18));
    column->addWidget(hint);

    auto* close = theme::iconButton(QStringLiteral("close"), theme::red, this);
    close->setObjectName(QStringLiteral("closeShowToClass"));
    close->setText(tx("Close"));
    close->setMinimumHeight(48);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    column->addWidget(close, 0, Qt::AlignHCenter);

    exampage();
}

QString ShowToClass::pageAddress(const QString& fromServer, const QString& code) {
    const QString base = fromServer.isEmpty() ? config::ip() + QStringLiteral("/exam") : fromServer;
    return base + QStringLiteral("?code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

const QImage& ShowToClass::qrImage() const { return m_qr->image(); }

void ShowToClass::exampage() {
    examroom::examPageAddress(this, [this](const QString& address) { showAddress(address); });
}

void ShowToClass::showAddress(const QString& fromServer) {
    m_address = pageAddress(fromServer, m_code);
    m_addressLabel->setText(m_address);
    m_qr->setImage(qr::encode(m_address.toUtf8()));
    m_qr->setAccessibleName(m_address);
}

void ShowToClass::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
