// xlsx and ods: both are zip packages of XML parts, read with orcus's own zip
// and SAX parsers. Only the first sheet's cells are kept, each as the sheet
// shows it.
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include "import/cells.hpp"
#include "import/number_format.hpp"

namespace sorvane::import {

namespace {

class Package {
public:
    explicit Package(std::string_view bytes)
        : m_stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
          m_archive(&m_stream) {
        m_archive.load();
    }
    // A part by its name inside the package; a leading "/" is allowed.
    std::optional<std::string> read(std::string_view name) const {
        while (!name.empty() && name.front() == '/') name.remove_prefix(1);
        for (std::size_t i = 0; i < m_archive.get_file_entry_count(); ++i) {
            if (m_archive.get_file_entry_name(i) != name) continue;
            std::vector<unsigned char> buffer;
            if (!m_archive.read_file_entry(name, buffer)) return std::nullopt;
            return std::string(buffer.begin(), buffer.end());
        }
        return std::nullopt;
    }

private:
    orcus::zip_archive_stream_blob m_stream;
    orcus::zip_archive m_archive;
};

struct Attribute {
    std::string_view prefix, name;
    std::string value;
};

// A SAX handler that hands each element its attributes by local name.
class XmlHandler : public orcus::sax_handler {
public:
    virtual ~XmlHandler() = default;
    void start_declaration(std::string_view) { m_attributes.clear(); }
    void end_declaration(std::string_view) { m_attributes.clear(); }
    void attribute(const orcus::sax::parser_attribute& a) {
        m_attributes.push_back({a.ns, a.name, std::string(a.value)});
    }
    void start_element(const orcus::sax::parser_element& e) {
        open(e.name);
        m_attributes.clear();
    }
    void end_element(const orcus::sax::parser_element& e) { close(e.name); }
    void characters(std::string_view text, bool) { this->text(text); }

protected:
    virtual void open(std::string_view name) = 0;
    virtual void close(std::string_view) {}
    virtual void text(std::string_view) {}

    const std::string* attr(std::string_view name, bool prefixed = false) const {
        for (const Attribute& a : m_attributes) {
            if (a.name == name && (!prefixed || !a.prefix.empty())) return &a.value;
        }
        return nullptr;
    }

private:
    std::vector<Attribute> m_attributes;
};

// liborcus 0.17's parser reads past its buffer on an entity reference that
// never ends ('ref="A&C4"', found by a byte flip) and aborts on a character
// reference beyond Unicode ("&#371337133;", one byte away from how openpyxl
// writes Lao): well-formed XML has neither, so such a part is damaged.
void checkReferences(std::string_view xml) {
    constexpr std::size_t kLongest = 12;  // "&#x10FFFF;" and the named ones fit
    for (std::size_t at = xml.find('&'); at != std::string_view::npos; at = xml.find('&', at + 1)) {
        const std::size_t end = xml.find(';', at + 1);
        if (end == std::string_view::npos || end - at > kLongest || end == at + 1) refuseDamaged();
        const std::string_view name = xml.substr(at + 1, end - at - 1);
        if (name.front() != '#') {
            for (const char c : name) {
                if (!std::isalnum(static_cast<unsigned char>(c))) refuseDamaged();
            }
            continue;
        }
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t value = 0;
        if (digits.empty()) refuseDamaged();
        for (const char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) refuseDamaged();
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (value > 0x10FFFF) refuseDamaged();
        }
    }
}

template <class Handler>
void parseXml(const std::string& xml, Handler& handler) {
    checkReferences(xml);
    orcus::sax_parser<Handler> parser(xml.data(), xml.size(), handler);
    parser.parse();
}

std::optional<long long> toInteger(std::string_view s) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> toDouble(std::string_view s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// ---- xlsx ------------------------------------------------------------------

struct Relationship {
    std::string type, target;
};

class RelationshipsXml final : public XmlHandler {
public:
    std::map<std::string, Relationship> byId;

protected:
    void open(std::string_view name) override {
        if (name != "Relationship") return;
        const std::string* id = attr("Id");
        const std::string* target = attr("Target");
        const std::string* type = attr("Type");
        if (id && target) byId[*id] = {type ? *type : "", *target};
    }
};

class WorkbookXml final : public XmlHandler {
public:
    std::optional<std::string> firstSheetId;
    bool date1904 = false;

protected:
    void open(std::string_view name) override {
        if (name == "sheet" && !firstSheetId) {
            if (const std::string* id = attr("id", true)) firstSheetId = *id;
        } else if (name == "workbookPr") {
            const std::string* v = attr("date1904");
            date1904 = v && (*v == "1" || *v == "true");
        }
    }
};

class SharedStringsXml final : public XmlHandler {
public:
    std::vector<std::string> strings;

protected:
    void open(std::string_view name) override {
        if (name == "si") {
            strings.emplace_back();
            m_inItem = true;
        } else if (name == "rPh") {
            m_inPhonetic = true;  // the reading aid of East Asian text, not shown in the cell
        } else if (name == "t") {
            m_inText = m_inItem && !m_inPhonetic;
        }
    }
    void close(std::string_view name) override {
        if (name == "si") m_inItem = false;
        if (name == "rPh") m_inPhonetic = false;
        if (name == "t") m_inText = false;
    }
    void text(std::string_view t) override {
        if (m_inText && !strings.empty()) {
            strings.back() += t;
            checkCellText(strings.back());
        }
    }

private:
    bool m_inItem = false, m_inPhonetic = false, m_inText = false;
};

class StylesXml final : public XmlHandler {
public:
    std::map<long long, std::string> codes;  // custom number formats by id
    std::vector<long long> cellFormats;      // number format id of each cell style

protected:
    void open(std::string_view name) override {
        if (name == "numFmt") {
            const std::string* id = attr("numFmtId");
            const std::string* code = attr("formatCode");
            if (id && code) {
                checkNumberFormat(*code);
                if (auto n = toInteger(*id)) codes[*n] = *code;
            }
        } else if (name == "cellXfs") {
            m_inCellXfs = true;
        } else if (name == "xf" && m_inCellXfs) {
            const std::string* id = attr("numFmtId");
            cellFormats.push_back(id ? toInteger(*id).value_or(0) : 0);
        }
    }
    void close(std::string_view name) override {
        if (name == "cellXfs") m_inCellXfs = false;
    }

private:
    bool m_inCellXfs = false;
};

// "B12" to 0-based (row, column).
bool cellReference(std::string_view ref, std::size_t& row, std::size_t& col) {
    std::size_t i = 0, c = 0, r = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c < 100000) {
        c = c * 26 + static_cast<std::size_t>(ref[i] - 'A' + 1);
        ++i;
    }
    const std::size_t letters = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && r < 100000000) {
        r = r * 10 + static_cast<std::size_t>(ref[i] - '0');
        ++i;
    }
    if (i != ref.size() || letters == 0 || c == 0 || r == 0) return false;
    row = r - 1;
    col = c - 1;
    return true;
}

