#include "test_env.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPrinter>
#include <QSet>
#include <QStandardPaths>

#include "app/my_app.h"
#include "common/api.h"
#include "common/console.h"
#include "common/data_table.h"
#include "common/form.h"
#include "common/theme.h"
#include "config/config.h"

void FakeClock::after(int ms, QObject* context, std::function<void()> fn) {
    if (!m_now.isValid()) m_now = QDateTime::currentDateTime();
    m_waiting.push_back(Waiting{m_now.addMSecs(ms), m_order++, context, std::move(fn)});
}

void FakeClock::advance(qint64 ms) {
    if (!m_now.isValid()) m_now = QDateTime::currentDateTime();
    const QDateTime until = m_now.addMSecs(ms);
    for (;;) {
        auto next = m_waiting.end();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->due > until) continue;
            if (next == m_waiting.end() || it->due < next->due ||
                (it->due == next->due && it->order < next->order))
                next = it;
        }
        if (next == m_waiting.end()) break;
        Waiting w = std::move(*next);
        m_waiting.erase(next);
        if (w.due > m_now) m_now = w.due;
        if (w.context) w.fn();
    }
    m_now = until;
}

void sorvaneTestSetup() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
}

void sorvaneTestTheme(QApplication& app) { theme::apply(app); }

TestEnv::TestEnv() {
    prefs = std::make_unique<Prefs>(m_dir.filePath(QStringLiteral("prefs.ini")));
    translation.switchLang(QStringLiteral("lo"));
    Services& s = services();
    s.prefs = prefs.get();
    s.translation = &translation;
    s.clock = &clock;
    s.filePicker = &picker;
    s.random = &random;
    s.savePicker = &savePicker;
    s.printDialog = &printDialog;
    s.navigator = nullptr;
    // The pending saves of one test are no other test's.
    s.dataFolder = m_dir.path();
    server.listen();
    config::setServerAddress(server.address());
    console::setSink([this](const QString& line) { console.append(line); });
}

TestEnv::~TestEnv() {
    m_app.reset();
    // Before the recording server and, in the end, the application object go: the
    // manager's thread would otherwise keep delivering to them.
    api::endNetwork();
    // Screens removed from the stack are deleted later; let that happen while the
    // services they may touch still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    console::setSink({});
    config::resetForTesting();
    services() = Services{};
}

bool FakePrintDialog::choosePrinter(QWidget*, QPrinter& printer) {
    ++asked;
    docName = printer.docName();
    if (outputFile.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(outputFile);
    return true;
}

MyApp* TestEnv::startApp() {
    m_app = std::make_unique<MyApp>();
    m_app->resize(1200, 800);
    m_app->show();
    return m_app.get();
}

void TestEnv::loggedIn(qint64 teacherId, const QString& token) {
    prefs->setApiToken(token);
    prefs->setUserId(teacherId);
}

namespace {

// Replies not finished yet, of every network manager in the application: the one all
// requests go through and those of the screens' picture caches.
int repliesUnderWay() {
    QSet<QNetworkAccessManager*> managers;
    const auto collect = [&](QObject* root) {
        for (QNetworkAccessManager* m : root->findChildren<QNetworkAccessManager*>())
            managers.insert(m);
    };
    collect(QCoreApplication::instance());
    for (QWidget* w : QApplication::topLevelWidgets()) collect(w);
    int n = 0;
    for (QNetworkAccessManager* m : managers)
        for (QNetworkReply* r : m->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
            n += r->isFinished() ? 0 : 1;
    return n;
}

}  // namespace

bool TestEnv::settle(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The client's unfinished replies are exactly those the server keeps: none is still on
    // its way there, late, or answered and waiting to be handled.
    const auto quiet = [this] { return repliesUnderWay() == server.kept(); };
    for (;;) {
        if (quiet()) {
            const int received = server.receivedTotal();
            // What the handled answers set off (zero timers, queued calls, deletions).
            for (int pass = 0; pass < 3; ++pass) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            if (quiet() && server.receivedTotal() == received) return true;
        }
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

namespace ui {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void click(QAbstractButton* button) {
    QVERIFY2(button, "no such button");
    QVERIFY2(button->isVisible(), qPrintable(button->objectName() + " is not visible"));
    QTest::mouseClick(button, Qt::LeftButton);
}

void type(TextField* field, const QString& text) {
    QVERIFY2(field, "no such field");
    field->input()->clear();
    QTest::keyClicks(field->input(), text);
}

QList<Overlay*> overlays(QWidget* widget) { return Overlay::openOn(widget); }

Overlay* overlay(QWidget* widget, const QString& name) {
    for (Overlay* o : overlays(widget))
        if (o->objectName() == name) return o;
    return nullptr;
}

void tapOutside(Overlay* o) {
    QVERIFY2(o, "no overlay");
    QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(2, 2));
}

QStringList visibleTexts(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) out.append(l->text());
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) out.append(b->text());
    return out;
}

void clickCell(DataTable* table, int row, int column, int action) {
    QVERIFY2(table, "no such table");
    QVERIFY2(table->isVisible(), "the table is not visible");
    const QRect target = table->actionRect(row, column, action);
    QVERIFY2(!target.isEmpty(), "no action at that cell");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, target.center());
}

QList<QStringList> rows(DataTable* table) {
    QList<QStringList> out;
    if (!table) return out;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c) row << table->cellText(r, c);
        out << row;
    }
    return out;
}

}  // namespace ui
