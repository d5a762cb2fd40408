#pragma once

#include <QString>
#include <QWidget>

#include <cstdlib>

namespace corvane::testing {

// Saved as a picture when CORVANE_SCREENSHOT_DIR names a folder (for looking at the view).
inline void photograph(QWidget& widget, const char* name)
{
    if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR"))
        widget.grab().save(QString(folder) + "/" + name + ".png");
}

} // namespace corvane::testing
