#include "api/action.hpp"

#include <stdexcept>

#include "api/areas.hpp"

namespace sorvane::api {

void Router::add(std::string name, ActionHandler handler, Verb verb) {
    Action action;
    action.verb = verb;
    action.handler = std::move(handler);
    m_actions[std::move(name)] = std::move(action);
}

void Router::addCreate(std::string name, ActionHandler handler) {
    Action action;
    action.handler = std::move(handler);
    action.createsRecord = true;
    m_actions[std::move(name)] = std::move(action);
}

void Router::addOpenCreate(std::string name, ActionHandler handler,
                           std::function<void(ActionContext&)> admit) {
    Action action;
    action.handler = std::move(handler);
    action.createsRecord = true;
    action.byTeacher = false;
    action.admit = std::move(admit);
    m_actions[std::move(name)] = std::move(action);
}

void Router::addSlow(std::string name, SlowHandler handler) {
    Action action;
    action.lane = Lane::Imports;
    action.slow = std::move(handler);
    m_actions[std::move(name)] = std::move(action);
}

void Router::addNoDatabase(std::string name, NoDatabaseHandler handler, Verb verb) {
    Action action;
    action.verb = verb;
    action.lane = Lane::IoThread;
    action.noDatabase = std::move(handler);
    m_actions[std::move(name)] = std::move(action);
}

void Router::setLane(std::string_view name, Lane lane) {
    auto it = m_actions.find(name);
    if (it == m_actions.end()) return;
    if (lane == Lane::IoThread && !it->second.noDatabase) {
        // Its session and queries would stall every connection of an I/O thread.
        throw std::logic_error("an action with database work cannot run on the I/O thread");
    }
    it->second.lane = lane;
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
