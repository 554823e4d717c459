#include "api/action.hpp"

#include "api/areas.hpp"

namespace sorvane::api {

void Router::add(std::string name, ActionHandler handler, Verb verb) {
    m_actions[std::move(name)] = Action{verb, std::move(handler), false, {}};
}

void Router::addCreate(std::string name, ActionHandler handler,
                       std::function<void(ActionContext&)> admit) {
    m_actions[std::move(name)] = Action{Verb::Post, std::move(handler), true, std::move(admit)};
}

const Action* Router::find(std::string_view name) const {
    auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : &it->second;
}

std::vector<std::string> Router::names() const {
    std::vector<std::string> out;
    for (const auto& [name, action] : m_actions) out.push_back(name);
    return out;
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
    registerExamResultActions(router);
    registerReportActions(router);
    registerRestoreActions(router);
}

}  // namespace sorvane::api
