#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/api.h"

// The teacher's requests about one exam room's questions ("api/listquestion",
// "api/creatquestion", "api/editquestion", "api/deletequestion", "api/uploadimage") and the
// reading of a question record as the list gives it.
namespace examquestion {

// A question or choice as the server keeps it: its text, which may name a picture; empty
// when the record lacks it.
QString storedText(const Json& record, const char* key);
QString questionOf(const Json& question);
// The exam room's code ("url_answer"), empty when it has none.
QString examCodeOf(const Json& examRoom);

struct StoredChoice {
    QString value;            // its text or picture name
    bool marked = false;      // "answer_true" reads 1: the form's correct answer
    bool shownRight = false;  // "answer_true" is anything but "0": ringed in the view
};
// The question's choices, in order; none when it has no list of them.
QList<StoredChoice> choicesOf(const Json& question);

// What the form is filled with for an edit. Nothing when the record has no id or no list
// of choices.
struct Editable {
    qint64 id = 0;
    QString question;
    Json answers;                 // sent back as they came with the edit
    QList<StoredChoice> choices;  // the first four, padded with empty ones
};
std::optional<Editable> editableOf(const Json& question);

// What the form sends for a question: the exam room's "subject_id" and "exam_id" (as the
// room has them), "question", "answer1".."answer4" and "answer_correct" (1-4, 0: none).
struct Fields {
    Json subjectId;
    Json examId;
    QString question;
    QStringList answers;
    int correct = 0;
};
Fields fieldsFor(const Json& examRoom, QString question, QStringList answers, int correct);

void listQuestions(QObject* context, const Json& examRoom, std::function<void(const Json&)> done);
// `after` runs once the answer is handled, whatever it was.
void createQuestion(QObject* context, const Fields& fields, std::function<void()> created,
                    std::function<void()> after);
void editQuestion(QObject* context, const Fields& fields, qint64 questionId, const Json& answers,
                  std::function<void()> edited);
void deleteQuestion(QObject* context, const Json& question,
                    std::function<void(std::optional<qint64> id)> deleted);
// "api/uploadimage" of one picture for the exam room; `uploaded` gets the stored picture's
// name (the console gets it too), a failure writes "Wrong Upload images".
void uploadImage(QObject* context, const Json& examRoom, const QString& fileName,
                 const QString& filePath, std::function<void(const QString& name)> uploaded,
                 std::function<void()> after);

}  // namespace examquestion
