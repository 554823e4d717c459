#include "common/api.h"

#include <QCoreApplication>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUuid>
#include <map>

#include "common/console.h"
#include "common/navigator.h"
#include "common/notices.h"
#include "common/prefs.h"
#include "common/records.h"
#include "common/screen.h"
#include "common/services.h"
#include "common/translation.h"
#include "config/config.h"

namespace api {
namespace {

QPointer<QNetworkAccessManager>& managerSlot() {
    static QPointer<QNetworkAccessManager> nam;
    return nam;
}

QNetworkAccessManager* manager() {
    QPointer<QNetworkAccessManager>& nam = managerSlot();
    if (!nam) nam = new QNetworkAccessManager(QCoreApplication::instance());
    return nam;
}

bool isAscii(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7f) return false;
    }
    return true;
}

QByteArray quoted(const QString& text) {
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + out + '"';
}

bool isJsonType(const QString& contentType) {
    const QString mime = contentType.section(';', 0, 0).trimmed().toLower();
    return mime == QLatin1String("application/json") || mime == QLatin1String("text/json") ||
           mime.endsWith(QLatin1String("+json"));
}

// A notice belongs to the screen whose request failed: raised on another screen (the one
// that replaced it) it would speak of something nobody there did. Requests of the
// application itself (an Undo's restore) are told wherever the teacher is.
bool noticeBelongsHere(QObject* context) {
    Screen* screen = nullptr;
    for (QObject* o = context; o && !screen; o = o->parent()) screen = qobject_cast<Screen*>(o);
    if (!screen) return true;
    if (screen->forStudent()) return false;
    const Navigator* navigator = services().navigator;
    return !navigator || navigator->top() == screen;
}

// After the screen has had the answer: the notice, or the end of the session.
void tellTeacher(const QString& path, const Reply& r, bool toldByScreen, QObject* context) {
    if (!isTeacherRequest(path)) return;
    Services& s = services();
    const bool sessionPath = path != QLatin1String("api/login") &&
                             path != QLatin1String("api/apitoken") &&
                             path != QLatin1String("api/submitsignup");
    if (r.status == 401 && sessionPath && s.prefs && s.prefs->userId() && s.endSession) {
        s.endSession();
        return;
    }
    if (toldByScreen || !noticeBelongsHere(context)) return;
    // The login screen shows a refused user name or password itself.
    if (path == QLatin1String("api/login") && r.status == 401) return;
    if (failureText(r).isEmpty() || !s.notices) return;
    s.notices->show(Notices::Text([r] { return failureText(r); }));
}

Reply replyOf(QNetworkReply* reply) {
    Reply r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray raw = reply->readAll();
    if (!status.isValid()) {
        r.networkError = true;
        r.errorText = reply->errorString();
        return r;
    }
    r.status = status.toInt();
    r.headers = reply->rawHeaderPairs();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (isJsonType(contentType)) {
        r.isJson = true;
        if (!raw.trimmed().isEmpty()) {
            try {
                r.body = Json::parse(raw.constData(), raw.constData() + raw.size());
            } catch (const Json::exception&) {
                r.decodeError = true;
            }
        }
    } else if (!raw.isEmpty()) {
        r.body = raw.toStdString();
    }
    r.errorText = raw.isEmpty() ? reply->errorString() : QString::fromUtf8(raw);
    return r;
}

// Holds a request's callback as a child of its context. Qt may free a connection's functor
// on the network thread, so the callback (and what it captures, such as a loading
// dialog's handle) is kept here instead and released on the UI thread: right after it has
// run, or with its context.
class PendingReply : public QObject {
public:
    PendingReply(QObject* context, QString path, bool toldByScreen, Callback done)
        : QObject(context),
          m_path(std::move(path)),
          m_toldByScreen(toldByScreen),
          m_done(std::move(done)) {
        // Named, so that a test can tell that a screen has had every answer it asked for.
        setObjectName(QStringLiteral("pendingReply"));
    }
    void finish(QNetworkReply* reply) {
        const Callback done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        const Reply r = replyOf(reply);
        done(r);
        tellTeacher(m_path, r, m_toldByScreen, parent());
    }

private:
    QString m_path;
    bool m_toldByScreen;
    Callback m_done;
};

