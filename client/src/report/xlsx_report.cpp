#include "report/xlsx_report.h"

#include <xlsxwriter.h>
#ifdef SORVANE_XLSXWRITER_SONAME
#include <dlfcn.h>
#endif
#include <type_traits>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "common/theme.h"
#include "common/translation.h"

namespace {

// libxlsxwriter (and the zip and crypto libraries it brings) is needed only when
// a report is saved. On Linux it is opened then, not at every start; elsewhere
// it is linked as usual.
struct XlsxApi {
    decltype(&::format_set_align) format_set_align;
    decltype(&::format_set_bg_color) format_set_bg_color;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_border) format_set_border;
    decltype(&::format_set_font_color) format_set_font_color;
    decltype(&::format_set_font_name) format_set_font_name;
    decltype(&::format_set_font_size) format_set_font_size;
    decltype(&::format_set_text_wrap) format_set_text_wrap;
    decltype(&::lxw_strerror) lxw_strerror;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_close) workbook_close;
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::worksheet_fit_to_pages) worksheet_fit_to_pages;
    decltype(&::worksheet_freeze_panes) worksheet_freeze_panes;
    decltype(&::worksheet_merge_range) worksheet_merge_range;
    decltype(&::worksheet_repeat_rows) worksheet_repeat_rows;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_set_footer) worksheet_set_footer;
    decltype(&::worksheet_set_paper) worksheet_set_paper;
    decltype(&::worksheet_set_row) worksheet_set_row;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_string) worksheet_write_string;
    bool loaded = false;
};

#ifdef SORVANE_XLSXWRITER_SONAME
XlsxApi openXlsx() {
    XlsxApi api;
    // Once opened it stays open for the rest of the run.
    void* library = dlopen(SORVANE_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) return api;
    bool all = true;
    auto resolve = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        all = all && function;
    };
    resolve(api.format_set_align, "format_set_align");
    resolve(api.format_set_bg_color, "format_set_bg_color");
    resolve(api.format_set_bold, "format_set_bold");
    resolve(api.format_set_border, "format_set_border");
    resolve(api.format_set_font_color, "format_set_font_color");
    resolve(api.format_set_font_name, "format_set_font_name");
    resolve(api.format_set_font_size, "format_set_font_size");
    resolve(api.format_set_text_wrap, "format_set_text_wrap");
    resolve(api.lxw_strerror, "lxw_strerror");
    resolve(api.workbook_add_format, "workbook_add_format");
    resolve(api.workbook_add_worksheet, "workbook_add_worksheet");
    resolve(api.workbook_close, "workbook_close");
    resolve(api.workbook_new_opt, "workbook_new_opt");
    resolve(api.worksheet_fit_to_pages, "worksheet_fit_to_pages");
    resolve(api.worksheet_freeze_panes, "worksheet_freeze_panes");
    resolve(api.worksheet_merge_range, "worksheet_merge_range");
    resolve(api.worksheet_repeat_rows, "worksheet_repeat_rows");
    resolve(api.worksheet_set_column, "worksheet_set_column");
    resolve(api.worksheet_set_footer, "worksheet_set_footer");
    resolve(api.worksheet_set_paper, "worksheet_set_paper");
    resolve(api.worksheet_set_row, "worksheet_set_row");
    resolve(api.worksheet_write_number, "worksheet_write_number");
    resolve(api.worksheet_write_string, "worksheet_write_string");
    api.loaded = all;
    return api;
}
#else
XlsxApi openXlsx() {
    XlsxApi api;
    api.format_set_align = &::format_set_align;
    api.format_set_bg_color = &::format_set_bg_color;
    api.format_set_bold = &::format_set_bold;
    api.format_set_border = &::format_set_border;
    api.format_set_font_color = &::format_set_font_color;
    api.format_set_font_name = &::format_set_font_name;
    api.format_set_font_size = &::format_set_font_size;
    api.format_set_text_wrap = &::format_set_text_wrap;
    api.lxw_strerror = &::lxw_strerror;
    api.workbook_add_format = &::workbook_add_format;
    api.workbook_add_worksheet = &::workbook_add_worksheet;
    api.workbook_close = &::workbook_close;
    api.workbook_new_opt = &::workbook_new_opt;
    api.worksheet_fit_to_pages = &::worksheet_fit_to_pages;
    api.worksheet_freeze_panes = &::worksheet_freeze_panes;
    api.worksheet_merge_range = &::worksheet_merge_range;
    api.worksheet_repeat_rows = &::worksheet_repeat_rows;
    api.worksheet_set_column = &::worksheet_set_column;
    api.worksheet_set_footer = &::worksheet_set_footer;
    api.worksheet_set_paper = &::worksheet_set_paper;
    api.worksheet_set_row = &::worksheet_set_row;
    api.worksheet_write_number = &::worksheet_write_number;
    api.worksheet_write_string = &::worksheet_write_string;
    api.loaded = true;
    return api;
}
#endif

