#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Undo after a delete: the notice offers "Undo" for a while; pressing it asks the server
// to bring the record back ("api/restore") and then runs `reload`, unless `context` (the
// screen) has gone meanwhile.
namespace undo {

// `kind` as the server names it: "classroom", "subject", "student", "examroom", "question".
// `message` is the notice's English text ("Class room deleted").
void offerRestore(QObject* context, const char* message, const QString& kind, qint64 id,
                  std::function<void()> reload);

}  // namespace undo
