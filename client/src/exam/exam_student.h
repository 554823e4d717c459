#pragma once

#include <QPointer>
#include <QTimer>
#include <optional>

#include "common/api.h"
#include "common/form.h"
#include "common/screen.h"
#include "common/server_clock.h"

namespace examentry {
struct Confirmation;
}
class Overlay;
class QLabel;
class QPushButton;
class WaveSpinner;

// The student's way into an exam: a student code and an exam code, checked by the
// server, then a confirmation of the student's name that opens the answering screen
// once the exam may be started.
class ExamStudent : public Screen {
    Q_OBJECT
public:
    explicit ExamStudent(QWidget* parent = nullptr);

    void submitCheckExam();
    // Redraws the clock; runs every second.
    void tick();

    bool checking() const { return m_checking; }
    bool codeError() const { return m_codeError; }
    bool inTime() const { return m_inTime; }
    const ServerClock& serverClock() const { return m_clock; }

protected:
    void retranslate() override;

private:
    void buildForm();
    // Sets the in-time flag for an exam starting at `start` and redraws.
    void checkTimeStart(const QDateTime& start);
    // The confirmation dialog for a check's answer.
    void AlertDone(const examentry::Confirmation& confirmation);
    void redraw();
    void checked(const api::Reply& reply);
    void sendCheckExam(bool mayRenewToken);
    void renewTokenAndCheck(const api::Reply& refused);
    void openAnswering(const Json& exam, const Json& student);

    bool m_checking = false;
    bool m_codeError = false;
    bool m_inTime = false;
    // The last check's failure when the server was not reached or failed itself.
    std::optional<api::Reply> m_unreached;
    ServerClock m_clock;
    QTimer m_tick;

    QWidget* m_panel;
    QLabel* m_clockLabel;
    TextField* m_studentCode;
    TextField* m_examCode;
    FormGroup m_form;
    QPushButton* m_button;
    WaveSpinner* m_spinner;
    QLabel* m_errorText;
};
