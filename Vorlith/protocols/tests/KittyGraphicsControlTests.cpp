/*
 * Feeds control strings straight to the parser, with no terminal involved, and checks the resolved
 * keys, the defaults, the rejected numbers and the payload. The strings begin after the G that
 * introduces a graphics command. Two kinds of bad input are kept apart: a malformed pair is
 * dropped and parsing goes on, while a bad number makes the whole command fail.
 */
#include "Vorlith/protocols/kitty/KittyGraphicsControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vorlith {
namespace {

std::optional<KittyGraphicsControl::Parsed> parse(const std::string& body)
{
    return KittyGraphicsControl::parse(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// Each row brings its own check, so it can look at just the keys its text is about.
struct GrammarCase {
    const char* name;
    std::string body; // what follows the G
    std::function<void(const KittyGraphicsControl&)> check;
};

TEST(KittyGraphicsControl, keysResolveToValuesAndDefaults)
{
    // Limits are folded into range: q=7 becomes 2 and m=5 becomes 1. A single letter given to a
    // number key counts as its character code, so s=a is 97, while a=5 is the value 5 and not the
    // character '5'. A twelve-digit number costs just its own pair; p=4 after it is still read.
    const GrammarCase cases[] = {
        {"empty control part", ";AAAA",
         [](const auto& c) {
             EXPECT_EQ(c.action, 't');
             EXPECT_EQ(c.format, 32);
             EXPECT_EQ(c.transmission, 'd');
             EXPECT_EQ(c.imageId, std::nullopt);
         }},
        {"id 0 is absent", "a=T,f=100,i=0",
         [](const auto& c) {
             EXPECT_EQ(c.action, 'T');
             EXPECT_EQ(c.format, 100);
             EXPECT_EQ(c.imageId, std::nullopt);
         }},
        {"q above 1 is 2", "q=7", [](const auto& c) { EXPECT_EQ(c.suppressResponses, 2); }},
        {"q=1", "q=1", [](const auto& c) { EXPECT_EQ(c.suppressResponses, 1); }},
        {"signed keys", "z=-5,H=-2,V=+3",
         [](const auto& c) {
             EXPECT_EQ(c.zIndex, -5);
             EXPECT_EQ(c.offsetH, -2);
             EXPECT_EQ(c.offsetV, 3);
         }},
        {"twelve digits skip the pair", "i=123456789012,p=4",
         [](const auto& c) {
             EXPECT_EQ(c.imageId, std::nullopt);
             EXPECT_EQ(c.placementId, 4u);
         }},
        {"more only for direct", "t=f,m=1", [](const auto& c) { EXPECT_EQ(c.more, 0); }},
        {"more with the default medium", "m=5", [](const auto& c) { EXPECT_EQ(c.more, 1); }},
        {"malformed pairs dropped", "ab=1,=2,1=3,a=p,,x", [](const auto& c) { EXPECT_EQ(c.action, 'p'); }},
        {"later key wins", "i=1,i=2", [](const auto& c) { EXPECT_EQ(c.imageId, 2u); }},
        {"digit action is a control character", "a=5", [](const auto& c) { EXPECT_EQ(c.action, 5u); }},
        {"letter value of a number key", "s=a", [](const auto& c) { EXPECT_EQ(c.width, 97); }},
        {"usage bits", "N=4294967295", [](const auto& c) { EXPECT_EQ(c.usage, 4294967295u); }},
        {"upper and lower keys differ", "x=1,X=2,o=z,d=I",
         [](const auto& c) {
             EXPECT_EQ(c.cropX, 1);
             EXPECT_EQ(c.pixelOffsetX, 2);
             EXPECT_EQ(c.compression, uint32_t{'z'});
             EXPECT_EQ(c.deleteMode, uint32_t{'I'});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse(c.body);
        // The result is dereferenced next, so a rejected command must end the test here.
        ASSERT_TRUE(parsed);
        c.check(parsed->control);
    }
}

TEST(KittyGraphicsControl, badNumbersRejectTheWholeCommand)
{
    // Eleven digits are still read as a number, and 99999999999 does not fit 32 bits, so the
    // command fails. 2147483648 is one above the largest signed 32-bit value.
    for (const char* body : {"s=-5", "i=99999999999", "z=2147483648", "a=t,w=1x", "c=1.5", "H=--1", "v=+-"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(parse(body));
    }
    // The lowest signed and the highest unsigned 32-bit values are still accepted.
    EXPECT_TRUE(parse("z=-2147483648,i=4294967295"));
}

TEST(KittyGraphicsControl, payloadIsEverythingAfterTheFirstSemicolon)
{
    // The x=1 after the semicolon is payload text and is not read as a key, and the second
    // semicolon is kept.
    const auto parsed = parse("a=p;x=1;y");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->control.action, 'p');
    EXPECT_EQ(std::string(parsed->payload.begin(), parsed->payload.end()), "x=1;y");
    const auto bare = parse("a=q");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->payload.empty());
}

} // namespace
} // namespace vorlith
