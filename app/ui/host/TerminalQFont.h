#pragma once

#include "app/model/preferences/TerminalFontResolver.h"

#include <QFont>

namespace corvane::ui {

// The Qt font a terminal view draws a resolved font with: the primary family, then one family
// name per cascade face (its full name, which picks exactly that face), so the view draws what
// the primary lacks from the cascade first. Size and style are left to the caller.
[[nodiscard]] QFont terminalQFont(const TerminalFont& font);

} // namespace corvane::ui
