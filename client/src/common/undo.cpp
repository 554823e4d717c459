#include "common/undo.h"

#include <QPointer>

#include "common/notices.h"
#include "common/overlay.h"
#include "common/restore_requests.h"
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
                       undo::restore(kind, id, [screen, reload] {
                           if (screen && reload) reload();
                       });
                   });
}

}  // namespace undo
