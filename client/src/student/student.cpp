#include "student/student.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "classroom/requests.h"
#include "common/console.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/overlay.h"
#include "common/services.h"
#include "common/text_util.h"
#include "common/theme.h"
#include "common/translation.h"
#include "common/undo.h"
#include "common/wave_spinner.h"
#include "config/config.h"
#include "student/requests.h"

namespace {

TextField* field(const char* objectName, TextField* f, Validator validator) {
    f->setObjectName(QString::fromLatin1(objectName));
    f->setValidator(std::move(validator));
    return f;
}

}  // namespace

Student::Student(Json data, QWidget* parent)
    : Screen("Class Room", false, parent), m_data(std::move(data)) {
    setObjectName(QStringLiteral("student"));
    QVBoxLayout* column = theme::scrollPanel(content());

    auto* top = new QHBoxLayout;
    m_addHeading = theme::heading(QString(), 24);
    top->addWidget(m_addHeading);
    top->addStretch();
    m_import = theme::iconButton(QStringLiteral("upload_file"), theme::red);
    m_import->setObjectName(QStringLiteral("importButton"));
    connect(m_import, &QPushButton::clicked, this, &Student::importExcel);
    top->addWidget(m_import);
    column->addLayout(top);

    auto* help = new QHBoxLayout;
    help->addStretch();
    m_seeFormat = new QPushButton;
    m_seeFormat->setObjectName(QStringLiteral("seeFormatButton"));
    m_seeFormat->setIcon(icons::icon(QStringLiteral("help_outline"), 16, theme::grey));
    m_seeFormat->setCursor(Qt::PointingHandCursor);
    m_seeFormat->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                       " padding: 2px; }")
            .arg(theme::css(theme::grey)));
    connect(m_seeFormat, &QPushButton::clicked, this, &Student::seeFormatImport);
    help->addWidget(m_seeFormat);
    column->addLayout(help);
    column->addWidget(theme::divider(theme::lightBlue));

    m_code = field("studentCode", new TextField("Input student code"),
                   notEmpty("Please enter student code"));
    m_firstName = field("firstName", new TextField("Input student first name"),
                        notEmpty("Please enter student first name"));
    m_lastName = field("lastName", new TextField("Input student last name"),
                       notEmpty("Please enter student last name"));
    for (TextField* f : {m_code, m_firstName, m_lastName}) m_editor.addField(f);
    column->addWidget(m_code);
    auto* names = new QHBoxLayout;
    names->setSpacing(12);
    names->addWidget(m_firstName, 1);
    names->addWidget(m_lastName, 1);
    column->addLayout(names);
    QPushButton* button = theme::iconButton(QStringLiteral("add"), theme::blue);
    button->setObjectName(QStringLiteral("addButton"));
    m_editor.setButton(
        button, [this] { addClassRoom(); }, [this](qint64 id) { editStudent(id); });
    column->addWidget(button);
    // Enter in the last input does what the button does, as on the login form.
    connect(m_lastName->input(), &QLineEdit::returnPressed, button, &QPushButton::click);

    m_editor.setListSection(addListSection(column, QStringLiteral("studentTable")));
    tableListStudent();
    column->addStretch();

    retranslate();
    m_editor.redraw();
    listDataStudent();
}

void Student::tableListStudent() {
    m_editor.table()->setColumns(
        {
            TableColumn::plain("Code", student::codeOf),
            TableColumn::plain("Full name", student::fullNameOf),
            TableColumn::actions({{QStringLiteral("remove_circle"), theme::red, "Delete"},
                                  {QStringLiteral("edit"), theme::blue, "Edit"}},
                                 [this](const Json& r, int action) {
                                     if (action == 0) {
                                         if (const auto id = student::integerIdOf(r))
                                             deleteStudent(*id);
                                     } else {
                                         selecteditStudent(r);
                                     }
                                 }),
        },
        config::studentColumnWidths());
}

void Student::retranslate() {
    setTitleText(tx("Class Room") + QStringLiteral(" - ") + classroom::nameOf(m_data));
    m_addHeading->setText(tx("Add New Student"));
    m_import->setText(tx("Import Exel File"));
    m_seeFormat->setText(tx("See format"));
    m_editor.listHeading()->setText(tx("List students"));
    m_editor.redraw();
}

student::StudentFields Student::studentFields() const {
    return {m_code->text(), m_firstName->text(), m_lastName->text(), classroom::idOf(m_data)};
}

