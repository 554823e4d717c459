#pragma once

#include <QHash>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>

class QNetworkAccessManager;

// Pictures of questions and answers, fetched from urlfile + "/" + name. A screen holds
// one cache for its life, so that each picture is fetched once however often it is shown.
class ImageCache : public QObject {
    Q_OBJECT
public:
    enum class State { Unknown, Loading, Ready, Failed };

    explicit ImageCache(QObject* parent = nullptr);

    // Starts fetching `name` unless it is loaded or on its way; a failed one is tried again.
    void request(const QString& name);
    State state(const QString& name) const { return m_entries.value(name).state; }
    QPixmap pixmap(const QString& name) const { return m_entries.value(name).pixmap; }
    // How many fetches were sent; tests check that the cache is used.
    int fetches() const { return m_fetches; }

    // The address of a stored picture: the name is one path segment, whatever it holds.
    static QUrl urlOf(const QString& name);

Q_SIGNALS:
    void finished(const QString& name);

private:
    struct Entry {
        State state = State::Unknown;
        QPixmap pixmap;
    };
    QNetworkAccessManager* m_manager;
    QHash<QString, Entry> m_entries;
    int m_fetches = 0;
};

// Shows a cached picture scaled to fit `box`: a grey placeholder while it loads, and a
// broken-image mark when it cannot be loaded.
class RemoteImage : public QLabel {
    Q_OBJECT
public:
    RemoteImage(ImageCache* cache, const QString& name, QSize box, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    ImageCache::State state() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void display(const QString& name);

    QPointer<ImageCache> m_cache;
    QString m_name;
    QSize m_box;
};
