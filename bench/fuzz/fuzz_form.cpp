// libFuzzer target: the form reader (multipart and url-encoded). The first
// byte picks the content type; refusals (http::FormError) are expected.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view type = data[0] % 2 == 0 ? "multipart/form-data; boundary=XyZ"
                                                   : "application/x-www-form-urlencoded";
    try {
        sorvane::http::parseForm(type, body);
    } catch (const sorvane::http::FormError&) {
    }
    return 0;
}
