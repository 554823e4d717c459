#include "exam/date_time_field.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "common/icons.h"
#include "common/overlay.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/time_util.h"
#include "common/translation.h"

namespace {

// Month and day names follow the interface language, not the system's.
QLocale shownLocale() {
    const Translation* t = services().translation;
    if (t && t->current() == QLatin1String("lo")) return QLocale(QLocale::Lao, QLocale::Laos);
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

QPushButton* pickerButton(const QString& iconName, const QString& objectName) {
    auto* b = new QPushButton;
    b->setObjectName(objectName);
    b->setIcon(icons::icon(iconName, 18, theme::blueGrey));
    b->setIconSize(QSize(18, 18));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; border: 1px solid #9e9e9e; border-radius: 4px;"
        " padding: 6px; background: white; }"
        "QPushButton:focus { border: 2px solid #2196f3; }"
        "QPushButton[invalid=\"true\"] { border: 2px solid #d32f2f; }"
        "QPushButton[hint=\"true\"] { color: #9e9e9e; }"));
    return b;
}

QVBoxLayout* labelled(QLabel* label, QWidget* control) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    label->setStyleSheet(QStringLiteral("color: #616161;"));
    column->addWidget(label);
    column->addWidget(control);
    return column;
}

void setHint(QPushButton* b, bool hint) {
    b->setProperty("hint", hint);
    b->style()->unpolish(b);
    b->style()->polish(b);
}

// Enter in the clock accepts the time, as the OK button does: the spin box itself only
// ignores the key.
class EnterClicks : public QObject {
public:
    EnterClicks(QAbstractButton* button, QObject* parent) : QObject(parent), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton* m_button;
};

}  // namespace

DateTimeField::DateTimeField(const char* dateLabelKey, QWidget* parent)
    : Field(dateLabelKey, parent) {
    m_label->hide();  // each part has its own label
    auto* control = new QWidget(this);
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_dateLabel = new QLabel(control);
    m_timeLabel = new QLabel(control);
    m_dateButton = pickerButton(QStringLiteral("calendar_today"), QStringLiteral("dateButton"));
    m_timeButton = pickerButton(QStringLiteral("schedule"), QStringLiteral("timeButton"));
    row->addLayout(labelled(m_dateLabel, m_dateButton), 3);
    row->addLayout(labelled(m_timeLabel, m_timeButton), 2);
    addControl(control);
    // The form marks the control as a whole; the two buttons are what shows it.
    control->installEventFilter(this);
    connect(m_dateButton, &QPushButton::clicked, this, &DateTimeField::openCalendar);
    connect(m_timeButton, &QPushButton::clicked, this, &DateTimeField::openClock);
    retranslate();
}

bool DateTimeField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "invalid") {
        const QVariant invalid = watched->property("invalid");
        for (QPushButton* b : {m_dateButton, m_timeButton}) {
            b->setProperty("invalid", invalid);
            b->style()->unpolish(b);
            b->style()->polish(b);
        }
    }
    return Field::eventFilter(watched, event);
}

void DateTimeField::setText(const QString& text) {
    m_value = text;
    // The parts shown on the buttons; the value itself stays the given text.
    const auto parsed = timeutil::parseIsoLocal(text);
    m_date = parsed ? parsed->date() : QDate();
    m_time = parsed && text.trimmed().size() > 10
                 ? QTime(parsed->time().hour(), parsed->time().minute())
                 : QTime();
    showParts();
    valueChanged();  // a message about the former value no longer holds
    Q_EMIT changed(m_value);
}

void DateTimeField::clear() {
    m_date = QDate();
    m_time = QTime();
    m_value.clear();
    showParts();
    valueChanged();
    Q_EMIT changed(m_value);
}

void DateTimeField::pickDate(const QDate& date) {
    if (!date.isValid() || date < firstDay() || date > lastDay()) return;
    m_date = date;
    compose();
}

void DateTimeField::pickTime(const QTime& time) {
    if (!time.isValid()) return;
    m_time = QTime(time.hour(), time.minute());
    compose();
}

void DateTimeField::compose() {
    QStringList parts;
    if (m_date.isValid()) parts << m_date.toString(QStringLiteral("yyyy-MM-dd"));
    if (m_time.isValid()) parts << m_time.toString(QStringLiteral("HH:mm"));
    m_value = parts.join(QLatin1Char(' '));
    showParts();
    valueChanged();
    Q_EMIT changed(m_value);
}

void DateTimeField::showParts() {
    m_dateButton->setText(m_date.isValid()
                              ? shownLocale().toString(m_date, QStringLiteral("d MMMM yyyy"))
                              : tx(m_labelKey));
    setHint(m_dateButton, !m_date.isValid());
    m_timeButton->setText(m_time.isValid() ? m_time.toString(QStringLiteral("HH:mm"))
                                           : QStringLiteral("--:--"));
    setHint(m_timeButton, !m_time.isValid());
}

void DateTimeField::retranslate() {
    Field::retranslate();
    m_dateLabel->setText(tx(m_labelKey));
    m_timeLabel->setText(tx("Hour"));
    showParts();
}

Overlay* DateTimeField::openCalendar() {
    QVBoxLayout* layout = nullptr;
    QWidget* body = dialogs::panel(0, &layout);
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(shownLocale());
    calendar->setMinimumDate(firstDay());
    calendar->setMaximumDate(lastDay());
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(true);
    calendar->setSelectedDate(m_date.isValid() ? m_date : services().clock->now().date());
    calendar->setMinimumSize(360, 260);
    layout->addWidget(calendar);
    auto* overlay = new Overlay(this, body);
    overlay->setObjectName(QStringLiteral("calendarDialog"));
    connect(calendar, &QCalendarWidget::activated, overlay, [this, overlay](const QDate& d) {
        pickDate(d);
        overlay->dismiss();
    });
    connect(calendar, &QCalendarWidget::clicked, overlay, [this, overlay](const QDate& d) {
        pickDate(d);
        overlay->dismiss();
    });
    overlay->open();
    calendar->setFocus();
    return overlay;
}

Overlay* DateTimeField::openClock() {
    QVBoxLayout* layout = nullptr;
    QWidget* body = dialogs::panel(260, &layout);
    auto* title = theme::heading(tx("Hour"), 14);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* edit = new QTimeEdit;
    edit->setObjectName(QStringLiteral("clock"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));  // the 24-hour clock
    edit->setFont(theme::font(22, true));
    edit->setAlignment(Qt::AlignCenter);
    edit->setWrapping(true);
    const QTime start = m_time.isValid() ? m_time : services().clock->now().time();
    edit->setTime(QTime(start.hour(), start.minute()));
    layout->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tx("Cancel"));
    cancel->setObjectName(QStringLiteral("clockCancel"));
    cancel->setProperty("role", "link");
    auto* ok = new QPushButton(tx("OK"));
    ok->setObjectName(QStringLiteral("clockOk"));
    ok->setProperty("role", "primary");
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    auto* overlay = new Overlay(this, body);
    overlay->setObjectName(QStringLiteral("clockDialog"));
    edit->installEventFilter(new EnterClicks(ok, edit));
    connect(cancel, &QPushButton::clicked, overlay, &Overlay::dismiss);
    connect(ok, &QPushButton::clicked, overlay, [this, overlay, edit] {
        pickTime(edit->time());
        overlay->dismiss();
    });
    overlay->open();
    edit->setFocus();
    return overlay;
}
