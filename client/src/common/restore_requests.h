#pragma once

#include <QString>
#include <functional>

// The request behind Undo, beside the notice that offers it (common/undo.h).
namespace undo {

// "api/restore" with the standard fields, "kind" and "id": brings a deleted record back.
// `done` runs on status 200 with a body; a failure writes "Wrong restore". The request is
// not tied to a screen: the record comes back even when its screen has gone meanwhile.
void restore(const QString& kind, qint64 id, std::function<void()> done);

}  // namespace undo
