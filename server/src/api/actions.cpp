#include "api/action.hpp"

#include "api/areas.hpp"

namespace sorvane::api {

void Router::add(std::string name, ActionHandler handler, Verb verb) {
    m_actions[std::move(name)] = Action{verb, std::move(handler)};
}

void Router::addCreate(std::string name, ActionHandler handler) {
    m_actions[std::move(name)] = Action{Verb::Post, std::move(handler), true};
}

void Router::addOpenCreate(std::string name, ActionHandler handler) {
    m_actions[std::move(name)] = Action{Verb::Post, std::move(handler), true, false};
}

const Action* Router::find(std::string_view name) const {
    auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : &it->second;
}

void registerActions(Router& router) {
    registerAccountActions(router);
    registerClassRoomActions(router);
    registerSubjectActions(router);
    registerStudentActions(router);
    registerImageActions(router);
    registerExamActions(router);
    registerQuestionActions(router);
    registerStudentExamActions(router);
    registerAttendanceActions(router);
    registerActivityActions(router);
    registerReportActions(router);
    registerRestoreActions(router);
}

}  // namespace sorvane::api
