/*
 * Decides whether a font's printable ASCII can be laid out from a plain table, with one glyph and
 * one fixed advance per character, and builds that table. The analysis fills the table first and
 * then looks for anything that could make real shaping differ: missing or mark glyphs, Apple
 * layout tables, GSUB and GPOS lookups, and kern pairs. HarfBuzz supplies the candidate lookups,
 * and a small binary reader then rules out those that cannot match the ASCII glyphs. Doubt counts
 * as a refusal, with unreadable data reported through an exception caught in the analysis. A font
 * that passes is finally shaped by HarfBuzz and compared with the table.
 */
#include "Vorlith/render/fonts/AsciiShaping.h"

#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/fonts/FontLookup.h"

#include <hb-ot.h>
#include <hb.h>

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace vorlith {

namespace {

using Refusal = AsciiShaping::Refusal;

// The features hb_shape turns on for a left-to-right horizontal run in the default shaper (the
// one Latin and Common text get): a lookup outside them and the required features never runs.
constexpr hb_tag_t defaultFeatures[] = {
    HB_TAG('r', 'v', 'r', 'n'), HB_TAG('l', 't', 'r', 'a'), HB_TAG('l', 't', 'r', 'm'),
    HB_TAG('f', 'r', 'a', 'c'), HB_TAG('n', 'u', 'm', 'r'), HB_TAG('d', 'n', 'o', 'm'),
    HB_TAG('r', 'a', 'n', 'd'), HB_TAG('t', 'r', 'a', 'k'), HB_TAG('H', 'a', 'r', 'f'),
    HB_TAG('H', 'A', 'R', 'F'), HB_TAG('B', 'u', 'z', 'z'), HB_TAG('B', 'U', 'Z', 'Z'),
    HB_TAG('a', 'b', 'v', 'm'), HB_TAG('b', 'l', 'w', 'm'), HB_TAG('c', 'c', 'm', 'p'),
    HB_TAG('l', 'o', 'c', 'l'), HB_TAG('m', 'a', 'r', 'k'), HB_TAG('m', 'k', 'm', 'k'),
    HB_TAG('r', 'l', 'i', 'g'), HB_TAG('c', 'a', 'l', 't'), HB_TAG('c', 'l', 'i', 'g'),
    HB_TAG('c', 'u', 'r', 's'), HB_TAG('d', 'i', 's', 't'), HB_TAG('k', 'e', 'r', 'n'),
    HB_TAG('l', 'i', 'g', 'a'), HB_TAG('r', 'c', 'l', 't'), HB_TAG_NONE,
};

// Thrown by the table readers below when an offset leaves the table or a structure makes no sense.
// It carries no detail because analyse turns it into a single refusal reason.
struct Malformed {};

struct SetDeleter {
    void operator()(hb_set_t* s) const noexcept { hb_set_destroy(s); }
};
using Set = std::unique_ptr<hb_set_t, SetDeleter>;

struct BlobDeleter {
    void operator()(hb_blob_t* b) const noexcept { hb_blob_destroy(b); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobDeleter>;

// Reads one GSUB or GPOS table to say whether a lookup may fire on a buffer holding only the
// given glyphs. A lookup fires at a glyph its first coverage holds (for mark attachment, the
// mark's coverage); a contextual rule needs every glyph it names, before, in and after its input,
// to be in the buffer. What this cannot read it answers yes to.
class LayoutReader {
public:
    // Both the table bytes and the glyph set are borrowed, so the blob behind the span and the
    // caller's set must outlive the reader.
    LayoutReader(std::span<const uint8_t> table, bool positioning, const std::set<uint16_t>& glyphs)
        : t_(table), positioning_(positioning), glyphs_(glyphs)
    {}

    // Follows the table's own offsets: the lookup list is found through byte 8 of the header, a
    // lookup's offset counts from that list, and a subtable's offset counts from its lookup. One
    // subtable that may fire settles the answer. An index beyond the list is treated as malformed,
    // not as a lookup that does nothing.
    [[nodiscard]] bool lookupMayFire(unsigned index) const
    {
        const int64_t lookupList = u16(8);
        if (index >= u16(lookupList)) {
            throw Malformed{};
        }
        const int64_t lookup = lookupList + u16(lookupList + 2 + 2 * int64_t{index});
        const uint16_t type = u16(lookup);
        const uint16_t subtables = u16(lookup + 4);
        for (int i = 0; i < subtables; ++i) {
            if (subtableMayFire(type, lookup + u16(lookup + 6 + 2 * i))) {
                return true;
            }
        }
        return false;
    }

private:
    // Reads a big-endian value, so bytes 0x12 0x34 give 0x1234. The reader's table accesses go
    // through this bounds check, and offsets are 64-bit so that adding several of them cannot wrap
    // back into range.
    [[nodiscard]] uint16_t u16(int64_t at) const
    {
        if (at < 0 || at + 2 > static_cast<int64_t>(t_.size())) {
            throw Malformed{};
        }
        return static_cast<uint16_t>((t_[static_cast<std::size_t>(at)] << 8) | t_[static_cast<std::size_t>(at) + 1]);
    }
    [[nodiscard]] uint32_t u32(int64_t at) const { return (uint32_t(u16(at)) << 16) | u16(at + 2); }

    // The coverage index of a glyph, or -1.
    [[nodiscard]] int coverageIndex(int64_t coverage, uint16_t glyph) const
    {
        const uint16_t format = u16(coverage);
        const uint16_t n = u16(coverage + 2);
        for (int i = 0; i < n; ++i) {
            if (format == 1) {
                if (u16(coverage + 4 + 2 * i) == glyph) {
                    return i;
                }
            } else if (format == 2) {
                // A range record holds first glyph, last glyph and the coverage index of the
                // first. For a range 36 to 40 starting at index 10, glyph 38 gets 10 + (38 - 36) =
                // 12.
                const int64_t record = coverage + 4 + 6 * i;
                if (glyph >= u16(record) && glyph <= u16(record + 2)) {
                    return u16(record + 4) + (glyph - u16(record));
                }
            } else {
                throw Malformed{};
            }
        }
        return -1;
    }

    [[nodiscard]] bool coverageMeets(int64_t coverage) const
    {
        for (const uint16_t g : glyphs_) {
            if (coverageIndex(coverage, g) >= 0) {
                return true;
            }
        }
        return false;
    }

    // A glyph named by neither form of class definition is in class 0, as OpenType prescribes. In
    // format 1 with start 20 and n = 3, glyph 22 reads the third value, while glyph 23 is outside
    // the array and gets 0.
    [[nodiscard]] uint16_t classOf(int64_t classDef, uint16_t glyph) const
    {
        const uint16_t format = u16(classDef);
        if (format == 1) {
            const uint16_t start = u16(classDef + 2);
            const uint16_t n = u16(classDef + 4);
            return glyph >= start && glyph - start < n ? u16(classDef + 6 + 2 * (glyph - start)) : 0;
        }
        if (format == 2) {
            const uint16_t n = u16(classDef + 2);
            for (int i = 0; i < n; ++i) {
                const int64_t record = classDef + 4 + 6 * i;
                if (glyph >= u16(record) && glyph <= u16(record + 2)) {
                    return u16(record + 4);
                }
            }
            return 0;
        }
        throw Malformed{};
    }

    // The classes the glyphs fall in; a missing class definition puts every glyph in class 0.
    [[nodiscard]] std::set<uint16_t> classesOf(int64_t subtable, uint16_t offset) const
    {
        std::set<uint16_t> classes;
        for (const uint16_t g : glyphs_) {
            classes.insert(offset == 0 ? uint16_t{0} : classOf(subtable + offset, g));
        }
        return classes;
    }

    // Whether `count` values at `at` are all glyphs of the set (or, with classes, all classes in it).
    [[nodiscard]] bool allMet(int64_t at, int count, const std::set<uint16_t>* classes) const
    {
        // An empty sequence is met, which is what a rule with no backtrack, no lookahead or a
        // single input glyph needs.
        for (int i = 0; i < count; ++i) {
            const uint16_t v = u16(at + 2 * i);
            if (!(classes ? classes->count(v) : glyphs_.count(v))) {
                return false;
            }
        }
        return true;
    }

    // A context rule (format 1 or 2) whose first glyph is met: whether the rest of it can be.
    [[nodiscard]] bool ruleMet(bool chained, int64_t rule, const std::set<uint16_t>* back,
                               const std::set<uint16_t>* input, const std::set<uint16_t>* ahead) const
    {
        // The first input glyph is not stored in a rule, because the coverage or class that led
        // here already fixed it; hence n - 1 values. They start at rule + 4, after the glyph count
        // and the count of lookup records. Those records are not read: a rule that can match
        // counts as firing whatever it would do.
        if (!chained) {
            const uint16_t n = u16(rule);
            return n == 0 || allMet(rule + 4, n - 1, input);
        }
        const uint16_t backtrack = u16(rule);
        // The three sequences have variable length, so each position depends on the one before.
        // With 2 backtrack values the input count is at rule + 6; with an input count of 3, two
        // values follow and the lookahead count is at rule + 12.
        int64_t at = rule + 2 + 2 * int64_t{backtrack};
        const uint16_t n = u16(at);
        if (n == 0) {
            return true;
        }
        const int64_t lookahead = at + 2 + 2 * int64_t{n - 1};
        return allMet(rule + 2, backtrack, back) && allMet(at + 2, n - 1, input)
               && allMet(lookahead + 2, u16(lookahead), ahead);
    }

    // Rule order matters to a shaper, which takes the first match, but not here: one rule that can
    // match is enough.
    [[nodiscard]] bool ruleSetMet(bool chained, int64_t set, const std::set<uint16_t>* back,
                                  const std::set<uint16_t>* input, const std::set<uint16_t>* ahead) const
    {
        const uint16_t rules = u16(set);
        for (int r = 0; r < rules; ++r) {
            if (ruleMet(chained, set + u16(set + 2 + 2 * r), back, input, ahead)) {
                return true;
            }
        }
        return false;
    }

    // The three formats name glyphs by id, by class or by coverage table. The tests ignore order
    // and adjacency and only ask whether each required glyph or class is present, so the answer
    // can be yes for a rule that no actual text triggers, but a rule lacking a needed glyph is
    // ruled out.
    [[nodiscard]] bool contextMayFire(bool chained, int64_t s) const
    {
        const uint16_t format = u16(s);
        if (format == 1) {
            const int64_t coverage = s + u16(s + 2);
            const uint16_t sets = u16(s + 4);
            for (const uint16_t g : glyphs_) {
                const int index = coverageIndex(coverage, g);
                if (index < 0 || index >= sets) {
                    continue;
                }
                // A zero offset means that no rules start with this glyph. Passing null for the
                // class sets makes allMet compare glyph ids.
                if (const uint16_t set = u16(s + 6 + 2 * index);
                    set != 0 && ruleSetMet(chained, s + set, nullptr, nullptr, nullptr)) {
                    return true;
                }
            }
            return false;
        }
        if (format == 2) {
            const int64_t coverage = s + u16(s + 2);
            const uint16_t inputDef = u16(s + (chained ? 6 : 4));
            const std::set<uint16_t> input = classesOf(s, inputDef);
            const std::set<uint16_t> back = chained ? classesOf(s, u16(s + 4)) : std::set<uint16_t>{};
            const std::set<uint16_t> ahead = chained ? classesOf(s, u16(s + 8)) : std::set<uint16_t>{};
            const int64_t setCountAt = s + (chained ? 10 : 6);
            const uint16_t sets = u16(setCountAt);
            // Only covered glyphs can start a rule, so they alone choose the rule sets, while the
            // later positions may hold any of our glyphs and use the full class sets. Collecting
            // classes first also avoids reading one rule set again for each glyph that shares its
            // class.
            std::set<uint16_t> firstClasses;
            for (const uint16_t g : glyphs_) {
                if (coverageIndex(coverage, g) >= 0) {
                    firstClasses.insert(inputDef == 0 ? uint16_t{0} : classOf(s + inputDef, g));
                }
            }
            for (const uint16_t c : firstClasses) {
                if (c >= sets) {
                    continue;
                }
                if (const uint16_t set = u16(setCountAt + 2 + 2 * c);
                    set != 0 && ruleSetMet(chained, s + set, &back, &input, &ahead)) {
                    return true;
                }
            }
            return false;
        }
        if (format == 3) {
            // Coverages for each position: every one must meet the set.
            auto coveragesMet = [&](int64_t countAt, int64_t offsetsAt) {
                const uint16_t n = u16(countAt);
                for (int i = 0; i < n; ++i) {
                    if (!coverageMeets(s + u16(offsetsAt + 2 * i))) {
                        return false;
                    }
                }
                return true;
            };
            if (!chained) {
                // In the unchained form s + 4 holds the lookup record count, so the coverage
                // offsets begin at s + 6. The chained form has its offsets straight after each
                // count.
                return coveragesMet(s + 2, s + 6);
            }
            // One backtrack coverage puts the input count at s + 4 + 2 = s + 6, and the lookahead
            // count is found from there in the same way.
            const int64_t input = s + 4 + 2 * int64_t{u16(s + 2)};
            const int64_t lookahead = input + 2 + 2 * int64_t{u16(input)};
            return coveragesMet(s + 2, s + 4) && coveragesMet(input, input + 2)
                   && coveragesMet(lookahead, lookahead + 2);
        }
        // An unknown format gives no way to rule the lookup out, so it counts as firing.
        return true;
    }

    // The type numbers differ between the tables: contexts are 5 and 6 in GSUB but 7 and 8 in
    // GPOS, and the extension type is 7 or 9. So the extension and context cases must be tested
    // before the simple types.
    [[nodiscard]] bool subtableMayFire(uint16_t type, int64_t s, int depth = 0) const
    {
        const uint16_t extension = positioning_ ? 9 : 7;
        if (type == extension) {
            // An extension may not point to another extension. The depth limit also stops a table
            // that refers to itself from recursing forever.
            if (depth > 0 || u16(s) != 1) {
                throw Malformed{};
            }
            // The extension's offset is 32 bits wide and counts from the extension subtable, not
            // from the lookup.
            return subtableMayFire(u16(s + 2), s + u32(s + 4), depth + 1);
        }
        if (type == (positioning_ ? 7 : 5)) {
            return contextMayFire(false, s);
        }
        if (type == (positioning_ ? 8 : 6)) {
            return contextMayFire(true, s);
        }
        // Single, pair, cursive and mark attachment positioning; single, multiple, alternate,
        // ligature and reverse chaining substitution: the first coverage decides where they fire.
        const bool covered = positioning_ ? type >= 1 && type <= 6 : (type >= 1 && type <= 4) || type == 8;
        // Types outside the known ranges answer yes. For the others one covered glyph suffices, so
        // a kerning pair lookup counts as firing when just its first glyph is ours, whatever its
        // second glyph or value.
        return !covered || coverageMeets(s + u16(s + 2));
    }

    std::span<const uint8_t> t_;
    bool positioning_;
    const std::set<uint16_t>& glyphs_;
};

// The span points into the blob and is valid only while the caller holds it. Absent data becomes
// an empty span.
std::span<const uint8_t> bytesOf(hb_blob_t* blob)
{
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return {reinterpret_cast<const uint8_t*>(data), data ? length : 0};
}

// The scripts HarfBuzz may choose for a run of printable ASCII: Latin, or for one without letters
// no script, whose fallbacks are these.
constexpr hb_tag_t shapedScripts[] = {HB_TAG('l', 'a', 't', 'n'), HB_TAG('D', 'F', 'L', 'T'),
                                      HB_TAG('d', 'f', 'l', 't'), HB_TAG_NONE};

// The lookups of the default features and of the required ones in those scripts, in every language
// (feature variations included); none when a required feature may vary.
std::optional<Set> defaultLookups(hb_face_t* face, hb_tag_t table)
{
    Set lookups(hb_set_create());
    // The null language list asks HarfBuzz for every language, and both tag lists must end in
    // HB_TAG_NONE. Required features are gathered separately below because they apply without
    // being listed by tag.
    hb_ot_layout_collect_lookups(face, table, shapedScripts, nullptr, defaultFeatures, lookups.get());
    for (const hb_tag_t script : shapedScripts) {
        unsigned s = 0;
        if (script == HB_TAG_NONE || !hb_ot_layout_table_find_script(face, table, script, &s)) {
            continue;
        }
        const unsigned languages = hb_ot_layout_script_get_language_tags(face, table, s, 0, nullptr, nullptr);
        // Runs one step past the last language to take in the script's default language system,
        // which has its own index. With 2 languages, l = 0 and 1 are those languages and l = 2 is
        // the default.
        for (unsigned l = 0; l <= languages; ++l) {
            unsigned feature = 0;
            const unsigned language = l == languages ? HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX : l;
            if (!hb_ot_layout_language_get_required_feature(face, table, s, language, &feature, nullptr)) {
                continue;
            }
            // In a variable font, a feature variation may swap a feature's lookups at some axis
            // position. The list read here would then not be reliable, so the function gives up.
            if (hb_ot_var_has_data(face)) {
                return std::nullopt;
            }
            // The first call passes no buffer and only returns the count; the second fills the
            // vector and reports in got how many it wrote.
            const unsigned n = hb_ot_layout_feature_get_lookups(face, table, feature, 0, nullptr, nullptr);
            std::vector<unsigned> indices(n);
            unsigned got = n;
            hb_ot_layout_feature_get_lookups(face, table, feature, 0, &got, indices.data());
            for (unsigned i = 0; i < got; ++i) {
                hb_set_add(lookups.get(), indices[i]);
            }
        }
    }
    return lookups;
}

// Whether a default lookup of the table may fire on the glyphs: HarfBuzz names the glyphs each
// lookup may meet; those meeting one of ours are read subtable by subtable.
bool layoutMayFire(hb_face_t* face, hb_tag_t table, const hb_set_t* ours, const std::set<uint16_t>& glyphs)
{
    // Requires that defaultLookups succeeds for this table. The analysis checks this for GSUB and
    // GPOS before calling here, and that check must stay ahead of these calls.
    const Set lookups = *std::move(defaultLookups(face, table));
    const Blob blob(hb_face_reference_table(face, table));
    const LayoutReader reader(bytesOf(blob.get()), table == HB_OT_TAG_GPOS, glyphs);
    // HB_SET_VALUE_INVALID makes hb_set_next start at the smallest member.
    for (hb_codepoint_t index = HB_SET_VALUE_INVALID; hb_set_next(lookups.get(), &index);) {
        Set before(hb_set_create());
        Set input(hb_set_create());
        Set after(hb_set_create());
        Set output(hb_set_create());
        hb_ot_layout_lookup_collect_glyphs(face, table, index, before.get(), input.get(), after.get(), output.get());
        // Keeps only our glyphs among the lookup's possible inputs. An empty result skips the
        // subtable reading, as no ASCII glyph can take part.
        hb_set_intersect(input.get(), ours);
        if (!hb_set_is_empty(input.get()) && reader.lookupMayFire(index)) {
            return true;
        }
    }
    return false;
}

// Whether the legacy kern table (the OpenType or the Apple layout) may move one of the glyphs:
// a format 0 pair of two of them with a value; any other format counts as moving them.
bool kernsAny(std::span<const uint8_t> t, const std::set<uint16_t>& glyphs)
{
    if (t.empty()) {
        return false;
    }
    auto u16 = [&](std::size_t at) {
        if (at + 2 > t.size()) {
            throw Malformed{};
        }
        return static_cast<uint16_t>((t[at] << 8) | t[at + 1]);
    };
    auto u32 = [&](std::size_t at) { return (uint32_t(u16(at)) << 16) | u16(at + 2); };
    // Apple's version is the 32-bit number 1.0, so its first half is 1, where the OpenType version
    // is a 16-bit 0. The choice sets the width of the table count and subtable length, the header
    // size, and which byte of the coverage field holds the format.
    const bool apple = u16(0) == 1;
    const uint32_t tables = apple ? u32(4) : u16(2);
    std::size_t at = apple ? 8 : 4;
    for (uint32_t i = 0; i < tables; ++i) {
        const std::size_t length = apple ? u32(at) : u16(at + 2);
        const uint16_t coverage = u16(at + 4);
        const int format = apple ? coverage & 0xFF : coverage >> 8;
        const std::size_t header = apple ? 8 : 6;
        if (format != 0) {
            return true;
        }
        // The pair count also gives the subtable's true size. For example, 11,000 pairs in the
        // OpenType layout take 6 + 8 + 66,000 = 66,014 bytes, which a 16-bit length stores as 478;
        // the step at the end of the loop then uses 66,014.
        const uint16_t pairs = u16(at + header);
        for (std::size_t p = 0; p < pairs; ++p) {
            // The 8 bytes skipped are the pair count and three binary search fields. Each pair
            // then takes 6 bytes: left glyph, right glyph and value.
            const std::size_t pair = at + header + 8 + 6 * p;
            if (glyphs.count(u16(pair)) && glyphs.count(u16(pair + 2)) && u16(pair + 4) != 0) {
                return true;
            }
        }
        // A length smaller than the header is impossible, and in the Apple layout a zero length
        // would leave the position where it is.
        if (length < header) {
            throw Malformed{};
        }
        // OpenType's 16-bit length overflows for a large format 0 subtable; its pairs fix its end.
        at += apple ? length : std::max<std::size_t>(length, header + 8 + 6 * std::size_t{pairs});
    }
    return false;
}

// HarfBuzz's own shaping of the text gives the table's glyphs, clusters and advances.
bool shapesAsTable(hb_font_t* font, const std::u16string& text, const AsciiShaping& table)
{
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    // Set before the guess, which fills in only properties that are still unset. Script and
    // language then come from the text and the environment, while the direction stays left to
    // right.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    // A different glyph count already means a ligature or a split glyph, and the loop is then
    // skipped, so text[i] is read only when the indices correspond. Matching clusters show that
    // glyph i still comes from character i.
    bool same = n == text.size();
    for (unsigned i = 0; same && i < n; ++i) {
        same = infos[i].codepoint == table.glyph(text[i]) && infos[i].cluster == i
               && positions[i].x_advance == table.advance(text[i]) && positions[i].x_offset == 0
               && positions[i].y_offset == 0 && positions[i].y_advance == 0;
    }
    hb_buffer_destroy(buffer);
    return same;
}

} // namespace

// The checks build on each other: the table and glyph set come first, the layout checks need that
// set, and the trial shaping needs the finished table. The first failed check decides the reason
// reported.
AsciiShaping AsciiShaping::analyse(const Font& font)
{
    AsciiShaping out;
    // Returns a copy of the result so far with the reason set. After an early refusal the table
    // may be only partly filled, so its entries mean something only when nothing was refused.
    auto refuse = [&](Refusal why) {
        out.refusal_ = why;
        return out;
    };
    hb_font_t* hbFont = font.harfBuzzFont();
    hb_face_t* face = hb_font_get_face(hbFont);
    std::set<uint16_t> glyphs;
    for (char16_t c = first; c <= last; ++c) {
        const char32_t scalar = c;
        const uint32_t glyph = font.glyphForCodePoint(scalar);
        // Glyph ids are stored in 16 bits and compared with 16-bit ids in the layout tables, so a
        // larger id would be cut to a different glyph.
        if (glyph == 0 || glyph > 0xFFFF || FontLookup::needsFallback(font, std::u32string_view(&scalar, 1))) {
            return refuse(Refusal::missingGlyph);
        }
        // HarfBuzz can set the advance of a mark glyph to zero while shaping, so the nominal
        // advance stored below would not hold.
        if (hb_ot_layout_get_glyph_class(face, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK) {
            return refuse(Refusal::markGlyph);
        }
        out.glyphs_[static_cast<std::size_t>(c - first)] = static_cast<uint16_t>(glyph);
        out.advances_[static_cast<std::size_t>(c - first)] = hb_font_get_glyph_h_advance(hbFont, glyph);
        glyphs.insert(static_cast<uint16_t>(glyph));
    }
    // These are Apple's own substitution, kerning and tracking tables. The reader above
    // understands only GSUB and GPOS, so their presence alone is enough to refuse.
    for (const char* aat : {"morx", "mort", "kerx", "trak"}) {
        if (font.hasTable(Font::tag(aat[0], aat[1], aat[2], aat[3]))) {
            return refuse(Refusal::layoutTable);
        }
    }
    try {
        // Done for both tables first, because layoutMayFire takes the lookup set for granted.
        if (!defaultLookups(face, HB_OT_TAG_GSUB) || !defaultLookups(face, HB_OT_TAG_GPOS)) {
            return refuse(Refusal::requiredFeature);
        }
        Set ours(hb_set_create());
        for (const uint16_t g : glyphs) {
            hb_set_add(ours.get(), g);
        }
        if (layoutMayFire(face, HB_OT_TAG_GSUB, ours.get(), glyphs)) {
            return refuse(Refusal::substitution);
        }
        if (layoutMayFire(face, HB_OT_TAG_GPOS, ours.get(), glyphs)) {
            return refuse(Refusal::positioning);
        }
        // A font without this table yields an empty blob, which kernsAny reports as no kerning.
        const Blob kern(hb_face_reference_table(face, HB_TAG('k', 'e', 'r', 'n')));
        if (kernsAny(bytesOf(kern.get()), glyphs)) {
            return refuse(Refusal::kerning);
        }
    } catch (const Malformed&) {
        return refuse(Refusal::malformed);
    }
    std::u16string all;
    for (char16_t c = first; c <= last; ++c) {
        all.push_back(c);
    }
    // A last check against the real shaper, in case the table reading missed something. Using both
    // orders tests each neighbouring pair both ways, so A is seen before B and B before A; pairs
    // further apart are covered only by the table analysis.
    if (!shapesAsTable(hbFont, all, out) || !shapesAsTable(hbFont, std::u16string(all.rbegin(), all.rend()), out)) {
        return refuse(Refusal::shapingDiffers);
    }
    return out;
}

} // namespace vorlith
