#pragma once

#include <QLabel>
#include <QString>

// A stored picture (a question's or a choice's), fetched from urlfile + "/" + its name.
// It shows a placeholder while it loads and a broken-picture mark when it cannot be
// had; pictures already fetched in this run are drawn at once.
class RemoteImage : public QLabel {
    Q_OBJECT
public:
    enum class State { Loading, Shown, Broken };

    // `maxHeight`: larger pictures are scaled down to it, keeping their shape.
    RemoteImage(const QString& name, int maxHeight, QWidget* parent = nullptr);

    State state() const { return m_state; }
    QString name() const { return m_name; }

    // Forgets the pictures fetched so far (tests start from nothing).
    static void clearCache();

Q_SIGNALS:
    void stateChanged(RemoteImage::State state);

private:
    void fetch();
    void show(const QPixmap& picture);
    void showMark(const QString& iconName);

    QString m_name;
    int m_maxHeight;
    State m_state = State::Loading;
};
