#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Prefs;
class Translation;
class Navigator;
class QWidget;

// The clock that shows and tests time; replaced in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

struct PickedFile {
    QString name;  // the file's name, as shown to the user
    QString path;  // where to read it
};

// The native file-open dialog; replaced in tests.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual std::optional<PickedFile> pickFile(QWidget* parent);
};

// Random numbers from the platform's cryptographically secure source; replaced in tests.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniformly drawn integer in [0, bound).
    virtual int bounded(int bound);
};

// What every screen reaches for. MyApp (or a test fixture) owns the objects.
struct Services {
    Prefs* prefs = nullptr;
    Translation* translation = nullptr;
    Navigator* navigator = nullptr;
    Clock* clock = nullptr;
    FilePicker* filePicker = nullptr;
    RandomSource* random = nullptr;
    // Opens the side menu over a screen; set once by the app, which knows the menu.
    std::function<void(QWidget* host)> openDrawer;
};

Services& services();
