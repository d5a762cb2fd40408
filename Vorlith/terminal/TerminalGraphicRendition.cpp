#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// SGR: the attribute of new cells, and the erase attribute that keeps its background.

namespace vorlith {

namespace {

bool colonMarks(uint64_t mask, int64_t index) noexcept
{
    return index < 64 && ((mask >> index) & 1) != 0;
}

uint8_t channel(int64_t v) noexcept { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

} // namespace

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
            return start + 3 < count ? ExtendedColor{Attribute::Color::trueColor(channel(p[start + 1]),
                                                                                  channel(p[start + 2]),
                                                                                  channel(p[start + 3])),
                                                     4}
                                     : ExtendedColor{std::nullopt, 1};
        return {std::nullopt, 1};
    }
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
        return h >= 2 ? ExtendedColor{Attribute::Color::ansi256(channel(p[start + 1])), h} : ExtendedColor{std::nullopt, h};
    if (d == 2 && h >= 5)
        return {Attribute::Color::trueColor(channel(p[start + 2]), channel(p[start + 3]), channel(p[start + 4])), h};
    if (d == 2 && h == 4)
        return {Attribute::Color::trueColor(channel(p[start + 1]), channel(p[start + 2]), channel(p[start + 3])), 4};
    return {std::nullopt, h};
}

// SGR
void Terminal::selectGraphicRendition(const CsiParameters& p, std::span<const uint8_t> collect)
{
    if (!collect.empty())
        return;
    const Attribute::Color oldBackground = curAttr.bg;

    if (p.count() == 1 && p[0] == 0) {
        if (curAttr == Attribute::defaultAttribute())
            return;
        curAttr = Attribute::defaultAttribute();
        curStyleID = cellArena->attributeIdOrDefault(curAttr);
        if (!(oldBackground == Attribute::Color::defaultColor()))
            updateEraseCells(curStyleID);
        return;
    }

    const uint64_t mask = parser.parsColonMask();
    Attribute a = curAttr;
    for (int64_t i = 0; i < p.count();) {
        const int64_t n = p[i];
        int64_t next = i + 1;
        switch (n) {
        case 0:
            a = Attribute::defaultAttribute();
            break;
        case 1: a.style.insert(CharacterStyle::bold); break;
        case 2: a.style.insert(CharacterStyle::dim); break;
        case 3: a.style.insert(CharacterStyle::italic); break;
        case 4: // SGR 4, with an optional underline-style sub-parameter
            if (colonMarks(mask, i) && i + 1 < p.count()) {
                const int64_t s = p[i + 1];
                next = i + 2;
                if (s == 0) {
                    a.style.remove(CharacterStyle::underline);
                    a.underlineStyle = UnderlineStyle::none;
                } else {
                    a.style.insert(CharacterStyle::underline);
                    a.underlineStyle = s <= 5 ? static_cast<UnderlineStyle>(s) : UnderlineStyle::single;
                }
            } else {
                a.style.insert(CharacterStyle::underline);
                a.underlineStyle = UnderlineStyle::single;
            }
            break;
        case 5: a.style.insert(CharacterStyle::blink); break;
        case 7: a.style.insert(CharacterStyle::inverse); break;
        case 8: a.style.insert(CharacterStyle::invisible); break;
        case 9: a.style.insert(CharacterStyle::crossedOut); break;
        case 21:
            a.style.insert(CharacterStyle::underline);
            a.underlineStyle = UnderlineStyle::double_;
            break;
        case 22: a.style.remove(CharacterStyle::bold | CharacterStyle::dim); break;
        case 23: a.style.remove(CharacterStyle::italic); break;
        case 24:
            a.style.remove(CharacterStyle::underline);
            a.underlineStyle = UnderlineStyle::none;
            break;
        case 25: a.style.remove(CharacterStyle::blink); break;
        case 27: a.style.remove(CharacterStyle::inverse); break;
        case 28: a.style.remove(CharacterStyle::invisible); break;
        case 29: a.style.remove(CharacterStyle::crossedOut); break;
        case 38:
        case 48:
        case 58: {
            const ExtendedColor color = parseExtendedColor(i + 1, colonMarks(mask, i), p, mask);
            if (color.color) {
                if (n == 38)
                    a.fg = *color.color;
                else if (n == 48)
                    a.bg = *color.color;
                else
                    a.underlineColor = *color.color;
            }
            next = i + 1 + std::max<int64_t>(color.consumed, 1);
            break;
        }
        case 39: a.fg = Attribute::Color::defaultColor(); break;
        case 49: a.bg = Attribute::Color::defaultColor(); break;
        case 59: a.underlineColor.reset(); break;
        default:
            if (n >= 30 && n <= 37)
                a.fg = Attribute::Color::ansi256(static_cast<uint8_t>(n - 30));
            else if (n >= 40 && n <= 47)
                a.bg = Attribute::Color::ansi256(static_cast<uint8_t>(n - 40));
            else if (n >= 90 && n <= 97)
                a.fg = Attribute::Color::ansi256(static_cast<uint8_t>(n - 82));
            else if (n >= 100 && n <= 107)
                a.bg = Attribute::Color::ansi256(static_cast<uint8_t>(n - 92));
            else
                logInfo("Unknown SGR attribute: " + std::to_string(n) + " " + parameterText(p));
            break;
        }
        i = next;
    }

    if (a == curAttr)
        return;
    const uint32_t id = cellArena->internAttribute(a);
    if (id == CellArena::notInterned) {
        a = Attribute::defaultAttribute();
        curStyleID = 0;
    } else {
        curStyleID = static_cast<uint16_t>(id);
    }
    curAttr = a;
    if (!(curAttr.bg == oldBackground))
        updateEraseCells(curStyleID);
}

// The erase cells for the current background: the default attribute with that background.
void Terminal::updateEraseCells(uint16_t currentId)
{
    Attribute erase;
    erase.bg = curAttr.bg;
    currentEraseAttribute = erase;
    const uint16_t id = erase == curAttr ? currentId : cellArena->attributeIdOrDefault(erase);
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
