#include "student/requests.h"

#include "common/console.h"
#include "common/records.h"
#include "common/table_column.h"
#include "common/translation.h"

namespace {

// body[key] when it is a positive JSON integer.
std::optional<qint64> rowOf(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer() || it->get<qint64>() <= 0) return std::nullopt;
    return it->get<qint64>();
}

}  // namespace

QString translatedImportReason(const Json& body) {
    const std::optional<QString> reason = records::stringOf(body, "reason");
    if (!reason) return {};
    const std::optional<qint64> row = rowOf(body, "row");
    const std::optional<QString> column = records::stringOf(body, "column");
    QString field;
    if (column == QLatin1String("student_code")) field = tx("student code");
    if (column == QLatin1String("first_name")) field = tx("first name");
    if (column == QLatin1String("last_name")) field = tx("last name");
    const bool cell = row && !field.isEmpty();
    if (*reason == QLatin1String("empty") && cell) {
        return tx("Row %1: the %2 is empty.").arg(*row).arg(field);
    }
    if (*reason == QLatin1String("not_utf8") && cell) {
        return tx("Row %1: the %2 is not UTF-8 text; save the file as UTF-8.").arg(*row).arg(field);
    }
    if (*reason == QLatin1String("formula_without_result") && cell) {
        return tx("Row %1: the %2 is a formula saved without its result; open the file in a "
                  "spreadsheet program and save it again.")
            .arg(*row)
            .arg(field);
    }
    if (*reason == QLatin1String("too_long") && cell) {
        return tx("Row %1: the %2 is longer than 200 characters.").arg(*row).arg(field);
    }
    if (*reason == QLatin1String("header_row") && row) {
        return tx("Row %1 looks like a header row, not a student.").arg(*row);
    }
    const std::optional<qint64> otherRow = rowOf(body, "other_row");
    if (*reason == QLatin1String("duplicate_code") && row && otherRow) {
        return tx("Row %1: the student code is also in row %2.").arg(*row).arg(*otherRow);
    }
    static const std::pair<const char*, const char*> whole[] = {
        {"empty_file", "The file is empty."},
        {"no_students", "The file has no students below its header row."},
        {"too_many_rows", "The file has more than 10000 student rows."},
        {"too_large_unpacked", "The file is too large once unpacked."},
        {"too_many_cells", "The sheet has more than 2000000 cells."},
        {"damaged", "The file is damaged or is not a spreadsheet."},
        {"not_spreadsheet", "The file is damaged or is not a spreadsheet."},
        {"no_sheet", "The file is damaged or is not a spreadsheet."},
        {"unreadable", "The file could not be read."},
        {"too_large", "The file is larger than 10 MB."},
        {"no_file", "Please choose a file to import."},
    };
    for (const auto& [key, text] : whole) {
        if (*reason == QLatin1String(key)) return tx(text);
    }
    return {};
}

namespace {

// What the server said was wrong with an imported file, when it said it in a line a
// teacher can act on ("Row 7: the last name is empty."): in the current language when
// the server gave its reason in fields, else as the server wrote it.
QString importReason(const api::Reply& reply) {
    QString reason;
    if (reply.body.is_object()) {
        reason = translatedImportReason(reply.body);
        for (const char* key : {"error", "message"}) {
            if (!reason.isEmpty()) break;
            if (auto text = records::stringOf(reply.body, key)) reason = *text;
        }
    } else if (reply.body.is_string() && !reply.isJson) {
        reason = json::fromStd(reply.body.get<std::string>());
        if (reason.contains('\n') || reason.contains('<') || reason.size() > 200) reason.clear();
    }
    return reason.trimmed();
}

// A refusal of the file itself, rather than of the request (a class room not found, a
// text too long): only those carry the reasons above.
bool isImportRefusal(const api::Reply& reply) {
    if (!reply.body.is_object()) return reply.status == 422 || reply.status == 413;
    const auto code = reply.body.find("code");
    if (code == reply.body.end() || !code->is_string()) return true;
    return *code == "import_refused" || reply.body.contains("reason");
}

}  // namespace

namespace student {

void listStudentsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done) {
    api::postForList(context, QStringLiteral("api/liststudent"),
                     api::Form::withTeacher().add(QStringLiteral("class_room_id"), classRoomId),
                     failure, std::move(done));
}

std::optional<StudentRecord> readStudent(const Json& record) {
    const auto id = records::integerId(record);
    const auto code = records::stringOf(record, "student_code");
    const auto first = records::stringOf(record, "first_name");
    const auto last = records::stringOf(record, "last_name");
    if (!id || !code || !first || !last) return std::nullopt;
    return StudentRecord{*id, *code, *first, *last};
}

QString codeOf(const Json& record) { return cellValue(record, "student_code"); }

QString fullNameOf(const Json& record) {
    return cellValue(record, "first_name") + QLatin1Char(' ') + cellValue(record, "last_name");
}

std::optional<qint64> integerIdOf(const Json& record) { return records::integerId(record); }

namespace {

api::Form withStudentFields(api::Form form, const StudentFields& fields) {
    form.add(QStringLiteral("student_code"), json::toStd(fields.studentCode))
        .add(QStringLiteral("first_name"), json::toStd(fields.firstName))
        .add(QStringLiteral("last_name"), json::toStd(fields.lastName))
        .add(QStringLiteral("class_room_id"), fields.classRoomId);
    return form;
}

}  // namespace

void addStudent(QObject* context, const StudentFields& fields, RecordDone done) {
    api::post(context, QStringLiteral("api/addstudent"),
              withStudentFields(api::Form::withToken(), fields),
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong add student"), [&] {
                      records::requireRecord(r.body);
                      done(r.body);
                  });
              });
}

void editStudent(QObject* context, qint64 id, const StudentFields& fields, Done done) {
    const api::Form form =
        withStudentFields(api::Form::withToken(), fields).add(QStringLiteral("id"), id);
    api::post(context, QStringLiteral("api/editstudent"), form,
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong edit Student"), done);
              });
}

void deleteStudent(QObject* context, qint64 id, const Json& classRoomId, Done done) {
    const api::Form form = api::Form::withToken()
                               .add(QStringLiteral("id"), id)
                               .add(QStringLiteral("class_room_id"), classRoomId);
    api::post(context, QStringLiteral("api/deletestudent"), form,
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong delete student"), done);
              });
}

void importStudents(QObject* context, const Json& classRoomId, const QString& fileName,
                    const QString& filePath, std::function<void(const ImportAnswer&)> done) {
    const api::Form form = api::Form::withToken()
                               .add(QStringLiteral("class_room_id"), classRoomId)
                               .addFile(QStringLiteral("upfile"), fileName, filePath)
                               .toldByScreen();
    api::post(context, QStringLiteral("api/importcsv"), form,
              [done = std::move(done)](const api::Reply& r) {
                  using Outcome = ImportAnswer::Outcome;
                  ImportAnswer answer;
                  if (!r.exchangeFailed()) {
                      if (r.isOk() && r.hasBody()) answer.outcome = Outcome::Imported;
                      done(answer);
                      return;
                  }
                  console::write(r.errorText);
                  console::write(QStringLiteral("Wrong import csv student"));
                  if (r.networkError) {
                      answer.outcome = Outcome::Unreachable;
                  } else if (r.status == 503) {
                      answer.outcome = Outcome::Busy;
                  } else if (r.status >= 500) {
                      answer.outcome = Outcome::ServerFault;
                  } else {
                      answer.outcome = Outcome::Refused;
                      answer.reason = isImportRefusal(r) ? importReason(r) : api::failureText(r);
                  }
                  done(answer);
              });
}

}  // namespace student
