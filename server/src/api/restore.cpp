#include "store/restore.hpp"
#include "api/areas.hpp"
#include "api/fields.hpp"
#include "auth/access.hpp"

namespace sorvane::api {

namespace {

using http::ApiError;

// Undo of a delete from the client: the teacher's own record comes back, and with it
// what its delete hid (a class room's subjects and students, an exam room's questions).
http::Response restore(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const std::string kind = requireText(ctx, "kind", "kind");
    const long long id = requireId(ctx, "id", "record");
    if (!store::teacherRestorable(kind)) {
        throw ApiError(422,
                       "Only class rooms, subjects, students, exam rooms and questions "
                       "can be brought back.",
                       "invalid");
    }
    const store::OwnRestoreOutcome outcome =
        store::restoreOwnRecord(ctx.sql, ctx.dialect, kind, id, teacher);
    switch (outcome.result) {
        case store::OwnRestore::Restored:
            return http::json({{"restored", kind}, {"id", id}});
        case store::OwnRestore::NotDeleted:
            throw ApiError(409, "This record is not deleted.", "not_deleted");
        case store::OwnRestore::Clash:
            throw ApiError(409, "This record cannot come back: " + outcome.clash + ".",
                           "restore_clash");
        case store::OwnRestore::NotFound:
            break;
    }
    throw ApiError(404, "This record was not found.", "not_found");
}

}  // namespace

void registerRestoreActions(Router& router) { router.add("restore", restore); }

}  // namespace sorvane::api
