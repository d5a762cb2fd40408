/*
 * Pins the parsing helpers for OSC payloads, called directly with bytes or text and without
 * building a terminal. Most cases are tables that pair an input with its result. Input that a
 * helper refuses yields an empty optional, except for image sizes, which fall back to automatic.
 * The atom case is the one that touches shared state, so it releases what it registers.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using osc::bytesOf;

// Flattens a report to "state progress" so the table can hold plain strings. A bare "none" means
// the whole report was refused, while "0 none" is an accepted report that carries no progress.
std::string describe(const std::optional<ProgressReport>& report)
{
    if (!report)
        return "none";
    return std::to_string(static_cast<int>(report->state)) + " "
           + (report->progress ? std::to_string(*report->progress) : "none");
}

TEST(OscPayloadParsers, progressReportsFollowTheirGrammar)
{
    // In "4;1;150" the 4 must be present, 1 is the state and 150 the progress, cut to 100. An
    // empty progress part counts as missing, so "4;1;" gives 0, whereas text such as "abc" refuses
    // the report.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"4;1;150", "1 100"},                 // clamped
        {"4;1;-3", "1 0"},                    // clamped
        {"4;0;40", "0 none"},                 // remove never carries progress
        {"4;1", "1 0"},                       // set defaults to 0
        {"4;1;", "1 0"},                      //
        {"4;2", "2 none"},                    // error without progress
        {"4;3;50;extra", "3 50"},             // later parts ignored
        {"4;4;+7", "4 7"},                    // sign accepted
        {"4;3;abc", "none"},                  // unreadable progress spoils the report
        {"4;5", "none"},                      // no such state
        {"4;", "none"},                       //
        {"4", "none"},                        //
        {"hello", "none"},                    //
        {"5;1;10", "none"},                   //
        {"4;99999999999999999999;1", "none"}, // overflow
        {"4;1;\xC3\xA9", "none"},             // not ASCII
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(describe(Terminal::parseProgressReport(bytesOf(payload))), expected) << payload;
}

TEST(OscPayloadParsers, semanticPromptOptionsApplyInOrderAndRejectBadValues)
{
    using Click = SemanticPromptClickMode;
    const auto parse = [](std::vector<std::string_view> items) { return Terminal::parseSemanticPromptOptions(items); };

    EXPECT_EQ(parse({}), SemanticPromptOptions{});
    // A known key with a bad value makes the whole parse fail.
    EXPECT_FALSE(parse({"k=x"}));
    EXPECT_FALSE(parse({"cl=q"}));
    EXPECT_FALSE(parse({"click_events=3"}));
    EXPECT_FALSE(parse({"special_key=yes"}));
    // Unknown keys and items without an equals sign are skipped, which leaves the defaults.
    EXPECT_EQ(parse({"aid=42", "noequals"}), SemanticPromptOptions{});

    // The key "cl" appears twice and the later item wins, so the result is smartVertical from "w"
    // and not the mode for "line".
    const auto options = parse({"k=s", "cl=line", "cl=w", "click_events=1", "special_key=1"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->kind, SemanticPromptKind::secondary);
    EXPECT_EQ(options->cursorClick, (Click{Click::Kind::cursorKeys, SemanticPromptCursorClickMode::smartVertical}));
    EXPECT_EQ(options->clickEvents->kind, Click::Kind::clickEventsAbsolute);
    EXPECT_TRUE(options->specialKey);

    // The value 0 is valid and removes what the earlier item set, so the parse succeeds with
    // clickEvents empty.
    const auto cleared = parse({"click_events=2", "click_events=0", "k=r"});
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->clickEvents);
    EXPECT_EQ(cleared->kind, SemanticPromptKind::right);
    EXPECT_EQ(parse({"click_events=2"})->clickEvents->kind, Click::Kind::clickEventsRelative);
}

TEST(OscPayloadParsers, hexNamesAreUpperCasedOrRefused)
{
    // Only the case of the digits changes; the name stays hex text and is not decoded.
    EXPECT_EQ(Terminal::normalizeHexName(bytesOf("4d61")), "4D61");
    EXPECT_EQ(Terminal::normalizeHexName(bytesOf("4D61")), "4D61");
    EXPECT_EQ(Terminal::normalizeHexName(bytesOf("0aFf")), "0AFF");
    // Refused in turn for being empty, having an odd number of digits, holding a letter outside
    // a-f, and holding a space.
    for (const char* bad : {"", "4d6", "4g61", "4d 1"})
        EXPECT_FALSE(Terminal::normalizeHexName(bytesOf(bad))) << bad;
}

TEST(OscPayloadParsers, hyperlinkBucketIsFoldedFnv1a)
{
    EXPECT_EQ(Terminal::hyperlinkBucket(""), 217);
    // The 32-bit FNV-1a hash of "abc" is 0x1A47E90B. XORing its upper and lower halves gives
    // 0xF34C, and the low ten bits of that, 0x34C, are 844.
    EXPECT_EQ(Terminal::hyperlinkBucket("abc"), 844);
    // The last text has bytes above 0x7F, which are negative where char is signed; the bucket must
    // stay within 0 to 1023 for them too.
    for (const char* text : {"id=1;https://example.com", "x", "\xE2\x82\xAC"}) {
        const int64_t bucket = Terminal::hyperlinkBucket(text);
        EXPECT_GE(bucket, 0);
        EXPECT_LT(bucket, 1024);
    }
}

TEST(OscPayloadParsers, hyperlinkUriIsEverythingAfterTheFirstSemicolon)
{
    EXPECT_EQ(Terminal::hyperlinkURI("id=x;docs/a;b"), "docs/a;b");
    EXPECT_EQ(Terminal::hyperlinkURI(";x"), "x");
    // An empty URI is still a value; only a missing semicolon gives none.
    EXPECT_EQ(Terminal::hyperlinkURI("id=1;"), "");
    EXPECT_FALSE(Terminal::hyperlinkURI("abc"));
}

TEST(OscPayloadParsers, cellPayloadStringReadsTheAtomTable)
{
    const auto atom = TinyAtom::registerValue(std::string("id=1;https://a.example"));
    ASSERT_TRUE(atom);
    // The cell stores just the atom's code, so reading the string depends on the table still
    // holding that atom.
    const PackedCell cell = PackedCell::make(PackedCell::codePoint, 'a', 0, PackedCell::narrow, false, atom->code, 0);
    EXPECT_EQ(Terminal::cellPayloadString(cell), "id=1;https://a.example");
    // Code 0 means the cell has no payload.
    EXPECT_FALSE(Terminal::cellPayloadString(PackedCell::make(PackedCell::codePoint, 'a', 0, 0, false, 0, 0)));
    TinyAtom::releaseOne(*atom);
    EXPECT_FALSE(Terminal::cellPayloadString(cell)); // released codes have no value

    const auto other = TinyAtom::registerValue(42); // not a string
    ASSERT_TRUE(other);
    EXPECT_FALSE(Terminal::cellPayloadString(
        PackedCell::make(PackedCell::codePoint, 'a', 0, PackedCell::narrow, false, other->code, 0)));
    TinyAtom::releaseOne(*other);
}

TEST(OscPayloadParsers, base64IsStrictAndRoundTrips)
{
    // The marker keeps refused input apart from input that decodes to an empty string.
    const auto decode = [](std::string_view text) -> std::string {
        const auto bytes = osc::decodeBase64(bytesOf(text));
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<invalid>";
    };
    EXPECT_EQ(decode(""), "");
    EXPECT_EQ(decode("aGk="), "hi");
    EXPECT_EQ(decode("aGVsbG8="), "hello");
    EXPECT_EQ(decode("YWJj"), "abc");
    // Covers missing or misplaced padding, embedded whitespace, surplus padding and a character
    // outside the alphabet.
    for (const char* bad : {"aGk", "aG k=", "aGk=\n", "a===", "====", "aG=k", "YW Jj", "YWJj====", "*WJj"})
        EXPECT_EQ(decode(bad), "<invalid>") << bad;
    for (const std::string text : {"", "a", "ab", "abc", "\x00\xFF\x10 binary"}) {
        // The short texts reach each padding case: "a" becomes "YQ==", "ab" becomes "YWI=" and
        // "abc" becomes "YWJj".
        const std::string encoded = osc::encodeBase64(bytesOf(text));
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(decode(encoded), text);
    }
    EXPECT_EQ(osc::encodeBase64(bytesOf("hi")), "aGk=");
}

TEST(OscPayloadParsers, textDecodingIsStrict)
{
    EXPECT_EQ(osc::utf8Text(bytesOf("caf\xC3\xA9")), "caf\xC3\xA9");
    // In order: a byte that never occurs in UTF-8, a lead byte with nothing after it, an overlong
    // slash, the surrogate U+D800, and a value just above U+10FFFF.
    for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(osc::utf8Text(bytesOf(bad))) << bad;
    EXPECT_EQ(osc::asciiText(bytesOf("ok")), "ok");
    EXPECT_FALSE(osc::asciiText(bytesOf("\xC3\xA9")));
    // The minimum has no positive counterpart in int64_t, so parsing the digits as a positive
    // number and negating it afterwards would overflow.
    EXPECT_EQ(osc::parseDecimal("-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(osc::parseDecimal("9223372036854775808"));
    EXPECT_FALSE(osc::parseDecimal("+"));
    EXPECT_FALSE(osc::parseDecimal("1 "));
}

TEST(OscPayloadParsers, imageSizesFollowTheSizeRule)
{
    // The largest accepted values are 100 percent, 4095 pixels and 199 cells. Anything beyond
    // becomes automatic instead of being clamped, unlike progress values above.
    const std::vector<std::pair<std::optional<std::string_view>, ImageSizeRequest>> cases{
        {std::nullopt, ImageSizeRequest::automatic()}, {"auto", ImageSizeRequest::automatic()},
        {"50%", ImageSizeRequest::percent(50)},        {"0%", ImageSizeRequest::automatic()},
        {"101%", ImageSizeRequest::automatic()},       {"100%", ImageSizeRequest::percent(100)},
        {"4095px", ImageSizeRequest::pixels(4095)},    {"4096px", ImageSizeRequest::automatic()},
        {"0px", ImageSizeRequest::automatic()},        {"10", ImageSizeRequest::cells(10)},
        {"+10", ImageSizeRequest::cells(10)},          {"199", ImageSizeRequest::cells(199)},
        {"200", ImageSizeRequest::automatic()},        {"-5", ImageSizeRequest::automatic()},
        {"ten", ImageSizeRequest::automatic()},        {"%", ImageSizeRequest::automatic()},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(osc::parseImageSizeRequest(value), expected) << value.value_or("<absent>");
}

} // namespace
} // namespace vorlith