class SheetXml final : public XmlHandler {
public:
    SheetXml(CellGrid& grid, const std::vector<std::string>& strings, const StylesXml& styles,
             bool date1904)
        : m_grid(grid), m_strings(strings), m_styles(styles), m_date1904(date1904) {}

protected:
    void open(std::string_view name) override {
        if (name == "sheetData") {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (name == "row") {
            const std::string* r = attr("r");
            const auto n = r ? toInteger(*r) : std::nullopt;
            m_row = n && *n > 0 ? static_cast<std::size_t>(*n - 1) : m_nextRow;
            m_nextRow = m_row + 1;
            m_nextCol = 0;
        } else if (name == "c") {
            m_grid.visit();
            std::size_t row = m_row, col = m_nextCol;
            if (const std::string* r = attr("r"); r && !cellReference(*r, row, col)) {
                refuseDamaged();
            }
            m_cellRow = row;
            m_cellCol = col;
            m_nextCol = col + 1;
            const std::string* t = attr("t");
            m_type = t ? *t : "n";
            const std::string* s = attr("s");
            m_style = s ? toInteger(*s).value_or(0) : 0;
            m_value.clear();
            m_inline.clear();
            m_formula.clear();
            m_hasValue = m_hasFormula = false;
        } else if (name == "v") {
            m_hasValue = true;
            m_target = &m_value;
        } else if (name == "f") {
            m_hasFormula = true;
            m_target = &m_formula;
        } else if (name == "rPh") {
            m_inPhonetic = true;
        } else if (name == "t" && !m_inPhonetic) {
            m_target = &m_inline;
        }
    }
    void close(std::string_view name) override {
        if (name == "sheetData") m_inData = false;
        if (name == "v" || name == "t" || name == "f") m_target = nullptr;
        if (name == "rPh") m_inPhonetic = false;
        if (name == "c" && m_inData) finishCell();
    }
    void text(std::string_view t) override {
        if (m_target) {
            *m_target += t;
            checkCellText(*m_target);
        }
    }

private:
    void finishCell() {
        if (m_cellCol >= kGridColumns) return;
        if (m_type == "inlineStr") {
            m_grid.set(m_cellRow, m_cellCol, m_inline);
        } else if (!m_hasValue || (m_hasFormula && m_value.empty())) {
            // openpyxl writes a formula with an empty value
            if (m_hasFormula) m_grid.markUncalculated(m_cellRow, m_cellCol, m_formula);
        } else if (m_type == "s") {
            const auto index = toInteger(m_value);
            if (!index || *index < 0 || static_cast<std::size_t>(*index) >= m_strings.size()) {
                refuseDamaged();
            }
            m_grid.set(m_cellRow, m_cellCol, m_strings[static_cast<std::size_t>(*index)]);
        } else if (m_type == "str" || m_type == "e") {
            m_grid.set(m_cellRow, m_cellCol, m_value);
        } else if (m_type == "b") {
            m_grid.set(m_cellRow, m_cellCol, m_value == "1" ? "TRUE" : "FALSE");
        } else if (m_type == "d") {
            // An ISO 8601 date (strict files): the date, and the time when it has one.
            std::string v = m_value;
            if (auto t = v.find('T'); t != std::string::npos) {
                const std::string time = v.substr(t + 1, 8);
                v = v.substr(0, t);
                if (time != "00:00:00" && !time.empty()) v += " " + time;
            }
            m_grid.set(m_cellRow, m_cellCol, v);
        } else {
            const auto number = toDouble(m_value);
            if (!number) refuseDamaged();
            m_grid.set(m_cellRow, m_cellCol, formatNumber(*number, formatCode(), m_date1904));
        }
    }
    std::string formatCode() const {
        if (m_style < 0 || static_cast<std::size_t>(m_style) >= m_styles.cellFormats.size()) {
            return "General";
        }
        const long long id = m_styles.cellFormats[static_cast<std::size_t>(m_style)];
        if (auto it = m_styles.codes.find(id); it != m_styles.codes.end()) return it->second;
        return builtinNumberFormat(static_cast<unsigned>(id));
    }

    CellGrid& m_grid;
    const std::vector<std::string>& m_strings;
    const StylesXml& m_styles;
    bool m_date1904;
    bool m_inData = false, m_inPhonetic = false;
    std::size_t m_row = 0, m_nextRow = 0, m_nextCol = 0, m_cellRow = 0, m_cellCol = 0;
    std::string m_type, m_value, m_inline, m_formula;
    long long m_style = 0;
    bool m_hasValue = false, m_hasFormula = false;
    std::string* m_target = nullptr;
};

// A relationship target as a part name: absolute ("/xl/worksheets/sheet1.xml",
// as openpyxl writes) or relative to the folder of the part that names it.
std::string resolvePart(std::string_view base, std::string_view target) {
    std::string path;
    if (!target.empty() && target.front() == '/') {
        target.remove_prefix(1);
    } else {
        const std::size_t slash = base.rfind('/');
        if (slash != std::string_view::npos) path = std::string(base.substr(0, slash + 1));
    }
    path += target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string relsPathOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void readXlsxPackage(const Package& package, CellGrid& grid) {
    std::string workbookPart = "xl/workbook.xml";
    if (auto rels = package.read("_rels/.rels")) {
        RelationshipsXml root;
        parseXml(*rels, root);
        for (const auto& [id, rel] : root.byId) {
            if (endsWith(rel.type, "/officeDocument")) workbookPart = resolvePart("", rel.target);
        }
    }
    const auto workbookXml = package.read(workbookPart);
    if (!workbookXml) refuseDamaged();
    WorkbookXml workbook;
    parseXml(*workbookXml, workbook);

    std::string sheetPart, stringsPart, stylesPart;
    if (auto rels = package.read(relsPathOf(workbookPart))) {
        RelationshipsXml links;
        parseXml(*rels, links);
        for (const auto& [id, rel] : links.byId) {
            const std::string part = resolvePart(workbookPart, rel.target);
            if (workbook.firstSheetId && id == *workbook.firstSheetId) sheetPart = part;
            if (endsWith(rel.type, "/sharedStrings")) stringsPart = part;
            if (endsWith(rel.type, "/styles")) stylesPart = part;
        }
    }
    if (sheetPart.empty()) sheetPart = resolvePart(workbookPart, "worksheets/sheet1.xml");

    SharedStringsXml strings;
    if (auto xml = package.read(stringsPart.empty() ? resolvePart(workbookPart, "sharedStrings.xml")
                                                    : stringsPart)) {
        parseXml(*xml, strings);
    }
    StylesXml styles;
    if (auto xml = package.read(stylesPart.empty() ? resolvePart(workbookPart, "styles.xml")
                                                   : stylesPart)) {
        parseXml(*xml, styles);
    }
    const auto sheetXml = package.read(sheetPart);
    if (!sheetXml) refuse("no_sheet", "The file has no sheet.");
    SheetXml sheet(grid, strings.strings, styles, workbook.date1904);
    parseXml(*sheetXml, sheet);
}

// ---- ods -------------------------------------------------------------------

// ods cells carry the text the sheet shows (<text:p>) beside their value;
// dates take their value, as yyyy-MM-dd.
class ContentXml final : public XmlHandler {
public:
    explicit ContentXml(CellGrid& grid) : m_grid(grid) {}

protected:
    void open(std::string_view name) override {
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        if (name == "table") {
            ++m_tables;
            m_inTable = m_tables == 1;
            return;
        }
        if (!m_inTable) return;
        if (name == "table-row") {
            m_rowRepeat = repeat("number-rows-repeated");
            m_cells.clear();
            m_col = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            m_grid.visit();
            m_inCell = true;
            m_cellRepeat = repeat("number-columns-repeated");
            const std::string* type = attr("value-type");
            m_type = type ? *type : "";
            const std::string* date = attr("date-value");
            m_dateValue = date ? *date : "";
            const std::string* value = attr("value");
            m_value = value ? *value : "";
            const std::string* stringValue = attr("string-value");
            m_stringValue = stringValue ? *stringValue : "";
            m_hasStringValue = stringValue != nullptr;
            m_text.clear();
            m_paragraphs = 0;
        } else if (!m_inCell) {
            return;
        } else if (name == "annotation") {
            m_skipDepth = 1;  // a comment on the cell, not its content
        } else if (name == "p") {
            if (m_paragraphs++ > 0) m_text += '\n';
        } else if (name == "s") {
            const std::string* c = attr("c");
            const long long n = c ? toInteger(*c).value_or(1) : 1;
            m_text.append(static_cast<std::size_t>(n > 0 && n < 1000 ? n : 1), ' ');
            checkCellText(m_text);
        } else if (name == "tab") {
            m_text += '\t';
        } else if (name == "line-break") {
            m_text += '\n';
        }
    }
    void close(std::string_view name) override {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        if (name == "table") {
            m_inTable = false;
            return;
        }
        if (!m_inTable) return;
        if (name == "table-cell" || name == "covered-table-cell") {
            finishCell();
        } else if (name == "table-row") {
            finishRow();
        }
    }
    void text(std::string_view t) override {
        if (m_inCell && m_skipDepth == 0 && m_paragraphs > 0) {
            m_text += t;
            checkCellText(m_text);
        }
    }

private:
    std::size_t repeat(std::string_view attribute) const {
        const std::string* r = attr(attribute);
        const long long n = r ? toInteger(*r).value_or(1) : 1;
        return n > 0 ? static_cast<std::size_t>(n) : 1;
    }
    void finishCell() {
        m_inCell = false;
        std::string shown;
        if (m_type == "date" && !m_dateValue.empty()) {
            shown = m_dateValue.substr(0, 10);
            if (m_dateValue.size() >= 19 && m_dateValue.substr(11, 8) != "00:00:00") {
                shown += " " + m_dateValue.substr(11, 8);
            }
        } else if (m_type == "string" && m_hasStringValue) {
            shown = m_stringValue;
        } else if (!m_text.empty()) {
            shown = m_text;
        } else if (!m_value.empty()) {
            const auto number = toDouble(m_value);
            shown = number ? generalNumber(*number) : m_value;
        }
        for (std::size_t i = 0; i < m_cellRepeat && m_col < kGridColumns; ++i) {
            if (!shown.empty()) m_cells.emplace_back(m_col, shown);
            ++m_col;
        }
        if (m_cellRepeat > kGridColumns) m_col = kGridColumns;
    }
    void finishRow() {
        if (m_cells.empty()) {
            m_row += m_rowRepeat;  // blank rows, often a million of them at the end
            return;
        }
        for (std::size_t i = 0; i < m_rowRepeat; ++i) {
            for (const auto& [col, text] : m_cells) m_grid.set(m_row, col, text);
            ++m_row;
        }
    }

    CellGrid& m_grid;
    int m_tables = 0;
    bool m_inTable = false, m_inCell = false, m_hasStringValue = false;
    int m_skipDepth = 0;
    std::size_t m_row = 0, m_col = 0, m_rowRepeat = 1, m_cellRepeat = 1, m_paragraphs = 0;
    std::string m_type, m_dateValue, m_value, m_stringValue, m_text;
    std::vector<std::pair<std::size_t, std::string>> m_cells;
};

template <class Read>
void readPackage(std::string_view bytes, CellGrid& grid, Read read) {
    try {
        Package package(bytes);
        read(package, grid);
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception&) {
        refuseDamaged();  // orcus's zip and XML errors, a corrupt inflate stream
    }
}

}  // namespace

void readXlsx(std::string_view bytes, CellGrid& grid) { readPackage(bytes, grid, readXlsxPackage); }

void readOds(std::string_view bytes, CellGrid& grid) {
    readPackage(bytes, grid, [](const Package& package, CellGrid& g) {
        const auto xml = package.read("content.xml");
        if (!xml) refuseDamaged();
        ContentXml content(g);
        parseXml(*xml, content);
    });
}

}  // namespace sorvane::import
