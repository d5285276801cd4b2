#include "ui/offscreen_warning_filter.h"

#include <atomic>

namespace qx::ui {
namespace {

std::atomic<QtMessageHandler> g_next{nullptr};

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsOffscreenSizeHintWarning(type, message)) return;
    if (const QtMessageHandler next = g_next.load()) next(type, context, message);
}

}  // namespace

bool IsOffscreenSizeHintWarning(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()");
}

void DropOffscreenSizeHintWarning() {
    // Qt hands back its default handler when none was installed before.
    const QtMessageHandler previous = qInstallMessageHandler(Filter);
    if (previous != Filter) g_next.store(previous);
}

}  // namespace qx::ui
