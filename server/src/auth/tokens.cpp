#include "auth/tokens.hpp"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <sodium.h>

#include "auth/passwords.hpp"

namespace sorvane::auth {

namespace {
std::string toHex(const unsigned char* bytes, std::size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}
}  // namespace

std::string randomHex(std::size_t bytes) {
    initCrypto();
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return toHex(buffer.data(), buffer.size());
}

std::string newToken() { return randomHex(32); }

namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTimeBytes = 4;
constexpr std::size_t kMacBytes = 16;
constexpr std::size_t kSignedBytes = kNonceBytes + kTimeBytes;  // what the MAC covers

std::vector<unsigned char> fromHex(std::string_view hex) {
    std::vector<unsigned char> out(hex.size() / 2);
    std::size_t length = 0;
    if (hex.size() % 2 != 0 ||
        sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length, nullptr) !=
            0 ||
        length != out.size()) {
        return {};
    }
    return out;
}

void sign(const std::vector<unsigned char>& key, const unsigned char* data, unsigned char* mac) {
    crypto_generichash(mac, kMacBytes, data, kSignedBytes, key.data(), key.size());
}

}  // namespace

std::string newSignedToken(std::string_view keyHex, long long now) {
    initCrypto();
    const std::vector<unsigned char> key = fromHex(keyHex);
    if (key.size() < crypto_generichash_KEYBYTES_MIN) throw std::logic_error("no token key");
    unsigned char bytes[kSignedBytes + kMacBytes];
    randombytes_buf(bytes, kNonceBytes);
    const auto issued = static_cast<std::uint32_t>(now);
    for (std::size_t i = 0; i < kTimeBytes; ++i) {
        bytes[kNonceBytes + i] = static_cast<unsigned char>(issued >> (8 * (kTimeBytes - 1 - i)));
    }
    sign(key, bytes, bytes + kSignedBytes);
    return toHex(bytes, sizeof bytes);
}

std::optional<long long> signedTokenIssuedAt(std::string_view keyHex, std::string_view token) {
    initCrypto();
    const std::vector<unsigned char> key = fromHex(keyHex);
    const std::vector<unsigned char> bytes = fromHex(token);
    if (key.size() < crypto_generichash_KEYBYTES_MIN || bytes.size() != kSignedBytes + kMacBytes) {
        return std::nullopt;
    }
    unsigned char mac[kMacBytes];
    sign(key, bytes.data(), mac);
    if (sodium_memcmp(mac, bytes.data() + kSignedBytes, kMacBytes) != 0) return std::nullopt;
    std::uint32_t issued = 0;
    for (std::size_t i = 0; i < kTimeBytes; ++i) issued = (issued << 8) | bytes[kNonceBytes + i];
    return static_cast<long long>(issued);
}

std::string tokenHash(std::string_view token) {
    initCrypto();
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return toHex(digest, sizeof digest);
}

}  // namespace sorvane::auth
