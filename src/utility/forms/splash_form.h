// "Waiting............": an empty window shown while a drive is read.
#pragma once

#include <QWidget>

namespace qx::utility {

class TSplashForm final : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);
    // Shown centred on the desktop it is on (the primary screen's free area
    // before it has one), without waiting: the window thread goes on.
    void ShowCentred();
};

}  // namespace qx::utility
