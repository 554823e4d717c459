#pragma once

#include <soci/soci.h>

#include "http/form.hpp"
#include "settings.hpp"

namespace sorvane::auth {

// What the access checks read of one request: the form (tokenID,
// teacher_id), the database session and the settings (clock, idle time,
// token key). api::ActionContext is one, with what the actions need besides.
struct RequestContext {
    const http::Form& form;
    soci::session& sql;
    const Settings& settings;

    long long now() const { return settings.now(); }
};

}  // namespace sorvane::auth
