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
    // Straight from the system's cryptographically secure source: exam codes let students
    // into an exam and must not be guessable from earlier ones. Draws at or above the
    // largest multiple of `bound` are redrawn, so that every value is equally likely.
    const auto range = static_cast<quint64>(bound);
    const quint64 limit = (quint64(1) << 32) - (quint64(1) << 32) % range;
    quint64 draw = 0;
    do {
        draw = QRandomGenerator::system()->generate();
    } while (draw >= limit);
    return static_cast<int>(draw % range);
}

Services& services() {
    static Services s;
    return s;
}
