// Without a display both programs drop Qt's offscreen size-hint warning and
// nothing else: every other message still reaches the handler before them.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

#include "ui/offscreen_warning_filter.h"

namespace qx::ui {
namespace {

std::vector<std::string> g_seen;

void Record(QtMsgType, const QMessageLogContext&, const QString& message) { g_seen.push_back(message.toStdString()); }

TEST(OffscreenWarningFilter, DropsOnlyTheSizeHintWarning) {
    g_seen.clear();
    const QtMessageHandler before = qInstallMessageHandler(Record);
    DropOffscreenSizeHintWarning();
    DropOffscreenSizeHintWarning();   // a second install keeps one filter in front of Record
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("This plugin does not support propagateSizeHints() either");
    qWarning("QXcbConnection: could not connect to display");
    qInfo("This plugin does not support propagateSizeHints()");
    qInstallMessageHandler(before);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"This plugin does not support propagateSizeHints() either",
                                                "QXcbConnection: could not connect to display",
                                                "This plugin does not support propagateSizeHints()"}));
}

}  // namespace
}  // namespace qx::ui
