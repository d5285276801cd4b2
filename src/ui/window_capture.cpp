/*
 * Pending events are handled once before the window's picture is taken and saved as a JPEG; a
 * missing callback fails with "no window".
 */
#include "ui/window_capture.h"

#include <QCoreApplication>
#include <QImage>

#include "ui/jpeg_file.h"

namespace qx::ui {

bool CaptureWindowImage(const std::string& path, const std::function<QImage()>& takeWindowImage,
                        std::string* error) {
    if (!takeWindowImage) {
        if (error) *error = "no window";
        return false;
    }
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    return SaveJpeg(takeWindowImage(), path, kJpegQuality, error);
}

}  // namespace qx::ui
