#include "common/services.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRandomGenerator>

std::optional<PickedFile> FilePicker::pickFile(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent);
    if (path.isEmpty()) return std::nullopt;
    return PickedFile{QFileInfo(path).fileName(), path};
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
