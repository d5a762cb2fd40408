/*
 * Checks the values behind shell prompts marked with OSC 133 and the decision whether a click in a
 * prompt applies. Some tests work on values alone: descriptions, equality, the modifier bit set
 * and the pointer snapshot. Others feed a terminal a prompt mark, a B mark and typed text, then
 * read what the buffer kept or ask about a click. Policy, held modifiers and snapshot meet in the
 * admission table, where the terminal turns them into one yes or no.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;
using Modifiers = SemanticPromptClickModifiers;

// ESC ] opens the control string and BEL (\x07) ends it. The text is the mark's letter plus its
// options after semicolons, as in "A;k=c".
std::string osc133(const std::string& text) { return "\x1b]133;" + text + "\x07"; }

TEST(SemanticPromptTypes, textFormsAndProtocolLetters)
{
    const std::tuple<SemanticPromptKind, const char*, const char*> kinds[] = {
        {SemanticPromptKind::initial, "initial", "i"},
        {SemanticPromptKind::right, "right", "r"},
        {SemanticPromptKind::continuation, "continuation", "c"},
        {SemanticPromptKind::secondary, "secondary", "s"},
    };
    for (const auto& [kind, text, letter] : kinds) {
        EXPECT_EQ(description(kind), text);
        EXPECT_EQ(protocolLetter(kind), letter);
        EXPECT_EQ(description(SemanticContent::prompt(kind)), std::string("prompt(") + text + ")");
    }
    EXPECT_EQ(description(SemanticContent::none()), "none");
    EXPECT_EQ(description(SemanticContent::input()), "input");
    EXPECT_EQ(description(SemanticContent::output()), "output");
}

TEST(SemanticPromptTypes, cellsPrintedInAPromptCarryItsKind)
{
    Terminal t({}, smallOptions(20, 5));
    // The A mark makes the two cells of "> " prompt, B turns columns 2 and 3 ("ls") into input,
    // and C makes what follows output. The line break comes after C, so "out" starts at column 0
    // of row 1.
    feed(t, osc133("A;k=c") + "> " + osc133("B") + "ls" + osc133("C") + "\r\nout");
    Buffer& b = t.buffer();
    EXPECT_EQ(description(SemanticContent::fromCode(b.ensureLine(0).packedCell(0).semantic())), "prompt(continuation)");
    EXPECT_EQ(description(SemanticContent::fromCode(b.ensureLine(0).packedCell(2).semantic())), "input");
    EXPECT_EQ(description(SemanticContent::fromCode(b.ensureLine(1).packedCell(0).semantic())), "output");
}

TEST(SemanticPromptTypes, marksAreEqualOnlyWhenEveryMemberIs)
{
    const SemanticMark mark{SemanticPromptKind::initial, 2, 7};
    EXPECT_EQ(mark, (SemanticMark{SemanticPromptKind::initial, 2, 7}));
    EXPECT_NE(mark, (SemanticMark{SemanticPromptKind::right, 2, 7}));
    EXPECT_NE(mark, (SemanticMark{SemanticPromptKind::initial, 3, 7}));
    EXPECT_NE(mark, (SemanticMark{SemanticPromptKind::initial, 2, 8}));
}

TEST(SemanticPromptTypes, modifierSetAlgebra)
{
    EXPECT_EQ(Modifiers::shift.rawValue, 1);
    EXPECT_EQ(Modifiers::control.rawValue, 2);
    EXPECT_EQ(Modifiers::option.rawValue, 4);
    EXPECT_EQ(Modifiers::command.rawValue, 8);
    Modifiers held = Modifiers::of({Modifiers::option, Modifiers::shift});
    EXPECT_EQ(held.rawValue, 5);
    EXPECT_TRUE(held.contains(Modifiers::option));
    // The whole set must be present: held is 4 + 1 = 5 and the question is 4 + 8 = 12, so the
    // missing command bit makes this false although option is held.
    EXPECT_FALSE(held.contains(Modifiers::of({Modifiers::option, Modifiers::command})));
    held.remove(Modifiers::shift);
    EXPECT_EQ(held, Modifiers::option);
    held.insert(Modifiers::command);
    EXPECT_EQ(held & Modifiers::command, Modifiers::command);
    // The remove left 4 and the insert made it 12; the union with shift is 13.
    EXPECT_EQ(held | Modifiers::shift, Modifiers::of({Modifiers::shift, Modifiers::option, Modifiers::command}));
    EXPECT_TRUE(Modifiers::of({}).isEmpty());
}

TEST(SemanticPromptTypes, pointerSnapshotTakesTheReleaseStateFromThePressByDefault)
{
    // Without a fifth argument the release state copies the first one, here true. The second
    // snapshot passes false explicitly, which overrides its true first argument.
    const auto pressed = SemanticPromptPointerSnapshot::make(true, false, 1, true);
    EXPECT_TRUE(pressed.selectionWasActive);
    EXPECT_TRUE(pressed.selectionIsActiveAtRelease);
    const auto released = SemanticPromptPointerSnapshot::make(true, true, 2, false, false);
    EXPECT_FALSE(released.selectionIsActiveAtRelease);
    EXPECT_TRUE(released.didDrag);
    EXPECT_EQ(released.clickCount, 2);
    EXPECT_FALSE(released.pressWasSemanticEligible);
}

// The policy, the modifiers held and the pointer's story → whether a prompt click qualifies.
struct AdmissionCase {
    const char* name;
    SemanticPromptClickBehavior behavior;
    Modifiers held;
    SemanticPromptPointerSnapshot pointer;
    bool admitted;
};

TEST(SemanticPromptTypes, clickAdmission)
{
    const auto single = SemanticPromptPointerSnapshot::make(false, false, 1, true);
    const auto requireOption = SemanticPromptClickBehavior::requireModifier(Modifiers::option);
    // Modifiers must match exactly: option with shift (5) fails where option (4) is required, and
    // the plain enabled policy refuses command. For selections the state at release counts: one
    // that was active at the press but is gone by release is admitted, while one that appears by
    // release is not.
    const AdmissionCase cases[] = {
        {"enabledPlainClick", SemanticPromptClickBehavior::enabled(), {}, single, true},
        {"enabledWithCommand", SemanticPromptClickBehavior::enabled(), Modifiers::command, single, false},
        {"optionAlone", requireOption, Modifiers::option, single, true},
        {"optionAndShift", requireOption, Modifiers::of({Modifiers::option, Modifiers::shift}), single, false},
        {"noModifierWhenOneIsRequired", requireOption, {}, single, false},
        {"disabled", SemanticPromptClickBehavior::disabled(), {}, single, false},
        {"doubleClick",
         SemanticPromptClickBehavior::enabled(),
         {},
         SemanticPromptPointerSnapshot::make(false, false, 2, true),
         false},
        {"drag",
         SemanticPromptClickBehavior::enabled(),
         {},
         SemanticPromptPointerSnapshot::make(false, true, 1, true),
         false},
        {"selectionLeftAtRelease",
         SemanticPromptClickBehavior::enabled(),
         {},
         SemanticPromptPointerSnapshot::make(false, false, 1, true, true),
         false},
        {"selectionFromThePressStays",
         SemanticPromptClickBehavior::enabled(),
         {},
         SemanticPromptPointerSnapshot::make(true, false, 1, true),
         false},
        {"selectionClearedByThePress",
         SemanticPromptClickBehavior::enabled(),
         {},
         SemanticPromptPointerSnapshot::make(true, false, 1, true, false),
         true},
        {"pressNotEligible",
         SemanticPromptClickBehavior::enabled(),
         {},
         SemanticPromptPointerSnapshot::make(false, false, 1, false),
         false},
    };
    for (const AdmissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t(std::make_shared<RecordingDelegate>(), smallOptions(20, 5));
        // cl=line gives the prompt a click mode. Without one the terminal refuses clicks whatever
        // the policy, and the admitted rows of the table could not pass.
        feed(t, osc133("A;cl=line") + "$ " + osc133("B") + "hello");
        t.mouse.semanticPromptClickBehavior = c.behavior;
        EXPECT_EQ(t.semanticPromptClickApplies(c.held, c.pointer), c.admitted);
    }
}

// Options of the prompt-start mark → the click mode the buffer keeps.
struct ClickModeCase {
    const char* options;
    SemanticPromptClickMode mode;
};

TEST(SemanticPromptTypes, promptStartOptionsSelectTheClickMode)
{
    using Kind = SemanticPromptClickMode::Kind;
    // A click_events value of 1 or 2 wins over cl whichever comes first, and the cursor mode then
    // reads line. With 0 the cl value decides, so cl=v gives conservativeVertical.
    const ClickModeCase cases[] = {
        {"A;click_events=2;cl=m", {Kind::clickEventsRelative, SemanticPromptCursorClickMode::line}},
        {"A;cl=m;click_events=1", {Kind::clickEventsAbsolute, SemanticPromptCursorClickMode::line}},
        {"A;cl=w", {Kind::cursorKeys, SemanticPromptCursorClickMode::smartVertical}},
        {"A;click_events=0;cl=v", {Kind::cursorKeys, SemanticPromptCursorClickMode::conservativeVertical}},
        {"A;cl=line", {Kind::cursorKeys, SemanticPromptCursorClickMode::line}},
        {"A", {Kind::none, SemanticPromptCursorClickMode::line}},
    };
    for (const ClickModeCase& c : cases) {
        SCOPED_TRACE(c.options);
        auto host = std::make_shared<RecordingDelegate>();
        Terminal t(host, smallOptions(20, 5));
        // The text fills columns 0 to 6 and leaves the cursor at 7; CSI 3 D moves it back to 4, so
        // the click at (3, 0) below does not aim at the cursor.
        feed(t, osc133(c.options) + "$ " + osc133("B") + "hello\x1b[3D");
        EXPECT_EQ(t.buffer().semanticClickMode, c.mode);
        if (c.mode.kind == Kind::none) {
            EXPECT_FALSE(t.semanticPromptClickApplies({}, SemanticPromptPointerSnapshot::make(false, false, 1, true)));
            EXPECT_FALSE(t.handleSemanticPromptClick(3, 0, {}));
            EXPECT_TRUE(host->sent.empty()) << "clicks in that prompt do nothing";
        }
    }
}

} // namespace
} // namespace vorlith
