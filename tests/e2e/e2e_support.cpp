#include "e2e_support.h"

#include <QTest>

#include "config/config.h"

namespace {

constexpr int answerWaitMs = 15000;

}  // namespace

void E2eSuite::initTestCase() {
    QVERIFY(dir.isValid());
    QVERIFY(server.start(dir.path()));
}

void E2eSuite::init() {
    env = std::make_unique<TestEnv>();
    config::setServerAddress(server.address());
}

void E2eSuite::cleanup() { env.reset(); }

namespace e2e {

std::optional<api::Reply> post(const QString& path, const api::Form& form) {
    std::optional<api::Reply> reply;
    QObject context;
    api::post(&context, path, form, [&](const api::Reply& r) { reply = r; });
    ui::waitUntil([&] { return reply.has_value(); }, answerWaitMs);
    return reply;
}

Json body(const QString& path, const api::Form& form) {
    const std::optional<api::Reply> reply = post(path, form);
    if (!reply || !reply->isOk()) {
        qWarning("%s answered %d: %s", qPrintable(path), reply ? reply->status : 0,
                 reply ? qPrintable(reply->errorText) : "nothing in time");
        return Json();
    }
    return reply->body;
}

QString apiToken() {
    std::optional<api::Reply> reply;
    QObject context;
    api::get(&context, QStringLiteral("api/apitoken"), [&](const api::Reply& r) { reply = r; });
    if (!ui::waitUntil([&] { return reply.has_value(); }, answerWaitMs) || !reply->isOk()) {
        qWarning("api/apitoken answered %d", reply ? reply->status : 0);
        return {};
    }
    return json::textOf(reply->body).trimmed();
}

bool logInTeacher(TestEnv& env, const QString& username) {
    const QString token = apiToken();
    if (token.isEmpty()) return false;
    env.prefs->setApiToken(token);
    const std::string name = json::toStd(username);
    if (body("api/submitsignup", api::Form::withToken()
                                     .add("first_name", "Noy")
                                     .add("last_name", "Phommachanh")
                                     .add("phone_number", "02055555555")
                                     .add("email", "noy@example.com")
                                     .add("username", name)
                                     .add("password", "a long secret"))
            .is_null())
        return false;
    const Json teacher = body(
        "api/login", api::Form::withToken().add("username", name).add("password", "a long secret"));
    const std::optional<qint64> id =
        teacher.is_object() ? json::normaliseId(teacher.value("id", Json())) : std::nullopt;
    if (!id) {
        qWarning("api/login gave no teacher id");
        return false;
    }
    env.loggedIn(*id, token);
    return true;
}

Json addClassRoom(const QString& name) {
    return body("api/addclassroom",
                api::Form::withTeacher().add("class_room_name", json::toStd(name)));
}

Json addStudent(const Json& classRoomId, const QString& code, const QString& firstName,
                const QString& lastName) {
    return body("api/addstudent", api::Form::withToken()
                                      .add("student_code", json::toStd(code))
                                      .add("first_name", json::toStd(firstName))
                                      .add("last_name", json::toStd(lastName))
                                      .add("class_room_id", classRoomId));
}

Json addSubject(const Json& classRoomId, const QString& title, const char* classRoom,
                const char* activity, const char* exam) {
    return body("api/addsubject", api::Form::withTeacher()
                                      .add("class_room_id", classRoomId)
                                      .add("title", json::toStd(title))
                                      .add("score_class_room", classRoom)
                                      .add("score_activity", activity)
                                      .add("score_exam", exam));
}

}  // namespace e2e
