#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::auth {

// 256 random bits as 64 hexadecimal characters.
std::string newToken();
// What the database keeps instead of the token itself.
std::string tokenHash(std::string_view token);
// A token handed out before login (64 hexadecimal characters, like any
// other): random bits, the time it was issued and a signature by the server's
// key, so that it costs no stored row until a login or exam check-in binds it.
std::string newSignedToken(std::string_view keyHex, long long now);
// When a signed token was issued; nothing when it is not one of ours.
std::optional<long long> signedTokenIssuedAt(std::string_view keyHex, std::string_view token);
// Random hexadecimal text of 2 * bytes characters, for stored file names.
std::string randomHex(std::size_t bytes);

}  // namespace sorvane::auth
