#include "common/undo.h"

#include <QCoreApplication>
#include <QPointer>

#include "common/api.h"
#include "common/console.h"
#include "common/notices.h"
#include "common/overlay.h"
#include "common/services.h"
#include "common/translation.h"

namespace undo {

void offerRestore(QObject* context, const char* message, const QString& kind, qint64 id,
                  std::function<void()> reload) {
    Notices* notices = services().notices;
    if (!notices) return;
    QPointer<QObject> screen(context);
    notices->offer([message] { return tx(message); }, "Undo",
                   [screen, kind, id, reload = std::move(reload)] {
                       // A "deleted" alert still open would now say the opposite of what
                       // happens.
                       if (auto* host = qobject_cast<QWidget*>(screen.data())) {
                           for (Overlay* o : Overlay::openOn(host)) {
                               if (o->objectName() == QLatin1String("alertDone")) o->dismiss();
                           }
                       }
                       const api::Form form = api::Form::withTeacher()
                                                  .add(QStringLiteral("kind"), json::toStd(kind))
                                                  .add(QStringLiteral("id"), id);
                       // The record comes back even when its screen has gone meanwhile.
                       api::post(QCoreApplication::instance(), QStringLiteral("api/restore"), form,
                                 [screen, reload](const api::Reply& r) {
                                     api::whenOk(r, QStringLiteral("Wrong restore"), [&] {
                                         if (screen && reload) reload();
                                     });
                                 });
                   });
}

}  // namespace undo
