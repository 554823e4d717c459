#include "report/exam_results.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "common/console.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/time_util.h"
#include "common/translation.h"
#include "config/config.h"
#include "report/pdf_report.h"
#include "report/score_charts.h"
#include "report/xlsx_report.h"

namespace {

using examresults::Progress;
using examresults::QuestionResult;
using examresults::Results;
using examresults::Sitter;

constexpr int kLiveProgressColumn = 4;

QString answeredText(int answers, int questions) {
    return QString::number(answers) + QStringLiteral(" / ") + QString::number(questions);
}

// "08:20:05" of a local "yyyy-MM-dd HH:mm:ss"; empty stays empty.
QString timeOfDay(const QString& dateTime) { return dateTime.mid(11, 8); }

QString percent(double share) { return QString::number(qRound(share * 100)) + QStringLiteral("%"); }

QString choiceLetter(int index) { return QString(QChar(u'A' + index)); }

// What the question bars and the question sheet say of the wrong answer picked most.
QString mostWrongText(const QuestionResult& q) {
    const auto wrong = q.mostChosenWrong();
    if (!wrong) return {};
    const auto& c = q.choices[*wrong];
    return choiceLetter(*wrong) + QStringLiteral(". ") + c.answer + QStringLiteral(" (") +
           QString::number(c.count) + QLatin1Char(')');
}

QPushButton* exportButton(const char* icon, const QColor& color, const char* name) {
    QPushButton* b = theme::iconButton(QString::fromLatin1(icon), color);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The chosen path, with the file type's suffix when the dialog left it off.
QString withSuffix(QString path, const QString& suffix) {
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
    return path;
}

}  // namespace

ExamResults::ExamResults(const Json& examRoom, const QString& subjectTitle,
                         const QString& classRoomName, QWidget* parent)
    : Screen("Exam results", false, parent),
      m_examRoom(examRoom),
      m_examId(examRoom.value("id", Json())),
      m_subjectTitle(subjectTitle),
      m_classRoomName(classRoomName) {
    setObjectName(QStringLiteral("examResults"));
    QVBoxLayout* column = theme::scrollPanel(content());
    m_heading = theme::heading(QString(), 16);
    m_heading->setObjectName(QStringLiteral("resultsHeading"));
    m_heading->setWordWrap(true);
    column->addWidget(m_heading);
    column->addWidget(theme::divider(theme::red));

    auto* failureRow = new QHBoxLayout;
    m_failure = new QLabel;
    m_failure->setObjectName(QStringLiteral("refreshFailed"));
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::red)));
    m_retry = theme::iconButton(QStringLiteral("refresh"), theme::blue);
    m_retry->setObjectName(QStringLiteral("retryResults"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_inFlight) return;
        if (isLive()) {
            examProgress();
        } else {
            examResults();
        }
    });
    failureRow->addWidget(m_failure, 1);
    failureRow->addWidget(m_retry, 0, Qt::AlignRight);
    column->addLayout(failureRow);

    buildLive(column);
    buildResults(column);
    column->addStretch();

    retranslate();
    setFailed(false);
    m_live->setVisible(isLive());
    m_after->setVisible(false);
    if (isLive()) {
        examProgress();
    } else {
        examResults();
    }
}

void ExamResults::buildLive(QVBoxLayout* column) {
    m_live = new QWidget;
    auto* l = new QVBoxLayout(m_live);
    l->setContentsMargins(0, 0, 0, 0);
    m_liveHeading = theme::heading(QString(), 14);
    l->addWidget(m_liveHeading);
    m_counts = new QLabel;
    m_counts->setObjectName(QStringLiteral("liveCounts"));
    m_counts->setWordWrap(true);
    l->addWidget(m_counts);
    m_liveTable = new DataTable;
    m_liveTable->setObjectName(QStringLiteral("liveTable"));
    m_liveTable->setColumns(
        {
            TableColumn::plain(
                "No.", [](const Json& r) { return cellValue(r, "no"); }, Qt::AlignCenter),
            TableColumn::plain("Student Code", [](const Json& r) { return cellValue(r, "code"); }),
            TableColumn::plain("Full name", [](const Json& r) { return cellValue(r, "name"); }),
            TableColumn::plain("Checked in",
                               [](const Json& r) {
                                   return examresults::rowOf(r).checkedIn ? tx("Yes") : tx("No");
                               }),
            // The bar, which says how many, is a widget of its own (addProgressBars).
            TableColumn::plain("Answered", [](const Json&) { return QString(); }),
            TableColumn::plain("Last answer",
                               [](const Json& r) { return timeOfDay(cellValue(r, "last")); }),
        },
        config::examProgressColumnWidths());
    l->addWidget(m_liveTable);
    column->addWidget(m_live);
}

