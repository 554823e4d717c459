#pragma once

#include <string>
#include <string_view>

namespace sorvane::auth {

// Interactive is libsodium's recommended cost for logins; Minimum exists so
// that test suites that register hundreds of teachers stay fast.
enum class PasswordCost { Interactive, Minimum };

// An argon2id hash string; it records its own parameters, so a hash made at
// one cost verifies at any other.
std::string hashPassword(std::string_view password, PasswordCost cost);
bool verifyPassword(const std::string& hash, std::string_view password);

// Calls sodium_init once; every function here and in tokens does it too.
void initCrypto();

}  // namespace sorvane::auth
