/*
 * Checks the lookup that turns a CSI final byte and its intermediates into a CsiFunction. One
 * table-driven test runs its pairs through the lookUp helper, and a second passes bytes that
 * cannot be final bytes straight to csiFunction. The tests share no state, so they can run in any
 * order.
 */
#include "Vorlith/parser/CsiFunctions.h"

#include <gtest/gtest.h>

#include <string_view>

using vorlith::CsiFunction;
using vorlith::csiFunction;

namespace {

// Lets the cases be written as text. The characters are viewed in place as bytes, so the text must
// outlive the call.
CsiFunction lookUp(std::string_view intermediates, char finalByte)
{
    // The cast keeps the byte's value between 0 and 255 even where char is signed.
    return csiFunction(static_cast<uint8_t>(finalByte),
                       {reinterpret_cast<const uint8_t*>(intermediates.data()), intermediates.size()});
}

// The same final byte can name different functions: u alone is SCORC, while < u is
// KittyKeyboardPop. Order and count of the intermediates matter too: ?$ p is DECRQMPrivate, but $?
// p and ?$$ p are DECRQMOther.
TEST(CsiFunctionsTest, FinalAndIntermediatesNameOneFunction)
{
    struct Case {
        std::string_view intermediates;
        char finalByte;
        CsiFunction expected;
    };
    // Three kinds of miss are kept apart. Some final bytes have a fallback of their own, as % p
    // gives DECRQMOther; others give ignored, as a bare q does; and a final byte such as Y gives
    // unknown. A marker need not change the result: ? H is still CUP.
    const Case cases[] = {
        {"", 'H', CsiFunction::CUP},
        {"?", 'H', CsiFunction::CUP},
        {"", 'm', CsiFunction::SGR},
        {">", 'm', CsiFunction::ignored},
        {"", 'r', CsiFunction::DECSTBM},
        {"?", 'r', CsiFunction::XTRESTORE},
        {">", 'r', CsiFunction::ignored},
        {"", 'h', CsiFunction::SM},
        {"?", 'h', CsiFunction::DECSET},
        {">", 'h', CsiFunction::SMOther},
        {"?$", 'h', CsiFunction::SMOther},
        {"", 'l', CsiFunction::RM},
        {"?", 'l', CsiFunction::DECRST},
        {"=", 'l', CsiFunction::ignored},
        {"", 'J', CsiFunction::ED},
        {"?", 'J', CsiFunction::DECSED},
        {"", 'K', CsiFunction::EL},
        {"?", 'K', CsiFunction::DECSEL},
        {" ", 'S', CsiFunction::SPD},
        {"", 'S', CsiFunction::SU},
        {"", 'T', CsiFunction::SD},
        {">", 'T', CsiFunction::XTRMTITLE},
        {"?", 'T', CsiFunction::ignored},
        {"", 's', CsiFunction::DECSLRM},
        {"?", 's', CsiFunction::XTSAVE},
        {">", 's', CsiFunction::XTSHIFTESCAPE},
        {"!", 's', CsiFunction::ignored},
        {"", 'u', CsiFunction::SCORC},
        {"<", 'u', CsiFunction::KittyKeyboardPop},
        {"=", 'u', CsiFunction::KittyKeyboardSet},
        {">", 'u', CsiFunction::KittyKeyboardPush},
        {"?", 'u', CsiFunction::KittyKeyboardQuery},
        {"!", 'u', CsiFunction::ignored},
        {"!", 'p', CsiFunction::DECSTR},
        {"\"", 'p', CsiFunction::DECSCL},
        {"$", 'p', CsiFunction::DECRQM},
        {"?$", 'p', CsiFunction::DECRQMPrivate},
        {"", 'p', CsiFunction::DECRQMOther},
        {"%", 'p', CsiFunction::DECRQMOther},
        {"$?", 'p', CsiFunction::DECRQMOther},
        {"?$$", 'p', CsiFunction::DECRQMOther},
        {"\"", 'q', CsiFunction::DECSCA},
        {">", 'q', CsiFunction::XTVERSION},
        {" ", 'q', CsiFunction::DECSCUSR},
        {"", 'q', CsiFunction::ignored},
        {"", 'c', CsiFunction::DA},
        {">", 'c', CsiFunction::DA2},
        {"=", 'c', CsiFunction::DAOther},
        {"", 'n', CsiFunction::DSR},
        {"?", 'n', CsiFunction::DECDSR},
        {">", 'n', CsiFunction::ignored},
        {"", 't', CsiFunction::XTWINOPS},
        {">", 't', CsiFunction::XTSMTITLE},
        {"$", 't', CsiFunction::XTWINOPSOther},
        {"$", 'v', CsiFunction::DECCRA},
        {"", 'v', CsiFunction::ignored},
        {"$", 'x', CsiFunction::DECFRA},
        {"*", 'x', CsiFunction::DECSACE},
        {"#", 'x', CsiFunction::DECFRAOther},
        {"'", '}', CsiFunction::DECIC},
        {"#", '}', CsiFunction::DECICOther},
        {"$", 'z', CsiFunction::DECERA},
        {"'", 'z', CsiFunction::DECELR},
        {"", 'z', CsiFunction::ignored},
        {"$", '{', CsiFunction::DECSERA},
        {"", '{', CsiFunction::XTPUSHSGR},
        {"*", '|', CsiFunction::DECSNLS},
        {"", '|', CsiFunction::ignored},
        {"'", '~', CsiFunction::DECDC},
        {"", '~', CsiFunction::ignored},
        {" ", 'k', CsiFunction::SCP},
        {"", 'k', CsiFunction::ignored},
        {"", 'Y', CsiFunction::unknown},
        {"?", 'W', CsiFunction::unknown},
        {"", 'j', CsiFunction::unknown},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, and the
    // streamed text names the sequence.
    for (const Case& c : cases)
        EXPECT_EQ(lookUp(c.intermediates, c.finalByte), c.expected) << "CSI " << c.intermediates << " " << c.finalByte;
}

// Final bytes run from 0x40 to 0x7E. The values tried are the neighbours on both sides and the
// largest byte.
TEST(CsiFunctionsTest, BytesOutsideTheFinalRangeAreUnknown)
{
    EXPECT_EQ(csiFunction(0x3F, {}), CsiFunction::unknown);
    EXPECT_EQ(csiFunction(0x7F, {}), CsiFunction::unknown);
    EXPECT_EQ(csiFunction(0xFF, {}), CsiFunction::unknown);
}

} // namespace
