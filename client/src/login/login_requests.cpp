#include "login/login_requests.h"

#include <QCoreApplication>

#include "common/console.h"
#include "common/prefs.h"
#include "common/server_clock.h"
#include "common/services.h"

namespace login {

void fetchApiToken(QObject* context, std::function<void(bool stored)> done) {
    api::get(context, QStringLiteral("api/apitoken"),
             [done = std::move(done)](const api::Reply& r) {
                 ServerClock::note(r);
                 const bool isText = !r.isJson || r.body.is_string();
                 const bool stored = !r.failed() && r.status == 200 && r.hasBody() && isText;
                 if (stored) {
                     services().prefs->setApiToken(json::fromStd(r.body.get<std::string>()));
                 } else {
                     console::write(QStringLiteral("Errors api token"));
                 }
                 if (done) done(stored);
             });
}

LoginFailure::LoginFailure(const api::Reply& reply) : m_reply(reply) {
    if (reply.networkError) {
        m_kind = Kind::Unreachable;
    } else if (reply.status == 429) {
        m_kind = Kind::TooManyAttempts;
        bool ok = false;
        const qint64 seconds = reply.header("Retry-After").trimmed().toLongLong(&ok);
        if (ok) m_retryAfter = seconds;
    } else if (reply.status >= 500) {
        m_kind = Kind::ServerFault;
    } else if (reply.status == 401 && reply.isJson && reply.body.is_object() &&
               reply.body.value("code", Json()) == "login_screen_expired") {
        m_kind = Kind::PageExpired;
    }
}

QString LoginFailure::serverFaultText() const { return api::failureText(m_reply); }

namespace {

LoginAnswer refused(const api::Reply& reply = {}) {
    LoginAnswer answer;
    answer.failure = LoginFailure(reply);
    return answer;
}

}  // namespace

void submitLogin(QObject* context, const QString& username, const QString& password,
                 std::function<void(const LoginAnswer&)> done) {
    const api::Form form = api::Form::withToken()
                               .add(QStringLiteral("username"), json::toStd(username))
                               .add(QStringLiteral("password"), json::toStd(password))
                               .toldByScreen();
    api::post(context, QStringLiteral("api/login"), form,
              [done = std::move(done)](const api::Reply& r) {
                  if (r.failed() || r.localError || (r.status == 200 && !r.hasBody())) {
                      console::write(QStringLiteral("Wrong Login"));
                      LoginAnswer answer = refused(r);
                      // A refusal may be of the token rather than of the password (the
                      // server had a shorter idle time, or was reset).
                      answer.tokenRefused = r.status == 401;
                      done(answer);
                      return;
                  }
                  if (r.status != 200 || json::lengthOf(r.body) <= 1) {
                      done(refused());
                      return;
                  }
                  try {
                      const Json& id = r.body.at("id");
                      if (!id.is_number_integer() && !id.is_number_unsigned())
                          throw std::runtime_error("id");
                      services().prefs->setUserId(id.get<qint64>());
                      services().prefs->setUser(json::fromStd(r.body.dump()));
                  } catch (const std::exception&) {
                      console::write(QStringLiteral("Wrong Login"));
                      done(refused());
                      return;
                  }
                  LoginAnswer answer;
                  answer.loggedIn = true;
                  done(answer);
              });
}

void logout() {
    api::post(QCoreApplication::instance(), QStringLiteral("api/logout"),
              api::Form::withToken().toldByScreen(), [](const api::Reply&) {});
}

}  // namespace login
