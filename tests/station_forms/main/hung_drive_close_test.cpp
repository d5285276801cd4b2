// The close (the close box, or SIGTERM through it) while a drive hangs in
// its switch to vendor mode: the round is stopped as STOP stops it, the
// switch given up, the round logged, and the window closes within seconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "sim/config/faults.h"
#include "sim/rack/sim_drive.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"

namespace qx::test {
namespace {

constexpr qint64 kCloseTestLimitMs = 60'000;

TEST_F(MainFormTest, TheCloseDoesNotWaitForAHungSwitch) {
    sim::DriveConfig produced = Drive(false);
    produced.state = sim::ControllerState::Firmware;
    produced.vendorMode = false;
    LoadRack({produced, Drive(true)}, 4);
    ASSERT_EQ(Start(), station::StartOutcome::Ready);
    form_->show();
    form_->FormShow();
    form_->RefreshBtnClick();
    auto* start = Child<QPushButton>(*form_, "ExecuteBtn");
    ASSERT_TRUE(start->isEnabled());
    // Its next request never answers (until its time-out, minutes away).
    machine_->Rack().Find(DrivePath(1))->AddFault(sim::FaultRule::Of(sim::FaultKind::Hang).Times(1));

    station::StationActivity& activity = form_->Core().Activity();
    QElapsedTimer closing;
    bool closeAsked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closeAsked || activity.Now() != station::Activity::Switching) return;
        closeAsked = true;
        closing.start();
        EXPECT_FALSE(form_->close()) << "closed under a round";
    });
    watch.start(5);
    QTimer::singleShot(0, start, [start] { start->click(); });
    QElapsedTimer limit;
    limit.start();
    while ((!closeAsked || form_->isVisible()) && limit.elapsed() < kCloseTestLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    watch.stop();
    ASSERT_TRUE(closeAsked) << "the round never switched its drives";
    EXPECT_FALSE(form_->isVisible()) << "the window stayed open";
    EXPECT_LT(closing.elapsed(), 5000) << "the close waited for the hung drive";
    EXPECT_EQ(activity.Now(), station::Activity::Closing);
    const std::string log = ReadAll(form_->Results().LogFile().LogFileName);
    EXPECT_NE(log.find("C00"), std::string::npos) << "the stopped round was logged: " << log;
    EXPECT_TRUE(Exists("QXMPTOOL.ini"));
}

}  // namespace
}  // namespace qx::test
