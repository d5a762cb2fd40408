/*
 * Checks how pasted text is prepared before it goes to the program in the terminal. The table
 * calls sanitize with a bracketed flag, a set of bytes to replace and an override for risky text,
 * and expects either exact output or a refusal. Two smaller tests examine the check for risky text
 * by itself and the two byte sets that decide which controls become spaces.
 */
#include "Vorlith/terminal/TerminalDelegate.h"
#include "Vorlith/terminal/input/TerminalPasteControls.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace vorlith {
namespace {

struct SanitizeCase {
    const char* name;
    std::string text;
    bool bracketed;
    // Bytes replaced in addition to the fixed set, which applies even when this one is empty.
    std::set<uint8_t> controlBytes;
    // Lets risky text through in altered form instead of refusing it.
    bool allowUnsafe;
    std::optional<std::string> result; // none: refused
};

void PrintTo(const SanitizeCase& c, std::ostream* os) { *os << c.name; }

class SanitizeTable : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTable, preparesExactlyTheseBytes)
{
    const SanitizeCase& c = GetParam();
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
    // Pointer and length are passed together, so zero bytes inside the text are part of the input.
    const auto out = TerminalPasteControls::sanitize({bytes, c.text.size()}, c.bracketed, c.controlBytes,
                                                     c.allowUnsafe);
    if (!c.result) {
        EXPECT_FALSE(out.has_value());
        return;
    }
    // An assertion that ends the test here, since the next line reads the optional and must not do
    // so when it is empty.
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(std::string(out->begin(), out->end()), *c.result);
}

// Defined ahead of the table that copies it, as objects in one source file are initialised from
// top to bottom.
const std::set<uint8_t> standard = standardPasteControlBytes();

// Outside brackets a line feed is refused, or becomes a carriage return when allowed; inside them
// it is kept. An end marker in the text is refused either way, and when allowed its ESC turns into
// a space so that it cannot close the paste early. Replacement is one space per byte, so ten
// standard controls give ten spaces. Literals are split after \x03 because the letter b would
// otherwise be read as a hex digit.
INSTANTIATE_TEST_SUITE_P(
    TerminalPasteControls, SanitizeTable,
    ::testing::Values(
        SanitizeCase{"emptyUnbracketed", "", false, standard, false, ""},
        SanitizeCase{"emptyBracketedIsTheMarkers", "", true, standard, false, "\x1b[200~\x1b[201~"},
        SanitizeCase{"lineFeedUnbracketedRefused", "ls\n", false, standard, false, std::nullopt},
        SanitizeCase{"lineFeedUnbracketedAllowed", "ls\n", false, standard, true, "ls\r"},
        SanitizeCase{"lineFeedBracketedKept", "ls\n", true, standard, false, "\x1b[200~ls\n\x1b[201~"},
        SanitizeCase{"carriageReturnUnbracketedIsSafe", "ls\r", false, standard, false, "ls\r"},
        SanitizeCase{"endMarkerRefusedUnbracketed", "a\x1b[201~", false, standard, false, std::nullopt},
        SanitizeCase{"endMarkerRefusedBracketed", "a\x1b[201~", true, standard, false, std::nullopt},
        SanitizeCase{"endMarkerAllowedBracketed", "a\x1b[201~", true, standard, true, "\x1b[200~a [201~\x1b[201~"},
        SanitizeCase{"startMarkerIsNotUnsafe", "\x1b[200~", false, standard, false, " [200~"},
        SanitizeCase{"tabPasses", "a\tb", false, standard, false, "a\tb"},
        SanitizeCase{"ctrlCReplacedByTheStandardSet",
                     "a\x03"
                     "b",
                     false, standard, false, "a b"},
        SanitizeCase{"ctrlCKeptWithoutIt",
                     "a\x03"
                     "b",
                     false,
                     {},
                     false,
                     "a\x03"
                     "b"},
        SanitizeCase{
            "alwaysReplacedWhateverTheSet", std::string("\x00\x04\x05\x08\x1b\x7f", 6), false, {}, false, "      "},
        SanitizeCase{"everyStandardByte", "\x03\x0f\x11\x12\x13\x15\x16\x17\x1a\x1c", false, standard, false,
                     "          "},
        SanitizeCase{"hostSetCanReplaceLineFeed", "a\nb", true, {'\n'}, false, "\x1b[200~a b\x1b[201~"},
        SanitizeCase{"utf8Untouched", "h\xc3\xa9\xe2\x82\xac", false, standard, false, "h\xc3\xa9\xe2\x82\xac"}));

TEST(TerminalPasteControls, isUnsafe)
{
    const auto unsafe = [](std::string_view text, bool bracketed) {
        return TerminalPasteControls::isUnsafe({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, bracketed);
    };
    // A line feed is risky only without brackets, where a shell could run the line at once. The
    // complete end marker is risky with them, but the same bytes lacking the final tilde are not.
    EXPECT_TRUE(unsafe("a\nb", false));
    EXPECT_FALSE(unsafe("a\nb", true));
    EXPECT_TRUE(unsafe("\x1b[201~", true));
    EXPECT_FALSE(unsafe("\x1b[201", true));
    EXPECT_FALSE(unsafe("", false));
}

TEST(TerminalPasteControls, byteSets)
{
    // ESC is 27 and DEL 127. The two sets share no byte, so removing one from the standard set, as
    // with 3 for Ctrl-C, really lets it through.
    EXPECT_EQ(alwaysReplacedPasteBytes(), (std::set<uint8_t>{0, 4, 5, 8, 27, 127}));
    EXPECT_EQ(standardPasteControlBytes(), (std::set<uint8_t>{3, 15, 17, 18, 19, 21, 22, 23, 26, 28}));
}

} // namespace
} // namespace vorlith
