/*
 * Holds two rules for selecting with the pointer: whether the finished selection is copied, and
 * how fast the view scrolls while the drag is near an edge. Both depend on their arguments alone
 * and keep no state.
 */
#include "app/features/host/TerminalViewRules.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Empty text counts as blank. Bytes that match no listed space, including malformed UTF-8, make
// the text not blank.
bool isBlank(const std::string& text)
{
    // White space and line breaks, ASCII and the Unicode separators in UTF-8.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
            ++i;
            continue;
        }
        const std::string_view rest(text.data() + i, text.size() - i);
        bool matched = false;
        for (const std::string_view space :
             {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
              "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"}) {
            if (rest.starts_with(space)) {
                i += space.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> TerminalCopyOnSelectPolicy::textToCopy(bool enabled, bool selectionChangedDuringGesture,
                                                                  const std::optional<std::string>& selection)
{
    if (!enabled || !selectionChangedDuringGesture || !selection || isBlank(*selection))
        return std::nullopt;
    // The text goes out untrimmed; blankness only decides whether to copy.
    return selection;
}

std::optional<TerminalSelectionAutoscroll> TerminalSelectionAutoscroll::forLocation(double y, double height)
{
    // Written as a negation so that a NaN height is refused too.
    if (!(height > 0))
        return std::nullopt;
    TerminalSelectionAutoscroll result;
    double distance = 0;
    // The top is tested first, so it wins where the zones overlap in a view under 64 points high.
    if (y >= height - edgeZone) {
        result.direction = Direction::up;
        distance = y - (height - edgeZone);
    } else if (y <= edgeZone) {
        result.direction = Direction::down;
        distance = edgeZone - y;
    } else {
        return std::nullopt;
    }
    // At height 400, y 410 is 42 points into the zone, and 42 / 18 rounds up to 3 lines; y -100
    // gives 8, cut to 6. The floor of 1.0 makes the zone's very border scroll one line.
    result.lines = std::clamp(static_cast<int>(std::ceil(std::max(distance, 1.0) / pointsPerLine)), 1, maximumLines);
    return result;
}

} // namespace corvane
