#pragma once

#include <optional>
#include <string>

#include <soci/soci.h>

namespace sorvane::store {

struct Image {
    std::string contentType;
    std::string bytes;
};

// Stored in the database, not on disk, so that every server process sees it.
void insertImage(soci::session& sql, const std::string& name, long long teacherId,
                 long long examRoomId, const std::string& contentType, const std::string& bytes,
                 long long now);
std::optional<Image> findImage(soci::session& sql, const std::string& name);

}  // namespace sorvane::store
