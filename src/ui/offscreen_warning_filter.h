// Qt's offscreen platform warns "This plugin does not support
// propagateSizeHints()" each time a window is shown. Without a display that
// is every run of both programs, and the line says nothing about the run: it
// would only stand between a script and the programs' own messages on
// standard error.
#pragma once

#include <QString>
#include <QtGlobal>

namespace qx::ui {

// Installs a Qt message handler that drops that one warning and hands every
// other message to the handler installed before it. Call before the
// application object is made.
void DropOffscreenSizeHintWarning();

bool IsOffscreenSizeHintWarning(QtMsgType type, const QString& message);

}  // namespace qx::ui
