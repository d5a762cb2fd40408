#include "Vorlith/render/glyphs/CaretLine.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/RunShaper.h"
#include "Vorlith/render/fonts/tests/TestFonts.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

using Placement = TerminalGlyphPlacementPolicy::Placement;

// A host that places the characters of a table, drawing those the terminal's font lacks with the
// CJK test font.
class TableProvider final : public TerminalGlyphFallbackProvider {
public:
    std::map<char32_t, TerminalGlyphPlacementPolicy> policies;

    std::optional<TerminalGlyphPlacementPolicy> placementPolicy(uint32_t codePoint) const override
    {
        const auto it = policies.find(codePoint);
        return it == policies.end() ? std::nullopt : std::optional(it->second);
    }
    std::shared_ptr<const Font> fallbackFont(double pointSize) const override
    {
        return FontLookup::shared().fontNamed("Noto Sans CJK JP", pointSize);
    }
    int64_t fallbackIdentity() const override { return 1; }
};

std::array<FontPtr, 4> viewFonts(double size)
{
    auto& lookup = FontLookup::shared();
    return {lookup.fontNamed(testfonts::monoFamily, size), lookup.fontNamed("DejaVu Sans Mono Bold", size),
            lookup.fontNamed("DejaVu Sans Mono Oblique", size),
            lookup.fontNamed("DejaVu Sans Mono Bold Oblique", size)};
}

Attribute styled(uint8_t styles)
{
    Attribute a;
    a.style.insert(styles);
    return a;
}

const QColor cursorColor(255, 0, 0);
const QColor textColor(0, 0, 255);

// A focused block caret over a character, drawn at two pixels per point; the bounding box, in
// device pixels, of every pixel the character touched.
struct DrawnCaret {
    QRect caretPixels;
    QRect ink;
};

DrawnCaret drawBlockCaret(const std::string& character, int columns, QSizeF cell, double fontSize,
                          const TerminalGlyphFallbackProvider* provider = nullptr)
{
    constexpr double k = 2;
    const std::array<FontPtr, 4> fonts = viewFonts(fontSize);
    RunShaper shaper(FontLookup::shared());
    const CaretTextAttributes attributes = caretTextAttributes(Attribute{}, character, fonts, provider);
    CaretViewState caret;
    caret.ctline = typesetCaretLine(caretText(character, attributes.glyphPolicy.has_value()), attributes, shaper);
    caret.glyphColumnWidth = columns;
    caret.renderCursorColor = cursorColor;
    caret.renderTextColor = textColor;
    caret.style = CursorStyle::steadyBlock;
    // The caret sits one cell in from the image's corner, so ink outside it would show.
    caret.bounds = QRectF(cell.width(), cell.height(), cell.width() * columns, cell.height());
    CaretTerminalState terminal;
    terminal.fonts = fonts;
    terminal.cellSize = cell;
    terminal.backingScale = k;

    QImage image(static_cast<int>(cell.width() * (columns + 2) * k), static_cast<int>(cell.height() * 3 * k),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(k, k);
    drawCaret(p, caret, &terminal, true);
    p.end();

    DrawnCaret out;
    out.caretPixels = QRectF(caret.bounds.topLeft() * k, caret.bounds.size() * k).toAlignedRect();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) != 0 && px != cursorColor.rgba()) {
                out.ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return out;
}

} // namespace

TEST(CaretLine, theCellsFontOrTheHostsPlacedFallbackTypesetsTheCharacter)
{
    const std::array<FontPtr, 4> fonts = viewFonts(13);
    for (const FontPtr& f : fonts) {
        ASSERT_TRUE(f);
    }
    TableProvider provider;
    const TerminalGlyphPlacementPolicy icon{Placement::icon, {}, {}, {}};
    provider.policies = {{U'中', icon}, {U'a', icon}};

    struct Case {
        const char* what;
        std::string character;
        Attribute attribute;
        const TerminalGlyphFallbackProvider* provider;
        std::string family; // of the font the attributes name
        bool placed;
    };
    const Case cases[] = {
        {"plain", "a", {}, nullptr, "DejaVu Sans Mono", false},
        {"bold", "a", styled(CharacterStyle::bold), nullptr, "DejaVu Sans Mono", false},
        {"placed but in the font", "a", {}, &provider, "DejaVu Sans Mono", false},
        {"placed and missing", "中", {}, &provider, "Noto Sans CJK JP", true},
        {"missing, not placed", "中", {}, nullptr, "DejaVu Sans Mono", false},
        {"placed with a variation selector", "中\uFE0E", {}, &provider, "Noto Sans CJK JP", true},
        {"a cluster is never placed", "中a", {}, &provider, "DejaVu Sans Mono", false},
    };
    for (const Case& c : cases) {
        const CaretTextAttributes a = caretTextAttributes(c.attribute, c.character, fonts, c.provider);
        ASSERT_TRUE(a.font) << c.what;
        EXPECT_EQ(a.font->familyName(), c.family) << c.what;
        EXPECT_EQ(a.glyphPolicy.has_value(), c.placed) << c.what;
        EXPECT_EQ(a.font->pointSize(), 13) << c.what;
    }
    // The slot of the bold and italic bits.
    EXPECT_EQ(caretTextAttributes(styled(CharacterStyle::bold), "a", fonts, nullptr).font, fonts[1]);
    EXPECT_EQ(caretTextAttributes(styled(CharacterStyle::italic), "a", fonts, nullptr).font, fonts[2]);
    EXPECT_EQ(caretTextAttributes(styled(CharacterStyle::bold | CharacterStyle::italic), "a", fonts, nullptr).font,
              fonts[3]);
}

