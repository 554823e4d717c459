#pragma once

#include <string>
#include <string_view>

namespace sorvane::import {

// The format code of one of Excel's built-in number formats (ids 0 to 49 and
// the East Asian date ids), or "General" for an id it does not know.
std::string builtinNumberFormat(unsigned id);

// A number cell as a sheet with this format code shows it: "000" gives 007,
// "0.00" 7.50, "#,##0" 1,234, "0%" 50%, literal text kept ("ST"000 gives
// ST007); a date or time format gives yyyy-MM-dd, yyyy-MM-dd HH:mm:ss or
// HH:mm:ss whatever its own order; "General", "@" and anything else give the
// plain number (12, 3.5).
std::string formatNumber(double value, std::string_view code, bool date1904 = false);

// The plain number: integers without a decimal point, others with up to 15
// significant digits.
std::string generalNumber(double value);

// A spreadsheet serial day number as a date (and time, when it has one).
std::string serialDateTime(double serial, bool date1904, bool withDate, bool withTime);

}  // namespace sorvane::import
