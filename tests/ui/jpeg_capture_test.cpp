/*
 * Tests the window-capture path: a grab callback supplies a QImage, CaptureWindowImage writes it
 * as a JPEG, and SaveJpeg does the encoding. Results are checked with the identify and djpeg
 * command-line tools. The tests cover three cases: a good capture, captures that cannot be saved
 * at all, and a capture whose write runs past a file-size limit in a child process.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "settings/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "ui/jpeg_file.h"
#include "ui/window_capture.h"

namespace qx::ui {
namespace {

// Returns the command's standard output, or the output prefixed with "exit N: " when pclose
// reports a nonzero raw wait status, so a failing tool never compares equal to an expected string.
std::string Shell(const std::string& command) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    const int status = ::pclose(p);
    return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

QImage Picture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // A colour that varies with position so the encoder has real content; for example pixel
        // (40, 100) gets red 280 % 256 = 24, green 300 % 256 = 44 and blue 128.
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, 128));
    }
    return image;
}

TEST(WindowCapture, WritesAJpegOfTheWindowSizeAtQuality90) {
    test::TempDir dir;
    const std::string path = dir.file("Image_0614101112.jpg");
    int taken = 0;
    // The counter proves the grab callback runs exactly once per capture.
    ASSERT_TRUE(CaptureWindowImage(path, [&] {
        ++taken;
        return Picture(321, 123);
    }));
    EXPECT_EQ(taken, 1);
    // %Q reports the estimated JPEG quality, so this checks the format, the 321x123 size and
    // quality 90 in one call.
    EXPECT_EQ(Shell("identify -format '%m %w %h %Q' '" + path + "'"), "JPEG 321 123 90");
    const std::string ppm = dir.file("decoded.ppm");
    // An empty string means djpeg printed nothing and exited 0, so the file decodes as well as
    // parses.
    EXPECT_EQ(Shell("djpeg -pnm -outfile '" + ppm + "' '" + path + "'"), "");
    EXPECT_EQ(test::ReadBytes(ppm).substr(0, 15), "P6\n321 123\n255\n");
}

TEST(WindowCapture, NothingIsLeftWhenItCannotBeSaved) {
    test::TempDir dir;
    // A null image must fail without creating the file, and the later empty-callback case must
    // fail the same way.
    EXPECT_FALSE(SaveJpeg(QImage(), dir.file("empty.jpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.jpg")));
    EXPECT_FALSE(SaveJpeg(Picture(8, 8), dir.file("no/such/folder.jpg")));
    EXPECT_FALSE(CaptureWindowImage(dir.file("none.jpg"), {}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WindowCapture, ACaptureThatDoesNotFitLeavesTheOldFileAndSaysWhy) {
    test::TempDir dir;
    const std::string path = dir.file("Image_0614101112.jpg");
    test::WriteBytes(path, "an earlier capture");
    // The capture runs in a child process with a size limit of 512, which the 321x123 JPEG
    // exceeds; the child returns True only if the capture fails and reports the write error text.
    EXPECT_EQ(test::RunInChild(512, [&] {
                  std::string why;
                  return !CaptureWindowImage(path, [] { return Picture(321, 123); }, &why) &&
                         why == "write: File too large";
              }),
              test::ChildOutcome::True);
    EXPECT_EQ(test::ReadBytes(path), "an earlier capture");
    // The count of one shows that no partial or temporary file remains beside the earlier capture.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";
}

}  // namespace
}  // namespace qx::ui