const XlsxApi& xl() {
    static const XlsxApi api = openXlsx();
    return api;
}

// Excel's sheet names: at most 31 characters, none of []:*?/\.
QString sheetName(const QString& title) {
    QString name = title;
    for (const QChar c : QStringLiteral("[]:*?/\\")) name.replace(c, QLatin1Char(' '));
    name = name.trimmed().left(31);
    return name.isEmpty() ? QStringLiteral("Report") : name;
}

// Header and footer texts read "&" as the start of a code.
QByteArray footerText(const QString& text) { return QString(text).replace('&', "&&").toUtf8(); }

lxw_format* newFormat(lxw_workbook* book, bool bold = false, double size = 11) {
    lxw_format* f = xl().workbook_add_format(book);
    xl().format_set_font_name(f, theme::textFamily);
    xl().format_set_font_size(f, size);
    if (bold) xl().format_set_bold(f);
    xl().format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    return f;
}

lxw_format* cellFormat(lxw_workbook* book, bool bold, uint8_t align, lxw_color_t fill = 0,
                       bool whiteText = false) {
    lxw_format* f = newFormat(book, bold);
    xl().format_set_border(f, LXW_BORDER_THIN);
    xl().format_set_align(f, align);
    xl().format_set_text_wrap(f);
    if (fill) xl().format_set_bg_color(f, fill);
    if (whiteText) xl().format_set_font_color(f, LXW_COLOR_WHITE);
    return f;
}

// File names as the library opens them: UTF-8 on Windows, the system's encoding elsewhere.
QByteArray libraryName(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

lxw_color_t rgbOf(const QColor& c) { return static_cast<lxw_color_t>(c.rgb() & 0xffffff); }

void writeValue(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const ReportValue& value,
                lxw_format* format) {
    if (value.number)
        xl().worksheet_write_number(sheet, row, col, static_cast<double>(*value.number), format);
    else
        xl().worksheet_write_string(sheet, row, col, value.text.toUtf8().constData(), format);
}

}  // namespace

bool XlsxReport::save(const QString& path) {
    m_error.clear();
    // The library opens its file by a narrow name; a private folder with a plain name
    // keeps that working whatever characters the chosen path holds.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        m_error = dir.errorString();
        return false;
    }
    const QString draft = dir.filePath(QStringLiteral("report.xlsx"));
    if (!write(draft, dir.path())) return false;
    QFile written(draft);
    QSaveFile out(path);
    if (!written.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        m_error = written.isOpen() ? out.errorString() : written.errorString();
        return false;
    }
    if (out.write(written.readAll()) < 0 || !out.commit()) {
        m_error = out.errorString();
        return false;
    }
    return true;
}

