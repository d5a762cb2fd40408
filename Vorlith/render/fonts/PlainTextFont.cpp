/*
 * Decides whether a font can draw printable ASCII, U+0020 to U+007E, straight from a table of one
 * glyph per character with no shaping. PlainTextFont::analyse drops the font at the first doubt
 * and otherwise returns the filled table. It looks at which tables the font has, maps the 95
 * characters, asks substitutesAny whether the GSUB table could touch those glyphs, and last shapes
 * test strings through shapesAsTable to see that HarfBuzz agrees. The GSUB check reads the raw
 * table through Reader, which throws on bad data; substitutesAny turns that into an answer.
 */
#include "Vorlith/render/fonts/PlainTextFont.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/RunShaper.h"

#include <QString>

#include <unordered_set>

namespace vorlith {

namespace OpenTypeSubstitutionCheck {

namespace {

struct Malformed {};

// Reads big-endian values from a GSUB table with bounds checks. It holds a view and a reference,
// so the table and the glyph set must outlive it.
class Reader {
public:
    Reader(std::span<const uint8_t> table, const std::set<uint16_t>& glyphs) : t_(table), glyphs_(glyphs) {}

    uint16_t u16(int64_t at) const
    {
        // Positions are 64-bit, so adding up offsets read from the font does not wrap past this
        // test. In a table of 10 bytes, 8 is the last position that can be read.
        if (at < 0 || at + 2 > static_cast<int64_t>(t_.size())) {
            throw Malformed{};
        }
        return static_cast<uint16_t>((t_[static_cast<std::size_t>(at)] << 8) | t_[static_cast<std::size_t>(at) + 1]);
    }

    uint32_t u32(int64_t at) const { return (uint32_t(u16(at)) << 16) | u16(at + 2); }

    std::string tag(int64_t at) const
    {
        const uint32_t v = u32(at);
        return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    }

    bool coverageIntersects(int64_t offset) const
    {
        const uint16_t format = u16(offset);
        const uint16_t count = u16(offset + 2);
        if (format == 1) {
            for (int i = 0; i < count; ++i) {
                if (glyphs_.count(u16(offset + 4 + 2 * i))) {
                    return true;
                }
            }
            return false;
        }
        if (format == 2) {
            for (int i = 0; i < count; ++i) {
                const int64_t record = offset + 4 + 6 * i;
                const uint16_t start = u16(record);
                const uint16_t end = u16(record + 2);
                if (end < start) {
                    throw Malformed{};
                }
                // Finds the smallest glyph of the set not below start. With the set {40, 90}, the
                // range 50 to 80 finds 90, which is past its end, while 80 to 95 matches.
                const auto it = glyphs_.lower_bound(start);
                if (it != glyphs_.end() && *it <= end) {
                    return true;
                }
            }
            return false;
        }
        throw Malformed{};
    }

