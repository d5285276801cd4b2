/*
 * Lays the port panels on a grid filled column after column and computes the scroll ranges that
 * cover them. GridRows gives the rows that fit the box, GridPosition maps an index to a column and
 * a row, and Place builds the panels in index order while raising the ranges. Start-up and Reset
 * Layout force at least one row. A resize gives nothing when the panels are pinned or no row fits,
 * so the panels stay where they are.
 */
#include "station/panels/panel_grid.h"

#include <algorithm>
#include <limits>

namespace qx::station {
namespace {

// Panels[i] is always port i. The ranges grow to the largest right and bottom edges, and a count
// of 0 or less leaves both empty and zero.
PanelPlacement Place(int count, int rows, int panelWidth, int panelHeight) {
    PanelPlacement placement;
    for (int i = 0; i < count; ++i) {
        placement.Panels.push_back(GridPosition(i, rows, panelWidth, panelHeight));
        placement.Range.Raise(placement.Panels.back());
    }
    return placement;
}

}  // namespace

namespace {

// An edge whatever the rectangle holds: the sum in 64 bits, held to int.
int FarEdge(int start, int extent) {
    // The 64-bit sum keeps, for example, INT_MAX plus 1 from overflowing before it is clamped back
    // into int.
    const long long edge = static_cast<long long>(start) + extent;
    return static_cast<int>(std::clamp<long long>(edge, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void ScrollRange::Raise(const PanelRect& panel) {
    // The ranges only grow from 0, so panels lying wholly at negative coordinates leave them at 0.
    Horizontal = std::max(Horizontal, FarEdge(panel.Left, panel.Width));
    Vertical = std::max(Vertical, FarEdge(panel.Top, panel.Height));
}

int PanelLoopCount(int portCount, int builtPanels) {
    // For example, portCount 64 and builtPanels 40 give 40; a negative argument gives 0.
    return std::max(0, std::min({portCount, builtPanels, kMaxPanels}));
}

int GridRows(int boxHeight, int panelHeight) {
    if (boxHeight <= 0 || panelHeight <= 0) return 0;
    // Integer division drops a partial row: a box of 250 with panels of 100 gives 2 rows.
    return boxHeight / panelHeight;
}

PanelRect GridPosition(int port, int rows, int panelWidth, int panelHeight) {
    // Clamping to one row keeps the division and modulo off zero. For example, rows 3, port 7,
    // width 120 and height 80 give column 2, row 1, that is Left 240 and Top 80.
    rows = std::max(rows, 1);
    return {(port / rows) * panelWidth, (port % rows) * panelHeight, panelWidth, panelHeight};
}

PanelPlacement BuildPanelGrid(int portCount, int boxHeight, int panelWidth, int panelHeight) {
    const int rows = std::max(GridRows(boxHeight, panelHeight), 1);
    // Uses the default builtPanels of 50, because no panel is built yet.
    return Place(PanelLoopCount(portCount), rows, panelWidth, panelHeight);
}

PanelPlacement ResetLayout(int portCount, int builtPanels, int boxHeight, int panelWidth, int panelHeight) {
    const int rows = std::max(GridRows(boxHeight, panelHeight), 1);
    return Place(PanelLoopCount(portCount, builtPanels), rows, panelWidth, panelHeight);
}

std::optional<PanelPlacement> RegridOnResize(bool pinned, int portCount, int builtPanels, int boxHeight,
                                             int panelWidth, int panelHeight) {
    if (pinned) return std::nullopt;
    const int rows = GridRows(boxHeight, panelHeight);
    // Unlike start-up and reset, a box too short for one row does not force a row here.
    if (rows == 0) return std::nullopt;
    return Place(PanelLoopCount(portCount, builtPanels), rows, panelWidth, panelHeight);
}

}  // namespace qx::station
