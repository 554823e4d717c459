#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "common/json_util.h"

class QLabel;
class QLineEdit;
class QComboBox;

// A validator answers the English text of its message, or nullptr when the value passes.
using Validator = std::function<const char*(const QString&)>;

// The usual validator of the forms: only an empty value is refused.
Validator notEmpty(const char* message);

// A labelled field with its validator's message under it. Messages appear only when the
// form asks for validation, and go as soon as the value changes: a message about an
// empty input must not stay under the text that was typed or filled in since.
class Field : public QWidget {
    Q_OBJECT
public:
    Field(const char* labelKey, QWidget* parent);
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Runs the validator and shows or clears its message; true when the value passes.
    bool validate();
    // The shown message, translated; empty when there is none.
    QString errorText() const;
    virtual QString value() const = 0;

protected:
    void changeEvent(QEvent* event) override;
    virtual void retranslate();
    void addControl(QWidget* control);
    void setInvalid(bool invalid);
    // Drops the shown message, if any, once the value has changed.
    void valueChanged();
    const char* m_labelKey;
    QLabel* m_label;

private:
    QLabel* m_error;
    QWidget* m_control = nullptr;
    Validator m_validator;
    const char* m_errorKey = nullptr;
};

class TextField : public Field {
    Q_OBJECT
public:
    TextField(const char* labelKey, QWidget* parent = nullptr);
    QLineEdit* input() const { return m_input; }
    QString value() const override;
    QString text() const { return value(); }
    void setText(const QString& text);
    void clear();
    void setPassword(bool hidden);

protected:
    void retranslate() override;

private:
    QLineEdit* m_input;
};

// A drop-down without search; its items are texts (names), not records.
class DropdownField : public Field {
    Q_OBJECT
public:
    DropdownField(const char* labelKey, const char* hintKey, QWidget* parent = nullptr);
    QComboBox* combo() const { return m_combo; }
    void setItems(const QStringList& items);
    QStringList items() const { return m_items; }
    // The selected text, or "" when nothing is selected.
    QString value() const override { return m_selected; }
    // Shows `text` as the selection (it need not be among the items); "" clears it. New
    // items that do not hold it drop it.
    void setSelected(const QString& text);

Q_SIGNALS:
    void chosen(const QString& text);

protected:
    void retranslate() override;

private:
    void rebuild();
    void showAsHint(bool hint);
    const char* m_hintKey;
    QComboBox* m_combo;
    QStringList m_items;
    QString m_selected;
    bool m_rebuilding = false;
};

// Validates a set of fields together, so that every message shows at once.
class FormGroup {
public:
    void add(Field* field) { m_fields.append(field); }
    bool validate();

private:
    QList<Field*> m_fields;
};
