// Fixed-layout windows drawn for the desktop's usual font height, on a
// desktop whose font draws taller lines (URW's Nimbus fonts, Noto Sans Mono):
// each control grows to the least height its font needs, and a dialog grows
// downwards as a whole so its rows keep their order and gaps.
#pragma once

class QWidget;

namespace qx::ui {

// The least height at which w shows a line of its text whole in its font.
int LeastLineHeight(const QWidget& w);

// w made at least LeastLineHeight tall, growing downwards.
void GrowToLeastHeight(QWidget& w);

// The factor by which the tops and heights of dialog's own controls must
// grow so that each gets its least height: 1 where the font fits the design.
double TallFontScale(const QWidget& dialog);

// The dialog's own controls' tops and heights, and its fixed height, times
// scale (from TallFontScale before any scaling).
void ScaleHeights(QWidget& dialog, double scale);

}  // namespace qx::ui
