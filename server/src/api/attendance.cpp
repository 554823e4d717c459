#include "store/attendance.hpp"
#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/records.hpp"
#include "api/sent_students.hpp"
#include "auth/access.hpp"
#include "local_time.hpp"

// An attendance list belongs to a subject and the server's local day: the
// client sends no date, and "today" is the school's today.
namespace sorvane::api {

using http::ApiError;

namespace {

int flagField(const ActionContext& ctx, std::string_view field, std::string_view label) {
    auto value = parseInteger(requireText(ctx, field, label));
    if (!value || (*value != 0 && *value != 1)) {
        throw ApiError(422, "The " + std::string(label) + " mark must be 1 or 0.");
    }
    return static_cast<int>(*value);
}

http::Response generate(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    const std::string today = localDate(ctx.now());
    const std::vector<long long> students = sentStudentsOf(ctx, subject.classRoom.id);
    store::Transaction tx(ctx.sql, ctx.dialect);
    store::generateAttendance(ctx.sql, subject.id, today, students, ctx.now());
    tx.commit();
    return listAnswer(store::attendanceOfDay(ctx.sql, subject.id, today));
}

http::Response check(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    return listAnswer(store::attendanceOfDay(ctx.sql, subject.id, localDate(ctx.now())));
}

http::Response remove(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    const std::string today = localDate(ctx.now());
    const auto removed = store::attendanceOfDay(ctx.sql, subject.id, today);
    store::softDeleteAttendanceOfDay(ctx.sql, subject.id, today, ctx.now());
    return listAnswer(removed);
}

ApiError noRowToday() {
    return ApiError(404, "Today's attendance list has no row for this student.");
}

// Marking come or not come starts the day's absence over without a reason,
// as the check box on the screen does.
http::Response editAbsent(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    const long long student = chosenStudent(ctx, teacher, subject);
    const int absent = flagField(ctx, "absent", "come");
    const std::string today = localDate(ctx.now());
    if (!store::setAttendanceMark(ctx.sql, subject.id, student, today, absent, 0)) {
        throw noRowToday();
    }
    return http::json(
        Json{{"student_id", student}, {"date", today}, {"absent", absent}, {"reason", 0}});
}

http::Response editAbsentReason(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    const long long student = chosenStudent(ctx, teacher, subject);
    const int reason = flagField(ctx, "reason", "reason");
    const std::string today = localDate(ctx.now());
    if (!store::setAttendanceReason(ctx.sql, subject.id, student, today, reason)) {
        throw noRowToday();
    }
    return http::json(Json{{"student_id", student}, {"date", today}, {"reason", reason}});
}

http::Response history(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    const long long student = chosenStudent(ctx, teacher, subject);
    return listAnswer(store::attendanceHistory(ctx.sql, subject.id, student));
}

}  // namespace

void registerAttendanceActions(Router& router) {
    router.add("absentgeneratedate", generate);
    router.add("absentcheckgeneratedate", check);
    router.add("deleteabsentgeneratedate", remove);
    router.add("editabsent", editAbsent);
    router.add("editabsentreason", editAbsentReason);
    router.add("listhistoryabsent", history);
}

}  // namespace sorvane::api
