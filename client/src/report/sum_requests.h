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

// Asks for one sum of `students` in subject `subjectId`. `done` gets the table, or none when
// the request failed or answered no map; the failure is written to the console as each sum
// has it ("Wrong List sum score class room"; the exam sum tells only a failed exchange, with
// the error's response first). Nothing is told when the context has gone.
void requestSum(QObject* context, Sum sum, const Json& students, const Json& subjectId,
                std::function<void(std::optional<Table>)> done);

}  // namespace sums
