#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// A dialog drawn inside the window: a dim barrier over the host screen with a panel on
// it. It behaves the same on every platform and in offscreen tests, and it dies with
// the screen that opened it.
class Overlay : public QWidget {
    Q_OBJECT
public:
    enum class Placement { Center, Bottom, Start };

    // `host` is any widget of the calling screen; the overlay covers that screen.
    explicit Overlay(QWidget* host, QWidget* panel, Placement placement = Placement::Center);

    // Tapping the barrier (or the back key) closes the overlay when dismissible.
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool dismissible() const { return m_dismissible; }
    void setBackCloses(bool closes) { m_backCloses = closes; }
    // Slides the panel in from its edge over `ms` milliseconds.
    void setSlideIn(int ms) { m_slideMs = ms; }

    void open();
    QWidget* panel() const { return m_panel; }

    // Every overlay currently open over the screen that holds `host`.
    static QList<Overlay*> openOn(QWidget* host);
    static QWidget* screenOf(QWidget* host);

public Q_SLOTS:
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QRect panelRect() const;

    QWidget* m_panel;
    Placement m_placement;
    bool m_dismissible = true;
    bool m_backCloses = true;
    bool m_closing = false;
    int m_slideMs = 0;
    QColor m_barrier{0, 0, 0, 138};
};