void track(QObject* context, const QString& path, bool toldByScreen, QNetworkReply* reply,
           Callback done) {
    // The reply cleans itself up even when its screen is gone and the callback is dropped.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    auto* pending = new PendingReply(context, path, toldByScreen, std::move(done));
    QObject::connect(reply, &QNetworkReply::finished, pending,
                     [pending, reply] { pending->finish(reply); });
}

QNetworkRequest requestFor(const QString& path) {
    QNetworkRequest request(QUrl(config::urlapi() + path));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(0);  // a request waits until the server answers
    return request;
}

}  // namespace

const char* refusalKey(const std::string& code) {
    static const std::map<std::string, const char*> keys = {
        {"username_taken", "This user name is already taken, please choose another one"},
        {"student_code_taken", "Another student of this class room already has this code"},
        {"exam_code_taken", "This exam code is already used, please make a new code"},
        {"exam_not_started", "The exam has not started yet"},
        {"exam_over", "Exam Time Finished.!"},
        {"empty_field", "Please fill in every field, not only with spaces"},
        {"invalid_weight", "Each score weight must be a whole number from 0 to 100"},
        {"missing_field", "A required value is missing"},
        {"not_a_number", "A value is not a whole number"},
        {"invalid_date", "A date or time is not valid"},
        {"exam_ends_before_start", "Please check you start time or end time incorrect"},
        {"import_refused", "Your file format is incorrect\nPlease check your file and reimport"},
        {"wrong_login", "Username and password incorrect.!"},
        {"login_screen_expired", "The login page was open too long, please log in again"},
        {"too_many_attempts", "Too many failed logins, please wait a minute and try again"},
        {"too_many_imports", "Too many imports at once, please wait a moment and try again"},
        {"not_deleted", "It is not deleted"},
        {"restore_clash", "It cannot come back: another record now has its place"},
        // The same key sent with another request: nothing the teacher can mend.
        {"idempotency_key_reused", "The server refused the request"},
        {"request_in_progress", "The first attempt is still being saved, please wait"},
        {"bad_request", "A text is too long, or the request could not be read"},
        {"login_required", "Your session has ended, please log in again"},
        {"forbidden", "You have no right to this record"},
        {"not_found", "It was not found; it may have been deleted"},
        {"wrong_method", "The server refused the request"},
        {"conflict", "It clashes with another record"},
        {"too_large", "The file is too large"},
        {"unsupported_type", "The picture must be a PNG or JPEG file"},
        {"invalid", "Something entered is not valid, please check the form"},
        {"refused", "The server refused the request"},
        {"busy", "The server is busy, please try again"},
        {"server_error", "The server had a problem"},
        {"signup_closed",
         "New accounts cannot be made here, please ask the school's administrator for one"},
        {"wrong_signup_code", "The school's code is not right"},
        {"account_locked", "This account is locked, please ask the school's administrator"},
        // Sent by servers from before import_refused.
        {"file_too_large", "The file is too large"},
        {"file_missing", "Please choose a file"},
        {"import_unreadable", "The file could not be read as a list of students"},
    };
    const auto found = keys.find(code);
    return found == keys.end() ? nullptr : found->second;
}

bool isTeacherRequest(const QString& path) {
    // The sign-up settings are a question, not a teacher's work: an older server that
    // does not know it simply leaves the form open.
    static const QStringList studentExam = {
        QStringLiteral("api/checkexam"), QStringLiteral("api/studentexam"),
        QStringLiteral("api/liststudentanswer"), QStringLiteral("api/answerquestion"),
        QStringLiteral("api/signupsettings")};
    return !studentExam.contains(path);
}

QString failureText(const Reply& r) {
    if (r.localError) return {};
    if (r.networkError) return tx("Cannot reach the server");
    if (r.status == 503) return tx("The server is busy, please try again");
    if (r.status >= 500) return tx("The server had a problem");
    if (r.status < 400) return {};
    if (r.isJson && r.body.is_object()) {
        const auto code = r.body.find("code");
        if (code != r.body.end() && code->is_string()) {
            if (const char* key = refusalKey(code->get<std::string>())) return tx(key);
        }
        const auto words = r.body.find("error");
        if (words != r.body.end() && words->is_string() && !words->get<std::string>().empty())
            return json::fromStd(words->get<std::string>());
    }
    return tx("The server refused the request");
}

