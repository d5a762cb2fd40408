/*
 * Builds localization keys from the raw enum texts and looks up their titles, so changing a raw
 * text also changes the key it needs.
 */
#include "app/model/preferences/AppearanceTypes.h"

#include "app/model/L10n.h"

namespace corvane {

std::string titleKey(GlassMaterial material) { return "glass.material." + std::string(toString(material)); }

std::string titleKey(TerminalCursorShape shape) { return "cursor.shape." + std::string(toString(shape)); }

std::string title(GlassMaterial material) { return L10n::string(titleKey(material)); }

std::string title(TerminalCursorShape shape) { return L10n::string(titleKey(shape)); }

} // namespace corvane
