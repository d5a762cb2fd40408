/*
 * Manages the list of custom skins, the id of the active one and the skin setting, which together
 * decide what CustomTerminalSkinStore holds. The copy operations append to the list, then set the
 * active id, then switch to the custom skin, so the id already names a listed skin when it is
 * shown. Edits replace the list entry and then refresh the store themselves, while deletion picks
 * the skin to show next.
 */
#include "app/model/preferences/TerminalPreferences.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

void TerminalPreferences::refreshActiveCustomSkin()
{
    if (skin() == TerminalVisualSkin::custom)
        CustomTerminalSkinStore::setActive(activeCustomSkin());
    else
        CustomTerminalSkinStore::setActive(std::nullopt);
}

std::optional<CustomTerminalSkin> TerminalPreferences::activeCustomSkin() const
{
    // An id that matches no listed skin gives the same empty result as no id at all.
    if (!activeCustomSkinID())
        return std::nullopt;
    for (const auto& custom : customSkins())
        if (custom.id == *activeCustomSkinID())
            return custom;
    return std::nullopt;
}

std::string TerminalPreferences::customSkinCopyName(std::string_view base) const
{
    const auto taken = [&](const std::string& name) {
        return std::any_of(customSkins().begin(), customSkins().end(),
                           [&](const CustomTerminalSkin& s) { return s.name == name; });
    };
    auto candidate = L10n::format("settings.skin.copy_name", {std::string(base)});
    // Numbering starts at 2 because the plain copy name counts as the first. The lowest free
    // number wins: with "X Copy" and "X Copy 3" taken, the result is "X Copy 2".
    for (std::int64_t n = 2; taken(candidate); ++n)
        candidate = L10n::format("settings.skin.copy_name_number", {std::string(base), n});
    return candidate;
}

void TerminalPreferences::copyBuiltInSkin(TerminalVisualSkin source)
{
    // The call cannot bounce back here for ever, since duplicateCurrentSkin only hands over
    // built-in skins.
    if (source == TerminalVisualSkin::custom) {
        duplicateCurrentSkin();
        return;
    }
    auto copy = CustomTerminalSkin::copying(source, customSkinCopyName(source.displayName()));
    // The id is read before the copy is moved into the list.
    const auto id = copy.id;
    customSkins.modify([&](auto& list) { list.push_back(std::move(copy)); });
    activeCustomSkinID.set(id);
    skin.set(TerminalVisualSkin::custom);
}

void TerminalPreferences::duplicateCustomSkin(const Uuid& id)
{
    const auto& list = customSkins();
    const auto it = std::find_if(list.begin(), list.end(), [&](const CustomTerminalSkin& s) { return s.id == id; });
    if (it == list.end())
        return;
    const CustomTerminalSkin original = *it;
    auto copy = CustomTerminalSkin::copying(original.sourceSkin(), customSkinCopyName(original.name));
    copy.foregroundHex = original.foregroundHex;
    copy.backgroundHex = original.backgroundHex;
    copy.caretHex = original.caretHex;
    // The resolved palette is stored, so a skin with a short palette gets a duplicate with a
    // complete one.
    copy.ansi = original.resolvedANSI();
    const auto newID = copy.id;
    customSkins.modify([&](auto& skins) { skins.push_back(std::move(copy)); });
    activeCustomSkinID.set(newID);
    skin.set(TerminalVisualSkin::custom);
}

void TerminalPreferences::duplicateCurrentSkin()
{
    if (skin() == TerminalVisualSkin::custom) {
        if (activeCustomSkinID())
            duplicateCustomSkin(*activeCustomSkinID());
        else
            // The custom skin with no id shows midnight: copy what the user sees.
            copyBuiltInSkin(TerminalVisualSkin::midnight);
        return;
    }
    copyBuiltInSkin(skin());
}

void TerminalPreferences::selectCustomSkin(const Uuid& id)
{
    const auto& list = customSkins();
    if (std::none_of(list.begin(), list.end(), [&](const CustomTerminalSkin& s) { return s.id == id; }))
        return;
    activeCustomSkinID.set(id);
    skin.set(TerminalVisualSkin::custom);
}

void TerminalPreferences::updateActiveCustomSkin(const std::function<void(CustomTerminalSkin&)>& edit)
{
    if (!activeCustomSkinID())
        return;
    auto list = customSkins();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const CustomTerminalSkin& s) { return s.id == *activeCustomSkinID(); });
    if (it == list.end())
        return;
    CustomTerminalSkin copy = *it;
    edit(copy);
    // Invalid UTF-8 is repaired first, so the trimming works on well-formed text.
    copy.name = std::string(text::trimmed(text::repairedUtf8(copy.name)));
    // The stored list still holds the old name at this point, so blanking a skin called "Polar
    // Copy" yields "Polar Copy 2".
    if (copy.name.empty())
        copy.name = customSkinCopyName(copy.sourceSkin().displayName());
    *it = std::move(copy);
    customSkins.set(std::move(list));
    // Setting the list does not update the active copy in the store, so without this call an edit
    // would not show.
    refreshActiveCustomSkin();
}

void TerminalPreferences::deleteActiveCustomSkin()
{
    if (!activeCustomSkinID())
        return;
    const Uuid id = *activeCustomSkinID();
    customSkins.modify(
        [&](auto& list) { std::erase_if(list, [&](const CustomTerminalSkin& s) { return s.id == id; }); });
    // This runs after the removal, so back() is the last of the remaining skins, and an empty list
    // leads to midnight.
    const std::optional<Uuid> next = customSkins().empty() ? std::nullopt
                                                           : std::optional<Uuid>(customSkins().back().id);
    activeCustomSkinID.set(next);
    if (!next)
        skin.set(TerminalVisualSkin::midnight);
    else
        selectCustomSkin(*next);
}

} // namespace corvane
