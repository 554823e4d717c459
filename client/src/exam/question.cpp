#include "exam/question.h"

#include <QAction>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/console.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/overlay.h"
#include "common/services.h"
#include "common/text_util.h"
#include "common/theme.h"
#include "common/translation.h"
#include "common/undo.h"
#include "config/config.h"
#include "exam/question_requests.h"
#include "exam/remote_image.h"

namespace {

const QColor kBlueAccent(0x44, 0x8a, 0xff);
const QColor kPink(0xe9, 0x1e, 0x63);
const QSize kFormPicture(360, 220);
const QSize kViewPicture(420, 220);

// The question: at least three lines high, growing with its text, with a button at its
// right end like the answers' trailing icons.
class MultiLineField : public Field {
public:
    explicit MultiLineField(const char* labelKey, QWidget* parent = nullptr)
        : Field(labelKey, parent) {
        m_edit = new QPlainTextEdit(this);
        m_edit->setObjectName(QStringLiteral("input"));
        m_edit->setTabChangesFocus(true);
        m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);  // fit() sets it
        m_edit->setStyleSheet(
            QStringLiteral("QPlainTextEdit[invalid=\"true\"] { border: 2px solid #d32f2f; }"));
        addControl(m_edit);
        QObject::connect(m_edit->document(), &QTextDocument::contentsChanged, m_edit,
                         [this] { fit(); });
        retranslate();
        fit();
    }
    QPlainTextEdit* edit() const { return m_edit; }
    void setTrailing(QToolButton* button) {
        m_trailing = button;
        button->setParent(m_edit);
        // Room for the button, so that the text never runs under it.
        m_edit->setStyleSheet(m_edit->styleSheet() +
                              QStringLiteral(" QPlainTextEdit { padding-right: %1px; }")
                                  .arg(button->sizeHint().width() + 8));
        placeTrailing();
    }
    QString value() const override { return m_edit->toPlainText(); }

protected:
    void retranslate() override {
        Field::retranslate();
        m_edit->setPlaceholderText(tx(m_labelKey));
        m_edit->setAccessibleName(tx(m_labelKey));
    }
    void resizeEvent(QResizeEvent* event) override {
        Field::resizeEvent(event);
        fit();
        placeTrailing();
    }

private:
    void fit() {
        const QFontMetrics fm(m_edit->font());
        int lines = 0;
        for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
            lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
        const int margins = static_cast<int>(m_edit->document()->documentMargin() * 2) + 16;
        m_edit->setFixedHeight(fm.lineSpacing() * qMax(3, lines) + margins);
    }
    void placeTrailing() {
        if (!m_trailing) return;
        const QSize size = m_trailing->sizeHint();
        m_trailing->setGeometry(m_edit->width() - size.width() - 4, 4, size.width(), size.height());
    }
    QPlainTextEdit* m_edit;
    QToolButton* m_trailing = nullptr;
};

QToolButton* iconTool(const QString& name, const QColor& color, const QString& objectName) {
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setIcon(icons::icon(name, 24, color));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Where `record` sits in `list`. The table hands its cells references into its own
// records, so that the number can be worked out from the position.
int positionIn(const Json& list, const Json& record) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (&list[i] == &record) return static_cast<int>(i);
    return -1;
}

QString htmlSpan(const QString& text, const QString& style = QString()) {
    return style.isEmpty()
               ? text.toHtmlEscaped()
               : QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text.toHtmlEscaped());
}

}  // namespace

const QStringList& Question::slotNames() {
    static const QStringList names{QStringLiteral("qt"), QStringLiteral("asw1"),
                                   QStringLiteral("asw2"), QStringLiteral("asw3"),
                                   QStringLiteral("asw4")};
    return names;
}