QByteArray Reply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

Form Form::withToken() {
    Form f;
    if (auto token = services().prefs->apiToken())
        f.add(QStringLiteral("tokenID"), json::toStd(*token));
    return f;
}

Form Form::withTeacher() {
    Form f = withToken();
    if (auto id = services().prefs->userId()) f.add(QStringLiteral("teacher_id"), *id);
    return f;
}

Form& Form::add(const QString& name, const Json& value) {
    flatten(name, value);
    return *this;
}

Form& Form::withIdempotencyKey(QByteArray key) {
    m_idempotencyKey = std::move(key);
    return *this;
}

Form& Form::addFile(const QString& name, const QString& fileName, const QString& filePath) {
    m_parts.append(Part{name, {}, true, fileName, filePath});
    return *this;
}

void Form::flatten(const QString& name, const Json& value) {
    if (value.is_null()) return;
    if (value.is_array()) {
        int index = 0;
        for (const auto& element : value) {
            if (element.is_array() || element.is_object())
                flatten(name + '[' + QString::number(index) + ']', element);
            else
                flatten(name, element);
            ++index;
        }
        return;
    }
    if (value.is_object()) {
        for (const auto& [key, entry] : value.items())
            flatten(name + '[' + json::fromStd(key) + ']', entry);
        return;
    }
    m_parts.append(Part{name, json::textOf(value).toUtf8(), false, {}, {}});
}

void post(QObject* context, const QString& path, const Form& form, Callback done) {
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const Form::Part& p : form.parts()) {
        QHttpPart part;
        if (p.isFile) {
            QFile file(p.filePath);
            if (!file.open(QIODevice::ReadOnly)) {
                delete multi;
                Reply r;
                r.localError = true;
                r.errorText = file.errorString();
                // Answer asynchronously like a real reply would.
                QMetaObject::invokeMethod(
                    context, [r, done = std::move(done)] { done(r); }, Qt::QueuedConnection);
                return;
            }
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QByteArray("form-data; name=" + quoted(p.name) +
                                      "; filename=" + quoted(p.fileName)));
            part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
            part.setBody(file.readAll());
        } else {
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QByteArray("form-data; name=" + quoted(p.name)));
            if (!isAscii(p.value)) {
                part.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=utf-8");
                part.setRawHeader("content-transfer-encoding", "binary");
            }
            part.setBody(p.value);
        }
        multi->append(part);
    }
    QNetworkRequest request = requestFor(path);
    // Qt sends a POST again by itself when a kept-alive connection drops before the
    // answer; under the same key the server answers that copy without a second record.
    request.setRawHeader("Idempotency-Key",
                         form.idempotencyKey().isEmpty()
                             ? QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1()
                             : form.idempotencyKey());
    QNetworkReply* reply = manager()->post(request, multi);
    multi->setParent(reply);
    track(context, path, form.isToldByScreen(), reply, std::move(done));
}

void get(QObject* context, const QString& path, Callback done) {
    track(context, path, false, manager()->get(requestFor(path)), std::move(done));
}

void postForList(QObject* context, const QString& path, const Form& form, const QString& failure,
                 ListDone done, EmptyList empty) {
    post(context, path, form, [failure, done = std::move(done), empty](const Reply& r) {
        if (empty == EmptyList::Wrong && r.isOk() && !r.hasBody()) {
            console::write(failure);
            return;
        }
        whenOk(r, failure, [&] {
            records::requireRecordList(r.body);
            done(r.body);
        });
    });
}

void endNetwork() {
    QPointer<QNetworkAccessManager>& nam = managerSlot();
    if (!nam) return;
    // Nobody hears of these any more: their screens, or the whole application, are going.
    for (QNetworkReply* reply : nam->findChildren<QNetworkReply*>()) {
        reply->disconnect();
        reply->abort();
    }
    delete nam.data();
}

void whenOk(const Reply& reply, const QString& failure, const std::function<void()>& onOk) {
    if (reply.localError) return;
    if (reply.failed()) {
        console::write(failure);
        return;
    }
    if (!reply.isOk() || !reply.hasBody()) return;
    try {
        onOk();
    } catch (const std::exception&) {
        console::write(failure);
    }
}

}  // namespace api
