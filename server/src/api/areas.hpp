#pragma once

#include "api/action.hpp"

// One function per area; each adds that area's actions to the router.
namespace sorvane::api {

void registerAccountActions(Router& router);    // apitoken, login, submitsignup
void registerClassRoomActions(Router& router);  // listclassroom, add/edit/deleteclassroom
void registerSubjectActions(Router& router);    // listsubject(byclassroom), add/edit/deletesubject
void registerStudentActions(Router& router);    // liststudent, add/edit/deletestudent, importcsv
void registerImageActions(Router& router);      // uploadimage
void registerExamActions(Router& router);       // listexam, create/edit/delete/duplicateexam
void registerQuestionActions(Router& router);   // listquestion, creat/edit/deletequestion
void registerStudentExamActions(Router& router);  // checkexam, studentexam, liststudentanswer,
                                                  // answerquestion
void registerAttendanceActions(Router& router);   // absent...generatedate, editabsent(reason),
                                                  // listhistoryabsent
void registerActivityActions(Router& router);     // listactivity, score lists, Q&A scores,
                                                  // listhistoryactivity
void registerExamResultActions(Router& router);   // examprogress, examresults
void registerReportActions(Router& router);       // sumscoreclassroom, -activity, -exam
void registerRestoreActions(Router& router);      // restore (undo of a delete)

}  // namespace sorvane::api
