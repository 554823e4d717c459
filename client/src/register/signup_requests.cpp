#include "register/signup_requests.h"

#include "common/api.h"
#include "common/console.h"

namespace signup {

void loadSettings(QObject* context, std::function<void(Policy)> done) {
    api::get(context, QStringLiteral("api/signupsettings"),
             [done = std::move(done)](const api::Reply& r) {
                 if (!r.isOk() || !r.body.is_object()) return;
                 const auto it = r.body.find("signup");
                 Policy policy = Policy::Open;
                 if (it != r.body.end() && it->is_string()) {
                     if (*it == "code") policy = Policy::Code;
                     if (*it == "closed") policy = Policy::Closed;
                 }
                 done(policy);
             });
}

void submitSignUp(QObject* context, const Teacher& teacher, std::function<void()> done) {
    api::Form form = api::Form::withToken()
                         .add(QStringLiteral("first_name"), json::toStd(teacher.firstName))
                         .add(QStringLiteral("last_name"), json::toStd(teacher.lastName))
                         .add(QStringLiteral("phone_number"), json::toStd(teacher.phoneNumber))
                         .add(QStringLiteral("email"), json::toStd(teacher.email))
                         .add(QStringLiteral("username"), json::toStd(teacher.username))
                         .add(QStringLiteral("password"), json::toStd(teacher.password));
    if (teacher.signUpCode)
        form.add(QStringLiteral("signup_code"), json::toStd(*teacher.signUpCode));
    api::post(context, QStringLiteral("api/submitsignup"), form,
              [done = std::move(done)](const api::Reply& r) {
                  if (r.exchangeFailed()) {
                      console::write(QStringLiteral("Wrong submit first use"));
                      return;
                  }
                  if (r.status == 200 && r.hasBody()) done();
              });
}

}  // namespace signup
