#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane::auth {

// 256 random bits as 64 hexadecimal characters.
std::string newToken();
// What the database keeps instead of the token itself.
std::string tokenHash(std::string_view token);
// Random hexadecimal text of 2 * bytes characters, for stored file names.
std::string randomHex(std::size_t bytes);

}  // namespace sorvane::auth
