#include "ui/jpeg_file.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>
#include <string_view>

#include "platform/file_replace.h"

namespace qx::ui {
namespace {

// libjpeg ends the process on an error unless told otherwise: its errors
// jump back to the one frame that called it, which holds no C++ objects.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}

// Plain C data only between setjmp and the last libjpeg call. The picture is
// made in memory (*out, malloc'ed by libjpeg, the caller frees it), so the
// file is written whole or not at all.
bool Compress(unsigned char** out, unsigned long* outSize, const unsigned char* pixels, int width, int height,
              long stride, int quality) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<long>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool SaveJpeg(const QImage& image, const std::string& path, int quality, std::string* error) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        if (error) *error = "no picture";
        return false;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(&bytes, &size, rgb.constBits(), rgb.width(), rgb.height(),
                             static_cast<long>(rgb.bytesPerLine()), quality);
    const std::unique_ptr<unsigned char, void (*)(void*)> owned(bytes, &std::free);
    if (!ok || !bytes) {
        if (error) *error = "the picture could not be compressed";
        return false;
    }
    return platform::ReplaceFileWhole(path, std::string_view(reinterpret_cast<const char*>(bytes), size), error);
}

}  // namespace qx::ui
