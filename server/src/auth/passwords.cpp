#include "auth/passwords.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include <sodium.h>

namespace sorvane::auth {

namespace {
struct Turns {
    std::mutex mutex;
    std::condition_variable freed;
    std::size_t turns = 2, present = 4;  // the limits
    std::size_t running = 0, waiting = 0;
};

Turns& gate() {
    static Turns turns;
    return turns;
}
}  // namespace

void configurePasswordTurns(std::size_t turns, std::size_t present) {
    Turns& g = gate();
    std::lock_guard lock(g.mutex);
    g.turns = std::max<std::size_t>(1, turns);
    g.present = std::max(g.turns, present);
    g.freed.notify_all();
}

PasswordTurn::PasswordTurn(std::chrono::milliseconds wait) {
    Turns& g = gate();
    std::unique_lock lock(g.mutex);
    if (g.running + g.waiting >= g.present) return;  // no room even to wait
    ++g.waiting;
    m_held = g.freed.wait_for(lock, wait, [&] { return g.running < g.turns; });
    --g.waiting;
    if (m_held) ++g.running;
}

PasswordTurn::~PasswordTurn() {
    if (!m_held) return;
    Turns& g = gate();
    {
        std::lock_guard lock(g.mutex);
        --g.running;
    }
    g.freed.notify_one();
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

std::string randomPassword(std::size_t length) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    initCrypto();
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
    return out;
}

bool sameSecret(std::string_view given, std::string_view expected) {
    initCrypto();
    // Hashed first, so the lengths compared are equal and tell nothing.
    unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(given.data()),
                       given.size(), nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(expected.data()),
                       expected.size(), nullptr, 0);
    return sodium_memcmp(a, b, sizeof a) == 0;
}

}  // namespace sorvane::auth
