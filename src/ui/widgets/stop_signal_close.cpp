#include "ui/widgets/stop_signal_close.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>

#include "platform/stop_signals.h"

namespace qx::ui {
namespace {

constexpr int kStepMs = 50;

}  // namespace

StopSignalClose::StopSignalClose(platform::StopSignals& stopSignals, QWidget& window)
    : signals_(stopSignals), window_(&window) {
    steps_.setInterval(kStepMs);
    connect(&steps_, &QTimer::timeout, this, [this] { Step(); });
    window.installEventFilter(this);
    if (signals_.ReadFd() < 0) return;
    auto* notifier = new QSocketNotifier(signals_.ReadFd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { Arrived(); });
}

bool StopSignalClose::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) shown_ = true;
    return false;
}

void StopSignalClose::Arrived() {
    const int signal = signals_.Take();
    if (signal == 0 || signal_ != 0) return;
    signal_ = signal;
    steps_.start();
    Step();
}

// Runs in whichever event loop is turning: the main one, a round's poll, or
// a box's own.
void StopSignalClose::Step() {
    if (!window_) {
        steps_.stop();
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window_) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;   // the window next time, once that box's handler has gone on
    }
    if (!closeAsked_) {
        if (!shown_) return;
        closeAsked_ = true;
        // A window busy with a round refuses now, stops the round and closes
        // itself once the round has ended.
        if (window_->isVisible()) window_->close();
    }
    if (window_->isVisible()) return;
    steps_.stop();
    QCoreApplication::quit();
}

}  // namespace qx::ui
