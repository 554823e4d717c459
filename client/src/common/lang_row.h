#pragma once

#include <QWidget>

class QPushButton;

// "English | Lao" with the two round flags; choosing one emits its language code.
class LangRow : public QWidget {
    Q_OBJECT
public:
    explicit LangRow(QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(const QString& code);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QPushButton* m_english;
    QPushButton* m_lao;
};

// An image cut to a circle of the given radius.
QPixmap circularPixmap(const QString& resource, int radius);
