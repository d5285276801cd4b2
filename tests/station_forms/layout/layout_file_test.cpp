// The station window started over a layout file "Style.cs" that does not
// place every panel (one left by a start without drives, which holds [Main]
// alone, or by one with fewer ports) or that puts the window off the screen:
// on each screen size, every drive's panel shows, the window stands on the
// screen with room for its title bar, nothing is cut or overlaps; "Reset
// Layout" always brings every panel back onto the grid. Screenshots go to
// the build folder's form_grabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

#include <fstream>

#include "station/forms/main/port_panel.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"
#include "support/layout_check.h"

namespace qx::test {
namespace {

struct LayoutFileCase {
    const char* name;
    const char* text;
};

// The files a station may find beside it.
const LayoutFileCase kLayoutFiles[] = {
    {"main_only", "[Main]\nLeft=87\nTop=6\nWidth=1192\nHeight=755\n"},
    {"two_ports_saved",
     "[Style]\nPortPanel0=Left 0 Top 0 Width 249 Height 129\nPortPanel1=Left 0 Top 129 Width 249 Height 129\n"
     "[Main]\nLeft=87\nTop=6\nWidth=1192\nHeight=755\n"},
    {"window_beyond_the_screen", "[Main]\nLeft=5000\nTop=4000\nWidth=1192\nHeight=755\n"},
    {"window_before_the_screen", "[Main]\nLeft=-3000\nTop=-2000\nWidth=1192\nHeight=755\n"},
    {"small_window_in_the_far_corner", "[Main]\nLeft=1900\nTop=1060\nWidth=100\nHeight=100\n"},
};

class StationLayoutFileTest : public MainFormTest, public ::testing::WithParamInterface<int> {
protected:
    // Every drive's panel shown, inside the scrolled area; the window on
    // the screen's free area with room for its title bar; a sound layout.
    void ExpectEveryPanelShown(const std::string& name) {
        station::TMainForm& form = *form_;
        QApplication::processEvents();
        for (int port = 0; port < GetParam(); ++port)
            EXPECT_TRUE(form.Panel(port)->isVisible()) << name << ": port " << port + 1 << " not shown";
        const QRect free = form.screen()->availableGeometry();
        EXPECT_TRUE(free.contains(form.frameGeometry())) << name << ": the window is off the screen";
        EXPECT_GE(form.geometry().top() - free.top(), kTitleBarHeight) << name << ": no room for the title bar";
        EXPECT_EQ(LayoutFaults(form), std::vector<std::string>{}) << name << Joined(LayoutFaults(form));
        const QSize s = TestScreen();
        SaveLayoutGrab(form, "layout_" + std::to_string(s.width()) + "x" + std::to_string(s.height()) + "_style_" +
                                 name + "_" + std::to_string(GetParam()) + "ports");
    }
};

TEST_P(StationLayoutFileTest, EveryDrivesPanelShows) {
    if (!TestScreen().isValid()) return RerunAtScreens({{1366, 768}, {1366, 728}, {1920, 1080}});
    const int ports = GetParam();
    LoadRack(std::vector<sim::DriveConfig>(static_cast<std::size_t>(ports), Drive(false)), ports);
    for (const LayoutFileCase& c : kLayoutFiles) {
        std::ofstream(programDir_.path() / "Style.cs") << c.text;
        ASSERT_EQ(Start(), station::StartOutcome::Ready) << c.name;
        form_->show();
        form_->RefreshBtnClick();
        ExpectEveryPanelShown(c.name);

        // Pinned, as at start: Reset Layout still puts every panel on the grid.
        ASSERT_TRUE(Child<QToolButton>(*form_, "PinSBtn")->isChecked());
        form_->Panel(ports - 1)->move(-2000, -2000);
        Child<QToolButton>(*form_, "SpeedButton2")->click();
        const int rows = std::max(Child<QScrollArea>(*form_, "StyleScrollBox")->viewport()->height() /
                                      station::kStylePanelHeight, 1);
        for (int port = 0; port < ports; ++port)
            EXPECT_EQ(form_->Panel(port)->pos(),
                      QPoint(port / rows * station::kStylePanelWidth, port % rows * station::kStylePanelHeight))
                << c.name << ": port " << port + 1;
        ExpectEveryPanelShown(std::string(c.name) + "_reset");
        form_.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, StationLayoutFileTest, ::testing::Values(2, 8));

}  // namespace
}  // namespace qx::test
