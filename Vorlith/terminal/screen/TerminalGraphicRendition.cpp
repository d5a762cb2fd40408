/*
 * Turns a list of SGR parameters into the attribute that new cells are written with.
 * selectGraphicRendition walks the list over a copy of the two key words and, if they changed,
 * interns the result in cellArena and stores curAttr, curAttrKey and curStyleID, three views of
 * one attribute that have to change together. When the background differs, updateEraseCells
 * rebuilds the erase attribute and its two prepared cells. resetCurrentAttribute reaches the
 * default state without a parameter list.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// SGR: the attribute of new cells, and the erase attribute that keeps its background.

namespace vorlith {

namespace {

// Bit i says that a colon follows parameter i. From index 64 on there is no bit to read, and
// shifting that far would be undefined.
bool colonMarks(uint64_t mask, int64_t index) noexcept { return index < 64 && ((mask >> index) & 1) != 0; }

uint8_t channel(int64_t v) noexcept { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

} // namespace

// start is the index of the colour kind, right after 38, 48 or 58; the number of parameters used,
// returned next to the colour, is counted from there.
Terminal::ExtendedColor Terminal::parseExtendedColor(int64_t start, bool colonForm, const CsiParameters& p,
                                                     uint64_t colonMask) const
{
    const int64_t count = p.count();
    if (start >= count)
        return {std::nullopt, 0};
    const int64_t d = p[start];
    if (!colonForm) {
        if (d == 5)
            return start + 1 < count ? ExtendedColor{Attribute::Color::ansi256(channel(p[start + 1])), 2}
                                     : ExtendedColor{std::nullopt, 1};
        if (d == 2)
            return start + 3 < count
                       ? ExtendedColor{Attribute::Color::trueColor(channel(p[start + 1]), channel(p[start + 2]),
                                                                   channel(p[start + 3])),
                                       4}
                       : ExtendedColor{std::nullopt, 1};
        return {std::nullopt, 1};
    }
    // Moves e to the last parameter that colons link to start, so h is the length of the group,
    // kind included. For 38:2::10:20:30 start is 1, e stops at 5 and h is 5.
    int64_t e = start;
    if (start < count - 1 && start < 64) {
        while (colonMarks(colonMask, e)) {
            const int64_t old = e;
            ++e;
            if (old > 62 || e >= count - 1)
                break;
        }
    }
    const int64_t h = e - start + 1;
    if (d == 5)
        return h >= 2 ? ExtendedColor{Attribute::Color::ansi256(channel(p[start + 1])), h}
                      : ExtendedColor{std::nullopt, h};
    // With five or more in the group, the one after the kind is a colour space and is skipped.
    // With four, as in 38:2:10:20:30, the channels follow the kind directly.
    if (d == 2 && h >= 5)
        return {Attribute::Color::trueColor(channel(p[start + 2]), channel(p[start + 3]), channel(p[start + 4])), h};
    if (d == 2 && h == 4)
        return {Attribute::Color::trueColor(channel(p[start + 1]), channel(p[start + 2]), channel(p[start + 3])), 4};
    return {std::nullopt, h};
}

// SGR. The walk edits the attribute in its key form (InternedAttributeKey): a field is
// a mask and a shift, equality is two words and the key is what the table looks up.
void Terminal::selectGraphicRendition(CsiParameters p)
{
    using Key = InternedAttributeKey;
    constexpr uint64_t fgMask = Key::foregroundMask;
    constexpr uint64_t bgMask = Key::backgroundMask;
    const Key old = curAttrKey;

    if (p.count() == 1 && p[0] == 0) {
        if (old == Key{})
            return;
        curAttr = Attribute::defaultAttribute();
        curAttrKey = Key{};
        curStyleID = cellArena->attributeIdOrDefault(curAttrKey);
        // Tests the old key, since curAttrKey has been cleared by now; without a background the
        // erase cells need no change.
        if ((old.word0 & bgMask) != 0)
            updateEraseCells(curAttrKey, curStyleID);
        return;
    }

    constexpr uint64_t underlineStyleMask = Key::underlineStyleMask;
    constexpr uint64_t ansiKind = Key::paletteColorCode;
    constexpr uint64_t trueKind = Key::trueColorCode;
    constexpr int bgShift = Key::backgroundShift;
    const auto style = [](uint8_t bits) { return uint64_t{bits} << Key::styleShift; };
    const auto underlineStyle = [](UnderlineStyle u) {
        return uint64_t{static_cast<uint8_t>(u)} << Key::underlineStyleShift;
    };
    const auto channelCode = [](int64_t v) { return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, 255)); };

    const uint64_t mask = parser.parsColonMask();
    uint64_t w0 = old.word0;
    uint64_t w1 = old.word1;
    const int64_t* v = p.base();
    const int64_t count = p.count();
    for (int64_t i = 0; i < count;) {
        const int64_t n = v[i];
        int64_t next = i + 1;
        switch (n) {
        // A 0 inside a longer list drops what came before it: 1;0;3 ends as italic alone.
        case 0:
            w0 = 0;
            w1 = 0;
            break;
        case 1: w0 |= style(CharacterStyle::bold); break;
        case 2: w0 |= style(CharacterStyle::dim); break;
        case 3: w0 |= style(CharacterStyle::italic); break;
        case 4: // SGR 4, with an optional underline-style sub-parameter
            // 4:0 removes the underline, 4:1 to 4:5 pick a style, and a larger number gives a
            // single line. In 4;3 no colon follows the 4, so the 3 is read next and means italic.
            if (colonMarks(mask, i) && i + 1 < count) {
                const int64_t s = v[i + 1];
                next = i + 2;
                if (s == 0)
                    w0 = (w0 & ~(underlineStyleMask | style(CharacterStyle::underline)));
                else
                    w0 = (w0 & ~underlineStyleMask) | style(CharacterStyle::underline)
                         | underlineStyle(s <= 5 ? static_cast<UnderlineStyle>(s) : UnderlineStyle::single);
            } else {
                w0 = (w0 & ~underlineStyleMask) | style(CharacterStyle::underline)
                     | underlineStyle(UnderlineStyle::single);
            }
            break;
        case 5: w0 |= style(CharacterStyle::blink); break;
        case 7: w0 |= style(CharacterStyle::inverse); break;
        case 8: w0 |= style(CharacterStyle::invisible); break;
        case 9: w0 |= style(CharacterStyle::crossedOut); break;
        // The underline style is a number in a bit field, not a set of flags, so the old value is
        // cleared first; otherwise the two would mix.
        case 21:
            w0 = (w0 & ~underlineStyleMask) | style(CharacterStyle::underline)
                 | underlineStyle(UnderlineStyle::double_);
            break;
        case 22: w0 &= ~style(CharacterStyle::bold | CharacterStyle::dim); break;
        case 23: w0 &= ~style(CharacterStyle::italic); break;
        case 24: w0 &= ~(underlineStyleMask | style(CharacterStyle::underline)); break;
        case 25: w0 &= ~style(CharacterStyle::blink); break;
        case 27: w0 &= ~style(CharacterStyle::inverse); break;
        case 28: w0 &= ~style(CharacterStyle::invisible); break;
        case 29: w0 &= ~style(CharacterStyle::crossedOut); break;
        case 38:
        case 48:
        case 58: {
            uint64_t code = 0;
            bool hasColor = false;
            if (!colonMarks(mask, i)) {
                // 38;5;n and 38;2;r;g;b straight from the values
                const int64_t d = i + 1 < count ? v[i + 1] : -1;
                if (d == 5 && i + 2 < count) {
                    code = ansiKind | channelCode(v[i + 2]);
                    hasColor = true;
                    next = i + 3;
                } else if (d == 2 && i + 4 < count) {
                    code = trueKind | (channelCode(v[i + 2]) << 16) | (channelCode(v[i + 3]) << 8)
                           | channelCode(v[i + 4]);
                    hasColor = true;
                    next = i + 5;
                } else {
                    // Steps over the kind alone, so what follows an incomplete colour is read as
                    // SGR codes of its own: 38;2;1 turns on bold.
                    next = i + 2;
                }
            } else {
                const ExtendedColor color = parseExtendedColor(i + 1, true, p, mask);
                if (color.color) {
                    code = Key::colorCode(*color.color);
                    hasColor = true;
                }
                next = i + 1 + std::max<int64_t>(color.consumed, 1);
            }
            // Without a colour the target keeps its old value, though the parameters are used up.
            // 58 replaces the whole second word, and the added marker tells a chosen underline
            // colour from the 0 that 59 leaves.
            if (hasColor) {
                if (n == 38)
                    w0 = (w0 & ~fgMask) | code;
                else if (n == 48)
                    w0 = (w0 & ~bgMask) | (code << bgShift);
                else
                    w1 = code + Key::underlineColorSet;
            }
            break;
        }
        case 39: w0 &= ~fgMask; break;
        case 49: w0 &= ~bgMask; break;
        case 59: w1 = 0; break;
        // The bright codes continue the palette at 8, so 91 gives 91 - 82 = 9 and 100 gives 100 -
        // 92 = 8. An unknown code is logged and the rest of the list still applies.
        default:
            if (n >= 30 && n <= 37)
                w0 = (w0 & ~fgMask) | ansiKind | static_cast<uint64_t>(n - 30);
            else if (n >= 40 && n <= 47)
                w0 = (w0 & ~bgMask) | ((ansiKind | static_cast<uint64_t>(n - 40)) << bgShift);
            else if (n >= 90 && n <= 97)
                w0 = (w0 & ~fgMask) | ansiKind | static_cast<uint64_t>(n - 82);
            else if (n >= 100 && n <= 107)
                w0 = (w0 & ~bgMask) | ((ansiKind | static_cast<uint64_t>(n - 92)) << bgShift);
            else
                logInfo("Unknown SGR attribute: " + std::to_string(n) + " " + parameterText(p));
            break;
        }
        i = next;
    }

    if (w0 == old.word0 && w1 == old.word1)
        return;
    Key key{w0, w1};
    const uint32_t id = cellArena->internAttribute(key);
    // If the key could not be interned, the default attribute and id 0 are used, so attribute, key
    // and id still agree. The test comes before the cast to 16 bits.
    if (id == CellArena::notInterned) {
        key = Key{};
        curAttr = Attribute::defaultAttribute();
        curStyleID = 0;
    } else {
        curAttr = key.attribute();
        curStyleID = static_cast<uint16_t>(id);
    }
    curAttrKey = key;
    if (((key.word0 ^ old.word0) & bgMask) != 0)
        updateEraseCells(key, curStyleID);
}

// The erase cells for the current background: the default attribute with that background.
void Terminal::updateEraseCells(uint16_t currentId) { updateEraseCells(curAttrKey, currentId); }

void Terminal::updateEraseCells(const InternedAttributeKey& current, uint16_t currentId)
{
    // Keeps the background bits and drops the rest, underline colour included. When current holds
    // nothing but a background, the erase key equals it and currentId is reused without a lookup.
    const InternedAttributeKey erase{current.word0 & InternedAttributeKey::backgroundMask, 0};
    currentEraseAttribute = erase.attribute();
    const uint16_t id = erase == current ? currentId : cellArena->attributeIdOrDefault(erase);
    currentEraseBlankCell = PackedCell{uint64_t{id} << PackedCell::attributeShift};
    currentEraseSpaceCell = PackedCell{currentEraseBlankCell.rawValue + 128};
}

// DECSTR and RIS: back to the default attribute; the erase cells change only when a
// background was set.
void Terminal::resetCurrentAttribute()
{
    if (curAttr == Attribute::defaultAttribute())
        return;
    const bool hadBackground = !(curAttr.bg == Attribute::Color::defaultColor());
    curAttr = Attribute::defaultAttribute();
    // Has to be cleared before updateEraseCells(curStyleID), which reads curAttrKey; a stale key
    // would bring the old background back into the erase cells.
    curAttrKey = InternedAttributeKey{};
    curStyleID = cellArena->attributeIdOrDefault(curAttr);
    if (hadBackground)
        updateEraseCells(curStyleID);
}

// XTPUSHSGR
void Terminal::pushGraphicRendition(const CsiParameters& p)
{
    logInfo("CSI # { not implemented - XTPUSHSGR with " + parameterText(p));
}

} // namespace vorlith