Question::Question(Json examRoom, QString subjectTitle, QString classRoomName, QWidget* parent)
    : Screen("Questions", false, parent),
      m_examRoom(std::move(examRoom)),
      m_subjectTitle(std::move(subjectTitle)),
      m_classRoomName(std::move(classRoomName)),
      m_images(new ImageCache(this)) {
    setObjectName(QStringLiteral("question"));
    // Translated once: the letters stay what they were when the screen opened.
    m_letters = {tx("A"), tx("B"), tx("C"), tx("D")};
    const char* labels[] = {"Question", "Answer A", "Answer B", "Answer C", "Answer D"};
    for (int i = 0; i < slotNames().size(); ++i) {
        SlotView slot;
        slot.key = slotNames()[i];
        slot.labelKey = labels[i];
        m_slots.append(slot);
    }

    QVBoxLayout* column = theme::scrollPanel(content());
    buildHeader(column);
    buildForm(column);

    column->addSpacing(12);
    m_listHeading = theme::heading(QString(), 16);
    column->addWidget(m_listHeading);
    column->addWidget(theme::divider(theme::red));
    m_table = new DataTable;
    m_table->setCentredHeader(true);
    m_table->setObjectName(QStringLiteral("questionTable"));
    m_table->setRowHeight(64);  // room for a question that is a picture
    connect(m_images, &ImageCache::finished, m_table, &DataTable::refresh);
    column->addWidget(m_table);
    questionRow();
    column->addStretch();

    retranslate();
    redraw();
    ListQuestion();
}

void Question::buildHeader(QVBoxLayout* column) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("headerScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setFont(theme::font(18, true));
    m_header->setTextFormat(Qt::RichText);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(m_header);
    scroll->setFixedHeight(m_header->sizeHint().height() + 24);
    column->addWidget(scroll);
    column->addWidget(theme::divider(theme::red));
}

void Question::buildForm(QVBoxLayout* column) {
    // The question.
    SlotView& q = m_slots[0];
    auto* questionField = new MultiLineField(q.labelKey);
    questionField->setObjectName(QStringLiteral("questionInput"));
    m_questionEdit = questionField->edit();
    QToolButton* pick =
        iconTool(QStringLiteral("image"), theme::blueGrey, QStringLiteral("upload_qt"));
    connect(pick, &QToolButton::clicked, this, [this] { uploadImage(QStringLiteral("qt")); });
    questionField->setTrailing(pick);
    q.field = questionField;
    q.textView = questionField;
    column->addWidget(questionField);

    auto holdsImage = [this](int index) { return !m_slots[index].image.isEmpty(); };
    questionField->setValidator([holdsImage](const QString& v) -> const char* {
        return !holdsImage(0) && v.isEmpty() ? "Please input question" : nullptr;
    });

    // Each slot shows its picture, when it holds one, in a view of its own beside its input.
    auto imageView = [this](SlotView& slot) {
        auto* view = new QWidget;
        view->setObjectName(QStringLiteral("imageView_") + slot.key);
        auto* v = new QVBoxLayout(view);
        v->setContentsMargins(0, 4, 0, 4);
        auto* top = new QHBoxLayout;
        slot.imageTitle = new QLabel;
        slot.imageTitle->setStyleSheet(QStringLiteral("color: #616161;"));
        top->addWidget(slot.imageTitle);
        top->addStretch();
        const QString key = slot.key;
        QToolButton* remove =
            iconTool(QStringLiteral("remove_circle"), theme::red, QStringLiteral("remove_") + key);
        connect(remove, &QToolButton::clicked, this, [this, key] { removeImage(key); });
        top->addWidget(remove);
        v->addLayout(top);
        slot.pictureHolder = new QVBoxLayout;
        v->addLayout(slot.pictureHolder);
        v->addWidget(theme::divider(theme::lightGrey));
        view->hide();
        return view;
    };
    q.imageView = imageView(q);
    column->addWidget(q.imageView);

    for (int row = 0; row < 2; ++row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(16);
        for (int half = 0; half < 2; ++half) {
            const int index = 1 + row * 2 + half;
            SlotView& slot = m_slots[index];
            auto* block = new QWidget;
            auto* h = new QHBoxLayout(block);
            h->setContentsMargins(0, 0, 0, 0);
            auto* letter = new QLabel;
            letter->setFont(theme::font(18, true));
            letter->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            letter->setContentsMargins(0, 26, 0, 0);
            // One width for every letter, so that the four inputs line up in two columns.
            letter->setMinimumWidth(
                QFontMetrics(letter->font()).horizontalAdvance(QStringLiteral("W:")));
            m_letterLabels.append(letter);
            h->addWidget(letter);
            auto* stack = new QVBoxLayout;
            auto* field = new TextField(slot.labelKey);
            field->setObjectName(QStringLiteral("answerInput") + QString::number(index));
            QAction* upload =
                field->input()->addAction(icons::icon(QStringLiteral("image"), 22, theme::blueGrey),
                                          QLineEdit::TrailingPosition);
            upload->setObjectName(QStringLiteral("upload_") + slot.key);
            const QString key = slot.key;
            connect(upload, &QAction::triggered, this, [this, key] { uploadImage(key); });
            static const char* const messages[] = {"Please input answer A", "Please input answer B",
                                                   "Please input answer C",
                                                   "Please input answer D"};
            const char* message = messages[index - 1];
            field->setValidator([holdsImage, index, message](const QString& v) -> const char* {
                return !holdsImage(index) && v.isEmpty() ? message : nullptr;
            });
            // Enter in a one-line answer saves the question, as in any form.
            connect(field->input(), &QLineEdit::returnPressed, this, &Question::submit);
            slot.field = field;
            slot.textView = field;
            stack->addWidget(field);
            slot.imageView = imageView(slot);
            stack->addWidget(slot.imageView);
            stack->addStretch();
            h->addLayout(stack, 1);
            line->addWidget(block, 1, Qt::AlignTop);
        }
        column->addLayout(line);
    }

    m_correctField = new DropdownField("Select correct answer", "Select correct answer");
    m_correctField->setObjectName(QStringLiteral("correctDropdown"));
    m_correctField->setItems(m_letters);
    m_correctField->setValidator(notEmpty("Please select correct answer"));
    connect(m_correctField, &DropdownField::chosen, this,
            [this](const QString& letter) { m_correct = letter; });
    column->addWidget(m_correctField);

    for (const SlotView& slot : m_slots) m_form.add(slot.field);
    m_form.add(m_correctField);
    m_button = theme::iconButton(QStringLiteral("save"), kBlueAccent);
    m_button->setObjectName(QStringLiteral("questionButton"));
    connect(m_button, &QPushButton::clicked, this, &Question::submit);
    column->addWidget(m_button);
}

