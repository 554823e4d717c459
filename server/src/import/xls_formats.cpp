// What freexl leaves out of an xls file: the number format of each number
// cell (a code saved as 7 under "000" shows 007) and the text result of a
// formula. libgsf opens the OLE2 container; the BIFF8 records of the
// workbook stream are read here.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>

#include "import/cells.hpp"
#include "import/number_format.hpp"
#include "import/utf8.hpp"

namespace sorvane::import {

namespace {

enum : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kDateMode = 0x0022,
    kBoundSheet = 0x0085,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kFormula = 0x0006,
    kString = 0x0207,
    kDimension = 0x0200,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kBlank = 0x0201,
    kMulBlank = 0x00BE,
    kBoolErr = 0x0205,
    kRString = 0x00D6,
};

// freexl allocates the cells a sheet's DIMENSION record claims (16 bytes
// each) before it reads any: beyond this many, the claim must be backed by
// cell records.
constexpr std::uint64_t kFreeClaimedCells = 1u << 20;
constexpr std::uint64_t kClaimedCellsPerRecord = 64;

struct Record {
    std::uint16_t type = 0;
    std::string_view data;
};

class Records {
public:
    explicit Records(std::string_view stream) : m_stream(stream) {}
    void seek(std::size_t at) { m_at = at; }
    std::optional<Record> next() {
        if (m_at + 4 > m_stream.size()) return std::nullopt;
        const std::uint16_t type = u16(m_stream, m_at);
        const std::size_t length = u16(m_stream, m_at + 2);
        if (m_at + 4 + length > m_stream.size()) return std::nullopt;
        Record r{type, m_stream.substr(m_at + 4, length)};
        m_at += 4 + length;
        return r;
    }
    static std::uint16_t u16(std::string_view s, std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                          static_cast<unsigned char>(s[at + 1]) << 8);
    }
    static std::uint32_t u32(std::string_view s, std::size_t at) {
        return u16(s, at) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16;
    }

private:
    std::string_view m_stream;
    std::size_t m_at = 0;
};

// An XLUnicodeString (16-bit length) at `at`: Latin-1 or UTF-16 characters.
std::string unicodeString(std::string_view data, std::size_t at) {
    if (at + 3 > data.size()) return {};
    const std::size_t count = Records::u16(data, at);
    const bool wide = static_cast<unsigned char>(data[at + 2]) & 0x01;
    std::size_t p = at + 3;
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (wide) {
            if (p + 2 > data.size()) break;
            std::uint32_t c = Records::u16(data, p);
            p += 2;
            if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // no surrogate pairs in a format code
            appendUtf8(out, c);
        } else {
            if (p + 1 > data.size()) break;
            appendUtf8(out, static_cast<unsigned char>(data[p++]));
        }
    }
    return out;
}

double rkNumber(std::uint32_t rk) {
    double value = 0;
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

double ieee(std::string_view data, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = bits << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<std::string> workbookStream(std::string_view bytes) {
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                           static_cast<gsf_off_t>(bytes.size()), FALSE);
    if (!input) return std::nullopt;
    std::unique_ptr<GsfInput, void (*)(gpointer)> inputOwner(input, g_object_unref);
    GsfInfile* container = gsf_infile_msole_new(input, nullptr);
    if (!container) return std::nullopt;
    std::unique_ptr<GsfInfile, void (*)(gpointer)> containerOwner(container, g_object_unref);
    GsfInput* stream = gsf_infile_child_by_name(container, "Workbook");
    if (!stream) stream = gsf_infile_child_by_name(container, "Book");  // BIFF5
    if (!stream) return std::nullopt;
    std::unique_ptr<GsfInput, void (*)(gpointer)> streamOwner(stream, g_object_unref);
    const gsf_off_t size = gsf_input_size(stream);
    if (size <= 0 || size > 64 * 1024 * 1024) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    if (!gsf_input_read(stream, out.size(), reinterpret_cast<guint8*>(out.data()))) {
        return std::nullopt;
    }
    return out;
}

class Formats {
public:
    void readGlobals(Records& records) {
        while (auto r = records.next()) {
            if (r->type == kEof) break;
            const std::string_view d = r->data;
            if (r->type == kFormat && d.size() >= 2) {
                m_codes[Records::u16(d, 0)] = unicodeString(d, 2);
                checkNumberFormat(m_codes[Records::u16(d, 0)]);
            } else if (r->type == kXf && d.size() >= 4) {
                m_cellFormats.push_back(Records::u16(d, 2));
            } else if (r->type == kDateMode && d.size() >= 2) {
                m_date1904 = Records::u16(d, 0) == 1;
            } else if (r->type == kBoundSheet && d.size() >= 6) {
                m_sheets.push_back(Records::u32(d, 0));
                if (!m_firstSheet && static_cast<unsigned char>(d[5]) == 0) {
                    m_firstSheet = Records::u32(d, 0);
                }
            }
        }
    }
    std::optional<std::size_t> firstSheet() const { return m_firstSheet; }
    const std::vector<std::size_t>& sheets() const { return m_sheets; }
    std::string shown(double value, std::size_t xf) const {
        const unsigned id = xf < m_cellFormats.size() ? m_cellFormats[xf] : 0;
        auto it = m_codes.find(id);
        return formatNumber(value, it != m_codes.end() ? it->second : builtinNumberFormat(id),
                            m_date1904);
    }

private:
    std::map<unsigned, std::string> m_codes;
    std::vector<unsigned> m_cellFormats;
    bool m_date1904 = false;
    std::optional<std::size_t> m_firstSheet;
    std::vector<std::size_t> m_sheets;
};

// The cells a sheet's substream claims and the cell records it really holds.
void checkSheetClaim(Records& records) {
    auto bof = records.next();
    if (!bof || bof->type != kBof) return;
    std::uint64_t claimed = 0, cells = 0;
    while (auto r = records.next()) {
        const std::string_view d = r->data;
        if (r->type == kEof) break;
        switch (r->type) {
            case kDimension:
                if (d.size() >= 14) {
                    const std::uint64_t rows = Records::u32(d, 4), columns = Records::u16(d, 10);
                    claimed = std::max(claimed, rows * columns);
                } else if (d.size() >= 10) {  // BIFF5: 16-bit rows
                    claimed = std::max<std::uint64_t>(
                        claimed, std::uint64_t{Records::u16(d, 2)} * Records::u16(d, 6));
                }
                break;
            case kMulRk:
                cells += d.size() >= 6 ? (d.size() - 6) / 6 : 0;
                break;
            case kMulBlank:
                cells += d.size() >= 6 ? (d.size() - 6) / 2 : 0;
                break;
            case kNumber:
            case kRk:
            case kFormula:
            case kLabelSst:
            case kLabel:
            case kBlank:
            case kBoolErr:
            case kRString:
                ++cells;
                break;
            default:
                break;
        }
    }
    if (claimed > kFreeClaimedCells && claimed > cells * kClaimedCellsPerRecord) {
        refuse("damaged", "The file is damaged: a sheet claims far more cells than it holds.");
    }
}

}  // namespace

