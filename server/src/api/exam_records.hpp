#pragma once

#include "api/records.hpp"
#include "store/exam_rooms.hpp"
#include "store/questions.hpp"

// The JSON forms of exam rooms and questions. Ids here are strings of digits,
// unlike class room and student ids: the exam screens read them so.
namespace sorvane::api {

// writeJson(out, examRoom) and writeJson(out, question) are declared in
// records.hpp beside the other records. An exam room has "id", "subject_id"
// strings, "subject" the nested subject record and "time_answer" a string; the
// teacher's question has answers with "answer_true" "1" or "0".
//
// For a student: answers carry only "id" and "answer", nothing that tells the
// correct one.
void writeStudentQuestion(JsonWriter& out, const store::Question& question);

}  // namespace sorvane::api