void Question::questionRow() {
    TableColumn number = TableColumn::plain(
        "No.",
        [this](const Json& r) {
            const int position = positionIn(m_table->records(), r);
            return position < 0 ? QString() : QString::number(m_table->rowCount() - position);
        },
        Qt::AlignCenter);
    TableColumn text = TableColumn::media(
        "Question",
        [this](const Json& r) {
            const QString q = examquestion::questionOf(r);
            if (!text::isImageName(q)) return CellMedia::textOf(q);
            switch (m_images->state(q)) {
                case ImageCache::State::Ready:
                    return CellMedia::imageOf(m_images->pixmap(q));
                case ImageCache::State::Failed:
                    return CellMedia::imageOf(
                        icons::pixmap(QStringLiteral("broken_image"), 24, theme::red));
                default:
                    return CellMedia::spinner();
            }
        },
        Qt::AlignLeft);
    TableColumn view = TableColumn::button(
        "View Answer", [](const Json&) { return QString(); },
        {QStringLiteral("chat"), theme::blueGrey, "View Answer"},
        [this](const Json& r, int) { Answer(r); });
    TableColumn actions =
        TableColumn::actions({{QStringLiteral("remove_circle"), theme::red, "Delete"},
                              {QStringLiteral("edit"), theme::blue, "Edit"}},
                             [this](const Json& r, int action) {
                                 if (action == 0)
                                     deleteQuestion(r);
                                 else
                                     selecteditExam(r);
                             });
    m_table->setColumns({number, text, view, actions}, config::questionColumnWidths());
}

void Question::loadRowImages() {
    for (const Json& record : m_listQuestion) {
        const QString q = examquestion::questionOf(record);
        if (text::isImageName(q)) m_images->request(q);
    }
}

QString Question::headerText() const {
    return headerLabels() + examquestion::examCodeOf(m_examRoom);
}

// The header up to the code; separators and values are not translated.
QString Question::headerLabels() const {
    return tx("Class Room") + QStringLiteral(": ") + m_classRoomName + QStringLiteral(", ") +
           tx("Suject Exam") + QStringLiteral(": ") + m_subjectTitle + QStringLiteral(", ") +
           tx("Exam Code") + QStringLiteral(": ");
}

