#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "import/number_format.hpp"

namespace sorvane::import {
namespace {

TEST(NumberFormat, ACellShowsWhatTheSheetShows) {
    const std::vector<std::tuple<double, const char*, const char*>> cases = {
        {7, "000", "007"},
        {12, "00000", "00012"},
        {1234, "000", "1234"},
        {12, "General", "12"},
        {3.5, "General", "3.5"},
        {20240001, "General", "20240001"},
        {12, "@", "12"},
        {7, "\"ST\"000", "ST007"},
        {7, "\"ST-\"0", "ST-7"},
        {7.5, "0.00", "7.50"},
        {1234567, "#,##0", "1,234,567"},
        {0.5, "0%", "50%"},
        {-3, "0;(0)", "(3)"},
        {-3, "000", "-003"},
        {1234.5, "#,##0.00_);[Red](#,##0.00)", "1,234.50 "},
        {45536, "dd/mm/yyyy", "2024-09-01"},
        {45536, "yyyy\\-mm\\-dd", "2024-09-01"},
        {45536, "[$-409]mmmm d, yyyy", "2024-09-01"},
        {45536.75, "m/d/yy h:mm", "2024-09-01 18:00:00"},
        {0.75, "h:mm", "18:00:00"},
        {0.5, "mm:ss", "12:00:00"},
        {1, "yyyy-mm-dd", "1900-01-01"},
        {60, "yyyy-mm-dd", "1900-02-29"},
        {61, "yyyy-mm-dd", "1900-03-01"},
        {12.25, "0.0E+00", "12.25"},
    };
    for (const auto& [value, code, shown] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(formatNumber(value, code), shown) << value;
    }
    // A workbook that counts its days from 1904.
    EXPECT_EQ(formatNumber(44074, "yyyy-mm-dd", true), "2024-09-01");
}

TEST(NumberFormat, BuiltInIdsAreTheirCodes) {
    EXPECT_EQ(formatNumber(45536, builtinNumberFormat(14)), "2024-09-01");
    EXPECT_EQ(formatNumber(7, builtinNumberFormat(1)), "7");
    EXPECT_EQ(formatNumber(7, builtinNumberFormat(2)), "7.00");
    EXPECT_EQ(formatNumber(7, builtinNumberFormat(49)), "7");
    EXPECT_EQ(builtinNumberFormat(0), "General");
    EXPECT_EQ(builtinNumberFormat(200), "General");
}

}  // namespace
}  // namespace sorvane::import
