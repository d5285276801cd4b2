// SIGTERM and SIGINT close a program's window as its close box does, on the
// window thread: a box still open is answered "no" first and its handler goes
// on, a window busy with a round refuses once and closes itself later, a
// window not shown yet is closed once it shows, and then the loop ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <csignal>

#include "platform/stop_signals.h"
#include "ui/widgets/stop_signal_close.h"

namespace qx::test {
namespace {

// Refuses its first close, as the station's window does during a round, and
// closes itself a little later, as it does once the round has ended.
class BusyOnceWindow final : public QWidget {
public:
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (++closeEvents == 1) {
            event->ignore();
            QTimer::singleShot(100, this, [this] { close(); });
            return;
        }
        event->accept();
    }
};

constexpr int kGiveUpMs = 20'000;

// The application's loop until something ends it; 99 when nothing did. The
// last window's close does not end it here, so what ends it is the signal's.
int RunLoop() {
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    giveUp.start(kGiveUpMs);
    QApplication::setQuitOnLastWindowClosed(false);
    const int status = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(true);
    return status;
}

TEST(StopSignalClose, AnOpenBoxIsAnsweredThenTheWindowClosesAndTheLoopEnds) {
    platform::StopSignals stopSignals;
    ASSERT_TRUE(stopSignals.Installed());
    BusyOnceWindow window;
    ui::StopSignalClose stopClose(stopSignals, window);
    window.show();

    int boxResult = -1;
    bool windowOpenAfterBox = false;
    QTimer::singleShot(0, &window, [&] {
        QDialog box(&window);
        box.setModal(true);
        QTimer::singleShot(50, &box, [] { raise(SIGTERM); });
        boxResult = box.exec();
        // The handler that opened the box goes on before the window closes.
        windowOpenAfterBox = window.isVisible();
        raise(SIGINT);   // a second signal while closing changes nothing
    });
    EXPECT_EQ(RunLoop(), 0) << "the loop did not end by itself";
    EXPECT_EQ(boxResult, QDialog::Rejected);
    EXPECT_TRUE(windowOpenAfterBox);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.closeEvents, 2) << "refused once while busy, then closed";
    EXPECT_EQ(stopClose.Signal(), SIGTERM);
}

// A window that has closed by itself (its handler still running) is not
// waited for.
TEST(StopSignalClose, AWindowAlreadyClosedEndsTheLoopAtOnce) {
    platform::StopSignals stopSignals;
    QWidget window;
    ui::StopSignalClose stopClose(stopSignals, window);
    window.show();
    window.close();
    QTimer::singleShot(0, &window, [] { raise(SIGTERM); });
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_EQ(stopClose.Signal(), SIGTERM);
}

TEST(StopSignalClose, AWindowNotShownYetIsClosedOnceItShows) {
    platform::StopSignals stopSignals;
    QWidget window;
    ui::StopSignalClose stopClose(stopSignals, window);
    raise(SIGTERM);   // during start-up, before the window
    bool hiddenAfterWait = false;
    QTimer::singleShot(300, &window, [&] {
        hiddenAfterWait = !window.isVisible();
        window.show();
    });
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_TRUE(hiddenAfterWait) << "nothing was closed before the window showed";
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(stopClose.Signal(), SIGTERM);
}

}  // namespace
}  // namespace qx::test
