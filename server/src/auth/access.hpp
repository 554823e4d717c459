#pragma once

#include "auth/context.hpp"
#include "store/class_rooms.hpp"
#include "store/exam_rooms.hpp"
#include "store/students.hpp"
#include "store/subjects.hpp"
#include "store/tokens.hpp"

namespace sorvane::auth {

// The teacher bound to the request's tokenID, or a refusal: 401 without a
// usable token, 403 when a teacher_id field names someone else. Also keeps
// the token alive.
long long requireTeacher(const RequestContext& ctx);
// The two halves of requireTeacher, for actions that read the token together
// with their rows: the hash of the sent tokenID (401 without one), then the
// checks on the token read for it.
std::string requireTokenHash(const RequestContext& ctx);
long long acceptTeacher(const RequestContext& ctx, const std::string& hash,
                        const std::optional<store::TokenRow>& row);

// For login and the exam check-in: whether the sent token may be bound. A
// stored token must have been used within the idle time; an unstored one must
// be signed by this server and issued within it.
bool openingTokenUsable(const RequestContext& ctx, const std::string& token,
                        const std::optional<store::TokenRow>& row);
// Stores a token that has only been signed so far, then prunes idle ones.
void storeOpeningToken(const RequestContext& ctx, const std::string& hash,
                       const std::optional<store::TokenRow>& row);

// The record with this id if it belongs to the teacher through its owner
// chain (class room -> subject -> exam room; class room -> student) and
// nothing on that chain is deleted; 404 otherwise, the same answer as for an
// id that does not exist, so that ids of others reveal nothing.
store::ClassRoom requireClassRoom(const RequestContext& ctx, long long teacherId, long long id);
store::Subject requireSubject(const RequestContext& ctx, long long teacherId, long long id);
store::Student requireStudent(const RequestContext& ctx, long long teacherId, long long id);
store::ExamRoom requireExamRoom(const RequestContext& ctx, long long teacherId, long long id);

}  // namespace sorvane::auth
