#include "store/class_rooms.hpp"
#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/records.hpp"
#include "auth/access.hpp"

namespace sorvane::api {

namespace {

// The most opened list: the token and the list come in one query.
http::Response listClassRoom(ActionContext& ctx) {
    const std::string hash = auth::requireTokenHash(ctx);
    auto found = store::listClassRoomsByToken(ctx.sql, hash);
    auth::acceptTeacher(ctx, hash, found.token);
    return listAnswer(found.rows);
}

http::Response addClassRoom(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const std::string name = requireText(ctx, "class_room_name", "class room name");
    return recordAnswer(store::insertClassRoom(ctx.sql, teacher, name, ctx.now()));
}

http::Response editClassRoom(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long id = requireId(ctx, "id", "class room");
    const std::string name = requireText(ctx, "class_room_name", "class room name");
    store::ClassRoom c = auth::requireClassRoom(ctx, teacher, id);
    store::renameClassRoom(ctx.sql, id, name);
    c.name = name;
    return recordAnswer(c);
}

// Soft: the class room, its subjects and students disappear from every list
// and can be brought back with `sorvane-server restore classroom ID`.
http::Response deleteClassRoom(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long id = requireId(ctx, "id", "class room");
    store::ClassRoom c = auth::requireClassRoom(ctx, teacher, id);
    store::softDeleteClassRoom(ctx.sql, id, ctx.now());
    return recordAnswer(c);
}

}  // namespace

void registerClassRoomActions(Router& router) {
    router.add("listclassroom", listClassRoom);
    router.addCreate("addclassroom", addClassRoom);
    router.add("editclassroom", editClassRoom);
    router.add("deleteclassroom", deleteClassRoom);
}

}  // namespace sorvane::api
