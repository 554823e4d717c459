#include "api/sent_students.hpp"

#include <set>

#include "api/fields.hpp"
#include "auth/access.hpp"
#include "store/students.hpp"

namespace sorvane::api {

using http::ApiError;

store::Subject chosenSubject(ActionContext& ctx, long long teacherId) {
    auto id = optionalId(ctx, "subject_id", "subject");
    if (!id) throw ApiError(422, "Please choose a subject.");
    return auth::requireSubject(ctx, teacherId, *id);
}

long long chosenStudent(ActionContext& ctx, long long teacherId, const store::Subject& subject) {
    const store::Student student =
        auth::requireStudent(ctx, teacherId, requireId(ctx, "student_id", "student"));
    if (student.classRoomId != subject.classRoom.id) {
        throw ApiError(404, "This student was not found in the subject's class room.");
    }
    return student.id;
}

std::vector<long long> sentStudentsOf(const ActionContext& ctx, long long classRoomId) {
    std::vector<long long> out;
    auto field = ctx.form.fields.find("students");
    if (field == ctx.form.fields.end() || !field->is_array()) return out;

    std::set<long long> live;
    for (const store::Student& s : store::listStudents(ctx.sql, classRoomId)) live.insert(s.id);
    std::set<long long> seen;
    for (const auto& record : *field) {
        if (!record.is_object()) continue;
        auto id = record.find("id");
        if (id == record.end() || !id->is_string()) continue;
        auto parsed = parseInteger(id->get<std::string>());
        if (parsed && live.count(*parsed) && seen.insert(*parsed).second) out.push_back(*parsed);
    }
    return out;
}

}  // namespace sorvane::api
