#pragma once

#include <vector>

#include "api/action.hpp"

namespace sorvane::api {

// The ids of the records sent as students[i][id] that are live students of
// the class room, in the order sent, each once. Other ids are left out: a
// list may only hold the class room's own students.
std::vector<long long> sentStudentsOf(const ActionContext& ctx, long long classRoomId);

}  // namespace sorvane::api
