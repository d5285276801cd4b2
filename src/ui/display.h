// Whether anybody can see the program's windows, one answer for both
// programs. With no platform chosen (QT_QPA_PLATFORM, -platform) and neither
// an X11 nor a Wayland display named, Qt is put on its offscreen platform;
// a program on the offscreen or minimal platform shows nothing, so nobody
// can answer a box, press a button or close a window.
#pragma once

namespace qx::ui {

// Before the application object is made.
void UseOffscreenWithoutDisplay();

// Once it is made: Qt runs on a platform that shows nothing.
bool NoDisplay();

}  // namespace qx::ui