void ExamResults::buildResults(QVBoxLayout* column) {
    m_after = new QWidget;
    auto* l = new QVBoxLayout(m_after);
    l->setContentsMargins(0, 0, 0, 0);

    auto* scoresRow = new QHBoxLayout;
    m_scoresHeading = theme::heading(QString(), 14);
    scoresRow->addWidget(m_scoresHeading, 1, Qt::AlignLeft | Qt::AlignBottom);
    m_scoresExcel = exportButton("grid_on", theme::darkGreen, "scoresExcel");
    connect(m_scoresExcel, &QPushButton::clicked, this, &ExamResults::exportScoresExcel);
    m_scoresPdf = exportButton("picture_as_pdf", theme::red, "scoresPdf");
    connect(m_scoresPdf, &QPushButton::clicked, this, &ExamResults::exportScoresPdf);
    scoresRow->addWidget(m_scoresExcel);
    scoresRow->addWidget(m_scoresPdf);
    l->addLayout(scoresRow);

    // Sorting is a press on a header; a second press turns the order round.
    auto sortHeader = [this](const char* key, SortBy by) {
        return [this, key, by] {
            QString icon = QStringLiteral("unfold_more");
            if (m_sortBy == by) {
                icon = m_descending ? QStringLiteral("arrow_downward")
                                    : QStringLiteral("arrow_upward");
            }
            return HeaderButton{{icon, theme::darkBlue}, key};
        };
    };
    auto press = [this](SortBy by) { return [this, by] { sortBy(by); }; };
    m_scoreTable = new DataTable;
    m_scoreTable->setObjectName(QStringLiteral("scoreTable"));
    m_scoreTable->setColumns(
        {
            TableColumn::plain(
                nullptr, [](const Json& r) { return cellValue(r, "no"); }, Qt::AlignCenter)
                .withHeaderButton(sortHeader("No.", SortBy::Number), press(SortBy::Number)),
            TableColumn::plain("Student Code", [](const Json& r) { return cellValue(r, "code"); }),
            TableColumn::plain(nullptr, [](const Json& r) { return cellValue(r, "name"); })
                .withHeaderButton(sortHeader("Full name", SortBy::Name), press(SortBy::Name)),
            TableColumn::plain("Checked in",
                               [](const Json& r) {
                                   return examresults::rowOf(r).checkedIn ? tx("Yes") : tx("No");
                               }),
            TableColumn::plain(
                "Answered", [](const Json& r) { return cellValue(r, "answers"); }, Qt::AlignCenter),
            TableColumn::plain(
                "Correct answers", [](const Json& r) { return cellValue(r, "correct"); },
                Qt::AlignCenter),
            TableColumn::plain(
                nullptr, [](const Json& r) { return cellValue(r, "score"); }, Qt::AlignCenter)
                .withHeaderColor(theme::green)
                .withHeaderButton(sortHeader("Score", SortBy::Score), press(SortBy::Score)),
        },
        config::examScoreColumnWidths());
    l->addWidget(m_scoreTable);

    l->addSpacing(12);
    m_histogramHeading = theme::heading(QString(), 14);
    l->addWidget(m_histogramHeading);
    m_histogram = new ScoreHistogram;
    m_histogram->setObjectName(QStringLiteral("scoreHistogram"));
    l->addWidget(m_histogram);

    l->addSpacing(12);
    auto* questionsRow = new QHBoxLayout;
    m_questionsHeading = theme::heading(QString(), 14);
    questionsRow->addWidget(m_questionsHeading, 1, Qt::AlignLeft | Qt::AlignBottom);
    m_questionsExcel = exportButton("grid_on", theme::darkGreen, "questionsExcel");
    connect(m_questionsExcel, &QPushButton::clicked, this, &ExamResults::exportQuestionsExcel);
    m_questionsPdf = exportButton("picture_as_pdf", theme::red, "questionsPdf");
    connect(m_questionsPdf, &QPushButton::clicked, this, &ExamResults::exportQuestionsPdf);
    questionsRow->addWidget(m_questionsExcel);
    questionsRow->addWidget(m_questionsPdf);
    l->addLayout(questionsRow);
    m_questionBars = new QuestionBars;
    m_questionBars->setObjectName(QStringLiteral("questionBars"));
    l->addWidget(m_questionBars);
    column->addWidget(m_after);
}

