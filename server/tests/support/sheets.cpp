#include "support/sheets.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <zlib.h>

namespace sorvane::test {

namespace {

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string deflateRaw(const std::string& data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string columnName(std::size_t col) {
    std::string name;
    ++col;
    while (col > 0) {
        name.insert(name.begin(), static_cast<char>('A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return name;
}

const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Texts go to the shared string table, as Excel writes them.
std::string sheetXml(const SheetRows& rows, bool digitsAsNumbers,
                     std::vector<std::string>& strings) {
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") +
                      kMainNs + "\"><sheetData>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& v = rows[r][c];
            if (v.empty()) continue;
            const std::string ref = columnName(c) + std::to_string(r + 1);
            const bool digits = std::all_of(
                v.begin(), v.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; });
            if (digitsAsNumbers && digits) {
                xml += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
            } else {
                xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(strings.size()) +
                       "</v></c>";
                strings.push_back(v);
            }
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

std::vector<ZipFile> xlsxParts(const std::vector<std::string>& sheetXmls,
                               const std::vector<std::string>& strings) {
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    std::string sheets, rels;
    for (std::size_t i = 0; i < sheetXmls.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelNs +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    types +=
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>";
    rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + kRelNs +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    std::string sst = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") +
                      kMainNs + "\" count=\"" + std::to_string(strings.size()) +
                      "\" uniqueCount=\"" + std::to_string(strings.size()) + "\">";
    for (const auto& text : strings) sst += "<si><t>" + xmlEscape(text) + "</t></si>";
    sst += "</sst>";
    std::vector<ZipFile> parts{
        {"[Content_Types].xml", types},
        {"_rels/.rels",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") +
             kPkgRelNs + "\"><Relationship Id=\"rId1\" Type=\"" + kRelNs +
             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") + kMainNs +
             "\" xmlns:r=\"" + kRelNs + "\"><sheets>" + sheets + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") +
             kPkgRelNs + "\">" + rels + "</Relationships>"},
    };
    parts.push_back({"xl/sharedStrings.xml", sst});
    for (std::size_t i = 0; i < sheetXmls.size(); ++i) {
        parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheetXmls[i]});
    }
    return parts;
}

}  // namespace

std::string makeZip(const std::vector<ZipFile>& files, bool deflate) {
    std::string out, directory;
    for (const ZipFile& f : files) {
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(f.content.data()),
                                             static_cast<uInt>(f.content.size())));
        const std::string data = deflate ? deflateRaw(f.content) : f.content;
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t method = deflate ? 8 : 0;

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(data.size()));
        put32(out, static_cast<std::uint32_t>(f.content.size()));
        put16(out, static_cast<std::uint32_t>(f.name.size()));
        put16(out, 0);
        out += f.name;
        out += data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(data.size()));
        put32(directory, static_cast<std::uint32_t>(f.content.size()));
        put16(directory, static_cast<std::uint32_t>(f.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += f.name;
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(files.size()));
    put16(out, static_cast<std::uint32_t>(files.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

std::string makeXlsx(const std::vector<SheetRows>& sheets, bool digitsAsNumbers) {
    std::vector<std::string> xmls, strings;
    for (const auto& rows : sheets) xmls.push_back(sheetXml(rows, digitsAsNumbers, strings));
    return makeZip(xlsxParts(xmls, strings), true);
}

std::string makeXlsxBomb(std::size_t unpackedBytes) {
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") +
                      kMainNs + "\"><sheetData>";
    xml.append(unpackedBytes, ' ');
    xml += "</sheetData></worksheet>";
    return makeZip(xlsxParts({xml}, {}), true);
}

std::string makeOds(const SheetRows& rows) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">";
    for (const auto& row : rows) {
        xml += "<table:table-row>";
        for (const auto& v : row) {
            if (v.empty()) {
                xml += "<table:table-cell/>";
            } else {
                xml += "<table:table-cell office:value-type=\"string\"><text:p>" + xmlEscape(v) +
                       "</text:p></table:table-cell>";
            }
        }
        xml += "</table:table-row>";
    }
    xml += "</table:table></office:spreadsheet></office:body></office:document-content>";
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    return makeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                    {"content.xml", xml},
                    {"META-INF/manifest.xml", manifest}});
}

std::string makeCsv(const SheetRows& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += ',';
            const std::string& v = row[c];
            if (v.find_first_of(",\"\n") != std::string::npos) {
                out += '"';
                for (char ch : v) {
                    if (ch == '"') out += '"';
                    out += ch;
                }
                out += '"';
            } else {
                out += v;
            }
        }
        out += "\r\n";
    }
    return out;
}

namespace {

// BIFF8 record: type, length, data.
void record(std::string& out, std::uint32_t type, const std::string& data) {
    put16(out, type);
    put16(out, static_cast<std::uint32_t>(data.size()));
    out += data;
}

std::string bof(std::uint32_t kind) {
    std::string d;
    put16(d, 0x0600);  // BIFF8
    put16(d, kind);    // 0x0005 workbook globals, 0x0010 worksheet
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x06);
    return d;
}

