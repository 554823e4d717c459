#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"

// The report's three sums, worked out by the server for the students of a class room and
// one subject: the paths, fields, failure lines and the reading of their answers.
namespace sums {

// In the order of the report's columns.
enum class Sum { ClassRoom, Activity, Exam };

// Each student's sum, by the text of the student's id ("12" and 12 name one student).
using Table = QHash<QString, Json>;

// The answer's map of student id to sum; none when the answer is not a JSON object.
std::optional<Table> tableOf(const Json& body);

// The sum of `student` (a student record) in `table`: null when the table has none for
// the student's id, or the student has no id.
Json sumOf(const Table& table, const Json& student);

// A sum or a weight as a whole number: a JSON integer or a string of a decimal integer
// ("-3"); none for anything else (a fraction, null, "8.5").
std::optional<qint64> wholeOf(const Json& value);
std::optional<qint64> wholeOfText(const QString& text);

// A sum as shown: a string as itself, a number in decimal, a missing sum as "null".
QString textOf(const Json& value);

// The three sums added up; none when one of them is no whole number.
std::optional<qint64> totalOf(const Json& classRoom, const Json& activity, const Json& exam);

// The weight `subject` (a subject record) gives the sum; null when the record has none.
Json weightOf(const Json& subject, Sum sum);

// Asks for one sum of `students` in subject `subjectId`. `done` gets the table, or none when
// the request failed or answered no map; the failure is written to the console as each sum
// has it ("Wrong List sum score class room"; the exam sum tells only a failed exchange, with
// the error's response first). Nothing is told when the context has gone.
void requestSum(QObject* context, Sum sum, const Json& students, const Json& subjectId,
                std::function<void(std::optional<Table>)> done);

}  // namespace sums
