#pragma once

#include "app/model/preferences/TerminalPreferences.h"

class QWidget;

namespace corvane::ui {

// The one About window of the process: made on first use, hidden (not destroyed) when
// closed, and brought back centred, in front and active on every later open.
namespace AboutWindowOpener {

void open(TerminalPreferences& preferences);
// The window, none before the first open.
[[nodiscard]] QWidget* window();

} // namespace AboutWindowOpener

} // namespace corvane::ui
