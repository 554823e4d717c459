#pragma once

#include <chrono>
#include <cstddef>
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
// Compares two secrets in a time that does not tell how much of them matched.
bool sameSecret(std::string_view given, std::string_view expected);
// A password of `length` letters and digits, none that read alike (0/O, 1/l/I).
std::string randomPassword(std::size_t length);

// A turn to hash or check a password. Each argon2 run takes a core and tens
// of megabytes, so only a few run at once; and only so many requests may hold
// a worker thread for one (running or waiting), so that a flood of logins
// leaves the other workers to everyone else. Without a turn within the wait,
// or with no room to wait, the request is refused as busy.
class PasswordTurn {
public:
    explicit PasswordTurn(std::chrono::milliseconds wait = std::chrono::seconds(2));
    ~PasswordTurn();
    PasswordTurn(const PasswordTurn&) = delete;
    PasswordTurn& operator=(const PasswordTurn&) = delete;
    explicit operator bool() const { return m_held; }

private:
    bool m_held = false;
};

// At most `turns` password checks at once and `present` requests running or
// waiting for one. The app sets it from its worker count; until then 2 and 4.
void configurePasswordTurns(std::size_t turns, std::size_t present);

// Calls sodium_init once; every function here and in tokens does it too.
void initCrypto();

}  // namespace sorvane::auth
