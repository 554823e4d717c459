#pragma once

#include <QDate>
#include <QTime>

#include "common/form.h"

class QPushButton;
class QLabel;
class Overlay;

// A date picker and a time picker side by side. The value is "yyyy-MM-dd HH:mm" once both
// have been picked, only the picked part before that, and a text put in with setText()
// stays exactly as given until the user picks again.
class DateTimeField : public Field {
    Q_OBJECT
public:
    // The calendar offers these days, both included.
    static QDate firstDay() { return QDate(2000, 1, 1); }
    static QDate lastDay() { return QDate(2100, 1, 1); }

    // `dateLabelKey` labels the date part ("Start Date"); the time part reads "Hour".
    explicit DateTimeField(const char* dateLabelKey, QWidget* parent = nullptr);

    QString value() const override { return m_value; }
    // Shows a stored "yyyy-MM-dd HH:mm..." text; the value is the text itself.
    void setText(const QString& text);
    void clear();

    // What picking in the calendar or on the clock does; also the tests' way in.
    void pickDate(const QDate& date);
    void pickTime(const QTime& time);

    // Open the pickers over the screen; each closes when a value is chosen.
    Overlay* openCalendar();
    Overlay* openClock();

    QPushButton* dateButton() const { return m_dateButton; }
    QPushButton* timeButton() const { return m_timeButton; }

Q_SIGNALS:
    void changed(const QString& value);

protected:
    void retranslate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void compose();
    void showParts();

    QLabel* m_dateLabel;
    QLabel* m_timeLabel;
    QPushButton* m_dateButton;
    QPushButton* m_timeButton;
    QDate m_date;
    QTime m_time;
    QString m_value;
};
