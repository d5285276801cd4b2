// Numbers with a fraction in files and texts other tools read (reports,
// dumps, rack descriptions): always a decimal dot. printf's %f and strtod
// follow the C library's locale, which Qt sets from the environment when
// the application object is made, so a German or Russian desktop would
// otherwise write "1,5" and refuse "0.5".
#pragma once

#include <string>
#include <string_view>

namespace qx::platform {

// As printf's "%<width>.<precision>f" in the C locale: rounded to
// precision places, padded with spaces on the left to width.
std::string FixedText(double value, int precision, int width = 0);

// As printf's "%g" in the C locale (six significant digits).
std::string GeneralText(double value);

// The whole text as a number with a decimal dot, as strtod reads it in the
// C locale (a number out of range as ±HUGE_VAL or 0) but with no leading
// blanks; false for anything else, a comma included.
bool ParseDecimal(std::string_view text, double& out);

}  // namespace qx::platform
