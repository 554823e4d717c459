#pragma once

#include <QString>
#include <functional>

// The client's only log: one plain line per message on standard error.
namespace console {

void write(const QString& message);

// Tests capture the lines; passing an empty function restores standard error.
void setSink(std::function<void(const QString&)> sink);

}  // namespace console
