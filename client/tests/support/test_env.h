#pragma once

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "common/navigator.h"
#include "common/overlay.h"
#include "common/prefs.h"
#include "common/services.h"
#include "common/translation.h"
#include "recording_server.h"

class DataTable;
class MyApp;
class TextField;

// Time stands still until a test sets or advances it; delays asked for with after() wait
// for advance() instead of real time.
class FakeClock : public Clock {
public:
    QDateTime now() const override {
        return m_now.isValid() ? m_now : QDateTime::currentDateTime();
    }
    void set(const QDateTime& t) { m_now = t; }
    void after(int ms, QObject* context, std::function<void()> fn) override;
    // Moves the time on by `ms` and runs, in order, every delay that falls due meanwhile
    // (including delays that those runs ask for).
    void advance(qint64 ms);
    // Delays asked for and not yet run (those whose context is gone included).
    int waiting() const { return static_cast<int>(m_waiting.size()); }

private:
    struct Waiting {
        QDateTime due;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    QDateTime m_now;
    quint64 m_order = 0;
    std::vector<Waiting> m_waiting;
};

class FakeFilePicker : public FilePicker {
public:
    std::optional<PickedFile> pickFile(QWidget*, const QString& filter) override {
        ++asked;
        filters << filter;
        if (m_next.empty()) return std::nullopt;
        auto f = m_next.front();
        m_next.pop_front();
        return f;
    }
    // The next choice; std::nullopt is a cancelled dialog.
    void next(std::optional<PickedFile> f) { m_next.push_back(std::move(f)); }
    int asked = 0;
    QStringList filters;  // the filter of each dialog, in order

private:
    std::deque<std::optional<PickedFile>> m_next;
};

class FakeSavePicker : public SaveFilePicker {
public:
    std::optional<QString> saveFile(QWidget*, const QString& suggestedName,
                                    const QString& filter) override {
        suggested << suggestedName;
        filters << filter;
        if (m_next.empty()) return std::nullopt;
        auto path = m_next.front();
        m_next.pop_front();
        return path;
    }
    // The next chosen path; std::nullopt is a cancelled dialog.
    void next(std::optional<QString> path) { m_next.push_back(std::move(path)); }
    QStringList suggested;
    QStringList filters;

private:
    std::deque<std::optional<QString>> m_next;
};

// Prints to a PDF file instead of a printer, or cancels when no file is set.
class FakePrintDialog : public PrintDialog {
public:
    bool choosePrinter(QWidget*, QPrinter& printer) override;
    QString outputFile;  // empty: the dialog is cancelled
    QString docName;     // what the printer was called when the dialog was asked
    int asked = 0;
};

class FakeRandom : public RandomSource {
public:
    int bounded(int bound) override {
        if (m_values.empty()) return 0;
        const int v = m_values.front();
        m_values.pop_front();
        return v % bound;
    }
    void push(std::initializer_list<int> values) { m_values.insert(m_values.end(), values); }

private:
    std::deque<int> m_values;
};

// A fresh client world per test: an isolated preference store, the translation service,
// fake clock, file picker and random source, the recording server as "the server", and
// the console captured.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();

    // Builds the root application (which opens a dashboard).
    MyApp* startApp();
    MyApp* app() const { return m_app.get(); }
    Navigator* nav() const { return services().navigator; }
    template <class T>
    T* top() const {
        return nav() ? qobject_cast<T*>(nav()->top()) : nullptr;
    }
    // A logged-in teacher as the login screen would have left the store.
    void loggedIn(qint64 teacherId = 7, const QString& token = QStringLiteral("tok-123"));
    // Runs the event loop until the client is quiet: every request it has sent has reached
    // the recording server, every answer (late ones too) has been handled, and nothing
    // posted is left. A request the server has not recorded by then was not sent. Answers
    // kept back (hold(), heldBack(), hanging) stay kept; their requests count as sent.
    bool settle(int timeoutMs = 5000);

    RecordingServer server;
    std::unique_ptr<Prefs> prefs;
    Translation translation;
    FakeClock clock;
    FakeFilePicker picker;
    FakeSavePicker savePicker;
    FakePrintDialog printDialog;
    FakeRandom random;
    QStringList console;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_app;
};

namespace ui {

template <class T = QWidget>
T* find(QObject* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
}

// Runs the event loop until `condition` holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
void click(QAbstractButton* button);
void type(TextField* field, const QString& text);
// Overlays (dialogs, the side menu) open over the screen that holds `widget`.
QList<Overlay*> overlays(QWidget* widget);
Overlay* overlay(QWidget* widget, const QString& name);
// Taps the dim barrier of an overlay, outside its panel.
void tapOutside(Overlay* overlay);
// The texts of every visible label under `root`.
QStringList visibleTexts(QWidget* root);
// Clicks a table cell's button or action where it is drawn, as a user would.
void clickCell(DataTable* table, int row, int column, int action = 0);
// What each row of a table shows in its text and button cells ("" for action cells).
QList<QStringList> rows(DataTable* table);
// True once every request made for `context` has had its answer handled.
inline bool allAnswered(QObject* context) {
    return context
        ->findChildren<QObject*>(QStringLiteral("pendingReply"), Qt::FindDirectChildrenOnly)
        .isEmpty();
}

}  // namespace ui

// Runs a QtTest class under a QApplication on the offscreen platform with the fonts loaded.
#define SORVANE_TEST_MAIN(TestClass)          \
    int main(int argc, char** argv) {         \
        sorvaneTestSetup();                   \
        QApplication app(argc, argv);         \
        sorvaneTestTheme(app);                \
        TestClass tc;                         \
        QTEST_SET_MAIN_SOURCE_PATH            \
        return QTest::qExec(&tc, argc, argv); \
    }

void sorvaneTestSetup();
void sorvaneTestTheme(class QApplication& app);
