#include "exam/remote_image.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include "common/icons.h"
#include "common/theme.h"
#include "config/config.h"

namespace {

QHash<QString, QPixmap>& cache() {
    static QHash<QString, QPixmap> pictures;
    return pictures;
}

QNetworkAccessManager* manager() {
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) nam = new QNetworkAccessManager(QCoreApplication::instance());
    return nam;
}

}  // namespace

RemoteImage::RemoteImage(const QString& name, int maxHeight, QWidget* parent)
    : QLabel(parent), m_name(name), m_maxHeight(maxHeight) {
    setObjectName(QStringLiteral("remoteImage"));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const auto cached = cache().constFind(name);
    if (cached != cache().cend()) {
        show(*cached);
        return;
    }
    showMark(QStringLiteral("image"));
    fetch();
}

void RemoteImage::clearCache() { cache().clear(); }

void RemoteImage::fetch() {
    QNetworkRequest request(
        QUrl(config::urlfile() + '/' + QString::fromUtf8(QUrl::toPercentEncoding(m_name))));
    QNetworkReply* reply = manager()->get(request);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        QPixmap picture;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200 &&
            picture.loadFromData(reply->readAll())) {
            cache().insert(m_name, picture);
            show(picture);
        } else {
            showMark(QStringLiteral("broken_image"));
            m_state = State::Broken;
        }
        Q_EMIT stateChanged(m_state);
    });
}

void RemoteImage::show(const QPixmap& picture) {
    m_state = State::Shown;
    setStyleSheet(QString());
    setMinimumSize(0, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setPixmap(picture.height() > m_maxHeight
                  ? picture.scaledToHeight(m_maxHeight, Qt::SmoothTransformation)
                  : picture);
}

void RemoteImage::showMark(const QString& iconName) {
    setMinimumSize(96, 72);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(
        QStringLiteral("background: %1; border-radius: 6px;").arg(theme::css(theme::lightGrey)));
    setPixmap(icons::pixmap(iconName, 40, theme::grey));
}
