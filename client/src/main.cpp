#include <QApplication>
#include <QLocale>

#include "app/my_app.h"
#include "common/api.h"
#include "common/console.h"
#include "common/prefs.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Sorvane"));

    Translation translation;
    if (!translation.start(QLocale::system().name())) {
        console::write(QStringLiteral("Cannot read the translation tables"));
        return 1;
    }
    theme::apply(app);

    Prefs prefs;
    Clock clock;
    FilePicker filePicker;
    RandomSource random;
    SaveFilePicker savePicker;
    PrintDialog printDialog;
    Services& s = services();
    s.prefs = &prefs;
    s.translation = &translation;
    s.clock = &clock;
    s.filePicker = &filePicker;
    s.random = &random;
    s.savePicker = &savePicker;
    s.printDialog = &printDialog;

    MyApp window;
    window.show();
    const int status = QApplication::exec();
    api::endNetwork();
    return status;
}
