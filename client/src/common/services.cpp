#include "common/services.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

void Clock::after(int ms, QObject* context, std::function<void()> fn) {
    QTimer::singleShot(ms, context, std::move(fn));
}

std::optional<PickedFile> FilePicker::pickFile(QWidget* parent, const QString& filter) {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    if (path.isEmpty()) return std::nullopt;
    return PickedFile{QFileInfo(path).fileName(), path};
}

std::optional<QString> SaveFilePicker::saveFile(QWidget* parent, const QString& suggestedName,
                                                const QString& filter) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(
        parent, QString(), folder.isEmpty() ? suggestedName : folder + '/' + suggestedName, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

bool PrintDialog::choosePrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int RandomSource::bounded(int bound) {
    // A fresh generator per call, seeded by the platform.
    QRandomGenerator generator(QRandomGenerator::system()->generate());
    return static_cast<int>(generator.bounded(static_cast<quint32>(bound)));
}

Services& services() {
    static Services s;
    return s;
}