    // Answers whether the subtable could apply to text made up of these glyphs. It errs towards
    // true: unknown lookup types and unknown extension formats count as covering.
    bool subtableCovers(int lookupType, int64_t offset) const
    {
        const uint16_t format = u16(offset);
        switch (lookupType) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 8: return coverageIntersects(offset + u16(offset + 2));
        case 5:
            if (format == 3) {
                const uint16_t count = u16(offset + 2);
                for (int i = 0; i < count; ++i) {
                    // Each position of the context must be filled by some glyph, so one position
                    // the set cannot fill rules the subtable out.
                    if (!coverageIntersects(offset + u16(offset + 6 + 2 * i))) {
                        return false;
                    }
                }
                return true;
            }
            return coverageIntersects(offset + u16(offset + 2));
        case 6:
            if (format == 3) {
                int64_t at = offset + 2;
                // Backtrack, input and lookahead follow one another, each a count and its offsets.
                // A count of 2 moves `at` on by 2 + 4 = 6 bytes.
                for (int sequence = 0; sequence < 3; ++sequence) {
                    const uint16_t count = u16(at);
                    for (int i = 0; i < count; ++i) {
                        if (!coverageIntersects(offset + u16(at + 2 + 2 * i))) {
                            return false;
                        }
                    }
                    at += 2 + 2 * count;
                }
                return true;
            }
            return coverageIntersects(offset + u16(offset + 2));
        case 7:
            if (format == 1) {
                const uint16_t type = u16(offset + 2);
                // An extension may not wrap another extension, which also limits the recursion to
                // one step.
                if (type == 7) {
                    throw Malformed{};
                }
                return subtableCovers(type, offset + u32(offset + 4));
            }
            return true;
        default: return true;
        }
    }

private:
    std::span<const uint8_t> t_;
    const std::set<uint16_t>& glyphs_;
};

} // namespace

bool isOptionalFeature(std::string_view tag) noexcept
{
    static const std::unordered_set<std::string_view> optional = {
        "aalt", "afrc", "c2pc", "c2sc", "case", "cpsp", "dlig", "dnom", "expt", "frac", "fwid", "halt",
        "hist", "hkna", "hlig", "hngl", "hojo", "hwid", "ital", "jp04", "jp78", "jp83", "jp90", "lnum",
        "mgrk", "nalt", "nlck", "numr", "onum", "ordn", "ornm", "palt", "pcap", "pkna", "pnum", "pwid",
        "qwid", "ruby", "salt", "sinf", "smcp", "smpl", "subs", "sups", "swsh", "titl", "tnam", "tnum",
        "trad", "twid", "unic", "valt", "vert", "vhal", "vkna", "vkrn", "vpal", "vrt2", "vrtr", "zero",
    };
    if (optional.count(tag)) {
        return true;
    }
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Stylistic sets and character variants: ss05 and cv12 pass, ssty does not. The length test
    // comes first and guards the indexing.
    return tag.size() == 4 && (tag.substr(0, 2) == "ss" || tag.substr(0, 2) == "cv") && digit(tag[2]) && digit(tag[3]);
}

// Walks from scripts to language systems, features, lookups and subtables, and says
// doesNotSubstitute only when no subtable it reaches could apply. Offsets count from the start of
// the enclosing table.
Answer substitutesAny(const std::set<uint16_t>& glyphs, std::span<const uint8_t> gsub)
{
    try {
        const Reader r(gsub, glyphs);
        if (gsub.size() <= 3) {
            return Answer::malformed;
        }
        const uint16_t minor = r.u16(2);
        if (minor != 0) {
            // A nonzero minor version adds a 32-bit offset at byte 10, so the header is 14 bytes
            // instead of 10.
            if (gsub.size() < 14) {
                return Answer::malformed;
            }
            if (r.u32(10) != 0) {
                return Answer::substitutes; // feature variations may swap anything
            }
        } else if (gsub.size() < 10) {
            return Answer::malformed;
        }
        const int64_t scriptList = r.u16(4);
        const int64_t featureList = r.u16(6);
        const int64_t lookupList = r.u16(8);

        std::set<int64_t> languageSystems;
        const uint16_t scriptCount = r.u16(scriptList);
        for (int i = 0; i < scriptCount; ++i) {
            // Records hold a 4-byte tag and a 2-byte offset after the count, so for i = 1 the
            // offset is read at byte 2 + 6 + 4 = 12. All scripts are followed, whichever one a
            // shaper would pick.
            const int64_t script = scriptList + r.u16(scriptList + 2 + 6 * i + 4);
            if (const uint16_t defaultLangSys = r.u16(script); defaultLangSys != 0) {
                languageSystems.insert(script + defaultLangSys);
            }
            const uint16_t langSysCount = r.u16(script + 2);
            for (int j = 0; j < langSysCount; ++j) {
                languageSystems.insert(script + r.u16(script + 4 + 6 * j + 4));
            }
        }

        std::set<uint16_t> features;
        for (const int64_t langSys : languageSystems) {
            if (const uint16_t required = r.u16(langSys + 2); required != 0xFFFF) {
                features.insert(required);
            }
            const uint16_t count = r.u16(langSys + 4);
            for (int i = 0; i < count; ++i) {
                features.insert(r.u16(langSys + 6 + 2 * i));
            }
        }

        // A set, as features can share lookups; one reached by both an optional and another
        // feature is still tested.
        std::set<uint16_t> lookups;
        const uint16_t featureCount = r.u16(featureList);
        for (const uint16_t index : features) {
            if (index >= featureCount) {
                return Answer::malformed;
            }
            const int64_t record = featureList + 2 + 6 * int64_t{index};
            if (isOptionalFeature(r.tag(record))) {
                continue;
            }
            const int64_t feature = featureList + r.u16(record + 4);
            const uint16_t count = r.u16(feature + 2);
            for (int i = 0; i < count; ++i) {
                lookups.insert(r.u16(feature + 4 + 2 * i));
            }
        }

        const uint16_t lookupCount = r.u16(lookupList);
        for (const uint16_t index : lookups) {
            if (index >= lookupCount) {
                return Answer::malformed;
            }
            const int64_t lookup = lookupList + r.u16(lookupList + 2 + 2 * int64_t{index});
            const uint16_t type = r.u16(lookup);
            const uint16_t subtableCount = r.u16(lookup + 4);
            for (int i = 0; i < subtableCount; ++i) {
                // A context that can match counts as substituting at once, so the lookups it names
                // need no visit of their own, and the glyph set need not grow by replacement
                // glyphs.
                if (r.subtableCovers(type, lookup + r.u16(lookup + 6 + 2 * i))) {
                    return Answer::substitutes;
                }
            }
        }
        return Answer::doesNotSubstitute;
    } catch (const Malformed&) {
        return Answer::malformed;
    }
}

} // namespace OpenTypeSubstitutionCheck