TEST(CaretLine, aLoneTextDefaultEmojiAsksForTextUnlessPlaced)
{
    struct Case {
        std::string character;
        bool placed;
        std::u32string expected;
    };
    const Case cases[] = {
        {"\u2764", false, U"\u2764\uFE0E"},
        {"\u2764", true, U"\u2764"},
        {"\U0001F600", false, U"\U0001F600"},
        {"\u00A9", false, U"\u00A9"}, // Latin-1 stays as it is
        {"a", false, U"a"},
        {"\u2764\uFE0F", false, U"\u2764\uFE0F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(caretText(c.character, c.placed), QString::fromStdU32String(c.expected)) << c.character;
    }
}

TEST(CaretLine, glyphRunsCarryTheFontActuallyUsedAndThePolicy)
{
    const std::array<FontPtr, 4> fonts = viewFonts(13);
    RunShaper shaper(FontLookup::shared());
    struct Case {
        QString text;
        std::vector<std::string> families;
    };
    const Case cases[] = {
        {QStringLiteral("a"), {"DejaVu Sans Mono"}},
        {QString::fromUtf8("漢"), {"Noto Sans CJK JP"}},
        {QString::fromUtf8("\U0001F600"), {"Noto Color Emoji"}},
        {QString::fromUtf8("e\u0301"), {"DejaVu Sans Mono"}},
    };
    for (const Case& c : cases) {
        const auto line = typesetCaretLine(c.text, {fonts[0], std::nullopt}, shaper);
        ASSERT_TRUE(line) << c.text.toStdString();
        ASSERT_EQ(line->size(), c.families.size()) << c.text.toStdString();
        for (size_t i = 0; i < line->size(); ++i) {
            EXPECT_NE((*line)[i].font->familyName().find(c.families[i].substr(0, 12)), std::string::npos)
                << c.text.toStdString() << ": " << (*line)[i].font->familyName();
            EXPECT_FALSE((*line)[i].glyphs.empty());
            EXPECT_FALSE((*line)[i].policy);
        }
    }
    // With a policy the run is shaped apart from the same text without one.
    const size_t before = shaper.cache().size();
    const TerminalGlyphPlacementPolicy cover{Placement::cover, {}, {}, {}};
    const auto placed = typesetCaretLine(QStringLiteral("a"), {fonts[0], cover}, shaper);
    ASSERT_TRUE(placed);
    EXPECT_EQ((*placed)[0].policy, cover);
    EXPECT_EQ(shaper.cache().size(), before + 1);

    EXPECT_FALSE(typesetCaretLine(QString(), {fonts[0], std::nullopt}, shaper));
    EXPECT_FALSE(typesetCaretLine(QStringLiteral("a"), {nullptr, std::nullopt}, shaper));
}

TEST(CaretLine, glyphOriginsLandOnWholeDevicePixelsFromTheCaretsCorner)
{
    struct Case {
        QRectF bounds;
        CaretGlyphTransform t;
        double baseline;
        double k;
        QPointF expected;
    };
    const Case cases[] = {
        {QRectF(0, 0, 8, 16), {1, 1, 0, 0}, 4, 1, QPointF(0, 12)},
        {QRectF(0, 0, 8, 16), {1, 1, 1.3, 0.2}, 4, 1, QPointF(1, 12)},
        {QRectF(0, 0, 8, 16), {1, 1, 1.25, 0.25}, 4, 2, QPointF(1.5, 11.5)}, // halves go away from zero
        {QRectF(0, 0, 8, 16), {1, 1, -1.25, -0.25}, 4, 2, QPointF(-1.5, 12)},
        {QRectF(10, 20, 8, 16), {1, 1, 0.4, 0}, 3.7, 3, QPointF(10 + 1.0 / 3, 36 - 11.0 / 3)},
    };
    for (const Case& c : cases) {
        const QPointF o = caretGlyphOrigin(c.bounds, c.t, c.baseline, c.k);
        EXPECT_DOUBLE_EQ(o.x(), c.expected.x()) << c.t.ox;
        EXPECT_DOUBLE_EQ(o.y(), c.expected.y()) << c.t.oy;
    }
}

// Drawn with the test fonts: the ink of the character under the caret stays inside the caret and
// is centred as the fitting rules say (rectangles, not pixels of text).
TEST(CaretLine, fallbackAndPlacedGlyphsAreFittedAndCentredInTheirCells)
{
    // A wide CJK glyph far taller than its two cells: scaled down uniformly to the cell's height,
    // centred on the box's middle both ways.
    {
        const DrawnCaret d = drawBlockCaret("漢", 2, QSizeF(16, 16), 40);
        ASSERT_FALSE(d.ink.isEmpty());
        EXPECT_TRUE(d.caretPixels.contains(d.ink)) << "ink inside the caret";
        EXPECT_LE(d.ink.width(), 34) << "as wide as it is tall, not cut to the caret's 64 pixels";
        EXPECT_GE(d.ink.height(), 26);
        EXPECT_NEAR(d.ink.center().x(), d.caretPixels.center().x(), 2.5);
        EXPECT_NEAR(d.ink.center().y(), d.caretPixels.center().y(), 2.5);
    }
    // The same glyph fits two cells at a small size: not scaled, centred by its advance.
    {
        const DrawnCaret d = drawBlockCaret("漢", 2, QSizeF(8, 16), 12);
        ASSERT_FALSE(d.ink.isEmpty());
        EXPECT_TRUE(d.caretPixels.contains(d.ink));
        EXPECT_NEAR(d.ink.center().x(), d.caretPixels.center().x(), 2.5);
        EXPECT_GE(d.ink.width(), 20) << "12-point ink at two pixels per point";
    }
    // A lone narrow fallback glyph wider than its cell is shrunk to the cell's width.
    {
        const DrawnCaret roomy = drawBlockCaret("ｱ", 1, QSizeF(16, 16), 13);
        const DrawnCaret d = drawBlockCaret("ｱ", 1, QSizeF(4, 16), 13);
        ASSERT_FALSE(roomy.ink.isEmpty());
        ASSERT_FALSE(d.ink.isEmpty());
        EXPECT_LT(d.ink.height(), roomy.ink.height() * 0.8) << "shrunk both ways, not cut";
        EXPECT_TRUE(d.caretPixels.contains(d.ink));
    }
    // A glyph of the terminal's own font is never shrunk that way: it overflows a narrow cell and
    // the caret's clip cuts it.
    {
        const DrawnCaret wide = drawBlockCaret("M", 1, QSizeF(8, 16), 13);
        const DrawnCaret narrow = drawBlockCaret("M", 1, QSizeF(4, 16), 13);
        ASSERT_FALSE(wide.ink.isEmpty());
        EXPECT_EQ(narrow.ink.height(), wide.ink.height()) << "not scaled";
        EXPECT_EQ(narrow.ink.right(), narrow.caretPixels.right()) << "cut by the caret's edge";
    }
    // An icon placed by the host in a padded single cell: shrunk into the padded box, centred in it.
    {
        TableProvider provider;
        provider.policies[U'漢'] = {Placement::icon, {}, {}, {0.25, 0.25, 0.25, 0.25}};
        const DrawnCaret d = drawBlockCaret("漢", 1, QSizeF(16, 16), 13, &provider);
        ASSERT_FALSE(d.ink.isEmpty());
        const QRect padded = d.caretPixels.adjusted(8, 8, -8, -8);
        EXPECT_TRUE(padded.adjusted(-1, -1, 1, 1).contains(d.ink)) << "inside the padded box";
        EXPECT_NEAR(d.ink.center().x(), padded.center().x(), 1.5);
        EXPECT_NEAR(d.ink.center().y(), padded.center().y(), 1.5);
    }
    // Stretched by the host: the ink fills the padded box both ways.
    {
        TableProvider provider;
        provider.policies[U'漢'] = {Placement::stretch, {}, {}, {0.25, 0, 0.25, 0}};
        const DrawnCaret d = drawBlockCaret("漢", 1, QSizeF(16, 16), 13, &provider);
        const QRect padded = d.caretPixels.adjusted(0, 8, 0, -8);
        EXPECT_LE(std::abs(d.ink.width() - padded.width()), 2) << d.ink.width();
        EXPECT_LE(std::abs(d.ink.height() - padded.height()), 2) << d.ink.height();
    }
}
