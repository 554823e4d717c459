#include "report/report.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/console.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"
#include "config/config.h"
#include "report/pdf_report.h"
#include "report/sum_requests.h"
#include "report/xlsx_report.h"
#include "student/requests.h"
#include "subject/requests.h"

namespace {

// The table's rows: each student with its number, so that a cell knows both.
const Json& studentOf(const Json& row) { return row.at("student"); }

QString fullName(const Json& student) {
    return cellValue(student, "first_name") + QLatin1Char(' ') + cellValue(student, "last_name");
}

}  // namespace

Report::Report(QWidget* parent) : Screen("Report Score", true, parent) {
    setObjectName(QStringLiteral("report"));
    QVBoxLayout* column = theme::scrollPanel(content());

    m_chooseHeading = theme::heading(QString(), 16);
    column->addWidget(m_chooseHeading);
    column->addWidget(theme::divider(theme::red));
    m_picker = new ClassRoomPicker(subject::pickerLoads(), this);
    connect(m_picker, &ClassRoomPicker::classRoomsLoaded, this, [this] {
        m_listStudent = Json::array();
        redraw();
    });
    connect(m_picker, &ClassRoomPicker::classRoomChosen, this, &Report::classRoomChosen);
    connect(m_picker, &ClassRoomPicker::subjectsLoaded, this, &Report::redraw);
    connect(m_picker, &ClassRoomPicker::chosen, this,
            [this](const ClassRoomPicker::Choice&, const ClassRoomPicker::Choice& subject) {
                listDataStudent(subject);
            });
    auto* choices = new QHBoxLayout;
    choices->setSpacing(12);
    choices->addWidget(m_picker->classRoomField(), 1);
    choices->addWidget(m_picker->subjectField(), 1);
    column->addLayout(choices);

    column->addSpacing(12);
    auto* listRow = new QHBoxLayout;
    m_listHeading = theme::heading(QString(), 16);
    listRow->addWidget(m_listHeading, 1, Qt::AlignLeft | Qt::AlignBottom);
    m_exports = new QWidget;
    auto* buttons = new QHBoxLayout(m_exports);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_excelButton = theme::iconButton(QStringLiteral("grid_on"), theme::darkGreen);
    m_excelButton->setObjectName(QStringLiteral("excelButton"));
    connect(m_excelButton, &QPushButton::clicked, this, &Report::exportExcel);
    m_pdfButton = theme::iconButton(QStringLiteral("picture_as_pdf"), theme::red);
    m_pdfButton->setObjectName(QStringLiteral("pdfButton"));
    connect(m_pdfButton, &QPushButton::clicked, this, &Report::exportPdf);
    m_printButton = theme::iconButton(QStringLiteral("print"), theme::blue);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    connect(m_printButton, &QPushButton::clicked, this, &Report::printReport);
    for (QPushButton* b : {m_excelButton, m_pdfButton, m_printButton}) buttons->addWidget(b);
    listRow->addWidget(m_exports, 0, Qt::AlignRight);
    column->addLayout(listRow);
    m_listDivider = theme::divider(theme::red);
    column->addWidget(m_listDivider);
    m_table = new DataTable;
    m_table->setObjectName(QStringLiteral("reportTable"));
    column->addWidget(m_table);
    tableItem();
    column->addStretch();

    retranslate();
    redraw();
    m_picker->listDataClassRoom();
}

void Report::tableItem() {
    auto sumColumn = [this](const char* header, Sum sum) {
        return TableColumn::media(header, [this, sum](const Json& r) { return sumCell(sum, r); })
            .withAction([this, sum](const Json&, int) { retrySum(sum); });
    };
    m_table->setColumns(
        {
            TableColumn::plain(
                "No.", [](const Json& r) { return cellValue(r, "no"); }, Qt::AlignCenter),
            TableColumn::plain("Full name", [](const Json& r) { return fullName(studentOf(r)); }),
            sumColumn("Score class room", ClassRoomSum),
            sumColumn("Score activity", ActivitySum),
            sumColumn("Score exam", ExamSum),
            TableColumn::media("Score GPA", [this](const Json& r) { return totalCell(r); })
                .withHeaderColor(theme::green),
        },
        config::reportColumnWidths());
}

