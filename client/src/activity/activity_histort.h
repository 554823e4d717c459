#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "common/api.h"

class Overlay;
class QGridLayout;
class QLabel;
class QScrollArea;
class TileGrid;
class WaveSpinner;

// One student's record for one activity of one subject, a tile per row the server holds.
// It is the content of a dialog that the activity screen opens from a student's row.
class ActivityHistory : public QWidget {
    Q_OBJECT
public:
    // What the activity screen hands over; fixed for the life of the view.
    struct Inputs {
        Json activityId;
        QString activityName;
        Json classRoomId;  // handed over with the rest, not used here
        QString classRoomName;
        Json subjectId;
        QString subjectTitle;
        Json student;
    };

    explicit ActivityHistory(Inputs inputs, QWidget* parent = nullptr);

    // Opens the view in a dialog over `host`'s screen; tapping outside closes it.
    static Overlay* open(QWidget* host, Inputs inputs);

    void listHistoryActivityScore();

    const Inputs& inputs() const { return m_inputs; }
    bool loading() const { return m_loading; }

    // What a tile shows of its row's "date": all but the last 8 characters.
    static QString shownDate(const Json& date);

    QSize sizeHint() const override;

    // The tiles shown, in row order.
    QList<QWidget*> tiles() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void redraw();
    void refit();
    QWidget* tile(const Json& row);

    Inputs m_inputs;
    Json m_rows = Json::array();
    bool m_loading = true;

    QScrollArea* m_scroll;
    QLabel* m_heading;
    QLabel* m_name;
    WaveSpinner* m_spinner;
    TileGrid* m_grid;
};
