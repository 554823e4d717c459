#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

#include "common/json_util.h"

// The request envelope every screen uses: urlapi + path, multipart form fields in the
// given order, standard fields first, JSON or text answers.
namespace api {

class Form {
public:
    // One multipart part after nesting has been applied.
    struct Part {
        QString name;
        QByteArray value;
        bool isFile = false;
        QString fileName;
        QString filePath;
    };

    Form() = default;
    // Standard fields, read from the preference store now: `tokenID`, and `teacher_id`
    // when asked for. A key the store lacks is left out.
    static Form withToken();
    static Form withTeacher();

    // A field; null values are left out, lists and maps are nested by name.
    Form& add(const QString& name, const Json& value);
    // A file part sent as application/octet-stream under the file's own name.
    Form& addFile(const QString& name, const QString& fileName, const QString& filePath);

    const QList<Part>& parts() const { return m_parts; }

    // The screen shows this request's failures itself (an alert with the reason): no
    // notice repeats them. An ended session is still handled.
    Form& toldByScreen() {
        m_toldByScreen = true;
        return *this;
    }
    bool isToldByScreen() const { return m_toldByScreen; }

    // The request's Idempotency-Key instead of a new one per post: a resend of the same
    // value after a lost answer carries its first attempt's key, so that the server
    // answers it from what it kept rather than storing it again. Empty: a new key.
    Form& withIdempotencyKey(QByteArray key);
    const QByteArray& idempotencyKey() const { return m_idempotencyKey; }

private:
    void flatten(const QString& name, const Json& value);
    QList<Part> m_parts;
    bool m_toldByScreen = false;
    QByteArray m_idempotencyKey;
};

struct Reply {
    int status = 0;             // 0 when no HTTP answer arrived
    bool networkError = false;  // the connection failed
    bool localError = false;    // nothing was sent (a file part could not be read)
    bool decodeError = false;   // a JSON content type whose body does not parse
    bool isJson = false;
    Json body;          // decoded JSON, or the body text as a JSON string; null when empty
    QString errorText;  // what the console gets as "the error's response"
    QList<QPair<QByteArray, QByteArray>> headers;  // response headers as they arrived

    // The value of a response header, its name compared without case; empty when absent.
    QByteArray header(const QByteArray& name) const;

    // A network error or a status outside 200..299.
    bool exchangeFailed() const {
        return !localError && (networkError || status < 200 || status > 299);
    }
    // The exchange failed, or a 200 answer whose body could not be decoded (another
    // success status is no success either way, and says nothing).
    bool failed() const { return exchangeFailed() || (decodeError && status == 200); }
    bool isOk() const { return !failed() && !localError && status == 200; }
    bool hasBody() const { return json::isPresent(body); }
};

using Callback = std::function<void(const Reply&)>;

// What a failed exchange means to the teacher, translated: "Cannot reach the server", the
// server's reason for a refusal (the client's words for its "code", else the server's
// own), or "The server had a problem". Empty for a success or when nothing was sent.
QString failureText(const Reply& reply);

// Whether a failure of `path` is told to the teacher: not for the student's exam, whose
// screens say what happened themselves and whose token is not a login.
bool isTeacherRequest(const QString& path);

// Sends a POST; `done` runs on the UI thread, and never once `context` has been destroyed.
// Whatever the screen does with the answer, a failed teacher request also raises a notice
// (failureText), and a 401 to a logged-in teacher ends the session (Services::endSession).
// `done` and what it captures are released on the UI thread too: right after it has run,
// or with `context`.
void post(QObject* context, const QString& path, const Form& form, Callback done);
// Sends a GET without body.
void get(QObject* context, const QString& path, Callback done);

// Aborts every request under way and deletes the network manager, whose thread must
// not outlive the application object (it delivers events through it); the next request
// starts a new manager. Called before the application object goes.
void endNetwork();

// The common success test: runs `onOk` for status 200 with a body. Writes `failure` to the
// console when the exchange failed, the body did not decode, or `onOk` found the body of the
// wrong shape (it throws). Other success statuses do nothing.
void whenOk(const Reply& reply, const QString& failure, const std::function<void()>& onOk);

// What a list request hands its screen: the answer's list, every element a record. It runs
// inside whenOk, so it may throw (records::WrongShape) to report the failure message too.
using ListDone = std::function<void(const Json& list)>;

// What a status 200 without a body means to a list request: most screens let it pass
// silently, as any success without a body; a screen that needs the list counts it wrong.
enum class EmptyList { Ignored, Wrong };

// A POST whose answer, on status 200 with a body, must be a list of records: `done` gets
// it; anything else writes `failure` as whenOk does. The callback (and whatever it holds,
// such as a loading dialog's handle) is released on the UI thread when the request ends,
// however it ends.
void postForList(QObject* context, const QString& path, const Form& form, const QString& failure,
                 ListDone done, EmptyList empty = EmptyList::Ignored);

}  // namespace api
