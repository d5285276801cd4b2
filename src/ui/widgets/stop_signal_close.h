// A stop signal (SIGTERM, SIGINT) closes the program's main window as a click
// on its close box does, on the window thread, so the close path saves what
// it saves (a station's running round is stopped as its STOP button stops
// it). A box still waiting for an answer is rejected first, so the handler
// that opened it goes on before the window closes; nobody would answer it
// while the program ends. Once the window has closed the event loop ends.
// A window not shown yet (its start-up dialogs still open) is closed once it
// shows. Further signals change nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qx::platform {
class StopSignals;
}

namespace qx::ui {

class StopSignalClose final : public QObject {
public:
    StopSignalClose(platform::StopSignals& stopSignals, QWidget& window);

    // The first signal that closed the window; 0 when none did.
    int Signal() const { return signal_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Arrived();
    void Step();

    platform::StopSignals& signals_;
    QPointer<QWidget> window_;
    QTimer steps_;
    int signal_ = 0;
    bool shown_ = false;   // the window has shown; hidden again means closed
    bool closeAsked_ = false;
};

}  // namespace qx::ui
