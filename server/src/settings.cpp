#include "settings.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace sorvane {

long long Settings::now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Settings defaultSettings() {
    Settings s;
    s.log = [](std::string_view line) {
        static std::mutex mutex;
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
        std::lock_guard lock(mutex);
        std::fprintf(stderr, "%s %.*s\n", stamp, static_cast<int>(line.size()), line.data());
    };
    return s;
}

}  // namespace sorvane