bool ExamResults::isLive() const {
    const auto end = timeutil::parseIsoLocal(cellValue(m_examRoom, "end_time"));
    // An end that cannot be read has no live view to offer: the results say what there is.
    return end && services().clock->now() < *end;
}

void ExamResults::examProgress() {
    m_inFlight = true;
    examresults::examProgress(this, m_examId, QStringLiteral("Wrong exam progress"),
                              [this](std::optional<Progress> read) {
                                  m_inFlight = false;
                                  setFailed(!read);
                                  if (read) {
                                      m_progress = std::move(*read);
                                      showProgress();
                                  }
                                  scheduleRefresh();
                              });
}

void ExamResults::examResults() {
    m_inFlight = true;
    examresults::examResults(this, m_examId, QStringLiteral("Wrong exam results"),
                             [this](std::optional<Results> read) {
                                 m_inFlight = false;
                                 setFailed(!read);
                                 if (!read) return;
                                 m_results = std::move(*read);
                                 showResults();
                             });
}

void ExamResults::scheduleRefresh() {
    // Hidden, the chain stops here; showing the screen again starts a new one.
    if (m_hidden) return;
    const int generation = m_refreshGeneration;
    services().clock->after(kRefreshMs, this, [this, generation] {
        if (generation != m_refreshGeneration || m_hidden || m_inFlight) return;
        if (isLive()) {
            examProgress();
            return;
        }
        // The exam has ended: from now on the scores, asked for once.
        m_live->setVisible(false);
        examResults();
    });
}

void ExamResults::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    if (!m_hidden) return;
    m_hidden = false;
    ++m_refreshGeneration;
    if (!m_inFlight && isLive()) examProgress();
}

void ExamResults::hideEvent(QHideEvent* event) {
    Screen::hideEvent(event);
    m_hidden = true;
    ++m_refreshGeneration;
}

void ExamResults::setFailed(bool failed) {
    m_failed = failed;
    m_failure->setVisible(failed);
    m_retry->setVisible(failed);
}

void ExamResults::showProgress() {
    const Progress& p = *m_progress;
    const Progress::Counts c = p.counts();
    m_counts->setText(tx("Checked in") + QStringLiteral(": ") + QString::number(c.checkedIn) +
                      QStringLiteral(" | ") + tx("Answering") + QStringLiteral(": ") +
                      QString::number(c.answering) + QStringLiteral(" | ") + tx("Done") +
                      QStringLiteral(": ") + QString::number(c.done) + QStringLiteral(" | ") +
                      tx("Students") + QStringLiteral(": ") + QString::number(p.students.size()));
    m_liveTable->setRecords(examresults::liveRows(p));
    addProgressBars();
    m_live->setVisible(true);
}

void ExamResults::addProgressBars() {
    const int questions = m_progress ? m_progress->questionCount : 0;
    // Every refresh brings new bars: the old ones go now, not when the view gets round to it.
    for (const QPointer<QWidget>& old : std::as_const(m_barHolders)) delete old.data();
    m_barHolders.clear();
    for (int row = 0; row < m_liveTable->rowCount(); ++row) {
        const int answers = int(examresults::rowOf(m_liveTable->record(row)).answers);
        auto* holder = new QWidget;
        holder->setAttribute(Qt::WA_TranslucentBackground);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(8, 8, 8, 8);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("answeredBar"));
        bar->setRange(0, std::max(questions, 1));
        bar->setValue(std::min(answers, std::max(questions, 1)));
        bar->setFormat(answeredText(answers, questions));
        bar->setTextVisible(true);
        l->addWidget(bar);
        m_liveTable->setIndexWidget(m_liveTable->model()->index(row, kLiveProgressColumn), holder);
        m_barHolders.append(holder);
    }
}

