#include "xlsx_reader.h"

#include <QFile>
#include <map>
#include <memory>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <vector>

namespace xlsx {

namespace {

namespace iface = orcus::spreadsheet::iface;
using orcus::spreadsheet::col_t;
using orcus::spreadsheet::row_t;

class Strings final : public iface::import_shared_strings {
public:
    std::vector<std::string> all;
    std::size_t append(std::string_view s) override {
        all.emplace_back(s);
        return all.size() - 1;
    }
    std::size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(std::size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t) override {}
    void append_segment(std::string_view s) override { m_segments += s; }
    std::size_t commit_segments() override {
        const std::size_t i = append(m_segments);
        m_segments.clear();
        return i;
    }

private:
    std::string m_segments;
};

class SheetReader final : public iface::import_sheet {
public:
    SheetReader(Sheet* out, const Strings& strings) : m_out(out), m_strings(strings) {}
    void set_auto(row_t r, col_t c, std::string_view s) override {
        put(r, c, QString::fromUtf8(s.data(), static_cast<int>(s.size())));
    }
    void set_string(row_t r, col_t c, orcus::spreadsheet::string_id_t id) override {
        put(r, c,
            id < m_strings.all.size() ? QString::fromStdString(m_strings.all[id]) : QString());
    }
    void set_value(row_t r, col_t c, double value) override { put(r, c, value); }
    void set_bool(row_t r, col_t c, bool value) override { put(r, c, value ? 1.0 : 0.0); }
    void set_date_time(row_t r, col_t c, int year, int month, int day, int, int, double) override {
        put(r, c, QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day));
    }
    void set_format(row_t, col_t, std::size_t) override {}
    void set_format(row_t, col_t, row_t, col_t, std::size_t) override {}
    void fill_down_cells(row_t, col_t, row_t) override {}
    orcus::spreadsheet::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    void put(row_t r, col_t c, Cell value) {
        if (m_out)
            m_out->cells.insert({static_cast<int>(r), static_cast<int>(c)}, std::move(value));
    }
    Sheet* m_out;
    const Strings& m_strings;
};

class Resolver final : public iface::import_reference_resolver {
public:
    orcus::spreadsheet::src_address_t resolve_address(std::string_view text) override {
        long column = 0, row = 0;
        for (const char ch : text) {
            if (ch >= 'A' && ch <= 'Z') column = column * 26 + (ch - 'A' + 1);
            if (ch >= '0' && ch <= '9') row = row * 10 + (ch - '0');
        }
        return {0, static_cast<row_t>(row - 1), static_cast<col_t>(column - 1)};
    }
    orcus::spreadsheet::src_range_t resolve_range(std::string_view text) override {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            const auto a = resolve_address(text);
            return {a, a};
        }
        return {resolve_address(text.substr(0, colon)), resolve_address(text.substr(colon + 1))};
    }
};

class Factory final : public iface::import_factory {
public:
    explicit Factory(Sheet& first) : m_first(first) {}
    iface::import_reference_resolver* get_reference_resolver(
        orcus::spreadsheet::formula_ref_context_t) override {
        return &m_resolver;
    }
    iface::import_shared_strings* get_shared_strings() override { return &m_strings; }
    iface::import_sheet* append_sheet(orcus::spreadsheet::sheet_t index,
                                      std::string_view name) override {
        m_sheets.push_back(
            std::make_unique<SheetReader>(m_sheets.empty() ? &m_first : nullptr, m_strings));
        m_byName[std::string(name)] = m_sheets.back().get();
        m_byIndex[index] = m_sheets.back().get();
        return m_sheets.back().get();
    }
    iface::import_sheet* get_sheet(std::string_view name) override {
        const auto it = m_byName.find(std::string(name));
        return it == m_byName.end() ? nullptr : it->second;
    }
    iface::import_sheet* get_sheet(orcus::spreadsheet::sheet_t index) override {
        const auto it = m_byIndex.find(index);
        return it == m_byIndex.end() ? nullptr : it->second;
    }
    void finalize() override {}

private:
    Sheet& m_first;
    Resolver m_resolver;
    Strings m_strings;
    std::vector<std::unique_ptr<SheetReader>> m_sheets;
    std::map<std::string, SheetReader*> m_byName;
    std::map<orcus::spreadsheet::sheet_t, SheetReader*> m_byIndex;
};

}  // namespace

bool Sheet::isNumber(int row, int column) const {
    const auto it = cells.find({row, column});
    return it != cells.end() && std::holds_alternative<double>(*it);
}

double Sheet::number(int row, int column) const {
    return isNumber(row, column) ? std::get<double>(cells.value({row, column})) : 0;
}

QString Sheet::text(int row, int column) const {
    const auto it = cells.find({row, column});
    return it != cells.end() && std::holds_alternative<QString>(*it) ? std::get<QString>(*it)
                                                                     : QString();
}

int Sheet::rowCount() const {
    int rows = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) rows = qMax(rows, it.key().first + 1);
    return rows;
}

Sheet read(const QString& path, QString* error) {
    Sheet sheet;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return sheet;
    }
    const QByteArray bytes = file.readAll();
    try {
        Factory factory(sheet);
        orcus::orcus_xlsx reader(&factory);
        reader.read_stream(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return Sheet{};
    }
    return sheet;
}

}  // namespace xlsx
