#pragma once

#include <QWidget>
#include <memory>

class Navigator;
class Notices;
class KeyedSender;
class SendJournal;
class QStackedWidget;

// The root of the application: the window with its title, theme and navigation stack,
// which starts at the dashboard.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;
    Navigator* navigator() const { return m_navigator; }
    Notices* notices() const { return m_notices; }
    // How many of the teacher's saves are still to be sent or on their way.
    int pendingSaves() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QStackedWidget* m_stack;
    Navigator* m_navigator;
    Notices* m_notices;
    KeyedSender* m_scoreSaves;
    KeyedSender* m_markSaves;
    std::unique_ptr<SendJournal> m_journal;
};
