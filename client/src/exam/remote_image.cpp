#include "exam/remote_image.h"

#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "common/icons.h"
#include "common/theme.h"
#include "common/translation.h"
#include "config/config.h"

ImageCache::ImageCache(QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

QUrl ImageCache::urlOf(const QString& name) {
    // A question text such as "../x.png" counts as an image name too: encoding it as one
    // segment keeps it from reaching any other address of the server.
    return QUrl(
        config::urlfile() + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name)),
        QUrl::StrictMode);
}

void ImageCache::request(const QString& name) {
    Entry& entry = m_entries[name];
    if (entry.state == State::Loading || entry.state == State::Ready) return;
    entry.state = State::Loading;
    ++m_fetches;
    QNetworkRequest request(urlOf(name));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_manager->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, name] {
        reply->deleteLater();
        Entry& e = m_entries[name];
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QPixmap pm;
        if (reply->error() == QNetworkReply::NoError && status == 200 &&
            pm.loadFromData(reply->readAll()) && !pm.isNull()) {
            e.state = State::Ready;
            e.pixmap = pm;
        } else {
            e.state = State::Failed;
            e.pixmap = QPixmap();
        }
        Q_EMIT finished(name);
    });
}

RemoteImage::RemoteImage(ImageCache* cache, const QString& name, QSize box, QWidget* parent)
    : QLabel(parent), m_cache(cache), m_name(name), m_box(box) {
    setObjectName(QStringLiteral("remoteImage"));
    setAlignment(Qt::AlignCenter);
    if (m_cache) {
        connect(m_cache, &ImageCache::finished, this, [this](const QString& done) {
            if (done == m_name) display(done);
        });
        m_cache->request(name);
    }
    display(name);
}

ImageCache::State RemoteImage::state() const {
    return m_cache ? m_cache->state(m_name) : ImageCache::State::Failed;
}

void RemoteImage::display(const QString& name) {
    const ImageCache::State s = state();
    const int mark = qMin(48, qMin(m_box.width(), m_box.height()) - 4);
    setToolTip(QString());
    if (s == ImageCache::State::Ready) {
        const QPixmap pm = m_cache->pixmap(name);
        const QPixmap scaled = pm.width() > m_box.width() || pm.height() > m_box.height()
                                   ? pm.scaled(m_box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                   : pm;
        setPixmap(scaled);
        setFixedSize(scaled.size().boundedTo(m_box).expandedTo(QSize(1, 1)));
        setStyleSheet(QString());
        setProperty("state", QStringLiteral("ready"));
        return;
    }
    // Loading and failed pictures keep a steady place, so that the form does not jump.
    const QSize place(qMin(m_box.width(), 160), qMin(m_box.height(), 120));
    setFixedSize(place);
    setStyleSheet(QStringLiteral("background: #eeeeee; border-radius: 4px;"));
    if (s == ImageCache::State::Failed) {
        setPixmap(icons::pixmap(QStringLiteral("broken_image"), mark, theme::red));
        setToolTip(tx("Image could not be loaded"));
        setProperty("state", QStringLiteral("failed"));
    } else {
        setPixmap(icons::pixmap(QStringLiteral("image"), mark, theme::grey));
        setProperty("state", QStringLiteral("loading"));
    }
}

void RemoteImage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && state() == ImageCache::State::Failed)
        setToolTip(tx("Image could not be loaded"));
    QLabel::changeEvent(event);
}