void Question::retranslate() {
    // The code is shown in the face that tells 0 from O and 1 from l.
    m_header->setText(
        htmlSpan(headerLabels()) +
        htmlSpan(examquestion::examCodeOf(m_examRoom),
                 QStringLiteral("font-family: '%1';").arg(QString::fromLatin1(theme::codeFamily))));
    m_listHeading->setText(tx("List question and answer"));
    for (int i = 0; i < m_letterLabels.size(); ++i)
        m_letterLabels[i]->setText(m_letters.value(i) + QLatin1Char(':'));
    for (SlotView& slot : m_slots)
        if (slot.imageTitle) slot.imageTitle->setText(tx(slot.labelKey));
    // The picture buttons show only an icon: their names are for screen readers.
    for (QAction* upload : findChildren<QAction*>())
        if (upload->objectName().startsWith(QLatin1String("upload_")))
            upload->setText(tx("Upload picture"));
    for (QToolButton* tool : findChildren<QToolButton*>()) {
        if (tool->objectName().startsWith(QLatin1String("upload_")))
            tool->setAccessibleName(tx("Upload picture"));
        else if (tool->objectName().startsWith(QLatin1String("remove_")))
            tool->setAccessibleName(tx("Remove picture"));
    }
    redraw();
}

void Question::redraw() {
    m_button->setText(m_idEdit == 0 ? tx("Create question") : tx("Edit question"));
    theme::setButtonGround(m_button, m_idEdit == 0 ? kBlueAccent : kPink);
    m_table->setVisible(!m_listQuestion.empty());
}

Question::SlotView* Question::slotFor(const QString& key) {
    for (SlotView& s : m_slots)
        if (s.key == key) return &s;
    return nullptr;
}

const Question::SlotView* Question::slotFor(const QString& key) const {
    for (const SlotView& s : m_slots)
        if (s.key == key) return &s;
    return nullptr;
}

QString Question::inputText(const QString& key) const {
    const SlotView* s = slotFor(key);
    return s ? s->field->value() : QString();
}

void Question::setInputText(const QString& key, const QString& text) {
    SlotView* s = slotFor(key);
    if (!s) return;
    if (s == &m_slots[0])
        m_questionEdit->setPlainText(text);
    else
        static_cast<TextField*>(s->field)->setText(text);
}

QString Question::slotImage(const QString& key) const {
    const SlotView* s = slotFor(key);
    return s ? s->image : QString();
}

void Question::showSlot(SlotView& slot) {
    const bool image = !slot.image.isEmpty();
    if (slot.picture && (!image || slot.picture->name() != slot.image)) {
        delete slot.picture;
        slot.picture = nullptr;
    }
    if (image && !slot.picture) {
        slot.picture = new RemoteImage(m_images, slot.image, kFormPicture);
        slot.picture->setObjectName(QStringLiteral("picture_") + slot.key);
        slot.pictureHolder->addWidget(slot.picture, 0, Qt::AlignLeft);
    }
    slot.textView->setVisible(!image);
    slot.imageView->setVisible(image);
}

void Question::setSlot(const QString& key, const QString& image) {
    SlotView* s = slotFor(key);
    if (!s) return;
    s->image = image;
    showSlot(*s);
}

void Question::submit() {
    if (!m_form.validate()) return;
    if (m_idEdit != 0)
        editQuestion();
    else
        creatQuestion();
}

int Question::answerCorrect() const {
    for (int i = 0; i < m_letters.size(); ++i)
        if (m_letters[i] == m_correct) return i + 1;
    return 0;
}

examquestion::Fields Question::questionFields() const {
    QStringList answers;
    for (int i = 1; i <= 4; ++i) answers << inputText(slotNames()[i]);
    return examquestion::fieldsFor(m_examRoom, inputText(QStringLiteral("qt")), answers,
                                   answerCorrect());
}

void Question::ListQuestion() {
    examquestion::listQuestions(this, m_examRoom, [this](const Json& list) {
        m_listQuestion = list;
        m_table->setRecords(m_listQuestion);
        loadRowImages();
        redraw();
    });
}

void Question::creatQuestion() {
    auto loading = dialogs::Loading(this);
    examquestion::createQuestion(
        this, questionFields(),
        [this] {
            ListQuestion();
            resetAllFieldToNull();
        },
        [loading] { loading->close(); });
}

void Question::editQuestion() {
    examquestion::editQuestion(this, questionFields(), m_idEdit, m_listAnswers, [this] {
        ListQuestion();
        resetAllFieldToNull();
        dialogs::AlertDone(this, tx("Successfull Edited.!"));
    });
}

void Question::deleteQuestion(const Json& record) {
    examquestion::deleteQuestion(this, record, [this](std::optional<qint64> id) {
        ListQuestion();
        dialogs::AlertDone(this, tx("Successfull Deleted.!"));
        if (id)
            undo::offerRestore(this, "Question deleted", QStringLiteral("question"), *id,
                               [this] { ListQuestion(); });
    });
}

