#pragma once

#include "api/action.hpp"

// One function per area; each adds that area's actions to the router.
namespace sorvane::api {

void registerAccountActions(Router& router);    // apitoken, login, submitsignup
void registerClassRoomActions(Router& router);  // listclassroom, add/edit/deleteclassroom
void registerSubjectActions(Router& router);    // listsubject(byclassroom), add/edit/deletesubject
void registerStudentActions(Router& router);    // liststudent, add/edit/deletestudent, importcsv
void registerImageActions(Router& router);      // uploadimage

}  // namespace sorvane::api
