/*
 * Builds the fixed-size "Waiting" dialog and centres it on the free area of its screen, falling
 * back to the primary screen, once before it shows and once after, when its frame is known.
 */
#include "utility/forms/splash_form.h"

#include <QGuiApplication>
#include <QScreen>

namespace qx::utility {

TSplashForm::TSplashForm(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("SplashForm");
    setWindowTitle("Waiting............");
    setFixedSize(250, 59);
}

void TSplashForm::ShowCentred() {
    // Centred before it shows, and again once its frame is known.
    const auto centre = [this] {
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        // Moves only when the centred corner differs, so the second call leaves an already placed
        // window alone.
        if (frame.topLeft() != pos()) move(frame.topLeft());
    };
    centre();
    show();
    centre();
}

}  // namespace qx::utility
