/*
 * Keeps a user's edited terminal colours as a small record and expands them into a full
 * specification on demand. Nothing derived is stored: spec() starts from the built-in source skin
 * and lays the record's colours over it, so a change to a built-in skin also reaches the interface
 * colours of its copies. The store at the end holds the record that the `custom` case reads back
 * through spec().
 */
#include "app/model/skins/CustomTerminalSkin.h"

namespace corvane {

CustomTerminalSkin CustomTerminalSkin::copying(TerminalVisualSkin skin, std::string name)
{
    const auto spec = skin.spec();
    return {
        .id = Uuid::random(),
        .sourceSkinID = std::string(skin.rawValue()),
        .name = std::move(name),
        .foregroundHex = spec.foregroundHex,
        .backgroundHex = spec.backgroundHex,
        .caretHex = spec.caretHex,
        .ansi = spec.ansi,
    };
}

TerminalVisualSkin CustomTerminalSkin::sourceSkin() const
{
    const auto skin = TerminalVisualSkin::fromRawValue(sourceSkinID);
    // Returning `custom` here would let spec() call back into itself through the active skin
    // without end.
    if (!skin || *skin == TerminalVisualSkin::custom)
        return TerminalVisualSkin::midnight;
    return *skin;
}

std::vector<HexColor> CustomTerminalSkin::resolvedANSI() const
{
    auto palette = sourceSkin().ansi();
    // Both bounds matter: 3 own entries replace entries 0 to 2 of 16, and with 20 the last 4 are
    // ignored.
    for (std::size_t i = 0; i < palette.size() && i < ansi.size(); ++i)
        palette[i] = ansi[i];
    return palette;
}

bool CustomTerminalSkin::isDark() const
{
    const double r = static_cast<double>((backgroundHex >> 16) & 0xFF);
    const double g = static_cast<double>((backgroundHex >> 8) & 0xFF);
    const double b = static_cast<double>(backgroundHex & 0xFF);
    // Channels run from 0 to 255, so 0x121725 gives 3.83 + 16.45 + 2.67 = 22.95, which is dark.
    return (r * 0.2126 + g * 0.7152) + b * 0.0722 < 150;
}

TerminalSkinSpec CustomTerminalSkin::spec() const
{
    auto spec = sourceSkin().spec();
    spec.symbolName = "paintpalette";
    spec.isDark = isDark();
    spec.accent = colorFromHex(caretHex);
    spec.foregroundHex = foregroundHex;
    spec.backgroundHex = backgroundHex;
    spec.caretHex = caretHex;
    spec.ansi = resolvedANSI();
    return spec;
}

Json CustomTerminalSkin::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "sourceSkinID", sourceSkinID, coding);
    put(j, "name", name, coding);
    put(j, "foregroundHex", foregroundHex, coding);
    put(j, "backgroundHex", backgroundHex, coding);
    put(j, "caretHex", caretHex, coding);
    put(j, "ansi", ansi, coding);
    return j;
}

CustomTerminalSkin CustomTerminalSkin::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .id = required<Uuid>(j, "id", coding),
        .sourceSkinID = required<std::string>(j, "sourceSkinID", coding),
        .name = required<std::string>(j, "name", coding),
        .foregroundHex = required<HexColor>(j, "foregroundHex", coding),
        .backgroundHex = required<HexColor>(j, "backgroundHex", coding),
        .caretHex = required<HexColor>(j, "caretHex", coding),
        .ansi = required<std::vector<HexColor>>(j, "ansi", coding),
    };
}

namespace {
std::optional<CustomTerminalSkin>& activeSkin()
{
    static std::optional<CustomTerminalSkin> skin;
    return skin;
}
} // namespace

// The reference stays bound to the stored optional, so a later setActive() shows through it.
const std::optional<CustomTerminalSkin>& CustomTerminalSkinStore::active() { return activeSkin(); }

void CustomTerminalSkinStore::setActive(std::optional<CustomTerminalSkin> skin) { activeSkin() = std::move(skin); }

} // namespace corvane
