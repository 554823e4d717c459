#include "common/restore_requests.h"

#include <QCoreApplication>

#include "common/api.h"

namespace undo {

void restore(const QString& kind, qint64 id, std::function<void()> done) {
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("kind"), json::toStd(kind))
                               .add(QStringLiteral("id"), id);
    api::post(QCoreApplication::instance(), QStringLiteral("api/restore"), form,
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong restore"), [&] {
                      if (done) done();
                  });
              });
}

}  // namespace undo
