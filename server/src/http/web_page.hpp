#pragma once

#include <string_view>

#include "http/response.hpp"

namespace sorvane::http {

// The student's exam page for a phone's browser: GET /exam, and its scripts, styles and
// font under /exam/. Same origin as the API, so the page needs no other host.
bool isWebPagePath(std::string_view path);
Response webPage(const Request& request);
// Reads the font from the disk now: the page is served on the I/O threads, which
// must never wait on a disk.
void loadWebPage();

// Where Debian's fonts-lao puts the Lao typeface the page is drawn in.
inline constexpr std::string_view kLaoFontFile = "/usr/share/fonts/truetype/lao/Phetsarath_OT.ttf";

}  // namespace sorvane::http
