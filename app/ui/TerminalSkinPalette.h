#pragma once

#include "app/model/preferences/TerminalPreferences.h"

#include <QPointer>

namespace vorlith {
class TerminalView;
}

namespace corvane::ui {

// Gives `view` the skin's sixteen ANSI colours now and at every skin change, for as long as
// both live. The connection ends with the returned handle.
[[nodiscard]] Signal<const TerminalVisualSkin&>::Connection followSkinPalette(vorlith::TerminalView* view,
                                                                              TerminalPreferences& preferences);

} // namespace corvane::ui