void Report::retranslate() {
    m_chooseHeading->setText(tx("Choose class room and subject"));
    m_listHeading->setText(tx("List Students"));
    m_excelButton->setText(tx("Save Excel"));
    m_pdfButton->setText(tx("Save PDF"));
    m_printButton->setText(tx("Print"));
    m_table->refresh();
}

void Report::redraw() {
    const bool shown = !m_listStudent.empty();
    m_listHeading->setVisible(shown);
    m_listDivider->setVisible(shown);
    m_table->setVisible(shown);
    m_exports->setVisible(exportable());
    m_table->refresh();
}

bool Report::exportable() const { return !m_listStudent.empty() && complete(); }

Report::SumState Report::sumState(Sum sum) const {
    const SumTable& s = m_sums.at(sum);
    if (s.table) return SumState::Arrived;
    return s.failed ? SumState::Failed : SumState::Loading;
}

bool Report::complete() const {
    for (const SumTable& s : m_sums)
        if (!s.table) return false;
    return true;
}

Json Report::sumValue(Sum sum, const Json& student) const {
    return sums::sumOf(*m_sums.at(sum).table, student);
}

CellMedia Report::sumCell(Sum sum, const Json& row) const {
    switch (sumState(sum)) {
        case SumState::Loading:
            return CellMedia::spinner(10, QList<QColor>(5, theme::blue));
        case SumState::Failed:
            return CellMedia::mark({QStringLiteral("error_outline"), theme::red}, tx("Retry"));
        case SumState::Arrived:
            break;
    }
    return CellMedia::textOf(sums::textOf(sumValue(sum, studentOf(row))));
}

CellMedia Report::totalCell(const Json& row) const {
    bool failed = false;
    for (const SumTable& s : m_sums) {
        if (!s.table && !s.failed) return CellMedia::spinner(10, QList<QColor>(5, theme::blue));
        failed = failed || s.failed;
    }
    // A total without one of its parts would read as a real total: it stays empty.
    if (failed) return CellMedia::textOf(QString());
    const Json& student = studentOf(row);
    return CellMedia::textOf(scoreGPA(sumValue(ClassRoomSum, student),
                                      sumValue(ActivitySum, student), sumValue(ExamSum, student)));
}

QString Report::scoreGPA(const Json& classRoom, const Json& activity, const Json& exam) {
    const auto total = sums::totalOf(classRoom, activity, exam);
    return total ? QString::number(*total) : QStringLiteral("null");
}

void Report::classRoomChosen(const ClassRoomPicker::Choice& classRoom) {
    // The subject chosen for another class room is none of this one's: its sums and its
    // heading would be shown with this class room's students.
    m_subjectId.reset();
    m_subjectTitle.clear();
    m_subjectRecord = Json();
    if (classRoom.record) {
        m_classRoomId = classRoom.id();
        m_classRoomName = classRoom.name;
        m_listStudent = Json::array();
        // Sums still on their way belong to the table that just went.
        ++m_generation;
    }
    redraw();
}

void Report::listDataStudent(const ClassRoomPicker::Choice& subject) {
    dialogs::LoadingHandle loading = dialogs::Loading(this);
    m_listStudent = Json::array();
    for (SumTable& s : m_sums) s = SumTable{};
    const int generation = ++m_generation;
    redraw();
    // Without a record the earlier id stays.
    if (subject.record) {
        m_subjectId = subject.id();
        m_subjectRecord = *subject.record;
        m_subjectTitle = subject.name;
    }
    student::listStudentsOfClassRoom(
        this, m_classRoomId.value_or(Json()), QStringLiteral("Wrong List Student"),
        [this, loading, generation](const Json& list) {
            if (generation != m_generation) return;
            m_listStudent = list;
            Json rows = Json::array();
            qint64 no = 0;
            for (const Json& student : m_listStudent)
                rows.push_back(Json{{"no", ++no}, {"student", student}});
            m_table->setRecords(std::move(rows));
            listScoreClassRoom(m_listStudent);
            listScoreActivity(m_listStudent);
            listScoreExam(m_listStudent);
            redraw();
        });
}

void Report::listScoreClassRoom(const Json& students) { sendSum(ClassRoomSum, students); }
void Report::listScoreActivity(const Json& students) { sendSum(ActivitySum, students); }
void Report::listScoreExam(const Json& students) { sendSum(ExamSum, students); }

void Report::retrySum(Sum sum) {
    if (sumState(sum) != SumState::Failed) return;
    m_sums[sum] = SumTable{};
    redraw();
    sendSum(sum, m_listStudent);
}

