#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// Short messages that do not block: a banner at the bottom of the window, shown for a
// few seconds. One shows at a time; notices that arrive meanwhile wait in turn, and the
// banner counts them. A notice may offer one action ("Undo") while it is shown; such an
// offer goes before the others, so that its time is not spent waiting.
class Notices : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMs = 5000;
    static constexpr int kActionMs = 10000;  // long enough to reach for "Undo"

    // `window` is the widget the banner floats over; it follows its size.
    explicit Notices(QWidget* window);

    // Makes the notice's text in the current language; asked again when the language changes.
    using Text = std::function<QString()>;

    // `text` arrives translated and stays as it is.
    void show(const QString& text);
    void show(Text text);
    // `actionKey` is the English label of the action ("Undo").
    void offer(Text text, const char* actionKey, std::function<void()> action);

    // What is shown now ("" when nothing) and how many notices wait behind it.
    QString currentText() const { return m_shown ? m_current.text() : QString(); }
    int waiting() const { return static_cast<int>(m_queue.size()); }
    // The time left for the current notice: tests end it at once instead of waiting.
    QTimer* timer() const { return m_timer; }

public Q_SLOTS:
    // Ends the current notice and shows the next one, if any.
    void next();
    // Ends every notice, shown or waiting (their offers lapse).
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Notice {
        Text text;
        const char* actionKey = nullptr;
        std::function<void()> action;
    };
    void enqueue(Notice notice);
    void present();
    void place();
    void retranslate();

    QWidget* m_window;
    QLabel* m_text;
    QLabel* m_count;
    QPushButton* m_action;
    QTimer* m_timer;
    Notice m_current;
    bool m_shown = false;
    QList<Notice> m_queue;
};