void Student::listDataStudent() {
    student::listStudentsOfClassRoom(this, classroom::idOf(m_data),
                                     QStringLiteral("Wrong List Student"),
                                     [this](const Json& list) { listed(list); });
}

void Student::addClassRoom() {
    student::addStudent(this, studentFields(), [this](const Json& record) {
        m_editor.insertFirst(record);
        for (TextField* f : {m_code, m_firstName, m_lastName}) f->clear();
    });
}

void Student::editStudent(qint64 id) {
    student::editStudent(this, id, studentFields(), [this] {
        for (TextField* f : {m_code, m_firstName, m_lastName}) f->clear();
        listDataStudent();
        m_editor.finishEdit();
    });
}

void Student::deleteStudent(qint64 id) {
    student::deleteStudent(this, id, classroom::idOf(m_data), [this, id] {
        listDataStudent();
        undo::offerRestore(this, "Student deleted", QStringLiteral("student"), id,
                           [this] { listDataStudent(); });
    });
}

void Student::selecteditStudent(const Json& record) {
    const auto found = student::readStudent(record);
    // A record that cannot fill the form leaves the form as it was.
    if (!found) return;
    m_code->setText(found->studentCode);
    m_firstName->setText(found->firstName);
    m_lastName->setText(found->lastName);
    m_editor.startEdit(found->id);
}

void Student::importExcel() {
    auto loading = dialogs::Loading(this);
    // Spreadsheets first, as the import expects one; any file stays within reach.
    const std::optional<PickedFile> file = services().filePicker->pickFile(
        this, tx("Excel (*.xlsx *.xls)") + QStringLiteral(";;") + tx("All Files (*)"));
    if (!file) {
        loading->close();
        return;
    }
    static const QStringList excel{QStringLiteral("xlsx"), QStringLiteral("xls"),
                                   QStringLiteral("XLSX"), QStringLiteral("XLS")};
    if (!text::hasExtension(file->name, excel)) {
        console::write(QStringLiteral("Errors valudate extension"));
        loading->close();
        importError(tx("Your file is not excel file\nThen extension xlsx, xls"));
        return;
    }
    // The server refuses it only once it has all of it, and a body above 12 MB it does not
    // answer at all: that would read as a server out of reach.
    if (QFileInfo(file->path).size() > kMaxImportBytes) {
        console::write(QStringLiteral("Errors validate file size"));
        loading->close();
        importError(tx("Your file format is incorrect\nPlease check your file and reimport") +
                    QLatin1Char('\n') + tx("The file is larger than 10 MB."));
        return;
    }
    student::importStudents(
        this, classroom::idOf(m_data), file->name, file->path,
        [this, loading](const student::ImportAnswer& answer) {
            using Outcome = student::ImportAnswer::Outcome;
            if (answer.outcome == Outcome::Imported) listDataStudent();
            loading->close();
            switch (answer.outcome) {
                case Outcome::Imported:
                case Outcome::Unchanged:
                    return;
                // With no answer at all, or a fault of the server, the file is not to blame.
                case Outcome::Unreachable:
                    importError(tx("Cannot reach the server"));
                    return;
                case Outcome::Busy:
                    importError(tx("The server is busy, please try again"));
                    return;
                case Outcome::ServerFault:
                    // The server may have stored the students before it failed: the list shows
                    // what is there now.
                    importError(
                        tx("The server had a problem with the import\nPlease look at "
                           "the student list, then try again"));
                    listDataStudent();
                    return;
                case Outcome::Refused: {
                    QString message =
                        tx("Your file format is incorrect\nPlease check your file and reimport");
                    if (!answer.reason.isEmpty()) message += QLatin1Char('\n') + answer.reason;
                    importError(message);
                    return;
                }
            }
        });
}

Overlay* Student::importError(const QString& message) { return dialogs::fileError(this, message); }

Overlay* Student::seeFormatImport() {
    QVBoxLayout* layout = nullptr;
    QWidget* body = dialogs::panel(0, &layout);
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("formatPicture"));
    picture->setPixmap(QPixmap(QStringLiteral(":/assets/images/formatimport.png")));
    layout->addWidget(picture);
    auto* overlay = new Overlay(this, body);
    overlay->setObjectName(QStringLiteral("formatImport"));
    overlay->open();
    return overlay;
}
