#pragma once

#include "app/model/preferences/TerminalPreferences.h"

class QWidget;

namespace corvane::ui {

// The application's one settings window: made on first use, brought back, centred and
// activated on every later open. Its sections come with the settings views.
class SettingsWindowOpener {
public:
    static void open(TerminalPreferences& preferences);
    // The window once opened, or null.
    [[nodiscard]] static QWidget* window();
};

} // namespace corvane::ui
