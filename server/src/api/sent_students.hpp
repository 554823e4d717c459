#pragma once

#include <vector>

#include "api/action.hpp"
#include "store/subjects.hpp"

// What the attendance, activity and report requests choose: a subject of the
// teacher, a student of its class room, the students sent for a list.
namespace sorvane::api {

// The subject named by subject_id: 422 when none is chosen, 404 when it is
// not the teacher's.
store::Subject chosenSubject(ActionContext& ctx, long long teacherId);

// The id of the student named by student_id, who must be the teacher's and in
// the subject's class room; 404 otherwise.
long long chosenStudent(ActionContext& ctx, long long teacherId, const store::Subject& subject);

// The ids of the records sent as students[i][id] that are live students of
// the class room, in the order sent, each once. Other ids are left out: a
// list may only hold the class room's own students.
std::vector<long long> sentStudentsOf(const ActionContext& ctx, long long classRoomId);

}  // namespace sorvane::api
