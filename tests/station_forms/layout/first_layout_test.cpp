// The port panels at start, without a layout file: where "Reset Layout" puts
// them in the window as shown, as many to a column as the box's height holds,
// on each screen size, with 50 ports. Screenshots go to the build folder's
// form_grabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>

#include <vector>

#include "station/forms/main/port_panel.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"
#include "support/layout_check.h"

namespace qx::test {
namespace {

class FirstLayoutTest : public MainFormTest {
protected:
    std::vector<QRect> PanelRects() const {
        std::vector<QRect> rects;
        for (int port = 0; port < form_->BuiltPanels(); ++port) rects.push_back(form_->Panel(port)->geometry());
        return rects;
    }
};

TEST_F(FirstLayoutTest, TheFirstLayoutIsTheOneResetLayoutGives) {
    if (!TestScreen().isValid()) return RerunAtScreens({{1366, 768}, {1366, 728}, {1920, 1080}});
    constexpr int kPorts = 50;
    LoadRack(std::vector<sim::DriveConfig>(kPorts, Drive(false)), kPorts);
    ASSERT_EQ(Start(), station::StartOutcome::Ready);
    // As the program shows it: the window, then what its first showing does.
    form_->show();
    form_->FormShow();
    QApplication::processEvents();
    const std::vector<QRect> first = PanelRects();
    ASSERT_EQ(first.size(), static_cast<std::size_t>(kPorts));

    const int boxHeight = Child<QScrollArea>(*form_, "StyleScrollBox")->viewport()->height();
    const int rows = boxHeight / station::kStylePanelHeight;
    ASSERT_GE(rows, 1);
    for (int port = 0; port < kPorts; ++port)
        EXPECT_EQ(first[static_cast<std::size_t>(port)],
                  QRect(port / rows * station::kStylePanelWidth, port % rows * station::kStylePanelHeight,
                        station::kStylePanelWidth, station::kStylePanelHeight))
            << "port " << port + 1 << " of " << rows << " rows in a box " << boxHeight << " high";

    form_->RefreshBtnClick();
    QApplication::processEvents();
    const QSize s = TestScreen();
    SaveLayoutGrab(*form_, "layout_" + std::to_string(s.width()) + "x" + std::to_string(s.height()) +
                               "_first_layout_50ports");
    form_->ResetLayoutClick();
    EXPECT_EQ(PanelRects(), first) << "Reset Layout moved the panels of the first layout";
}

}  // namespace
}  // namespace qx::test
