#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "common/api.h"
#include "common/form.h"
#include "common/screen.h"
#include "exam/question_requests.h"

class DataTable;
class ImageCache;
class Overlay;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class RemoteImage;

// The question editor of one exam room: a question and four answers, each a text or an
// uploaded picture, one answer marked correct; below it the exam room's questions.
class Question : public Screen {
    Q_OBJECT
public:
    // The server refuses larger pictures; the client says so before sending one.
    static constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
    // The image slots: the question, then answers A to D.
    static const QStringList& slotNames();

    Question(Json examRoom, QString subjectTitle, QString classRoomName, QWidget* parent = nullptr);

    void ListQuestion();
    void deleteQuestion(const Json& record);
    void uploadImage(const QString& slot);
    void selecteditExam(const Json& question);
    void resetAllFieldToNull();
    // The answer view of a question.
    Overlay* Answer(const Json& question);
    Overlay* uploadError(const QString& message);

    // The text input of a slot, and the image name it holds ("" when empty).
    QString inputText(const QString& slot) const;
    void setInputText(const QString& slot, const QString& text);
    QString slotImage(const QString& slot) const;
    QString correctLetter() const { return m_correct; }
    const QStringList& letters() const { return m_letters; }
    qint64 editingId() const { return m_idEdit; }
    const Json& loadedAnswers() const { return m_listAnswers; }
    const Json& listQuestion() const { return m_listQuestion; }
    DataTable* table() const { return m_table; }
    ImageCache* images() const { return m_images; }
    QString headerText() const;

protected:
    void retranslate() override;

private:
    void creatQuestion();
    void editQuestion();
    void removeImage(const QString& slot);
    // One answer line of the answer view.
    QWidget* answerChoice(const examquestion::StoredChoice& answer, int position);

    struct SlotView {
        QString key;
        const char* labelKey = nullptr;
        Field* field = nullptr;
        QWidget* textView = nullptr;   // the input, while the slot is empty
        QWidget* imageView = nullptr;  // label, remove icon, picture, divider
        QLabel* imageTitle = nullptr;
        QVBoxLayout* pictureHolder = nullptr;
        RemoteImage* picture = nullptr;
        QString image;
    };

    void buildHeader(QVBoxLayout* column);
    QString headerLabels() const;
    void buildForm(QVBoxLayout* column);
    void submit();
    void redraw();
    void showSlot(SlotView& slot);
    void setSlot(const QString& key, const QString& image);
    SlotView* slotFor(const QString& key);
    const SlotView* slotFor(const QString& key) const;
    void questionRow();
    // Starts fetching the pictures of listed questions; the table redraws as they arrive.
    void loadRowImages();
    int answerCorrect() const;
    examquestion::Fields questionFields() const;

    Json m_examRoom;
    QString m_subjectTitle;
    QString m_classRoomName;
    QStringList m_letters;
    QList<SlotView> m_slots;
    QPlainTextEdit* m_questionEdit = nullptr;
    DropdownField* m_correctField;
    FormGroup m_form;
    QPushButton* m_button;
    QLabel* m_header;
    QList<QLabel*> m_letterLabels;
    QLabel* m_listHeading;
    DataTable* m_table;
    ImageCache* m_images;

    QString m_correct;
    qint64 m_idEdit = 0;
    Json m_listAnswers = Json::array();
    Json m_listQuestion = Json::array();
};
