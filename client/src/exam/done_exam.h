#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The time-finished panel that stands in the countdown badge's place once less than a
// minute is left. "Back Home" leaves the exam for the dashboard.
class DoneExam : public QWidget {
    Q_OBJECT
public:
    explicit DoneExam(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_text;
    QPushButton* m_backHome;
};
