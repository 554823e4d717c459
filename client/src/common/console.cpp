#include "common/console.h"

#include <cstdio>

namespace console {
namespace {
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}
}  // namespace

void write(const QString& message) {
    if (sink()) {
        sink()(message);
        return;
    }
    const QByteArray line = message.toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

void setSink(std::function<void(const QString&)> s) { sink() = std::move(s); }

}  // namespace console
