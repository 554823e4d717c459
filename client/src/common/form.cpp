#include "common/form.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "common/theme.h"
#include "common/translation.h"

Validator notEmpty(const char* message) {
    return [message](const QString& v) -> const char* { return v.isEmpty() ? message : nullptr; };
}

Field::Field(const char* labelKey, QWidget* parent) : QWidget(parent), m_labelKey(labelKey) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_label->setStyleSheet(QStringLiteral("color: #616161;"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_label);
    column->addWidget(m_error);
}

void Field::addControl(QWidget* control) {
    m_control = control;
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, control);
}

bool Field::validate() {
    m_errorKey = m_validator ? m_validator(value()) : nullptr;
    m_error->setVisible(m_errorKey != nullptr);
    if (m_errorKey) m_error->setText(tx(m_errorKey));
    setInvalid(m_errorKey != nullptr);
    return m_errorKey == nullptr;
}

void Field::valueChanged() {
    if (!m_errorKey) return;
    m_errorKey = nullptr;
    m_error->hide();
    setInvalid(false);
}

QString Field::errorText() const { return m_errorKey ? m_error->text() : QString(); }

void Field::setInvalid(bool invalid) {
    if (!m_control) return;
    m_control->setProperty("invalid", invalid);
    m_control->style()->unpolish(m_control);
    m_control->style()->polish(m_control);
}

void Field::retranslate() {
    m_label->setText(tx(m_labelKey));
    if (m_errorKey) m_error->setText(tx(m_errorKey));
}

void Field::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

TextField::TextField(const char* labelKey, QWidget* parent) : Field(labelKey, parent) {
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("input"));
    addControl(m_input);
    connect(m_input, &QLineEdit::textChanged, this, [this] { valueChanged(); });
    retranslate();
}

QString TextField::value() const { return m_input->text(); }
void TextField::setText(const QString& text) { m_input->setText(text); }
void TextField::clear() { m_input->clear(); }
void TextField::setPassword(bool hidden) {
    m_input->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::retranslate() {
    Field::retranslate();
    m_input->setPlaceholderText(tx(m_labelKey));
    m_input->setAccessibleName(tx(m_labelKey));
}

DropdownField::DropdownField(const char* labelKey, const char* hintKey, QWidget* parent)
    : Field(labelKey, parent), m_hintKey(hintKey) {
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("combo"));
    m_combo->setEditable(false);
    // The combo's own item painter takes the combo's colours, grey while the hint shows;
    // this one takes the list's, so the items read as the choices they are.
    m_combo->setItemDelegate(new QStyledItemDelegate(m_combo));
    addControl(m_combo);
    connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_rebuilding || index < 0) return;
        const QString text = m_combo->itemText(index);
        m_selected = text;
        showAsHint(false);
        valueChanged();
        Q_EMIT chosen(text);
    });
    rebuild();
    retranslate();
}

void DropdownField::setItems(const QStringList& items) {
    m_items = items;
    // Items that do not hold the selection belong to another parent choice (another class
    // room's subjects): the selection is no choice of theirs, and is not offered among them.
    if (!m_items.isEmpty() && !m_items.contains(m_selected)) m_selected.clear();
    rebuild();
}

void DropdownField::setSelected(const QString& text) {
    if (text != m_selected) valueChanged();
    m_selected = text;
    rebuild();
}

void DropdownField::rebuild() {
    m_rebuilding = true;
    m_combo->clear();
    m_combo->addItems(m_items);
    const int index = m_items.indexOf(m_selected);
    if (!m_selected.isEmpty() && index < 0) {
        // A record being edited names its choice before the items arrive, or names one
        // that is no longer listed: it shows.
        m_combo->insertItem(0, m_selected);
        m_combo->setCurrentIndex(0);
    } else {
        m_combo->setCurrentIndex(m_selected.isEmpty() ? -1 : index);
    }
    m_rebuilding = false;
    showAsHint(m_combo->currentIndex() < 0);
}

void DropdownField::showAsHint(bool hint) {
    // The hint is greyed, so that it does not read as a chosen value.
    if (m_combo->property("hint").toBool() == hint) return;
    m_combo->setProperty("hint", hint);
    m_combo->style()->unpolish(m_combo);
    m_combo->style()->polish(m_combo);
}

void DropdownField::retranslate() {
    Field::retranslate();
    m_combo->setPlaceholderText(tx(m_hintKey));
    m_combo->setAccessibleName(tx(m_labelKey));
}

bool FormGroup::validate() {
    bool ok = true;
    for (Field* f : m_fields) ok = f->validate() && ok;
    return ok;
}
