#include "ui/widgets/tall_font_fit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <QtMath>

#include <algorithm>

namespace qx::ui {

int LeastLineHeight(const QWidget& w) {
    // A label's hint follows the text it holds now; one set later needs a line.
    if (auto* label = qobject_cast<const QLabel*>(&w))
        return std::max(label->minimumSizeHint().height(),
                        QFontMetrics(label->font()).height() + 2 * label->frameWidth() + 2 * label->margin());
    // A button's hint is a whole standard button's; a small one needs its text.
    if (auto* button = qobject_cast<const QPushButton*>(&w); button && !button->text().isEmpty())
        return button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).height() +
               2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    return w.minimumSizeHint().height();
}

void GrowToLeastHeight(QWidget& w) {
    const int least = LeastLineHeight(w);
    if (w.height() < least) w.resize(w.width(), least);
}

namespace {

template <typename Visit>
void ForOwnControls(const QWidget& dialog, Visit visit) {
    for (QObject* o : dialog.children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) visit(*w);
}

}  // namespace

double TallFontScale(const QWidget& dialog) {
    double scale = 1.0;
    ForOwnControls(dialog, [&](const QWidget& w) {
        const int least = LeastLineHeight(w);
        // One pixel more: the rounded top and bottom may each lose half.
        if (w.height() > 0 && least > w.height()) scale = std::max(scale, (least + 1.0) / w.height());
    });
    return scale;
}

void ScaleHeights(QWidget& dialog, double scale) {
    if (scale <= 1.0) return;
    ForOwnControls(dialog, [&](QWidget& w) {
        const QRect g = w.geometry();
        const int top = qRound(g.top() * scale);
        w.setGeometry(g.left(), top, g.width(), qRound((g.top() + g.height()) * scale) - top);
    });
    dialog.setFixedSize(dialog.width(), qRound(dialog.height() * scale));
}

}  // namespace qx::ui