void Report::sendSum(Sum sum, const Json& students) {
    const int generation = m_generation;
    sums::requestSum(this, static_cast<sums::Sum>(sum), students, m_subjectId.value_or(Json()),
                     [this, sum, generation](std::optional<sums::Table> table) {
                         if (generation != m_generation) return;
                         // Whatever else the answer was, the column says so and offers a
                         // retry.
                         m_sums[sum].failed = !table;
                         m_sums[sum].table = std::move(table);
                         redraw();
                     });
}

ReportSheet Report::reportSheet() const {
    ReportSheet sheet;
    sheet.title = tx("Report Score");
    auto weight = [this](sums::Sum sum) {
        return ReportValue::ofJson(sums::weightOf(m_subjectRecord, sum));
    };
    const QDate today = services().clock->now().date();
    sheet.heading = {
        {tx("Class Room"), ReportValue::ofText(m_classRoomName)},
        {tx("Subject"), ReportValue::ofText(m_subjectTitle)},
        {tx("Date"), ReportValue::ofText(today.toString(QStringLiteral("dd/MM/yyyy")))},
        {tx("Class room score weight"), weight(sums::Sum::ClassRoom)},
        {tx("Activity score weight"), weight(sums::Sum::Activity)},
        {tx("Exam score weight"), weight(sums::Sum::Exam)},
    };
    for (int c = 0; c < m_table->columnCount(); ++c) sheet.columns << m_table->headerText(c);
    sheet.nameColumn = 1;
    sheet.totalColumn = 5;
    qint64 no = 0;
    for (const Json& student : m_listStudent) {
        QList<ReportValue> row{ReportValue::of(++no), ReportValue::ofText(fullName(student))};
        for (Sum sum : {ClassRoomSum, ActivitySum, ExamSum})
            row << (m_sums.at(sum).table ? ReportValue::ofJson(sumValue(sum, student))
                                         : ReportValue::ofText(QString()));
        row << (complete() ? ReportValue::ofText(scoreGPA(sumValue(ClassRoomSum, student),
                                                          sumValue(ActivitySum, student),
                                                          sumValue(ExamSum, student)))
                           : ReportValue::ofText(QString()));
        sheet.rows << row;
    }
    return sheet;
}

QString Report::exportName(const QString& suffix) const {
    const QString date = services().clock->now().date().toString(QStringLiteral("yyyy-MM-dd"));
    return safeFileName({tx("Report Score"), m_classRoomName, m_subjectTitle, date}, suffix);
}

void Report::saved(bool ok, const QString& error) {
    if (ok) {
        dialogs::AlertDone(this, tx("File saved"));
        return;
    }
    console::write(QStringLiteral("Wrong save report: ") + error);
    dialogs::fileError(this, tx("The file could not be saved"));
}

namespace {

// The chosen path, with the file type's suffix when the dialog left it off.
QString withSuffix(QString path, const QString& suffix) {
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
    return path;
}

}  // namespace

void Report::exportExcel() {
    if (!exportable()) return;
    const auto path = services().savePicker->saveFile(this, exportName(QStringLiteral(".xlsx")),
                                                      tx("Excel workbook (*.xlsx)"));
    if (!path) return;
    XlsxReport writer(reportSheet());
    const bool ok = writer.save(withSuffix(*path, QStringLiteral(".xlsx")));
    saved(ok, writer.error());
}

void Report::exportPdf() {
    if (!exportable()) return;
    const auto path = services().savePicker->saveFile(this, exportName(QStringLiteral(".pdf")),
                                                      tx("PDF document (*.pdf)"));
    if (!path) return;
    PdfReport writer(reportSheet());
    const bool ok = writer.save(withSuffix(*path, QStringLiteral(".pdf")));
    saved(ok, writer.error());
}

void Report::printReport() {
    if (!exportable()) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    // The print dialog offers the name as its file name for printing to a file, cutting
    // it at its last dot: a class room such as "M.4/1" left only "Report Score M.pdf".
    printer.setDocName(exportName(QStringLiteral(".pdf")));
    if (!services().printDialog->choosePrinter(this, printer)) return;
    PdfReport writer(reportSheet());
    if (writer.print(printer)) return;
    console::write(QStringLiteral("Wrong print report: ") + writer.error());
    dialogs::fileError(this, tx("The report could not be printed"));
}
