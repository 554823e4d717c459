#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

#include "common/json_util.h"
#include "common/screen.h"
#include "report/report_sheet.h"
#include "report/results_requests.h"

class DataTable;
class QLabel;
class QPushButton;
class QuestionBars;
class ScoreHistogram;
class QWidget;

// One exam room as the teacher follows it: while it is open, who has checked in and how
// far each student has got, asked for again every five seconds while the screen is shown;
// once it has ended, each student's score, a histogram of the scores and how the class
// answered each question, which the teacher can save as a spreadsheet or a PDF.
class ExamResults : public Screen {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 5000;
    // The order of the score table: by the report's number, name or score.
    enum class SortBy { Number, Name, Score };

    ExamResults(const Json& examRoom, const QString& subjectTitle, const QString& classRoomName,
                QWidget* parent = nullptr);

    // Whether the exam room is still open by the clock: the live view then.
    bool isLive() const;
    void examProgress();
    void examResults();

    const std::optional<examresults::Progress>& progress() const { return m_progress; }
    const std::optional<examresults::Results>& results() const { return m_results; }
    // Whether the last request failed (its table stays as it was).
    bool refreshFailed() const { return m_failed; }

    void sortBy(SortBy by);
    SortBy sortedBy() const { return m_sortBy; }
    bool sortDescending() const { return m_descending; }

    // The tables as shown, for the exports.
    ReportSheet scoreSheet() const;
    ReportSheet questionSheet() const;
    void exportScoresExcel();
    void exportScoresPdf();
    void exportQuestionsExcel();
    void exportQuestionsPdf();

    DataTable* liveTable() const { return m_liveTable; }
    DataTable* scoreTable() const { return m_scoreTable; }
    ScoreHistogram* histogram() const { return m_histogram; }
    QuestionBars* questionBars() const { return m_questionBars; }

protected:
    void retranslate() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildLive(class QVBoxLayout* column);
    void buildResults(class QVBoxLayout* column);
    void scheduleRefresh();
    void showProgress();
    void showResults();
    void setFailed(bool failed);
    void addProgressBars();
    Json scoreRows() const;
    QString exportName(const QString& what, const QString& suffix) const;
    void saveSheet(const ReportSheet& sheet, const QString& what, bool pdf);
    QList<ReportSheet::HeadingLine> headingLines() const;

    Json m_examRoom;
    Json m_examId;
    QString m_subjectTitle;
    QString m_classRoomName;

    QLabel* m_heading;
    QLabel* m_failure;
    QPushButton* m_retry;
    QWidget* m_live;
    QLabel* m_liveHeading;
    QLabel* m_counts;
    DataTable* m_liveTable;
    QWidget* m_after;
    QLabel* m_scoresHeading;
    QPushButton* m_scoresExcel;
    QPushButton* m_scoresPdf;
    DataTable* m_scoreTable;
    QLabel* m_histogramHeading;
    ScoreHistogram* m_histogram;
    QLabel* m_questionsHeading;
    QPushButton* m_questionsExcel;
    QPushButton* m_questionsPdf;
    QuestionBars* m_questionBars;
    QList<QPointer<QWidget>> m_barHolders;

    std::optional<examresults::Progress> m_progress;
    std::optional<examresults::Results> m_results;
    bool m_failed = false;
    bool m_inFlight = false;
    bool m_hidden = false;
    // Counts the refresh chains: a delay of one that was paused does nothing when due.
    int m_refreshGeneration = 0;
    SortBy m_sortBy = SortBy::Number;
    bool m_descending = false;
};