// Texts are written as UTF-16LE ("high byte" strings) so that any text fits.
std::string utf16(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = 0;
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        put16(out, cp & 0xFFFF);  // the tests use the basic plane only
    }
    return out;
}

}  // namespace

std::string makeXls(const SheetRows& rows) {
    // Shared strings and the cells that point at them.
    std::vector<std::string> strings;
    std::string cells;
    std::uint32_t lastRow = 0, lastCol = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].empty()) continue;
            std::string d;
            put16(d, static_cast<std::uint32_t>(r));
            put16(d, static_cast<std::uint32_t>(c));
            put16(d, 15);  // default cell format
            put32(d, static_cast<std::uint32_t>(strings.size()));
            record(cells, 0x00FD, d);  // LABELSST
            strings.push_back(rows[r][c]);
            lastRow = std::max<std::uint32_t>(lastRow, static_cast<std::uint32_t>(r));
            lastCol = std::max<std::uint32_t>(lastCol, static_cast<std::uint32_t>(c));
        }
    }
    std::string sst;
    put32(sst, static_cast<std::uint32_t>(strings.size()));
    put32(sst, static_cast<std::uint32_t>(strings.size()));
    for (const auto& s : strings) {
        const std::string wide = utf16(s);
        put16(sst, static_cast<std::uint32_t>(wide.size() / 2));
        sst += '\x01';
        sst += wide;
    }

    std::string sheet;
    record(sheet, 0x0809, bof(0x0010));
    std::string dim;
    put32(dim, 0);
    put32(dim, lastRow + 1);
    put16(dim, 0);
    put16(dim, lastCol + 1);
    put16(dim, 0);
    record(sheet, 0x0200, dim);  // DIMENSIONS
    sheet += cells;
    record(sheet, 0x000A, "");  // EOF

    // The globals: BOF, code page, padding so that the stream stays out of
    // the compound file's mini stream (at least 4096 bytes), the sheet
    // entry, the strings, EOF.
    std::string globals;
    record(globals, 0x0809, bof(0x0005));
    std::string codepage;
    put16(codepage, 1200);
    record(globals, 0x0042, codepage);
    std::string writeAccess(112, ' ');
    while (globals.size() < 4096) record(globals, 0x005C, writeAccess);
    const std::string sheetName = "Sheet1";
    const std::size_t boundSheetSize = 4 + 8 + sheetName.size();
    const std::size_t sstSize = 4 + sst.size();
    const std::uint32_t sheetOffset =
        static_cast<std::uint32_t>(globals.size() + boundSheetSize + sstSize + 4);
    std::string bound;
    put32(bound, sheetOffset);
    bound += '\0';  // visible
    bound += '\0';  // worksheet
    bound += static_cast<char>(sheetName.size());
    bound += '\0';  // 8-bit characters
    bound += sheetName;
    record(globals, 0x0085, bound);  // BOUNDSHEET
    record(globals, 0x00FC, sst);    // SST
    record(globals, 0x000A, "");
    std::string stream = globals + sheet;

    // Compound file: sector 0 FAT, sector 1 directory, then the stream.
    const std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;
    const std::size_t streamSectors = (stream.size() + 511) / 512;
    if (2 + streamSectors > 128) throw std::runtime_error("xls fixture too large");
    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0');  // class id
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);  // 512-byte sectors
    put16(header, 6);  // 64-byte mini sectors
    header += std::string(6, '\0');
    put32(header, 0);     // directory sectors (version 3: 0)
    put32(header, 1);     // FAT sectors
    put32(header, 1);     // first directory sector
    put32(header, 0);     // transaction signature
    put32(header, 4096);  // mini stream cut-off
    put32(header, kEnd);  // first mini FAT sector
    put32(header, 0);
    put32(header, kEnd);  // first DIFAT sector
    put32(header, 0);
    put32(header, 0);  // DIFAT[0]: the FAT is sector 0
    for (int i = 1; i < 109; ++i) put32(header, kFree);

    std::string fat;
    put32(fat, kFatSect);
    put32(fat, kEnd);
    for (std::size_t i = 0; i < streamSectors; ++i) {
        put32(fat, i + 1 == streamSectors ? kEnd : static_cast<std::uint32_t>(3 + i));
    }
    while (fat.size() < 512) put32(fat, kFree);

    auto entry = [](const std::string& name, std::uint32_t type, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
        std::string e;
        std::string wide = utf16(name);
        e += wide;
        e += std::string(64 - wide.size(), '\0');
        put16(e, static_cast<std::uint32_t>(wide.size() + 2));
        e += static_cast<char>(type);
        e += '\x01';  // black
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e += std::string(16 + 4 + 16, '\0');
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    std::string directory =
        entry("Root Entry", 5, 1, kEnd, 0) +
        entry("Workbook", 2, 0xFFFFFFFF, 2, static_cast<std::uint32_t>(stream.size()));
    while (directory.size() < 512) {
        std::string empty(128, '\0');
        for (int k = 68; k < 80; ++k) empty[k] = '\xFF';
        directory += empty;
    }
    stream.resize(streamSectors * 512, '\0');
    return header + fat + directory + stream;
}

}  // namespace sorvane::test