void checkXlsClaims(std::string_view bytes) {
    const auto stream = workbookStream(bytes);
    if (!stream) refuseDamaged();
    Records records(*stream);
    auto first = records.next();
    if (!first || first->type != kBof) refuseDamaged();
    Formats formats;
    formats.readGlobals(records);
    for (std::size_t at : formats.sheets()) {
        records.seek(at);
        checkSheetClaim(records);
    }
}

void readXlsFormats(std::string_view bytes, CellGrid& grid) {
    const auto stream = workbookStream(bytes);
    if (!stream) return;  // freexl's values stand
    Records records(*stream);
    auto first = records.next();
    if (!first || first->type != kBof || first->data.size() < 2 ||
        Records::u16(first->data, 0) != 0x0600) {
        return;  // not BIFF8
    }
    Formats formats;
    formats.readGlobals(records);
    if (!formats.firstSheet()) return;
    records.seek(*formats.firstSheet());
    auto bof = records.next();
    if (!bof || bof->type != kBof) return;
    std::optional<std::pair<std::size_t, std::size_t>> pendingString;  // a formula's text cell
    while (auto r = records.next()) {
        const std::string_view d = r->data;
        if (r->type == kEof) break;
        if (r->type == kString && pendingString) {
            grid.set(pendingString->first, pendingString->second, unicodeString(d, 0));
            pendingString.reset();
            continue;
        }
        pendingString.reset();
        if (d.size() < 6) continue;
        const std::size_t row = Records::u16(d, 0), col = Records::u16(d, 2);
        if (r->type == kNumber && d.size() >= 14) {
            grid.set(row, col, formats.shown(ieee(d, 6), Records::u16(d, 4)));
        } else if (r->type == kRk && d.size() >= 10) {
            grid.set(row, col, formats.shown(rkNumber(Records::u32(d, 6)), Records::u16(d, 4)));
        } else if (r->type == kMulRk && d.size() >= 12) {
            for (std::size_t at = 4, c = col; at + 6 <= d.size() - 2; at += 6, ++c) {
                grid.set(row, c,
                         formats.shown(rkNumber(Records::u32(d, at + 2)), Records::u16(d, at)));
            }
        } else if (r->type == kFormula && d.size() >= 14) {
            const bool special = static_cast<unsigned char>(d[12]) == 0xFF &&
                                 static_cast<unsigned char>(d[13]) == 0xFF;
            const std::size_t size = d.size() >= 22 ? Records::u16(d, 20) : 0;
            const unsigned char last =
                size > 0 && 22 + size <= d.size() ? static_cast<unsigned char>(d[21 + size]) : 0;
            if (!special && (last == 0x08 || last == 0x17)) {
                // A text formula ("ST" & ...) saved with a number: its text was never
                // saved (LibreOffice's xls export does this).
                grid.erase(row, col);
                grid.markUncalculated(row, col);
            } else if (!special) {
                grid.set(row, col, formats.shown(ieee(d, 6), Records::u16(d, 4)));
            } else if (d[6] == 0) {
                pendingString = {row, col};  // the text follows in a STRING record
            } else if (d[6] == 1) {
                grid.set(row, col, d[8] ? "TRUE" : "FALSE");
            }
        }
    }
}

}  // namespace sorvane::import
