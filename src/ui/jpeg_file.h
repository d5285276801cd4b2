// Saving a picture as a baseline JPEG file through libjpeg.
#pragma once

#include <string>

class QImage;

namespace qx::ui {

inline constexpr int kJpegQuality = 90;

// The file is replaced whole: false, with the reason in error when given,
// and the file as it was (no new file left behind) when the picture is empty
// or the file cannot be written.
bool SaveJpeg(const QImage& image, const std::string& path, int quality = kJpegQuality, std::string* error = nullptr);

}  // namespace qx::ui
