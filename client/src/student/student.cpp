#include "student/student.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/console.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/overlay.h"
#include "common/records.h"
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

// body[key] when it is a positive JSON integer.
std::optional<qint64> rowOf(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer() || it->get<qint64>() <= 0) return std::nullopt;
    return it->get<qint64>();
}

}  // namespace

QString translatedImportReason(const Json& body) {
    const std::optional<QString> reason = records::stringOf(body, "reason");
    if (!reason) return {};
    const std::optional<qint64> row = rowOf(body, "row");
    const std::optional<QString> column = records::stringOf(body, "column");
    QString field;
    if (column == QLatin1String("student_code")) field = tx("student code");
    if (column == QLatin1String("first_name")) field = tx("first name");
    if (column == QLatin1String("last_name")) field = tx("last name");
    const bool cell = row && !field.isEmpty();
    if (*reason == QLatin1String("empty") && cell) {
        return tx("Row %1: the %2 is empty.").arg(*row).arg(field);
    }
    if (*reason == QLatin1String("not_utf8") && cell) {
        return tx("Row %1: the %2 is not UTF-8 text; save the file as UTF-8.").arg(*row).arg(field);
    }
    if (*reason == QLatin1String("formula_without_result") && cell) {
        return tx("Row %1: the %2 is a formula saved without its result; open the file in a "
                  "spreadsheet program and save it again.")
            .arg(*row)
            .arg(field);
    }
    if (*reason == QLatin1String("too_long") && cell) {
        return tx("Row %1: the %2 is longer than 200 characters.").arg(*row).arg(field);
    }
    if (*reason == QLatin1String("header_row") && row) {
        return tx("Row %1 looks like a header row, not a student.").arg(*row);
    }
    const std::optional<qint64> otherRow = rowOf(body, "other_row");
    if (*reason == QLatin1String("duplicate_code") && row && otherRow) {
        return tx("Row %1: the student code is also in row %2.").arg(*row).arg(*otherRow);
    }
    static const std::pair<const char*, const char*> whole[] = {
        {"empty_file", "The file is empty."},
        {"no_students", "The file has no students below its header row."},
        {"too_many_rows", "The file has more than 10000 student rows."},
        {"too_large_unpacked", "The file is too large once unpacked."},
        {"too_many_cells", "The sheet has more than 2000000 cells."},
        {"damaged", "The file is damaged or is not a spreadsheet."},
        {"not_spreadsheet", "The file is damaged or is not a spreadsheet."},
        {"no_sheet", "The file is damaged or is not a spreadsheet."},
        {"unreadable", "The file could not be read."},
        {"too_large", "The file is larger than 10 MB."},
        {"no_file", "Please choose a file to import."},
    };
    for (const auto& [key, text] : whole) {
        if (*reason == QLatin1String(key)) return tx(text);
    }
    return {};
}

namespace {

// What the server said was wrong with an imported file, when it said it in a line a
// teacher can act on ("Row 7: the last name is empty."): in the current language when
// the server gave its reason in fields, else as the server wrote it.
QString importReason(const api::Reply& reply) {
    QString reason;
    if (reply.body.is_object()) {
        reason = translatedImportReason(reply.body);
        for (const char* key : {"error", "message"}) {
            if (!reason.isEmpty()) break;
            if (auto text = records::stringOf(reply.body, key)) reason = *text;
        }
    } else if (reply.body.is_string() && !reply.isJson) {
        reason = json::fromStd(reply.body.get<std::string>());
        if (reason.contains('\n') || reason.contains('<') || reason.size() > 200) reason.clear();
    }
    return reason.trimmed();
}

// A refusal of the file itself, rather than of the request (a class room not found, a
// text too long): only those carry the reasons above.
bool isImportRefusal(const api::Reply& reply) {
    if (!reply.body.is_object()) return reply.status == 422 || reply.status == 413;
    const auto code = reply.body.find("code");
    if (code == reply.body.end() || !code->is_string()) return true;
    return *code == "import_refused" || reply.body.contains("reason");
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
            TableColumn::plain("Code", [](const Json& r) { return cellValue(r, "student_code"); }),
            TableColumn::plain("Full name",
                               [](const Json& r) -> QString {
                                   return cellValue(r, "first_name") + QLatin1Char(' ') +
                                          cellValue(r, "last_name");
                               }),
            TableColumn::actions({{QStringLiteral("remove_circle"), theme::red, "Delete"},
                                  {QStringLiteral("edit"), theme::blue, "Edit"}},
                                 [this](const Json& r, int action) {
                                     if (action == 0) {
                                         if (const auto id = records::integerId(r))
                                             deleteStudent(*id);
                                     } else {
                                         selecteditStudent(r);
                                     }
                                 }),
        },
        config::studentColumnWidths());
}

