#include "api/sent_students.hpp"

#include <set>

#include "api/fields.hpp"
#include "store/students.hpp"

namespace sorvane::api {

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
