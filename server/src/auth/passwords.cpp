#include "auth/passwords.hpp"

#include <algorithm>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include <sodium.h>

namespace sorvane::auth {

namespace {
std::counting_semaphore<>& passwordTurns() {
    static std::counting_semaphore<> turns(
        static_cast<std::ptrdiff_t>(std::max(2u, std::thread::hardware_concurrency() / 2)));
    return turns;
}
}  // namespace

PasswordTurn::PasswordTurn(std::chrono::milliseconds wait)
    : m_held(passwordTurns().try_acquire_for(wait)) {}

PasswordTurn::~PasswordTurn() {
    if (m_held) passwordTurns().release();
}

void initCrypto() {
    static const int result = sodium_init();
    if (result < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string hashPassword(std::string_view password, PasswordCost cost) {
    initCrypto();
    const bool minimum = cost == PasswordCost::Minimum;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, password.data(), password.size(),
            minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
            minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE,
            crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    initCrypto();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace sorvane::auth
