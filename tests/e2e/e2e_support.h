#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "common/api.h"
#include "server_process.h"
#include "test_env.h"

// A suite against a sorvane-server of its own: the server runs for the whole suite, and
// every test gets a fresh client world that talks to it. A suite derives from this and
// adds its tests as private slots; one that needs more per test defines its own init()
// and calls E2eSuite::init() first.
class E2eSuite : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir dir;
    ServerProcess server;
    std::unique_ptr<TestEnv> env;

protected Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
};

// Set-up through the server's own actions, as the screens would send them. Each waits for
// its answer, so that the next step can use it.
namespace e2e {

// One request in the client's own envelope; nothing when no answer came in time.
std::optional<api::Reply> post(const QString& path, const api::Form& form);
// The body of a 200 answer; null, and a warning naming the action, otherwise.
Json body(const QString& path, const api::Form& form);

// A new token from `api/apitoken`; empty when none came.
QString apiToken();
// A teacher signed up as `username` (Noy Phommachanh, password "a long secret") and
// logged in, the store left as the login screen leaves it; false, with a warning, when
// a step fails.
bool logInTeacher(TestEnv& env, const QString& username = QStringLiteral("noy"));

// The new records of the logged-in teacher, or null.
Json addClassRoom(const QString& name);
Json addStudent(const Json& classRoomId, const QString& code, const QString& firstName,
                const QString& lastName);
// `classRoom`, `activity` and `exam` are the subject's score weights.
Json addSubject(const Json& classRoomId, const QString& title, const char* classRoom,
                const char* activity, const char* exam);

}  // namespace e2e
