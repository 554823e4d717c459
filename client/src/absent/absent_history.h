#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "common/json_util.h"
#include "common/tile_grid.h"

class Overlay;
class QLabel;
class QVBoxLayout;
class WaveSpinner;

// One student's attendance in one subject, a tile per day the server holds, shown as the
// content of a dialog opened from the attendance table.
class AbsentHistiry : public QWidget {
    Q_OBJECT
public:
    // The ids go back to the server as they were received; the class room id is kept for
    // the caller's sake only.
    AbsentHistiry(Json classRoomId, QString classRoomName, Json subjectId, QString subjectTitle,
                  Json student, QWidget* parent = nullptr);

    // Opens the view in a dialog over the screen that holds `host`; tapping outside closes it.
    static Overlay* open(QWidget* host, Json classRoomId, QString classRoomName, Json subjectId,
                         QString subjectTitle, Json student);

    void listHistoryAbsent();

    bool loading() const { return m_loading; }
    TileGrid* grid() const { return m_grid; }
    WaveSpinner* spinner() const { return m_spinner; }

    // 70 % of the dialog's width, and nearly its height.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void redraw();
    QWidget* tile(const Json& row) const;

    Json m_classRoomId;
    QString m_classRoomName;
    Json m_subjectId;
    QString m_subjectTitle;
    Json m_student;

    Json m_listHistory = Json::array();
    bool m_loading = true;

    QLabel* m_subjectLine;
    QLabel* m_nameLine;
    WaveSpinner* m_spinner;
    TileGrid* m_grid;
};
