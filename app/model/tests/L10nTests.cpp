/*
 * Checks text lookup by key and the filling of printf-like placeholders, including that numbers
 * keep a decimal period when the process locale uses a comma. The last test changes the
 * process-wide LC_NUMERIC and puts it back.
 */
#include "app/model/L10n.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace corvane;

// Keys the table lacks are their own format string, so the placeholders are the test's own.
TEST(L10n, formatFillsEachKindOfPlaceholder)
{
    // 2.25 is an exact tie and rounds to the even 2.2, while 2.35 is stored slightly above the tie
    // and gives 2.4. Numbers convert to the placeholder's kind: 1.9 under %d is cut to 1, and 3
    // under %.2f gives 3.00. Placeholders without an argument stay as written.
    struct Case {
        const char* pattern;
        std::vector<L10n::Argument> arguments;
        const char* expected;
    } cases[] = {
        {"%@ has %d lines", {std::string("paste"), std::int64_t{2}}, "paste has 2 lines"},
        {"%2$@ then %1$@", {std::string("one"), std::string("two")}, "two then one"},
        {"100%% of %ld", {std::int64_t{7}}, "100% of 7"},
        {"%.1f s", {2.25}, "2.2 s"},
        {"%.1f s", {2.35}, "2.4 s"},
        {"%.2f GB", {std::int64_t{3}}, "3.00 GB"},
        {"%f", {0.5}, "0.500000"},
        {"%.0f%%", {99.6}, "100%"},
        {"%.1e", {12345.0}, "1.2e+04"},
        {"%d of %.1f", {1.9, 1.9}, "1 of 1.9"},
        {"%@ and %@", {std::string("only")}, "only and %@"},
        {"%.1f", {}, "%.1f"},
        {"trailing %", {}, "trailing %"},
        {"%.x stays", {std::int64_t{1}}, "%.x stays"},
        {"no.such.key", {std::int64_t{1}}, "no.such.key"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L10n::format(c.pattern, c.arguments), c.expected) << c.pattern;
}

TEST(L10n, aKeyOfTheTableIsItsTextAndAMissingKeyIsTheKey)
{
    EXPECT_EQ(L10n::string("ssh.import"), "Import");
    EXPECT_EQ(L10n::string("no.such.key"), "no.such.key");
    EXPECT_EQ(L10n::format("ssh.import.failed", {std::string("gone")}), "Import failed: gone");
}

namespace {

// Switches LC_NUMERIC to a locale that writes a decimal comma: an installed one, else one
// compiled from the system's locale sources into a folder of the test's own (LOCPATH).
bool useCommaLocale()
{
    // setlocale returns null for a locale that is not installed, so the second name is tried only
    // then.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        return true;
    const auto folder = std::filesystem::path(testing::TempDir()) / "corvane-locales";
    std::filesystem::create_directories(folder);
    const std::string compile = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' 2>/dev/null";
    if (std::system(compile.c_str()) != 0)
        return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    // LOCPATH is consulted during this call, so it must be set before and can be removed right
    // after.
    const bool found = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    return found;
}

} // namespace

TEST(L10n, floatingPointUsesAPeriodWhateverTheLocale)
{
    // A null locale only queries. The name is copied because a later setlocale call may overwrite
    // the returned text.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool comma = useCommaLocale();
    // Confirms that the switch took effect; otherwise the checks below would prove nothing about
    // commas.
    if (comma) {
        char written[16];
        std::snprintf(written, sizeof written, "%.1f", 1.5);
        EXPECT_STREQ(written, "1,5") << "the locale writes a decimal comma";
    }
    EXPECT_EQ(L10n::format("%.1f MB", {1.5}), "1.5 MB");
    EXPECT_EQ(L10n::format("%2$.2f of %1$@", {std::string("disk"), 0.25}), "0.25 of disk");
    // Must precede the skip, which returns from the test, or later tests would inherit the comma.
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma could be found or compiled; checked in the C locale only";
}