void Question::uploadImage(const QString& slot) {
    if (!slotFor(slot)) return;
    auto loading = dialogs::Loading(this);
    const std::optional<PickedFile> file = services().filePicker->pickFile(this);
    if (!file) {
        loading->close();
        return;
    }
    if (!text::isImageName(file->name)) {
        console::write(QStringLiteral("Errors valudate extension"));
        loading->close();
        uploadError(tx("Your file is not image file\nThen extension png, jpg"));
        return;
    }
    // The server would refuse it after the whole file had been sent.
    if (QFileInfo(file->path).size() > kMaxImageBytes) {
        console::write(QStringLiteral("Errors validate image size"));
        loading->close();
        uploadError(tx("Your picture is larger than 5 MB\nPlease choose a smaller picture"));
        return;
    }
    examquestion::uploadImage(
        this, m_examRoom, file->name, file->path,
        [this, slot](const QString& name) {
            setInputText(slot, name);
            setSlot(slot, name);
        },
        [loading] { loading->close(); });
}

void Question::removeImage(const QString& slot) {
    setInputText(slot, QString());
    setSlot(slot, QString());
}

void Question::selecteditExam(const Json& question) {
    const auto stored = examquestion::editableOf(question);
    // A record that cannot fill the form leaves the form as it was.
    if (!stored) return;
    m_idEdit = stored->id;
    const QString& text = stored->question;
    setInputText(QStringLiteral("qt"), text);
    setSlot(QStringLiteral("qt"), text::isImageName(text) ? text : QString());
    m_listAnswers = stored->answers;
    // A question without a marked answer must not keep the letter of the one edited before:
    // saving it would store that position as correct.
    m_correct.clear();
    m_correctField->setSelected(QString());
    for (int i = 0; i < 4; ++i) {
        const QString key = slotNames()[i + 1];
        const examquestion::StoredChoice& choice = stored->choices.at(i);
        setInputText(key, choice.value);
        setSlot(key, text::isImageName(choice.value) ? choice.value : QString());
        if (choice.marked) {
            m_correct = m_letters.value(i);
            m_correctField->setSelected(m_correct);
        }
    }
    redraw();
}

void Question::resetAllFieldToNull() {
    for (const QString& key : slotNames()) {
        setInputText(key, QString());
        setSlot(key, QString());
    }
    m_correct.clear();
    m_correctField->setSelected(QString());
    m_idEdit = 0;
    m_listAnswers = Json::array();
    redraw();
}

Overlay* Question::uploadError(const QString& message) { return dialogs::fileError(this, message); }

Overlay* Question::Answer(const Json& question) {
    QVBoxLayout* layout = nullptr;
    QWidget* body = dialogs::panel(520, &layout);
    const QString text = examquestion::questionOf(question);
    if (text::isImageName(text)) {
        layout->addWidget(new RemoteImage(m_images, text, kViewPicture), 0, Qt::AlignHCenter);
    } else {
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("answerQuestion"));
        // A question about markup ("What does <br> do?") reads as the teacher typed it.
        label->setTextFormat(Qt::PlainText);
        label->setFont(theme::font(14, true));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addWidget(theme::divider(theme::red));
    int position = 0;
    for (const examquestion::StoredChoice& choice : examquestion::choicesOf(question))
        layout->addWidget(answerChoice(choice, position++));
    auto* overlay = new Overlay(this, body);
    overlay->setObjectName(QStringLiteral("answerView"));
    overlay->open();
    return overlay;
}

QWidget* Question::answerChoice(const examquestion::StoredChoice& answer, int position) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("answerChoice"));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(12);
    auto* letter = new QLabel(m_letters.value(position));
    letter->setObjectName(QStringLiteral("letter"));
    letter->setFont(theme::font(14, true));
    letter->setAlignment(Qt::AlignCenter);
    letter->setFixedSize(40, 40);
    const bool correct = answer.shownRight;
    letter->setProperty("correct", correct);
    letter->setStyleSheet(correct ? QStringLiteral("border: 3px solid %1; border-radius: 20px;")
                                        .arg(theme::css(theme::green))
                                  : QString());
    h->addWidget(letter, 0, Qt::AlignTop);
    const QString& value = answer.value;
    if (text::isImageName(value)) {
        h->addWidget(new RemoteImage(m_images, value, kViewPicture), 0, Qt::AlignLeft);
    } else {
        auto* label = new QLabel(value);
        label->setObjectName(QStringLiteral("answerText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(theme::font(12));
        h->addWidget(label, 1);
    }
    h->addStretch();
    return line;
}
