/*
 * Puts the current skin's terminal palette on a view, then repeats it at each skin change.
 */
#include "app/ui/TerminalSkinPalette.h"

#include "Vorlith/view/TerminalView.h"

namespace corvane::ui {

Signal<const TerminalVisualSkin&>::Connection followSkinPalette(vorlith::TerminalView* view,
                                                                TerminalPreferences& preferences)
{
    if (!view)
        return {};
    view->installColors(preferences.skin().terminalPalette());
    // Guarded, since the callback may outlive the view; a change then does nothing.
    QPointer<vorlith::TerminalView> held(view);
    return preferences.skin.changes().connect([held](const TerminalVisualSkin& skin) {
        if (held)
            held->installColors(skin.terminalPalette());
    });
}

} // namespace corvane::ui