void Student::retranslate() {
    const auto name = m_data.is_object() ? cellValue(m_data, "class_room_name") : QString();
    setTitleText(tx("Class Room") + QStringLiteral(" - ") + name);
    m_addHeading->setText(tx("Add New Student"));
    m_import->setText(tx("Import Exel File"));
    m_seeFormat->setText(tx("See format"));
    m_editor.listHeading()->setText(tx("List students"));
    m_editor.redraw();
}

namespace {
Json classRoomId(const Json& data) {
    if (!data.is_object()) return Json();
    const auto it = data.find("id");
    return it == data.end() ? Json() : *it;
}
}  // namespace

api::Form Student::withStudentFields(api::Form form) const {
    form.add(QStringLiteral("student_code"), json::toStd(m_code->text()))
        .add(QStringLiteral("first_name"), json::toStd(m_firstName->text()))
        .add(QStringLiteral("last_name"), json::toStd(m_lastName->text()))
        .add(QStringLiteral("class_room_id"), classRoomId(m_data));
    return form;
}

void Student::listDataStudent() {
    student::listStudentsOfClassRoom(this, classRoomId(m_data),
                                     QStringLiteral("Wrong List Student"),
                                     [this](const Json& list) { listed(list); });
}

void Student::addClassRoom() {
    api::post(this, QStringLiteral("api/addstudent"), withStudentFields(api::Form::withToken()),
              [this](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong add student"), [&] {
                      records::requireRecord(r.body);
                      m_editor.insertFirst(r.body);
                      for (TextField* f : {m_code, m_firstName, m_lastName}) f->clear();
                  });
              });
}

void Student::editStudent(qint64 id) {
    const api::Form form = withStudentFields(api::Form::withToken()).add(QStringLiteral("id"), id);
    api::post(this, QStringLiteral("api/editstudent"), form, [this](const api::Reply& r) {
        api::whenOk(r, QStringLiteral("Wrong edit Student"), [&] {
            for (TextField* f : {m_code, m_firstName, m_lastName}) f->clear();
            listDataStudent();
            m_editor.finishEdit();
        });
    });
}

void Student::deleteStudent(qint64 id) {
    const api::Form form = api::Form::withToken()
                               .add(QStringLiteral("id"), id)
                               .add(QStringLiteral("class_room_id"), classRoomId(m_data));
    api::post(this, QStringLiteral("api/deletestudent"), form, [this, id](const api::Reply& r) {
        api::whenOk(r, QStringLiteral("Wrong delete student"), [&] {
            listDataStudent();
            undo::offerRestore(this, "Student deleted", QStringLiteral("student"), id,
                               [this] { listDataStudent(); });
        });
    });
}

void Student::selecteditStudent(const Json& record) {
    const auto id = records::integerId(record);
    const auto code = records::stringOf(record, "student_code");
    const auto first = records::stringOf(record, "first_name");
    const auto last = records::stringOf(record, "last_name");
    // A record that cannot fill the form leaves the form as it was.
    if (!id || !code || !first || !last) return;
    m_code->setText(*code);
    m_firstName->setText(*first);
    m_lastName->setText(*last);
    m_editor.startEdit(*id);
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
    const api::Form form = api::Form::withToken()
                               .add(QStringLiteral("class_room_id"), classRoomId(m_data))
                               .addFile(QStringLiteral("upfile"), file->name, file->path)
                               .toldByScreen();
    api::post(this, QStringLiteral("api/importcsv"), form, [this, loading](const api::Reply& r) {
        if (r.exchangeFailed()) {
            console::write(r.errorText);
            console::write(QStringLiteral("Wrong import csv student"));
            loading->close();
            // With no answer at all, or a fault of the server, the file is not to blame.
            if (r.networkError) {
                importError(tx("Cannot reach the server"));
                return;
            }
            if (r.status == 503) {
                importError(tx("The server is busy, please try again"));
                return;
            }
            if (r.status >= 500) {
                // The server may have stored the students before it failed: the list
                // shows what is there now.
                importError(
                    tx("The server had a problem with the import\nPlease look at "
                       "the student list, then try again"));
                listDataStudent();
                return;
            }
            QString message =
                tx("Your file format is incorrect\nPlease check your file and reimport");
            const QString reason = isImportRefusal(r) ? importReason(r) : api::failureText(r);
            if (!reason.isEmpty()) message += QLatin1Char('\n') + reason;
            importError(message);
            return;
        }
        if (r.isOk() && r.hasBody()) listDataStudent();
        loading->close();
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
