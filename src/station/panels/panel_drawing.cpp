/*
 * Turns one port's record into a PanelDrawing and, for a redraw, does so for each panel in index
 * order. DrawPortPanel keeps no state: a port that is not connected stays hidden. A connected port
 * starts yellow with its serial number or its capacity, then turns lime on a pass or red on a fail
 * with a fail text. UpdateDrawPanel draws only while it holds the port scan mutex and returns an
 * empty list when it cannot take it.
 */
#include "station/panels/panel_drawing.h"

#include <algorithm>
#include <cstdio>

#include "qxlib/base/debug_print.h"
#include "qxlib/error_items/error_items.h"
#include "qxlib/settings/global_parameter.h"
#include "station/panels/panel_grid.h"
#include "station/ports/port_scan_lock.h"

namespace qx::station {
namespace {

// The index into StepStatus that FailText reads to choose the temperature form of the caption.
constexpr std::size_t kTemperatureStep = kItemCheckTemperature;

std::string Format(const char* format, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The first matching case wins: two or more bad units, then exactly one, then a failed temperature
// step, then the step name of DisplayCode. For example, BadUnitCount 1 with BadUnitIndex 3 gives
// "Fail (code)(03)".
std::string FailText(const PortRecord& r) {
    const std::string code(ErrorItemCode(r.DisplayCode));
    if (r.BadUnitCount >= 2) return Format("Fail (%s)(- -)", code.c_str());
    if (r.BadUnitCount == 1) return Format("Fail (%s)(%2.2d)", code.c_str(), r.BadUnitIndex);
    if (r.StepStatus[kTemperatureStep] == kStepFailed) {
        return Format("Fail (%s), Temperature:%d", code.c_str(), static_cast<int>(r.Temperature));
    }
    const std::string step(ErrorItemStepName(r.DisplayCode));
    return Format("(%s) %s Fail", code.c_str(), step.c_str());
}

}  // namespace

PanelDrawing DrawPortPanel(int port, const PortRecord& r, const CapacityAfterPass& capacityAfterPass) {
    PanelDrawing d;
    if (!r.Connected) {
        // A USB device that is not one of our drives: named, but left hidden.
        if (r.Present) d.caption = "Not QX";
        return d;
    }
    d.visible = true;
    d.color = kPanelYellow;
    std::string status;
    // Without a serial number the capacity stands in as the caption, for example CapacityMB 512
    // gives "512 MB", and the step gauge is reset.
    if (r.SerialNumber[0] != '\0') {
        d.serialText = std::string(PortText(r.SerialNumber));
    } else {
        status = Format("%d MB", r.CapacityMB);
        d.resetGauge = true;
    }
    if (r.Wwn[0] != '\0') d.wwnText = std::string(PortText(r.Wwn));
    // A pass or a fail result replaces the serial or capacity caption chosen above.
    if (r.OverallResult == kResultPass) {
        status = "Pass";
        d.color = kPanelLime;
        if (capacityAfterPass) status = Format("Pass - %d MB", capacityAfterPass(port));
    }
    if (r.OverallResult == kResultFail) {
        d.color = kPanelRed;
        status = FailText(r);
    }
    // A status left empty happens when the serial is known and there is no result yet. The caption
    // then stays nullopt, so the panel keeps its current text.
    if (!status.empty()) d.caption = status;
    return d;
}

std::vector<PanelDrawing> UpdateDrawPanel(const std::array<PortRecord, kPortCount>& ports, int portCount,
                                          int builtPanels, const CapacityAfterPass& capacityAfterPass) {
    // The rescan holds the same mutex while it redraws; the owner may take it
    // again, and every call takes it, the first included. Without it nothing
    // is drawn.
    const platform::NamedMutexHold hold(PortScanMutex());
    if (!hold.Held()) {
        DebugPrint("Panels not redrawn, the port scan lock cannot be used: %s\r\n", hold.Problem().c_str());
        return {};
    }
    // Never more drawings than panels were built. A negative count yields an empty vector, the
    // same as a failed lock.
    const int drawn = PanelLoopCount(portCount, builtPanels);
    std::vector<PanelDrawing> drawings;
    for (int i = 0; i < drawn; ++i)
        drawings.push_back(DrawPortPanel(i, ports[static_cast<std::size_t>(i)], capacityAfterPass));
    return drawings;
}

}  // namespace qx::station