Json ExamResults::scoreRows() const {
    if (!m_results) return Json::array();
    Json rows = examresults::scoreRows(*m_results);
    auto key = [this](const Json& row) -> std::tuple<qint64, QString, qint64> {
        const examresults::Row r = examresults::rowOf(row);
        switch (m_sortBy) {
            case SortBy::Name:
                return {0, r.name, r.no};
            case SortBy::Score:
                return {r.score, QString(), r.no};
            case SortBy::Number:
                break;
        }
        return {r.no, QString(), 0};
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Json& a, const Json& b) {
        const auto ka = key(a), kb = key(b);
        if (std::get<0>(ka) != std::get<0>(kb)) {
            return m_descending ? std::get<0>(ka) > std::get<0>(kb)
                                : std::get<0>(ka) < std::get<0>(kb);
        }
        const int byName = QString::localeAwareCompare(std::get<1>(ka), std::get<1>(kb));
        if (byName != 0) return m_descending ? byName > 0 : byName < 0;
        return std::get<2>(ka) < std::get<2>(kb);
    });
    return rows;
}

void ExamResults::sortBy(SortBy by) {
    if (m_sortBy == by) {
        m_descending = !m_descending;
    } else {
        m_sortBy = by;
        // Scores are read best first; numbers and names from the top.
        m_descending = by == SortBy::Score;
    }
    m_scoreTable->setRecords(scoreRows());
}

void ExamResults::showResults() {
    const Results& r = *m_results;
    m_live->setVisible(false);
    m_after->setVisible(true);
    m_scoreTable->setRecords(scoreRows());

    QList<qint64> scores;
    for (const auto& s : r.students) {
        if (s.sitter.checkedIn) scores.append(s.score);
    }
    const QList<int> counts = examresults::histogram(scores, r.scoreMax);
    QList<ScoreHistogram::Bin> bins;
    for (int i = 0; i < counts.size(); ++i) {
        const auto [low, high] = examresults::binRange(i, r.scoreMax);
        const QString label = low == high
                                  ? QString::number(low)
                                  : QString::number(low) + QLatin1Char('-') + QString::number(high);
        bins.append({label, counts[i]});
    }
    m_histogram->setBins(bins);

    QList<QuestionBars::Line> lines;
    for (int i = 0; i < r.questions.size(); ++i) {
        const QuestionResult& q = r.questions[i];
        QString wrong = mostWrongText(q);
        if (!wrong.isEmpty()) wrong = tx("Most chosen wrong answer") + QStringLiteral(": ") + wrong;
        lines.append({QString::number(i + 1) + QStringLiteral(". ") + q.question, q.shareCorrect(),
                      percent(q.shareCorrect()) + QStringLiteral(" (") +
                          QString::number(q.correct) + QLatin1Char('/') +
                          QString::number(q.answers) + QLatin1Char(')'),
                      wrong});
    }
    m_questionBars->setLines(lines);
}

void ExamResults::retranslate() {
    const QString start = cellValue(m_examRoom, "start_time");
    m_heading->setText(m_classRoomName + QStringLiteral(" - ") + m_subjectTitle +
                       QStringLiteral(" | ") + start.left(10) + start.mid(10, 6) +
                       QStringLiteral(" -") + cellValue(m_examRoom, "end_time").mid(10, 6) +
                       QStringLiteral(" | ") + cellValue(m_examRoom, "url_answer"));
    m_failure->setText(tx("The results could not be refreshed; the table shows the last ones"));
    m_retry->setText(tx("Try again"));
    m_liveHeading->setText(tx("Exam in progress"));
    m_scoresHeading->setText(tx("Scores"));
    m_histogramHeading->setText(tx("Scores of the students who checked in"));
    m_histogram->setCaptions(tx("Score"), tx("Students"));
    m_questionsHeading->setText(tx("Answers per question"));
    for (QPushButton* b : {m_scoresExcel, m_questionsExcel}) b->setText(tx("Save Excel"));
    for (QPushButton* b : {m_scoresPdf, m_questionsPdf}) b->setText(tx("Save PDF"));
    m_liveTable->refresh();
    m_scoreTable->refresh();
    if (m_progress && !m_live->isHidden()) showProgress();
    if (m_results) showResults();
}

