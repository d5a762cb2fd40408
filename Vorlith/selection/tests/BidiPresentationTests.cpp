/*
 * Pins down how a terminal's bidi settings turn into a display decision for a row. A state of
 * mode, autodetection, direction and box mirroring is reduced to a presentation mode and, together
 * with the host's policy, to a row treatment; tables check both without a terminal. Other tests
 * feed escape sequences and follow the state from the terminal's current value to the defaults of
 * both buffers and on to the next line. Equality and hash must take in the whole state, because
 * states are used as keys.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include "Vorlith/selection/BidiPresentation.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;

constexpr auto implicitMode = BidiSupportMode::implicit;
// The enumerator carries an underscore because explicit is a C++ keyword.
constexpr auto explicitMode = BidiSupportMode::explicit_;
constexpr auto ltr = BidiDirection::leftToRight;
constexpr auto rtl = BidiDirection::rightToLeft;

// respected is the treatment expected when the host follows the terminal; the legacy policy needs
// no field, as its answer is the same for each case.
struct ModeCase {
    BidiPresentationState state;
    BidiPresentationMode mode;
    BidiRowTreatment respected;
};

TEST(BidiPresentationState, modeAndRowTreatmentOfEveryCombination)
{
    // State fields are mode, autodetection, direction and box mirroring. Autodetection picks
    // between the plain and the auto modes under implicit, but has no effect under explicit, so
    // those rows list it both on and off with the same outcome. There direction alone decides
    // between logical order and a mirrored row.
    const ModeCase cases[] = {
        {{implicitMode, false, ltr, false},
         BidiPresentationMode::implicitLeftToRight,
         BidiRowTreatment::paragraphWithFallback},
        {{implicitMode, false, rtl, true},
         BidiPresentationMode::implicitRightToLeft,
         BidiRowTreatment::paragraphWithFallback},
        {{implicitMode, true, ltr, false},
         BidiPresentationMode::implicitAutoLeftToRight,
         BidiRowTreatment::paragraphAutodetected},
        {{implicitMode, true, rtl, true},
         BidiPresentationMode::implicitAutoRightToLeft,
         BidiRowTreatment::paragraphAutodetected},
        {{explicitMode, false, ltr, false}, BidiPresentationMode::explicitLeftToRight, BidiRowTreatment::logicalOrder},
        {{explicitMode, true, ltr, true}, BidiPresentationMode::explicitLeftToRight, BidiRowTreatment::logicalOrder},
        {{explicitMode, true, rtl, false}, BidiPresentationMode::explicitRightToLeft, BidiRowTreatment::mirroredRow},
        {{explicitMode, false, rtl, true}, BidiPresentationMode::explicitRightToLeft, BidiRowTreatment::mirroredRow},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(c.state.presentationMode(), c.mode);
        EXPECT_EQ(bidiRowTreatment(BidiHostPolicy::respectTerminal, c.state), c.respected);
        EXPECT_EQ(bidiRowTreatment(BidiHostPolicy::legacyLeftToRight, c.state), BidiRowTreatment::logicalOrder)
            << "the legacy policy never reorders or mirrors";
    }
}

// Box mirroring changes neither the mode nor the row treatment, so a key built from the mode alone
// would mix up two states that are drawn differently.
TEST(BidiPresentationState, boxMirroringKeepsTheModeButMakesADistinctKey)
{
    const BidiPresentationState plain{implicitMode, true, rtl, false};
    BidiPresentationState mirrored = plain;
    mirrored.boxMirroring = true;
    EXPECT_EQ(plain.presentationMode(), mirrored.presentationMode());
    EXPECT_NE(plain, mirrored);
    const std::hash<BidiPresentationState> hash;
    // Stricter than a hash container needs, since unequal keys may share a hash; it shows that the
    // flag enters the hash at all.
    EXPECT_NE(hash(plain), hash(mirrored));

    // Every one of the sixteen states is its own cache key.
    std::unordered_set<BidiPresentationState> keys;
    // Four fields of two values give 2 x 2 x 2 x 2 = 16 states. A field left out of the equality
    // would merge pairs and leave 8.
    for (const auto mode : {implicitMode, explicitMode})
        for (const bool autodetect : {false, true})
            for (const auto direction : {ltr, rtl})
                for (const bool mirror : {false, true})
                    keys.insert({mode, autodetect, direction, mirror});
    EXPECT_EQ(keys.size(), 16u);
}

// The default state has to agree in three places: the options, a new terminal and its presentation
// mode. The arrow key swap is a separate mode and starts off.
TEST(BidiPresentationState, aDefaultTerminalStartsInTheDefaultState)
{
    EXPECT_EQ(TerminalOptions().initialBidiState, BidiPresentationState::defaultState());
    Terminal t({}, smallOptions(20, 5));
    EXPECT_EQ(t._currentBidiState, BidiPresentationState::defaultState());
    EXPECT_EQ(t._currentBidiState.presentationMode(), BidiPresentationMode::implicitAutoLeftToRight);
    EXPECT_FALSE(t.modes.bidiArrowKeySwap);
}

// Controls received, then the state of the terminal, both buffers' defaults and the line a
// line feed moves to.
struct ControlCase {
    const char* name;
    const char* bytes;
    BidiPresentationState expected;
};

TEST(BidiPresentationState, controlsSwitchTheCurrentStateAndStampTheNextLine)
{
    // Each expectation is a full state, so the fields a control doesn't touch must keep their
    // defaults: implicit, autodetection on, left to right, no mirroring. In the last case the
    // unknown value 7 must leave the right-to-left direction set just before it.
    const ControlCase cases[] = {
        {"explicitMode", "\x1b[8l", {explicitMode, true, ltr, false}},
        {"explicitThenImplicit", "\x1b[8l\x1b[8h", {implicitMode, true, ltr, false}},
        {"boxMirroring", "\x1b[?2500h", {implicitMode, true, ltr, true}},
        {"noAutodetection", "\x1b[?2501l", {implicitMode, false, ltr, false}},
        {"characterPathRightToLeft", "\x1b[2 k", {implicitMode, true, rtl, false}},
        {"presentationRightToLeftExplicit", "\x1b[8l\x1b[3 S", {explicitMode, true, rtl, false}},
        {"unknownPathIgnored", "\x1b[2 k\x1b[7 k", {implicitMode, true, rtl, false}},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t({}, smallOptions(20, 5));
        feed(t, c.bytes);
        // The text comes after the controls because a line gets its state when the line feed moves
        // to it. The check below therefore reads the second row, the one holding "def".
        feed(t, "abc\r\ndef");
        EXPECT_EQ(t._currentBidiState, c.expected);
        EXPECT_EQ(t.normalBuffer->defaultBidiState, c.expected);
        // The alternate buffer is checked although it isn't on screen: a control has to reach both
        // buffers' defaults.
        EXPECT_EQ(t.altBuffer->defaultBidiState, c.expected);
        EXPECT_EQ(t.buffer().ensureLine(t.buffer().yBase() + 1).bidiState(), c.expected);
    }
}

// This mode concerns keys and not display, so it must not leak into the state that lines carry and
// that serves as a key.
TEST(BidiPresentationState, arrowKeySwapStaysOutsideTheLineState)
{
    Terminal t({}, smallOptions(20, 5));
    feed(t, "\x1b[?1243h");
    EXPECT_TRUE(t.modes.bidiArrowKeySwap);
    EXPECT_EQ(t._currentBidiState, BidiPresentationState::defaultState());
    EXPECT_EQ(t.normalBuffer->defaultBidiState, BidiPresentationState::defaultState());
}

} // namespace
} // namespace vorlith
