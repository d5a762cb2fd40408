/*
 * Splits a sequence of scalars into grapheme clusters in one forward pass. Each scalar is
 * classified from the property tables, and breaksBetween then looks at two neighbours plus a small
 * Context that sums up the cluster so far, so no rule has to look back. nextBoundary runs this
 * loop, and the other two public functions are built on it. The Context must already include the
 * left neighbour when a pair is judged.
 */
#include "Vorlith/unicode/GraphemeSegmenter.h"

#include <cstdint>

#include "Vorlith/unicode/UnicodeProperties.h"

namespace vorlith {

namespace {

namespace GP = UnicodeProperties::GraphemeProperty;

enum class Gcb : std::uint8_t {
    other,
    cr,
    lf,
    control,
    extend,
    zwj,
    regionalIndicator,
    prepend,
    spacingMark,
    l,
    v,
    t,
    lv,
    lvt
};

struct Unit {
    Gcb gcb;
    // The masked bits stay in place, unshifted, so they compare directly with the GP constants.
    std::uint8_t incb;
    bool extendedPictographic;
};

// The break class is a single choice, so the order of tests matters; the conjunct bits and the
// pictographic flag are kept beside it whatever the class.
Unit classify(char32_t c) noexcept
{
    const std::uint8_t p = UnicodeProperties::graphemeProperty(c);
    Unit u{Gcb::other, static_cast<std::uint8_t>(p & GP::incbMask), UnicodeProperties::isExtendedPictographic(c)};
    const std::uint8_t kind = p & GP::kindMask;
    if (kind == GP::control) {
        // The property byte has one kind for all controls, but CR LF must stay together, so the
        // two are told apart here by value.
        u.gcb = c == U'\r' ? Gcb::cr : c == U'\n' ? Gcb::lf : Gcb::control;
    } else if (UnicodeProperties::isHangulKind(kind)) {
        // Indexed by the kind, 1 to 5; the first entry only fills slot 0.
        static constexpr Gcb hangul[] = {Gcb::other, Gcb::l, Gcb::v, Gcb::t, Gcb::lv, Gcb::lvt};
        u.gcb = hangul[kind];
    } else if (UnicodeProperties::isZeroWidthJoiner(c)) {
        // Tested before extend because the joiner's byte has the extend bit as well; otherwise the
        // emoji rule would never see a joiner.
        u.gcb = Gcb::zwj;
    } else if (p & GP::extend) {
        u.gcb = Gcb::extend;
    } else if (UnicodeProperties::isRegionalIndicator(c)) {
        u.gcb = Gcb::regionalIndicator;
    } else if (p & GP::prepend) {
        u.gcb = Gcb::prepend;
    } else if (p & GP::spacingMark) {
        u.gcb = Gcb::spacingMark;
    }
    return u;
}

bool isControlLike(Gcb g) noexcept { return g == Gcb::cr || g == Gcb::lf || g == Gcb::control; }

// What the scalars since the last break carry into the next decision.
struct Context {
    unsigned regionalIndicators = 0; // consecutive RI ending at the previous scalar
    int pictographic = 0;            // 1: ExtPict Extend*, 2: ExtPict Extend* ZWJ
    bool conjunctConsonant = false;  // InCB Consonant [Extend Linker]*
    bool conjunctLinker = false;     // ... with at least one Linker

    // Call once per scalar, in order. conjunctLinker is set only while conjunctConsonant is, and a
    // new consonant clears it, so each further consonant needs its own linker.
    void advance(const Unit& u) noexcept
    {
        regionalIndicators = u.gcb == Gcb::regionalIndicator ? regionalIndicators + 1 : 0;
        if (u.extendedPictographic) {
            pictographic = 1;
        } else if (u.gcb == Gcb::extend && pictographic == 1) {
            pictographic = 1;
        } else if (u.gcb == Gcb::zwj && pictographic == 1) {
            pictographic = 2;
        } else {
            pictographic = 0;
        }
        if (u.incb == GP::incbConsonant) {
            conjunctConsonant = true;
            conjunctLinker = false;
        } else if (u.incb == GP::incbLinker && conjunctConsonant) {
            conjunctLinker = true;
        } else if (u.incb != GP::incbExtend && u.incb != GP::incbLinker) {
            conjunctConsonant = false;
            conjunctLinker = false;
        }
    }
};

// The first matching rule decides. CR LF has to come before the control rule, which would split
// it.
bool breaksBetween(const Unit& a, const Unit& b, const Context& context) noexcept
{
    if (a.gcb == Gcb::cr && b.gcb == Gcb::lf) {
        return false; // GB3
    }
    if (isControlLike(a.gcb) || isControlLike(b.gcb)) {
        return true; // GB4, GB5
    }
    if (a.gcb == Gcb::l && (b.gcb == Gcb::l || b.gcb == Gcb::v || b.gcb == Gcb::lv || b.gcb == Gcb::lvt)) {
        return false; // GB6
    }
    if ((a.gcb == Gcb::lv || a.gcb == Gcb::v) && (b.gcb == Gcb::v || b.gcb == Gcb::t)) {
        return false; // GB7
    }
    if ((a.gcb == Gcb::lvt || a.gcb == Gcb::t) && b.gcb == Gcb::t) {
        return false; // GB8
    }
    if (b.gcb == Gcb::extend || b.gcb == Gcb::zwj || b.gcb == Gcb::spacingMark || a.gcb == Gcb::prepend) {
        return false; // GB9, GB9a, GB9b
    }
    if (b.incb == GP::incbConsonant && context.conjunctLinker) {
        return false; // GB9c
    }
    if (a.gcb == Gcb::zwj && b.extendedPictographic && context.pictographic == 2) {
        return false; // GB11
    }
    // The count includes a. In a run of three indicators it is 1 before the second, which joins,
    // and 2 before the third, which breaks.
    if (a.gcb == Gcb::regionalIndicator && b.gcb == Gcb::regionalIndicator && context.regionalIndicators % 2 == 1) {
        return false; // GB12, GB13
    }
    return true; // GB999
}

} // namespace

// Nothing before start is examined, so start should itself be a cluster boundary.
std::size_t GraphemeSegmenter::nextBoundary(std::span<const char32_t> text, std::size_t start) noexcept
{
    if (start >= text.size()) {
        return text.size();
    }
    Context context;
    Unit previous = classify(text[start]);
    context.advance(previous);
    std::size_t i = start + 1;
    for (; i < text.size(); ++i) {
        const Unit current = classify(text[i]);
        if (breaksBetween(previous, current, context)) {
            break;
        }
        context.advance(current);
        previous = current;
    }
    return i;
}

std::size_t GraphemeSegmenter::countClusters(std::span<const char32_t> text) noexcept
{
    std::size_t count = 0;
    // The boundary is past i whenever i is inside the text, so the loop ends.
    for (std::size_t i = 0; i < text.size(); i = nextBoundary(text, i)) {
        ++count;
    }
    return count;
}

bool GraphemeSegmenter::isSingleCluster(std::span<const char32_t> text) noexcept
{
    return !text.empty() && nextBoundary(text, 0) == text.size();
}

} // namespace vorlith
