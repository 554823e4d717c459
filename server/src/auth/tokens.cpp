#include "auth/tokens.hpp"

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

std::string tokenHash(std::string_view token) {
    initCrypto();
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return toHex(digest, sizeof digest);
}

}  // namespace sorvane::auth
