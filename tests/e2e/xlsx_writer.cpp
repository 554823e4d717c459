#include "xlsx_writer.h"

#include <QHash>
#include <array>
#include <cstdint>

namespace xlsx {
namespace {

std::uint32_t crc32(const QByteArray& data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put16(QByteArray& out, std::uint32_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}
void put32(QByteArray& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct Entry {
    QByteArray name;
    QByteArray data;
};

// A zip archive whose entries are stored, not compressed: every reader accepts it.
QByteArray zip(const QList<Entry>& entries) {
    QByteArray out, directory;
    for (const Entry& e : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(e.data);
        const auto size = static_cast<std::uint32_t>(e.data.size());
        put32(out, 0x04034b50);
        put16(out, 20);    // version needed
        put16(out, 0);     // flags
        put16(out, 0);     // stored
        put16(out, 0);     // time
        put16(out, 0x21);  // date: 1980-01-01
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += e.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

QByteArray escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

QString column(int index) { return QString(QChar('A' + index)); }

const QByteArray kXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                        "\n";
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace

QByteArray workbook(const QList<QStringList>& rows) {
    QStringList strings;
    QHash<QString, int> index;
    QByteArray sheetData;
    for (int r = 0; r < rows.size(); ++r) {
        sheetData += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& text = rows[r][c];
            if (!index.contains(text)) {
                index.insert(text, static_cast<int>(strings.size()));
                strings << text;
            }
            sheetData += "<c r=\"" + (column(c) + QString::number(r + 1)).toUtf8() +
                         "\" t=\"s\"><v>" + QByteArray::number(index.value(text)) + "</v></c>";
        }
        sheetData += "</row>";
    }
    QByteArray shared = kXml + "<sst xmlns=\"" + kMain + "\" count=\"" +
                        QByteArray::number(strings.size()) + "\" uniqueCount=\"" +
                        QByteArray::number(strings.size()) + "\">";
    for (const QString& s : strings) shared += "<si><t>" + escaped(s) + "</t></si>";
    shared += "</sst>";

    const QByteArray types =
        kXml +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "</Types>";
    const QByteArray rootRels = kXml + "<Relationships xmlns=\"" + kPkgRel +
                                "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray book =
        kXml + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
        "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray bookRels = kXml + "<Relationships xmlns=\"" + kPkgRel + "\">" +
                                "<Relationship Id=\"rId1\" Type=\"" + kRel +
                                "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                                "<Relationship Id=\"rId2\" Type=\"" + kRel +
                                "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    const QByteArray sheet = kXml + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + sheetData +
                             "</sheetData></worksheet>";
    return zip({{"[Content_Types].xml", types},
                {"_rels/.rels", rootRels},
                {"xl/workbook.xml", book},
                {"xl/_rels/workbook.xml.rels", bookRels},
                {"xl/worksheets/sheet1.xml", sheet},
                {"xl/sharedStrings.xml", shared}});
}

}  // namespace xlsx