bool XlsxReport::write(const QString& path, const QString& scratch) {
    const QByteArray file = libraryName(path);
    QByteArray folder = libraryName(scratch);
    // Its own scratch files go beside the draft, not to the system's default place.
    lxw_workbook_options options{};
    options.tmpdir = folder.data();
    if (!xl().loaded) {
        m_error = QStringLiteral("the spreadsheet library could not be loaded");
        return false;
    }
    lxw_workbook* book = xl().workbook_new_opt(file.constData(), &options);
    if (!book) {
        m_error = QStringLiteral("the workbook could not be created");
        return false;
    }
    lxw_worksheet* sheet =
        xl().workbook_add_worksheet(book, sheetName(m_sheet.title).toUtf8().constData());
    if (!sheet) sheet = xl().workbook_add_worksheet(book, nullptr);

    lxw_format* title = newFormat(book, true, 16);
    lxw_format* label = newFormat(book, true);
    lxw_format* value = newFormat(book);
    xl().format_set_align(value, LXW_ALIGN_LEFT);
    const lxw_color_t headerFill = rgbOf(theme::lightBlue);
    lxw_format* header = cellFormat(book, true, LXW_ALIGN_CENTER, headerFill);
    lxw_format* totalHeader = cellFormat(book, true, LXW_ALIGN_CENTER, rgbOf(theme::green), true);
    lxw_format* name = cellFormat(book, false, LXW_ALIGN_LEFT);
    lxw_format* number = cellFormat(book, false, LXW_ALIGN_CENTER);

    const auto columns = static_cast<lxw_col_t>(m_sheet.columns.size());
    const lxw_col_t last = columns > 0 ? columns - 1 : 0;
    lxw_row_t row = 0;
    if (last > 0)
        xl().worksheet_merge_range(sheet, row, 0, row, last, m_sheet.title.toUtf8().constData(),
                                   title);
    else
        xl().worksheet_write_string(sheet, row, 0, m_sheet.title.toUtf8().constData(), title);
    xl().worksheet_set_row(sheet, row, 28, nullptr);
    ++row;
    for (const ReportSheet::HeadingLine& line : m_sheet.heading) {
        xl().worksheet_merge_range(sheet, row, 0, row, 1, line.label.toUtf8().constData(), label);
        writeValue(sheet, row, 2, line.value, value);
        ++row;
    }
    ++row;  // a blank row before the table

    const lxw_row_t headerRow = row;
    for (lxw_col_t c = 0; c < columns; ++c) {
        const bool total = static_cast<int>(c) == m_sheet.totalColumn;
        xl().worksheet_write_string(sheet, row, c, m_sheet.columns.at(c).toUtf8().constData(),
                                    total ? totalHeader : header);
        const double width = static_cast<int>(c) == m_sheet.nameColumn ? 36 : (c == 0 ? 7 : 16);
        xl().worksheet_set_column(sheet, c, c, width, nullptr);
    }
    xl().worksheet_set_row(sheet, row, 32, nullptr);
    ++row;
    for (const QList<ReportValue>& values : m_sheet.rows) {
        for (lxw_col_t c = 0; c < columns && c < static_cast<lxw_col_t>(values.size()); ++c)
            writeValue(sheet, row, c, values.at(c),
                       static_cast<int>(c) == m_sheet.nameColumn ? name : number);
        ++row;
    }

    xl().worksheet_freeze_panes(sheet, headerRow + 1, 0);
    xl().worksheet_repeat_rows(sheet, headerRow, headerRow);
    xl().worksheet_set_paper(sheet, 9);  // A4
    xl().worksheet_fit_to_pages(sheet, 1, 0);
    const QByteArray footer =
        "&C" + footerText(tx("Page %1 of %2")).replace("%1", "&P").replace("%2", "&N");
    xl().worksheet_set_footer(sheet, footer.constData());

    const lxw_error result = xl().workbook_close(book);
    if (result != LXW_NO_ERROR) {
        m_error = QString::fromUtf8(xl().lxw_strerror(result));
        return false;
    }
    return true;
}
