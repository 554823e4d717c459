#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <soci/soci.h>

#include "auth/context.hpp"
#include "http/form.hpp"
#include "http/response.hpp"
#include "settings.hpp"
#include "store/database.hpp"

namespace sorvane::api {

// Everything one action needs; lives for one request on a worker thread.
// The form, session, settings and clock come from the part the access checks
// read (auth::RequestContext).
struct ActionContext : auth::RequestContext {
    ActionContext(const http::Form& form, soci::session& sql, store::Dialect dialect,
                  const Settings& settings, std::string_view clientAddress = {})
        : RequestContext{form, sql, settings}, dialect(dialect), clientAddress(clientAddress) {}

    store::Dialect dialect;
    // Where the request came from, for the per-address limits.
    std::string_view clientAddress;
};

using ActionHandler = std::function<http::Response(ActionContext&)>;

// A slow action in three steps: its checks with a database session, the slow
// part (reading an upload in a child process) with none held, then its store
// work with a session again. `finish` checks the token anew: it may have
// ended meanwhile.
struct SlowSteps {
    std::function<void()> outside;
    ActionHandler finish;
};
using SlowHandler = std::function<SlowSteps(ActionContext&)>;

// An action with no database work: it has the settings, no session and no
// form (a body sent with it is never read: parsing up to 12 MB would hold the
// I/O thread), and answers on the I/O thread that read the request.
using NoDatabaseHandler = std::function<http::Response(const Settings&)>;

enum class Verb { Post, Get };

// The workers a request runs on. Password checks and imports have their own
// few, so that however many are sent, the students' requests never queue
// behind them. Arrivals: a student's check-in and first reads, on workers of
// their own, so that when a whole exam room arrives at once the answers of
// those already sitting do not wait behind the others' check-ins. IoThread: no
// workers at all, for what needs no database and never blocks; it is answered
// even while every worker waits on the database.
enum class Lane { Requests, Arrivals, Passwords, Imports, IoThread };

struct Action {
    Verb verb = Verb::Post;
    ActionHandler handler;
    // Creates a record: sent again under the same Idempotency-Key, it answers
    // what it answered the first time instead of creating a second one.
    bool createsRecord = false;
    // Run first, outside the action's transaction and before a kept answer is
    // given again: what it counts stays counted, whatever the action answers.
    std::function<void(ActionContext&)> admit;
    // A create that a teacher's login must make (all but the sign-up): its
    // kept answer is only replayed to a token that may still make it.
    bool byTeacher = true;
    Lane lane = Lane::Requests;
    // Set instead of `handler` for an action in SlowSteps.
    SlowHandler slow;
    // Set instead of `handler` for an action of the IoThread lane.
    NoDatabaseHandler noDatabase;
};

// Actions by the name after "api/" in ?r=api/NAME.
class Router {
public:
    void add(std::string name, ActionHandler handler, Verb verb = Verb::Post);
    // A POST action that creates a record (see Action::createsRecord).
    void addCreate(std::string name, ActionHandler handler);
    // A create that needs no login (the sign-up), with what it admits (Action::admit).
    void addOpenCreate(std::string name, ActionHandler handler,
                       std::function<void(ActionContext&)> admit = {});
    // An action of the imports' lane, in SlowSteps.
    void addSlow(std::string name, SlowHandler handler);
    // An action with no database work, answered on the I/O thread (Lane::IoThread).
    void addNoDatabase(std::string name, NoDatabaseHandler handler, Verb verb = Verb::Get);
    // Moves an added action to the workers of another lane; an action with a
    // session cannot move to the I/O thread (logic_error).
    void setLane(std::string_view name, Lane lane);
    const Action* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Action, std::less<>> m_actions;
};

// Fills the router with every action the server offers (api/actions.cpp).
void registerActions(Router& router);

}  // namespace sorvane::api
