/*
 * Checks the path of a cell from CharData, its loose form, into a PackedCell and back through a
 * CellArena, along with the attribute, atom and free-code types it relies on. The arena keeps
 * attributes and grapheme clusters in tables, and a packed cell refers to them by id, so it must
 * be read with the arena that made it. Invalid code points or widths make packing fail, while a
 * full table only costs detail: the default attribute or the cluster's first scalar is used
 * instead. The CellArena tests build their own arenas, but the TinyAtom test works on a
 * process-wide table and must find it unused.
 */
#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/buffer/CharData.h"
#include "Vorlith/base/TinyAtom.h"
#include "Vorlith/unicode/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace vorlith;
using Color = Attribute::Color;

namespace {

// The style is written as raw bits, so tests can set combinations such as 0x1F or 0xFF without
// naming each flag.
Attribute withColors(Color fg, Color bg, uint8_t style = 0)
{
    Attribute a;
    a.fg = fg;
    a.bg = bg;
    a.style.rawValue = style;
    return a;
}

std::string utf8(char32_t c)
{
    std::string s;
    appendUtf8(s, static_cast<uint32_t>(c));
    return s;
}

} // namespace

TEST(Attribute, sgrTextRendersStylesAndColoursInOrder)
{
    struct Case {
        Attribute attribute;
        std::string expected;
    };
    // Codes start with a reset, then styles, foreground and background. Palette colours 0 to 7 use
    // the short form, 1 giving 31; 8 to 15 use the bright form, 9 giving 91 and background 8
    // giving 100; from 16 up the long form is used, as in 38;5;16. Default and inverted default
    // colours add nothing. The style 0x1F sets five bits, which come out as 1, 4, 5, 7 and 8.
    const Case cases[] = {
        {Attribute::defaultAttribute(), "0m"},
        {withColors(Color::ansi256(1), Color::ansi256(21), CharacterStyle::bold), "0;1;31;48;5;21m"},
        {withColors(Color::ansi256(9), Color::defaultColor()), "0;91m"},
        {withColors(Color::ansi256(15), Color::ansi256(8)), "0;97;100m"},
        {withColors(Color::ansi256(16), Color::defaultInvertedColor()), "0;38;5;16m"},
        {withColors(Color::trueColor(1, 2, 3), Color::trueColor(0, 0, 0)), "0;38;2;1;2;3;48;2;0;0;0m"},
        {withColors(Color::defaultColor(), Color::defaultColor(),
                    CharacterStyle::italic | CharacterStyle::dim | CharacterStyle::crossedOut),
         "0m"},
        {withColors(Color::defaultColor(), Color::defaultColor(), 0x1F), "0;1;4;5;7;8m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.attribute.sgrText(), c.expected);
}

TEST(Attribute, equalityIsMemberWiseAndUnderlineStyleRawValuesAreBounded)
{
    EXPECT_EQ(Color::ansi256(3), Color::ansi256(3));
    EXPECT_NE(Color::ansi256(3), Color::trueColor(3, 0, 0));
    EXPECT_NE(Color::defaultColor(), Color::defaultInvertedColor());
    Attribute a = Attribute::defaultAttribute();
    // An underline colour that is set to the default colour is not the same as no underline
    // colour. The two must stay distinct in equality and, for this pair, in the hash as well.
    a.underlineColor = Color::defaultColor();
    EXPECT_NE(a, Attribute::defaultAttribute());
    EXPECT_NE(std::hash<Attribute>{}(a), std::hash<Attribute>{}(Attribute::defaultAttribute()));
    EXPECT_EQ(underlineStyleFromRaw(5), UnderlineStyle::dashed);
    // Raw values end at 5 for dashed, so 6 yields an empty result rather than an out-of-range enum
    // value.
    EXPECT_FALSE(underlineStyleFromRaw(6));
}

TEST(CharData, textWidthStateAndDescription)
{
    const Attribute& d = Attribute::defaultAttribute();
    EXPECT_EQ(CharData(d, 0x1F600, 2).text(), utf8(U'\U0001F600'));
    // A value that is not a Unicode scalar, such as a lone surrogate or a negative number, shows
    // as a space, while 0 is valid and gives a one-byte string holding NUL.
    EXPECT_EQ(CharData(d, 0xD800, 1).text(), " ");
    EXPECT_EQ(CharData(d, -5, 1).text(), " ");
    EXPECT_EQ(CharData(d, 0, 1).text(), std::string(1, '\0'));
    // One bad scalar spoils the whole cluster: the valid 0x41 is not shown on its own.
    const uint32_t bad[] = {0x41, 0x110000};
    EXPECT_EQ(CharData::withCharacter(d, bad, 1).text(), " ");

    // The stored code is not the width itself: width 1 maps to 0, width 2 to 1 and width 0 to 2,
    // so an all-zero cell has the normal width.
    EXPECT_EQ(CharData(d, 'a', 0).widthStateCode, 2);
    EXPECT_EQ(CharData(d, 'a', 2).widthStateCode, 1);
    EXPECT_EQ(CharData(d, 'a', 1).widthStateCode, 0);

    // For a cluster, code holds the first scalar and the full list is kept beside it. A single
    // scalar needs no list, so the optional stays empty.
    const uint32_t family[] = {0x1F469, 0x200D, 0x1F467};
    const CharData cluster = CharData::withCharacter(d, family, 2);
    EXPECT_EQ(cluster.code, 0x1F469);
    ASSERT_TRUE(cluster.graphemeScalarValues);
    EXPECT_EQ(cluster.graphemeScalarValues->size(), 3u);
    EXPECT_EQ(cluster.character(), cluster.text());
    const uint32_t single[] = {'x'};
    EXPECT_FALSE(CharData::withCharacter(d, single, 1).graphemeScalarValues);

    CharData kept(d, 'a', 1);
    kept.isProtected = true;
    kept.payload = TinyAtom{7};
    // Writing a cluster and then a plain value must drop the old scalar list, or the cell would
    // still show the cluster. Protection and payload belong to the cell rather than its character,
    // so they survive both writes.
    kept.setCharacter(family, 2);
    kept.setValue('b', 1);
    EXPECT_FALSE(kept.graphemeScalarValues);
    EXPECT_TRUE(kept.isProtected);
    EXPECT_EQ(kept.payload.code, 7);

    EXPECT_EQ(CharData(d, 'A', 1).debugDescription(), "CharData: 65 A");
    // The description prints a question mark for an invalid code, where text() gives a space.
    EXPECT_EQ(CharData(d, 0xD800, 1).debugDescription(), "CharData: 55296 ?");
    EXPECT_EQ(CharData::blank(), CharData(d, 0, 1));
}

// A pop moves head forward without erasing anything, so the vector stays at 100 entries for the
// first 64 pops. The 65th pop also erases the used front part, which leaves 100 - 65 = 35 codes
// and head back at 0.
TEST(FreeAtomCodes, compactsOnlyAfterSixtyFourPops)
{
    FreeAtomCodes queue;
    for (uint16_t c = 1; c <= 100; ++c)
        queue.push(c);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(queue.pop(), uint16_t(i + 1));
        EXPECT_EQ(queue.head, i + 1);
        EXPECT_EQ(queue.codes.size(), 100u);
    }
    EXPECT_EQ(queue.pop(), 65);
    EXPECT_EQ(queue.head, 0);
    ASSERT_EQ(queue.codes.size(), 35u);
    for (uint16_t c = 66; c <= 100; ++c)
        EXPECT_EQ(queue.pop(), c);
    // An empty queue yields no value rather than code 0.
    EXPECT_FALSE(queue.pop());
}

// One test owns the process-wide table from empty to full and back.
TEST(TinyAtom, handsOutEveryCodeOnceAndReusesReleasedCodesFirstInFirstOut)
{
    // A registration made earlier in the same process would shift the codes expected below. Tests
    // here that need a payload write the code directly, as in TinyAtom{7}, instead of registering
    // a value.
    ASSERT_EQ(TinyAtom::table().load().lastUsed, 0) << "the table is fresh in this program";
    EXPECT_FALSE(TinyAtom::value(0));
    EXPECT_FALSE(TinyAtom::value(1));

    const auto first = TinyAtom::registerValue(std::string("id=1;https://a.example"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, 1);
    EXPECT_EQ(std::any_cast<std::string>(*TinyAtom::value(1)), "id=1;https://a.example");
    // Codes 1 to 0xFFFE make 65534 values in all, and code 0 never resolves to one.
    for (int i = 2; i <= 0xFFFE; ++i)
        ASSERT_TRUE(TinyAtom::registerValue(i));
    EXPECT_FALSE(TinyAtom::registerValue(0)) << "0xFFFF is never handed out";

    TinyAtom::releaseOne(TinyAtom{500});
    // The free list is inspected under the table's lock. Code 500 is already queued by releaseOne,
    // so a second entry would let two values share one code later.
    TinyAtom::table().withLock([](TinyAtom::State& s) {
        const uint16_t codes[] = {0, 500, 300, 300};
        TinyAtom::release(s, codes); // 0, and the second 500/300, change nothing
        EXPECT_EQ(s.free.codes, (std::vector<uint16_t>{500, 300}));
    });
    EXPECT_FALSE(TinyAtom::value(500));
    // Released codes return in release order, 500 before 300. Reuse leaves lastUsed at 0xFFFE, and
    // after these two the table is full again and stays so for the rest of the process.
    EXPECT_EQ(TinyAtom::registerValue(std::string("again"))->code, 500);
    EXPECT_EQ(TinyAtom::registerValue(std::string("later"))->code, 300);
    EXPECT_FALSE(TinyAtom::registerValue(1));
    EXPECT_EQ(TinyAtom::table().load().lastUsed, 0xFFFE);
}

TEST(CellArena, blankCellsWithOnlyABackgroundNeedNoArenaEntry)
{
    CellArena arena;
    CharData palette(withColors(Color::defaultColor(), Color::ansi256(196)), 0, 1);
    // A blank whose only attribute is a palette background keeps the colour index in the value
    // field, so its attribute id stays 0.
    const PackedCell p = *arena.pack(palette);
    EXPECT_EQ(p.kind(), PackedCell::paletteBlank);
    EXPECT_EQ(p.value(), 196u);
    EXPECT_EQ(p.attributeId(), 0);
    EXPECT_EQ(arena.unpack(p), palette);

    CharData rgb(withColors(Color::defaultColor(), Color::trueColor(10, 20, 30)), 0, 1);
    const PackedCell r = *arena.pack(rgb);
    EXPECT_EQ(r.kind(), PackedCell::rgbBlank);
    // Red sits in the lowest byte, then green, then blue: 10 + 5120 + 1966080 = 1971210.
    EXPECT_EQ(r.value(), 10u + 20u * 256 + 30u * 65536);
    EXPECT_EQ(arena.unpack(r), rgb);
    // The single entry is the default attribute with id 0; neither blank above has added one.
    EXPECT_EQ(arena.attributeCount(), 1);

    const PackedCell inverted = *arena.pack(CharData(Attribute::invertedBackground(), 0, 1));
    EXPECT_EQ(inverted.kind(), PackedCell::codePoint);
    EXPECT_EQ(inverted.value(), 0u);
    EXPECT_NE(inverted.attributeId(), 0);

    // A foreground colour has no room in the compact blank forms, so even an empty cell then needs
    // an interned attribute.
    const PackedCell coloured = *arena.pack(CharData(withColors(Color::ansi256(2), Color::ansi256(3)), 0, 1));
    EXPECT_EQ(coloured.kind(), PackedCell::codePoint);
    EXPECT_NE(coloured.attributeId(), 0);
    EXPECT_EQ(PackedCell{}, *arena.pack(CharData::blank()));
}

TEST(CellArena, packAndUnpackRoundTripEveryField)
{
    CellArena arena;
    // Gives each field a value other than its default, so a field lost in packing shows up in the
    // comparison after unpack.
    CharData data(withColors(Color::trueColor(1, 2, 3), Color::ansi256(4), CharacterStyle::italic), 'Z', 2);
    data.attribute.underlineStyle = UnderlineStyle::curly;
    data.attribute.underlineColor = Color::ansi256(9);
    data.payload = TinyAtom{0xABCD};
    data.semanticContentCode = 6;
    data.isProtected = true;
    const PackedCell cell = *arena.pack(data);
    EXPECT_EQ(cell.widthState(), PackedCell::wide);
    EXPECT_EQ(cell.payload(), 0xABCD);
    EXPECT_EQ(cell.semantic(), 6);
    EXPECT_EQ(arena.unpack(cell), data);
    EXPECT_EQ(arena.text(cell), "Z");

    data.semanticContentCode = 9;
    EXPECT_EQ(arena.pack(data)->semantic(), 0) << "codes outside 1-6 are stored as none";
    // Setting all the semantic bits gives a code above 6, which unpack must read as none, just as
    // pack stores 9 as none.
    EXPECT_EQ(arena.unpack(PackedCell{cell.rawValue | PackedCell::semanticMask}).semanticContentCode, 0);

    // Packing fails for a surrogate, a code above 0x10FFFF, a negative code and an unknown width
    // state. Callers have to test the optional before using it.
    EXPECT_FALSE(arena.pack(CharData(Attribute::defaultAttribute(), 0xD800, 1)));
    EXPECT_FALSE(arena.pack(CharData(Attribute::defaultAttribute(), 0x110000, 1)));
    EXPECT_FALSE(arena.pack(CharData(Attribute::defaultAttribute(), -1, 1)));
    CharData badWidth(Attribute::defaultAttribute(), 'a', 1);
    badWidth.widthStateCode = 4;
    EXPECT_FALSE(arena.pack(badWidth));
}

TEST(CellArena, attributeTableStopsAtItsCapacityAndFallsBackToTheDefault)
{
    CellArena arena;
    int interned = 0;
    // The 256 by 256 combinations would give 65536 attributes, one more than fits, so both loops
    // also stop at 65535. Ids follow insertion order from 1, because 0 is the default attribute.
    for (int fg = 0; fg < 256 && interned < 65535; ++fg)
        for (int r = 0; r < 256 && interned < 65535; ++r) {
            const auto id = arena.internAttribute(
                withColors(Color::ansi256(uint8_t(fg)), Color::trueColor(uint8_t(r), 1, 1)));
            ASSERT_EQ(id, uint32_t(interned + 1));
            ++interned;
        }
    // The count includes the default entry: 65535 + 1.
    EXPECT_EQ(arena.attributeCount(), 65536);
    const Attribute extra = withColors(Color::trueColor(9, 9, 9), Color::trueColor(9, 9, 9));
    EXPECT_EQ(arena.internAttribute(extra), CellArena::notInterned);
    // A full table does not make pack fail; the character is kept and the cell takes attribute id
    // 0.
    const PackedCell cell = *arena.pack(CharData(extra, 'x', 1));
    EXPECT_EQ(cell.attributeId(), 0);
    // Already-interned attributes still resolve, through the cache or the dictionary.
    EXPECT_EQ(arena.internAttribute(withColors(Color::ansi256(0), Color::trueColor(0, 1, 1))), 1u);
    EXPECT_EQ(arena.attribute(1), withColors(Color::ansi256(0), Color::trueColor(0, 1, 1)));

    // The first limit counts interned attributes without the default, so a limit of 2 allows ids 1
    // and 2 and refuses the third.
    CellArena small(2, 10);
    EXPECT_EQ(small.internAttribute(withColors(Color::ansi256(1), Color::defaultColor())), 1u);
    EXPECT_EQ(small.internAttribute(withColors(Color::ansi256(2), Color::defaultColor())), 2u);
    EXPECT_EQ(small.internAttribute(withColors(Color::ansi256(3), Color::defaultColor())), CellArena::notInterned);
}

// The SGR handler edits attributes as keys and interns keys: a key's attribute is the
// attribute it came from, and interning either form gives the same id.
TEST(CellArena, attributeKeysRoundTripAndInternLikeTheirAttributes)
{
    // Default, palette 0 and black true colour would all look like zero if a key dropped the kind
    // of colour, so these neighbours must be told apart.
    const std::vector<Color> colors = {Color::defaultColor(),
                                       Color::defaultInvertedColor(),
                                       Color::ansi256(0),
                                       Color::ansi256(255),
                                       Color::trueColor(0, 0, 0),
                                       Color::trueColor(1, 2, 3),
                                       Color::trueColor(255, 128, 255)};
    const std::vector<std::optional<Color>> underlineColors = {std::nullopt, Color::defaultColor(), Color::ansi256(7),
                                                               Color::trueColor(9, 8, 7)};
    const UnderlineStyle underlineStyles[] = {UnderlineStyle::none,  UnderlineStyle::single, UnderlineStyle::double_,
                                              UnderlineStyle::curly, UnderlineStyle::dotted, UnderlineStyle::dashed};
    // Both arenas receive the same attributes in the same order, which is why their ids can be
    // compared directly. The loops cover 7 × 7 × 3 × 6 × 4 = 3528 combinations, starting with the
    // default attribute, which gets id 0.
    CellArena byAttribute;
    CellArena byKey;
    for (const Color& fg : colors)
        for (const Color& bg : colors)
            for (const uint8_t style : {uint8_t{0}, CharacterStyle::bold, uint8_t{0xFF}})
                for (const UnderlineStyle underline : underlineStyles)
                    for (const auto& underlineColor : underlineColors) {
                        Attribute a = withColors(fg, bg, style);
                        a.underlineStyle = underline;
                        a.underlineColor = underlineColor;
                        const InternedAttributeKey key = InternedAttributeKey::of(a);
                        ASSERT_EQ(key.attribute(), a) << a.sgrText();
                        ASSERT_EQ(InternedAttributeKey::of(key.attribute()), key) << a.sgrText();
                        const uint32_t id = byKey.internAttribute(key);
                        ASSERT_EQ(id, byAttribute.internAttribute(a)) << a.sgrText();
                        ASSERT_EQ(byKey.attribute(static_cast<uint16_t>(id)), a) << a.sgrText();
                    }
}

TEST(CellArena, graphemeClustersInternInBlocksAndFallBackToTheirFirstScalar)
{
    // The second argument limits the number of clusters, here to 1000.
    CellArena arena(65535, 1000);
    const uint32_t pair[] = {'e', 0x301};
    const PackedCell cell = *arena.packCharacter(Attribute::defaultAttribute(), pair, 0, 0, 0, false);
    EXPECT_EQ(cell.kind(), PackedCell::grapheme);
    EXPECT_EQ(cell.value(), 1u);
    EXPECT_EQ(arena.scalars(cell), (std::vector<uint32_t>{'e', 0x301}));
    // The appended list is a copy for the caller; the stored cluster keeps its two scalars, as the
    // unchanged id below shows.
    EXPECT_EQ(arena.scalarsAppending(cell, 0x302), (std::vector<uint32_t>{'e', 0x301, 0x302}));
    EXPECT_EQ(*arena.internGrapheme(pair), 1u) << "the same cluster keeps its id";
    // These 256 clusters follow the first one, so the ids run to 257 and the storage takes up two
    // blocks.
    for (uint32_t i = 2; i <= 257; ++i) {
        const uint32_t cluster[] = {'a', i};
        ASSERT_EQ(*arena.internGrapheme(cluster), i);
    }
    EXPECT_EQ(arena.allocatedGraphemeBlockCount(), 2);
    EXPECT_FALSE(arena.internGrapheme({}));

    // With no room for clusters, the cell keeps only the first scalar, 'e', and loses the
    // combining mark.
    CellArena none(65535, 0);
    const PackedCell fallback = *none.pack(CharData::withCharacter(Attribute::defaultAttribute(), pair, 1));
    EXPECT_EQ(fallback.kind(), PackedCell::codePoint);
    EXPECT_EQ(fallback.value(), uint32_t('e'));

    CharData invalid(Attribute::defaultAttribute(), 0, 1);
    // A scalar list takes precedence over code. When it has no valid first scalar to fall back to,
    // or is empty, the cell gets 0xFFFD, the Unicode replacement character, whereas a plain
    // invalid code makes pack fail.
    invalid.graphemeScalarValues = std::vector<uint32_t>{0xD800, 0x110000};
    EXPECT_EQ(none.pack(invalid)->value(), 0xFFFDu);
    invalid.graphemeScalarValues = std::vector<uint32_t>{};
    EXPECT_EQ(arena.pack(invalid)->value(), 0xFFFDu);
    EXPECT_EQ(arena.pack(invalid)->kind(), PackedCell::codePoint);
}

// The dictionaries behind the 1024-entry cache: every interned key is found again after
// the tables have grown many times, and keys that differ in one field stay apart.
TEST(CellArena, everyInternedAttributeAndClusterIsFoundAgainAfterTheTablesGrow)
{
    CellArena arena;
    std::vector<Attribute> interned;
    // The low two bytes of n go into the foreground, so the attributes differ for all 65535 values
    // of n and each gets a new id. The style, underline and background vary as well, to spread the
    // keys over more fields.
    for (uint32_t n = 0; interned.size() < 65535; ++n) {
        Attribute a = withColors(Color::trueColor(uint8_t(n), uint8_t(n >> 8), 7), Color::ansi256(uint8_t(n * 31)),
                                 uint8_t(n % 3 == 0 ? CharacterStyle::bold : 0));
        if (n % 5 == 0)
            a.underlineColor = Color::ansi256(uint8_t(n));
        a.underlineStyle = n % 7 == 0 ? UnderlineStyle::curly : UnderlineStyle::none;
        ASSERT_EQ(arena.internAttribute(a), uint32_t(interned.size() + 1)) << n;
        interned.push_back(a);
    }
    // Each key is looked up once, so at most 1024 can be answered by the cache; at least 64511
    // lookups have to find their entry in the grown dictionary.
    for (size_t i = interned.size(); i-- > 0;)
        ASSERT_EQ(arena.internAttribute(interned[i]), uint32_t(i + 1)) << i;
    // The table is full, so notInterned proves that the altered key was not mistaken for the
    // stored one. A wrong match would return id 5 instead.
    Attribute near = interned[4]; // n = 4: no underline colour
    near.underlineColor = Color::defaultColor();
    EXPECT_EQ(arena.internAttribute(near), CellArena::notInterned);
    near = interned[4];
    near.style.rawValue = CharacterStyle::italic;
    EXPECT_EQ(arena.internAttribute(near), CellArena::notInterned);
    // The default attribute resolves to 0 even when the table is full, as it is not one of the
    // 65535 added entries.
    EXPECT_EQ(arena.internAttribute(Attribute::defaultAttribute()), 0u);

    CellArena clusters(65535, 5000);
    std::vector<std::vector<uint32_t>> kept;
    for (uint32_t n = 0; n < 5000; ++n) {
        // The pair n % 64 and n / 64 makes the first three scalars unique, and n % 4 extra marks
        // vary the length from 3 to 6. For n = 67 this gives 0x1F46B, 0x200D, 0x1F301 and three
        // marks.
        std::vector<uint32_t> cluster{0x1F468 + n % 64, 0x200D, 0x1F300 + n / 64};
        for (uint32_t k = 0; k < n % 4; ++k)
            cluster.push_back(0x300 + k);
        ASSERT_EQ(*clusters.internGrapheme(cluster), n + 1) << n;
        kept.push_back(std::move(cluster));
    }
    for (uint32_t n = 5000; n-- > 0;)
        ASSERT_EQ(*clusters.internGrapheme(kept[n]), n + 1) << n;
    std::vector<uint32_t> longer = kept[1];
    longer.push_back(0x301);
    EXPECT_FALSE(clusters.internGrapheme(longer)) << "full: a new cluster, not a prefix match";
    // The reverse case: a span that covers only the first scalar of a stored cluster must not
    // match it either.
    EXPECT_FALSE(clusters.internGrapheme(std::span<const uint32_t>(kept[3].data(), 1)));
}

TEST(CellArena, textAndScalarsOfEachKind)
{
    CellArena arena;
    const std::string nul(1, '\0');
    // Cells are built by hand here because pack would not produce some of them, such as a cluster
    // id that was never interned or a surrogate code point.
    EXPECT_EQ(arena.text(PackedCell::make(PackedCell::paletteBlank, 5, 0, 0, false, 0, 0)), nul);
    EXPECT_EQ(arena.text(PackedCell{}), nul);
    EXPECT_EQ(arena.text(PackedCell::make(PackedCell::grapheme, 42, 0, 0, false, 0, 0)), " ");
    EXPECT_EQ(arena.text(PackedCell::make(PackedCell::codePoint, 0xD800, 0, 0, false, 0, 0)), " ");
    EXPECT_EQ(arena.scalars(PackedCell{}), std::vector<uint32_t>{0});
    // The kinds differ for blanks: an empty code point cell has the single scalar 0, while a
    // colour-only blank has none.
    EXPECT_TRUE(arena.scalars(PackedCell::make(PackedCell::rgbBlank, 5, 0, 0, false, 0, 0)).empty());
    EXPECT_EQ(arena.scalarsAppending(PackedCell{}, 0x301), (std::vector<uint32_t>{0, 0x301}));
    // An unknown cluster id unpacks to code 0, although text() shows it as a space.
    EXPECT_EQ(arena.unpack(PackedCell::make(PackedCell::grapheme, 42, 0, 0, false, 0, 0)).code, 0);
}

TEST(CellArena, replacingKeepsTheCellsOtherFields)
{
    CellArena arena;
    CharData data(withColors(Color::ansi256(2), Color::defaultColor()), 'a', 1);
    data.payload = TinyAtom{3};
    data.semanticContentCode = 5;
    data.isProtected = true;
    const PackedCell cell = *arena.pack(data);
    const uint32_t cluster[] = {'a', 0x301};
    // Only the character and the width change. The attribute id is carried over as it is, so the
    // result belongs to the same arena as the old cell.
    const PackedCell replaced = *arena.replacingCharacter(cell, cluster, PackedCell::wide);
    EXPECT_EQ(replaced.kind(), PackedCell::grapheme);
    EXPECT_EQ(replaced.attributeId(), cell.attributeId());
    EXPECT_EQ(replaced.payload(), 3);
    EXPECT_EQ(replaced.semantic(), 5);
    EXPECT_TRUE(replaced.isProtected());
    EXPECT_EQ(replaced.widthState(), PackedCell::wide);
    // Replacement refuses an invalid scalar, and also a source cell with an out-of-range semantic
    // code, even though unpack accepts such a cell and reads the code as none.
    const uint32_t bad[] = {0xDC00};
    EXPECT_FALSE(arena.replacingCharacter(cell, bad, 0));
    EXPECT_FALSE(arena.replacingCharacter(PackedCell{cell.rawValue | PackedCell::semanticMask}, cluster, 0));

    // A palette blank gains a real attribute id when it receives a character.
    const PackedCell blank = PackedCell::make(PackedCell::paletteBlank, 7, 0, 0, false, 0, 0);
    const uint32_t x[] = {'x'};
    // The blank keeps colour 7 in the value field, which the new character needs. The background
    // therefore has to move into an interned attribute first, or it would be lost.
    const PackedCell viaScalars = *arena.replacingScalars(blank, x, 0);
    EXPECT_EQ(arena.unpack(viaScalars).attribute.bg, Color::ansi256(7));
    EXPECT_EQ(arena.text(viaScalars), "x");
    const PackedCell viaCharacter = *arena.replacingCharacter(blank, x, 0);
    // Both calls intern the same background and store a single scalar as a code point, so the
    // second reuses the id and the packed cells are equal.
    EXPECT_EQ(viaCharacter, viaScalars);
}