namespace {

// Shapes a test string and checks that it gives exactly the expected glyphs, one per character,
// in one font and on the baseline; the font used, or none.
FontPtr shapesAsTable(RunShaper& shaper, const FontPtr& font, const QString& text,
                      const std::vector<uint16_t>& expected)
{
    const auto run = shaper.shapeWithHarfBuzz(text, font);
    if (!run) {
        return nullptr;
    }
    FontPtr used;
    std::size_t i = 0;
    for (const ShaperGlyphRun& glyphRun : run->glyphRuns) {
        if (glyphRun.glyphs.empty()) {
            continue;
        }
        if (!glyphRun.font || (used && used != glyphRun.font)) {
            return nullptr;
        }
        used = glyphRun.font;
        for (std::size_t g = 0; g < glyphRun.glyphs.size(); ++g, ++i) {
            // i counts across runs while g restarts in each; a ligature or a reordering breaks the
            // match of glyph or string index.
            if (i >= expected.size() || glyphRun.glyphs[g] != expected[i]
                || glyphRun.stringIndices[g] != static_cast<int>(i) || glyphRun.positions[g].y() != 0) {
                return nullptr;
            }
        }
    }
    return i == static_cast<std::size_t>(text.size()) ? used : nullptr;
}

} // namespace

std::shared_ptr<const PlainTextFont> PlainTextFont::analyse(const FontPtr& font, FontLookup& lookup)
{
    if (!font) {
        return nullptr;
    }
    // Our fonts carry no feature settings of their own, so only the tables and shaping decide.
    for (const uint32_t forbidden : {Font::tag('m', 'o', 'r', 'x'), Font::tag('m', 'o', 'r', 't'),
                                     Font::tag('k', 'e', 'r', 'n'), Font::tag('G', 'P', 'O', 'S')}) {
        // Presence alone rules the font out, since these tables can replace or move glyphs.
        if (font->hasTable(forbidden)) {
            return nullptr;
        }
    }
    auto plain = std::make_shared<PlainTextFont>();
    std::set<uint16_t> glyphSet;
    for (int i = 0; i < 95; ++i) {
        const uint32_t glyph = font->glyphForCodePoint(static_cast<char32_t>(0x20 + i));
        // Glyph 0 stands for a missing character, and numbers above 0xFFFF would not fit the
        // 16-bit table.
        if (glyph == 0 || glyph > 0xFFFF) {
            return nullptr;
        }
        plain->glyphs_[static_cast<std::size_t>(i)] = static_cast<uint16_t>(glyph);
        glyphSet.insert(static_cast<uint16_t>(glyph));
    }
    if (font->hasTable(Font::tag('G', 'S', 'U', 'B'))) {
        const auto gsub = font->copyTable(Font::tag('G', 'S', 'U', 'B'));
        if (!gsub
            || OpenTypeSubstitutionCheck::substitutesAny(glyphSet, *gsub)
                   != OpenTypeSubstitutionCheck::Answer::doesNotSubstitute) {
            return nullptr;
        }
    }

    RunShaper shaper(lookup);
    QString all;
    std::vector<uint16_t> allGlyphs;
    for (int i = 0; i < 95; ++i) {
        all.append(QChar(0x20 + i));
        allGlyphs.push_back(plain->glyphs_[static_cast<std::size_t>(i)]);
    }
    QString reversed;
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        reversed.append(*it);
    }
    std::vector<uint16_t> reversedGlyphs(allGlyphs.rbegin(), allGlyphs.rend());
    // The reversed string puts each neighbouring pair in the other order, and the single
    // characters show how each is shaped without neighbours: 97 tests in all.
    std::vector<std::pair<QString, std::vector<uint16_t>>> tests = {{all, allGlyphs}, {reversed, reversedGlyphs}};
    for (int i = 0; i < 95; ++i) {
        tests.push_back({QString(QChar(0x20 + i)), {allGlyphs[static_cast<std::size_t>(i)]}});
    }
    FontPtr shapedFont;
    for (const auto& [text, expected] : tests) {
        const FontPtr used = shapesAsTable(shaper, font, text, expected);
        // All tests must be drawn by one Font object, though not necessarily `font` itself, which
        // is why it is stored apart.
        if (!used || (shapedFont && used != shapedFont)) {
            return nullptr;
        }
        shapedFont = used;
    }
    plain->shapedFont_ = shapedFont;
    return plain;
}

} // namespace vorlith