QList<ReportSheet::HeadingLine> ExamResults::headingLines() const {
    const QString start = cellValue(m_examRoom, "start_time");
    return {
        {tx("Class room"), ReportValue::ofText(m_classRoomName)},
        {tx("Subject"), ReportValue::ofText(m_subjectTitle)},
        {tx("Date Exam"), ReportValue::ofText(start.left(10))},
        {tx("Time Exam"), ReportValue::ofText(start.mid(11, 5) + QStringLiteral(" - ") +
                                              cellValue(m_examRoom, "end_time").mid(11, 5))},
        {tx("Code Exam"), ReportValue::ofText(cellValue(m_examRoom, "url_answer"))},
        {tx("Questions"), ReportValue::of(m_results ? m_results->questionCount : 0)},
    };
}

ReportSheet ExamResults::scoreSheet() const {
    ReportSheet sheet;
    sheet.title = tx("Exam results");
    sheet.heading = headingLines();
    sheet.columns = {tx("No."),      tx("Student Code"),    tx("Full name"), tx("Checked in"),
                     tx("Answered"), tx("Correct answers"), tx("Score")};
    sheet.nameColumn = 2;
    sheet.totalColumn = 6;
    const Json rows = scoreRows();
    for (const Json& row : rows) {
        const examresults::Row r = examresults::rowOf(row);
        sheet.rows.append({ReportValue::of(r.no), ReportValue{std::nullopt, r.code},
                           ReportValue{std::nullopt, r.name},
                           ReportValue{std::nullopt, r.checkedIn ? tx("Yes") : tx("No")},
                           ReportValue::of(r.answers), ReportValue::of(r.correct),
                           ReportValue::of(r.score)});
    }
    return sheet;
}

ReportSheet ExamResults::questionSheet() const {
    ReportSheet sheet;
    sheet.title = tx("Answers per question");
    sheet.heading = headingLines();
    sheet.columns = {tx("No."),           tx("Question"),
                     tx("Answered"),      tx("Correct answers"),
                     tx("Share correct"), tx("Most chosen wrong")};
    sheet.nameColumn = 1;
    if (!m_results) return sheet;
    for (int i = 0; i < m_results->questions.size(); ++i) {
        const QuestionResult& q = m_results->questions[i];
        sheet.rows.append({ReportValue::of(i + 1), ReportValue{std::nullopt, q.question},
                           ReportValue::of(q.answers), ReportValue::of(q.correct),
                           ReportValue{std::nullopt, percent(q.shareCorrect())},
                           ReportValue{std::nullopt, mostWrongText(q)}});
    }
    return sheet;
}

QString ExamResults::exportName(const QString& what, const QString& suffix) const {
    const QString day = cellValue(m_examRoom, "start_time").left(10);
    return safeFileName({what, m_classRoomName, m_subjectTitle, day}, suffix);
}

void ExamResults::saveSheet(const ReportSheet& sheet, const QString& what, bool pdf) {
    if (!m_results) return;
    const QString suffix = pdf ? QStringLiteral(".pdf") : QStringLiteral(".xlsx");
    const auto path = services().savePicker->saveFile(
        this, exportName(what, suffix),
        pdf ? tx("PDF document (*.pdf)") : tx("Excel workbook (*.xlsx)"));
    if (!path) return;
    bool ok = false;
    QString error;
    if (pdf) {
        PdfReport writer(sheet);
        ok = writer.save(withSuffix(*path, suffix));
        error = writer.error();
    } else {
        XlsxReport writer(sheet);
        ok = writer.save(withSuffix(*path, suffix));
        error = writer.error();
    }
    if (ok) {
        dialogs::AlertDone(this, tx("File saved"));
        return;
    }
    console::write(QStringLiteral("Wrong save exam results: ") + error);
    dialogs::fileError(this, tx("The file could not be saved"));
}

void ExamResults::exportScoresExcel() { saveSheet(scoreSheet(), tx("Exam results"), false); }
void ExamResults::exportScoresPdf() { saveSheet(scoreSheet(), tx("Exam results"), true); }
void ExamResults::exportQuestionsExcel() {
    saveSheet(questionSheet(), tx("Answers per question"), false);
}
void ExamResults::exportQuestionsPdf() {
    saveSheet(questionSheet(), tx("Answers per question"), true);
}
