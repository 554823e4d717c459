#include "store/images.hpp"
#include "api/areas.hpp"
#include "api/fields.hpp"
#include "auth/access.hpp"
#include "auth/tokens.hpp"

namespace sorvane::api {

using http::ApiError;

namespace {

constexpr std::size_t kMaxImageBytes = 5u * 1024 * 1024;

// The bytes decide, not the file's name or its declared type.
const char* imageExtension(const std::string& data) {
    static const std::string_view png("\x89PNG\r\n\x1a\n", 8);
    static const std::string_view jpeg("\xFF\xD8\xFF", 3);
    std::string_view head(data);
    if (head.substr(0, png.size()) == png) return "png";
    if (head.substr(0, jpeg.size()) == jpeg) return "jpg";
    return nullptr;
}

// The field is called class_room_id but carries the exam room's id.
http::Response uploadImage(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long examRoomId = requireId(ctx, "class_room_id", "exam room");
    auth::requireExamRoom(ctx, teacher, examRoomId);
    const http::UploadedFile* file = ctx.form.file("uploadimg");
    if (!file || file->data.empty()) throw ApiError(422, "Please choose a picture to upload.");
    if (file->data.size() > kMaxImageBytes) {
        throw ApiError(413, "The picture is larger than 5 MB.");
    }
    const char* extension = imageExtension(file->data);
    if (!extension) throw ApiError(415, "Only PNG and JPEG pictures can be uploaded.");
    const std::string name = auth::randomHex(16) + "." + extension;
    store::insertImage(ctx.sql, name, teacher, examRoomId,
                       std::string("image/") + (extension[0] == 'p' ? "png" : "jpeg"), file->data,
                       ctx.now());
    return http::text(name);
}

}  // namespace

void registerImageActions(Router& router) { router.addCreate("uploadimage", uploadImage); }

}  // namespace sorvane::api
