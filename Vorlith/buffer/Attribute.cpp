/*
 * Provides the two shared attribute values, the SGR text of an attribute and its hash. sgrText
 * builds its string from left to right: a reset, the style codes, then both colours through
 * appendColor.
 */
#include "Vorlith/buffer/Attribute.h"

#include "Vorlith/buffer/CellArena.h"

namespace vorlith {

const Attribute& Attribute::defaultAttribute() noexcept
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const Attribute value{};
    return value;
}

const Attribute& Attribute::invertedBackground() noexcept
{
    static const Attribute value{Color::defaultColor(), Color::defaultInvertedColor(), {}, UnderlineStyle::none, {}};
    return value;
}

namespace {

// Every piece starts with a semicolon because it follows the leading "0" in sgrText.
void appendColor(std::string& out, const Attribute::Color& color, bool background)
{
    using Kind = Attribute::Color::Kind;
    switch (color.kind) {
    case Kind::ansi256: {
        const int n = color.code();
        // Index 1 gives ";31" as foreground and ";41" as background.
        if (n < 8) {
            out += background ? ";4" : ";3";
            out += std::to_string(n);
        } else if (n < 16) {
            // The bright colours have their own range: index 9 gives ";91" or ";101".
            out += background ? ";10" : ";9";
            out += std::to_string(n - 8);
        } else {
            out += background ? ";48;5;" : ";38;5;";
            out += std::to_string(n);
        }
        break;
    }
    case Kind::trueColor:
        out += background ? ";48;2;" : ";38;2;";
        out += std::to_string(color.red) + ";" + std::to_string(color.green) + ";" + std::to_string(color.blue);
        break;
    // Neither default kind adds a code; the leading 0 leaves the default colours in force.
    case Kind::defaultColor:
    case Kind::defaultInvertedColor: break;
    }
}

} // namespace

std::string Attribute::sgrText() const
{
    std::string out = "0";
    static constexpr struct {
        uint8_t bit;
        const char* text;
    } styles[] = {{CharacterStyle::bold, ";1"},
                  {CharacterStyle::underline, ";4"},
                  {CharacterStyle::blink, ";5"},
                  {CharacterStyle::inverse, ";7"},
                  {CharacterStyle::invisible, ";8"}};
    for (const auto& s : styles)
        if (style.contains(s.bit))
            out += s.text;
    appendColor(out, fg, false);
    appendColor(out, bg, true);
    out += "m";
    return out;
}

} // namespace vorlith

size_t std::hash<vorlith::Attribute>::operator()(const vorlith::Attribute& a) const noexcept
{
    const auto key = vorlith::InternedAttributeKey::of(a);
    // Multiplying one word first keeps two equal words from cancelling to 0 in the XOR.
    return std::hash<uint64_t>{}(key.word0 ^ (key.word1 * 0x9E3779B97F4A7C15ull));
}
