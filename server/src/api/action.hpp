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

enum class Verb { Post, Get };

struct Action {
    Verb verb = Verb::Post;
    ActionHandler handler;
    // Creates a record: sent again under the same Idempotency-Key, it answers
    // what it answered the first time instead of creating a second one.
    bool createsRecord = false;
    // Run first, outside the action's transaction and before a kept answer is
    // given again: what it counts stays counted, whatever the action answers.
    std::function<void(ActionContext&)> admit;
};

// Actions by the name after "api/" in ?r=api/NAME.
class Router {
public:
    void add(std::string name, ActionHandler handler, Verb verb = Verb::Post);
    // A POST action that creates a record (see Action::createsRecord).
    void addCreate(std::string name, ActionHandler handler,
                   std::function<void(ActionContext&)> admit = {});
    const Action* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Action, std::less<>> m_actions;
};

// Fills the router with every action the server offers (api/actions.cpp).
void registerActions(Router& router);

}  // namespace sorvane::api
