#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Prefs;
class Translation;
class Navigator;
class Notices;
class KeyedSender;
class SendJournal;
class QPrinter;
class QObject;
class QWidget;

// The clock that shows and tests time, and its one-shot delays; replaced in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // Runs `fn` once on the UI thread `ms` milliseconds from now, never once `context` is gone.
    virtual void after(int ms, QObject* context, std::function<void()> fn);
};

struct PickedFile {
    QString name;  // the file's name, as shown to the user
    QString path;  // where to read it
};

// The native file-open dialog; replaced in tests.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // `filter` as Qt's file dialogs take it, "Excel (*.xlsx *.xls);;All Files (*)" (the
    // first is chosen); empty: every file.
    virtual std::optional<PickedFile> pickFile(QWidget* parent, const QString& filter = {});
};

// The native save dialog; replaced in tests. `suggestedName` is the file name offered
// first; `filter` names the file type, as "Excel (*.xlsx)". Answers the chosen path, or
// nothing when the dialog was cancelled.
class SaveFilePicker {
public:
    virtual ~SaveFilePicker() = default;
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& suggestedName,
                                            const QString& filter);
};

// The native print dialog; replaced in tests. Sets up `printer` and answers whether to
// print.
class PrintDialog {
public:
    virtual ~PrintDialog() = default;
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer);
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
    SaveFilePicker* savePicker = nullptr;
    PrintDialog* printDialog = nullptr;
    // The non-blocking notices of the window; set by the app (none: nothing is shown).
    Notices* notices = nullptr;
    // The teacher's saves, owned by the app so that they go on after their screen has
    // closed: scores are sent again until the server takes them; attendance marks are not
    // (a refused change is told). None: each screen keeps its own.
    KeyedSender* scoreSaves = nullptr;
    KeyedSender* markSaves = nullptr;
    // Forgets the login as logout does and starts over at the login screen, telling the
    // teacher why; set by the app, which knows the screens.
    std::function<void()> endSession;
    // How far the server's clock is ahead of this computer's, as the last reply with a
    // Date header showed it (see ServerClock); none until one arrived.
    std::optional<qint64> serverClockOffsetMs;
    // Where the user's own files go (the pending saves); empty: the platform's data folder.
    QString dataFolder;
    // The saves not yet acknowledged, kept on disk; set by the app (none: kept in memory only).
    SendJournal* journal = nullptr;
};

Services& services();
