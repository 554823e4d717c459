#include "store/images.hpp"

#include <stdexcept>

#include <sodium.h>

namespace sorvane::store {

using soci::into;
using soci::use;

// Base64 text travels the same way through both databases' text columns,
// where a binary value would need a different column type and binding each.
namespace {

std::string toBase64(const std::string& bytes) {
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), variant);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string fromBase64(const std::string& text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::runtime_error("a stored image is damaged");
    }
    out.resize(length);
    return out;
}

}  // namespace

void insertImage(soci::session& sql, const std::string& name, long long teacherId,
                 long long examRoomId, const std::string& contentType, const std::string& bytes,
                 long long now) {
    const std::string encoded = toBase64(bytes);
    const long long size = static_cast<long long>(bytes.size());
    sql << "INSERT INTO images (name, teacher_id, exam_room_id, content_type, byte_size,"
           " data_base64, created_at) VALUES (:n, :t, :e, :ct, :size, :data, :now)",
        use(name), use(teacherId), use(examRoomId), use(contentType), use(size), use(encoded),
        use(now);
}

std::optional<Image> findImage(soci::session& sql, const std::string& name) {
    Image image;
    std::string encoded;
    sql << "SELECT content_type, data_base64 FROM images WHERE name = :n", use(name),
        into(image.contentType), into(encoded);
    if (!sql.got_data()) return std::nullopt;
    image.bytes = fromBase64(encoded);
    return image;
}

}  // namespace sorvane::store
