#include "platform/decimal_text.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace qx::platform {
namespace {

std::string Padded(std::string text, int width) {
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

std::string Converted(double value, std::chars_format format, int precision) {
    // printf's spellings of the values to_chars would write otherwise.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    // 309 digits before the dot, the sign, the dot and the places.
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, format, precision);
    return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

}  // namespace

std::string FixedText(double value, int precision, int width) {
    return Padded(Converted(value, std::chars_format::fixed, precision < 0 ? 6 : precision), width);
}

std::string GeneralText(double value) { return Converted(value, std::chars_format::general, 6); }

bool ParseDecimal(std::string_view text, double& out) {
    // strtod's own rules (hexadecimal, inf, nan, out of range as ±HUGE_VAL
    // or 0) in the C locale, whatever locale the program runs under.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (!cLocale || text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    const std::string whole(text);
    char* end = nullptr;
    const double value = ::strtod_l(whole.c_str(), &end, cLocale);
    if (end != whole.c_str() + whole.size()) return false;
    out = value;
    return true;
}

}  // namespace qx::platform
