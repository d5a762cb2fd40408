/*
 * Chooses the joined Arabic form to draw for each cell of a paragraph in logical order. Each cell
 * is classified by its first scalar, its neighbours decide which sides connect, and the matching
 * glyph comes from a table built once from ICU decomposition data or from a fixed lam-alef table.
 * Results go to a separate vector, so the neighbour scans keep reading the original letters and no
 * decision depends on an earlier substitution.
 */
#include "Vorlith/selection/bidi/TerminalBidi.h"

#include "Vorlith/unicode/UnicodeTables.h"
#include "Vorlith/unicode/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <array>

namespace vorlith::TerminalBidi {

namespace {

constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t lam = 0x0644;

// The Arabic letters that have single-letter presentation forms, as ranges.
constexpr std::array<std::pair<char32_t, char32_t>, 25> shapedLetterRanges{{
    {0x0621, 0x063A}, {0x0641, 0x064A}, {0x0671, 0x0671}, {0x0677, 0x0677}, {0x0679, 0x067B},
    {0x067E, 0x0680}, {0x0683, 0x0684}, {0x0686, 0x0688}, {0x068C, 0x068E}, {0x0691, 0x0691},
    {0x0698, 0x0698}, {0x06A4, 0x06A4}, {0x06A6, 0x06A6}, {0x06A9, 0x06A9}, {0x06AD, 0x06AD},
    {0x06AF, 0x06AF}, {0x06B1, 0x06B1}, {0x06B3, 0x06B3}, {0x06BA, 0x06BB}, {0x06BE, 0x06BE},
    {0x06C0, 0x06C1}, {0x06C5, 0x06C9}, {0x06CB, 0x06CC}, {0x06D0, 0x06D0}, {0x06D2, 0x06D3},
}};

bool isShapedLetter(char32_t c) noexcept
{
    return std::any_of(shapedLetterRanges.begin(), shapedLetterRanges.end(),
                       [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// An empty cell counts as a space, so it breaks a join like any other non-joining character.
char32_t keyScalar(const Cell& cell) noexcept { return cell.text.empty() ? U' ' : cell.text[0]; }

// The scalar test comes first because the value is cast to ICU's signed code point type.
bool isMarkOrFormat(char32_t s) noexcept
{
    if (!isUnicodeScalar(s))
        return false;
    const int8_t type = u_charType(static_cast<UChar32>(s));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
}

// True for types that link to the letter before them in logical order. Applied to the following
// cell, it tells whether the current letter has something to connect to; a left type links only
// onward and is excluded.
bool connectsForward(Joining t) noexcept { return t == Joining::right || t == Joining::dual || t == Joining::causing; }

// The joining type of the first cell after index that is not transparent.
Joining nextType(size_t index, const std::vector<Cell>& cells)
{
    for (size_t j = index + 1; j < cells.size(); ++j) {
        const char32_t s = keyScalar(cells[j]);
        // Tested before the joining type: this is a format character, which the fallback in
        // joiningType would treat as transparent and skip, losing the break it demands.
        if (s == zeroWidthNonJoiner)
            return Joining::none;
        const Joining t = joiningType(s);
        if (t != Joining::transparent)
            return t;
    }
    return Joining::none;
}

// Swaps only the first scalar, so marks stored in the same cell stay on the shaped letter.
std::u32string withRest(char32_t form, const Cell& cell)
{
    std::u32string out(1, form);
    if (cell.text.size() > 1)
        out.append(cell.text, 1);
    return out;
}

} // namespace

Joining joiningType(char32_t scalar) noexcept
{
    using namespace UnicodeTables;
    const auto* end = joiningRanges + joiningRangeCount;
    // The search finds the first range starting after the scalar, so only the range before it can
    // contain the scalar. This needs joiningRanges sorted by lo without overlaps, and its type
    // values must match the order of Joining.
    const auto* it = std::upper_bound(joiningRanges, end, scalar,
                                      [](char32_t c, const JoiningRange& r) { return c < r.lo; });
    if (it != joiningRanges && scalar <= (it - 1)->hi)
        return static_cast<Joining>((it - 1)->type);
    return isMarkOrFormat(scalar) ? Joining::transparent : Joining::none;
}

const std::unordered_map<char32_t, PresentationForms>& presentationForms()
{
    // Built on first use and kept for the life of the process. If ICU has no normalizer the table
    // stays empty, and shapedDisplays can then produce only lam-alef ligatures.
    static const auto table = [] {
        // The presentation-form blocks decompose, tagged by form, to the letter they show.
        std::unordered_map<char32_t, PresentationForms> forms;
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
        if (U_FAILURE(status))
            return forms;
        std::unordered_map<char32_t, std::array<std::optional<char32_t>, 4>> slots;
        auto scan = [&](char32_t first, char32_t last) {
            for (char32_t c = first; c <= last; ++c) {
                const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE);
                int slot = -1;
                switch (type) {
                case U_DT_ISOLATED: slot = 0; break;
                case U_DT_FINAL: slot = 1; break;
                case U_DT_INITIAL: slot = 2; break;
                case U_DT_MEDIAL: slot = 3; break;
                default: continue;
                }
                UChar buffer[8];
                UErrorCode error = U_ZERO_ERROR;
                const int32_t length = unorm2_getRawDecomposition(nfkc, static_cast<UChar32>(c), buffer, 8, &error);
                // Keeps only forms of one single letter. Ligatures decompose to several units, and
                // one too long for the buffer, such as U+FDFA, reports an error and is skipped as
                // well.
                if (U_FAILURE(error) || length != 1 || !isShapedLetter(buffer[0]))
                    continue;
                auto& entry = slots[buffer[0]][static_cast<size_t>(slot)];
                // The first form found for a slot wins, so the order of the two scans below
                // matters.
                if (!entry)
                    entry = c;
            }
        };
        scan(0xFE70, 0xFEFF); // Forms-B first, then Forms-A
        scan(0xFB50, 0xFDFF);
        for (const auto& [letter, s] : slots) {
            // A letter needs an isolated form to be listed, since the other forms fall back to it,
            // directly or through the final form.
            if (!s[0])
                continue;
            PresentationForms f;
            f.isolated = *s[0];
            f.final = s[1].value_or(*s[0]);
            f.initial = s[2];
            f.medial = s[3];
            forms.emplace(letter, f);
        }
        return forms;
    }();
    return table;
}

// Keyed by the alef that follows the lam. There are only two forms because an alef does not
// connect onward, so only the side before the lam varies.
const std::unordered_map<char32_t, LamAlefLigature>& lamAlefLigatures()
{
    static const std::unordered_map<char32_t, LamAlefLigature> table{
        {0x0622, {0xFEF5, 0xFEF6}},
        {0x0623, {0xFEF7, 0xFEF8}},
        {0x0625, {0xFEF9, 0xFEFA}},
        {0x0627, {0xFEFB, 0xFEFC}},
    };
    return table;
}

bool joinsPrevious(size_t index, const std::vector<Cell>& cells, Joining type)
{
    const bool acceptsJoin = connectsForward(type);
    // Walks back from the cell before index, passing over transparent marks until a cell decides.
    // At index 0 the loop body never runs and the answer is false.
    for (size_t j = index; j-- > 0;) {
        const char32_t s = keyScalar(cells[j]);
        if (s == zeroWidthNonJoiner)
            return false;
        switch (joiningType(s)) {
        case Joining::transparent: continue;
        case Joining::left:
        case Joining::dual:
        case Joining::causing: return acceptsJoin;
        case Joining::none:
        case Joining::right: return false;
        }
    }
    return false;
}

std::vector<std::optional<std::u32string>> shapedDisplays(const std::vector<Cell>& cells)
{
    std::vector<std::optional<std::u32string>> out(cells.size());
    const auto& forms = presentationForms();
    const auto& ligatures = lamAlefLigatures();
    size_t i = 0;
    while (i < cells.size()) {
        const char32_t s = keyScalar(cells[i]);
        if (s == zeroWidthNonJoiner) {
            ++i;
            continue;
        }
        const Joining type = joiningType(s);
        if (type == Joining::right || type == Joining::dual) {
            const bool p = joinsPrevious(i, cells, type);
            // The pair must sit in adjacent cells. The ligature takes the lam's cell, followed by
            // the extra scalars of both cells, while the alef's cell becomes a space so that the
            // column count holds; both are then stepped over.
            if (s == lam && i + 1 < cells.size()) {
                if (const auto lig = ligatures.find(keyScalar(cells[i + 1])); lig != ligatures.end()) {
                    std::u32string text = withRest(p ? lig->second.final : lig->second.isolated, cells[i]);
                    if (cells[i + 1].text.size() > 1)
                        text.append(cells[i + 1].text, 1);
                    out[i] = std::move(text);
                    out[i + 1] = U" ";
                    i += 2;
                    continue;
                }
            }
            if (const auto f = forms.find(s); f != forms.end()) {
                const bool n = connectsForward(nextType(i, cells));
                const PresentationForms& pf = f->second;
                char32_t form = 0;
                // Three cells of U+0628, a dual letter, come out as initial U+FE91, medial U+FE92
                // and final U+FE90. A right-joining letter never links onward, so it gets only the
                // final or isolated form.
                if (type == Joining::dual && n)
                    form = p ? pf.medial.value_or(pf.final) : pf.initial.value_or(pf.isolated);
                else
                    form = p ? pf.final : pf.isolated;
                out[i] = withRest(form, cells[i]);
            }
            ++i;
            continue;
        }
        // Letters that join on neither side, such as U+0621, still get their isolated form when
        // the table has one. Transparent, causing and left types keep their own text.
        if (type == Joining::none && !isMarkOrFormat(s) && isUnicodeScalar(s)) {
            if (const auto f = forms.find(s); f != forms.end())
                out[i] = withRest(f->second.isolated, cells[i]);
        }
        ++i;
    }
    return out;
}

} // namespace vorlith::TerminalBidi
