/*
 * Puts a terminal into an unusual state, feeds it DECSTR (CSI ! p) and checks what returns to its
 * default and what survives. Screen text, the cursor position and saved modes unrelated to bidi
 * are kept. Several modes exist both in the terminal and in each of its buffers, so the checks
 * look at the copies in the normal and the alternate buffer too. The state is set up partly with
 * escape sequences and partly by writing fields directly.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::HostedTerminal;
using testing::rowText;
using testing::smallOptions;

using Events = std::vector<std::string>;

// --- DECSTR ---

TEST(TerminalSoftReset, resetsWorkingModesAndKeepsScreenAndCursor)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Mode 69 has to come first: only with it on does CSI 5;20 s set the left and right margins.
    // Origin mode then makes cursor addresses count from the corner of that region.
    feed(t, "\x1b[?69h\x1b[5;20s\x1b[3;10r\x1b[?6;1;66;45;1045;67h\x1b[2;4h\x1b[12l\x1b[?7l\x1b[?25l");
    // With rows 3 to 10 and columns 5 to 20 as the region, 1;1 is row 2, column 4 counted from
    // zero. In the same way 4;7 becomes row 2+3=5 and column 4+6=10, which the reset must not
    // move.
    feed(t, "\x1b[1;1Hkept\x1b[4;7H");
    // Drops the callbacks caused by the setup, so that the exact list at the end belongs to the
    // reset.
    h.host->events.clear();
    feed(t, "\x1b[!p");

    EXPECT_EQ(rowText(t, 2), "    kept") << "origin mode put the text at the region's corner";
    EXPECT_EQ(t.buffer().x(), 10);
    EXPECT_EQ(t.buffer().y(), 5);
    EXPECT_FALSE(t.modes.originMode || t.modes.applicationCursor || t.modes.applicationKeypad
                 || t.modes.reverseWraparound || t.modes.reverseWraparoundExtended || t.modes.backarrowKeyMode
                 || t.modes.keyboardActionMode || t.modes.insertMode || t.modes.cursorHidden);
    EXPECT_TRUE(t.modes.sendReceiveMode);
    // The alternate buffer is not on screen here, but its copies must be reset as well, or the old
    // modes would return with the next switch.
    for (const Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()}) {
        EXPECT_TRUE(b->modes().wraparound);
        EXPECT_FALSE(b->modes().marginMode || b->modes().insertMode || b->modes().bulkInsertBlocked());
    }
    EXPECT_TRUE(t.modes.wraparound);
    EXPECT_FALSE(t.modes.marginMode);
    EXPECT_EQ(t.buffer().scrollTop(), 0);
    EXPECT_EQ(t.buffer().scrollBottom(), 23);
    EXPECT_EQ(t.buffer().marginLeft(), 0);
    EXPECT_EQ(t.buffer().marginRight(), 79);
    EXPECT_EQ(h.host->events, (Events{"colorChanged all", "showCursor"}));
}

TEST(TerminalSoftReset, insertModeEndsSoTextIsReplacedAgain)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The return puts the cursor on the "a". Were insert mode still on, the X would push the text
    // right and give "Xabc".
    feed(t, "abc\r\x1b[4h\x1b[!pX");
    EXPECT_EQ(rowText(t, 0), "Xbc");
    EXPECT_FALSE(t.normalBuffer->modes().insertMode);
}

TEST(TerminalSoftReset, attributeAndEraseCellsReturnToTheDefault)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    feed(t, "\x1b[1;41m\x1b[!p");
    EXPECT_EQ(t.curAttr, Attribute::defaultAttribute());
    EXPECT_EQ(t.curStyleID, 0);
    EXPECT_EQ(TerminalInternals::currentEraseAttribute(t), Attribute::defaultAttribute());
    EXPECT_EQ(t.currentEraseBlankCell.rawValue, 0u);
    // The default attribute has style id 0, so the blank cell is all zero bits and the space cell
    // is that plus 128.
    EXPECT_EQ(t.currentEraseSpaceCell.rawValue, 128u);
}

TEST(TerminalSoftReset, savedCursorCharsetsAndProtectionAreReset)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The literal is split before the 7 because a hex escape takes every hex digit that follows
    // it. ESC 7 saves column 8, row 4, so the zeros expected later can only come from the reset.
    feed(t, "\x1b[5;9H\x1b"
            "7\x1b[1;1H");
    t.gCharsets[0] = Buffer::Charset{{'q', "-"}};
    t.gCharsets[1] = Buffer::Charset{{'q', "+"}};
    // Selects slot 1, so the reset has both a level and an active charset to put back to slot 0.
    t.invokeCharset(1);
    t.characterProtectionMode = Terminal::CharacterProtectionMode::dec;
    t.setCharacterProtection(true);
    t.conformance = Terminal::TerminalConformance::vt200;
    t.modes.lineFeedMode = true;

    feed(t, "\x1b[!p");
    EXPECT_EQ(t.buffer().savedX, 0);
    EXPECT_EQ(t.buffer().savedY, 0);
    EXPECT_EQ(TerminalInternals::gLevel(t), 0);
    EXPECT_EQ(t.charset, t.gCharsets[0]);
    EXPECT_EQ(t.characterProtectionMode, Terminal::CharacterProtectionMode::off);
    EXPECT_FALSE(t.modes.characterProtection || t.normalBuffer->modes().characterProtection
                 || t.altBuffer->modes().bulkInsertBlocked());
    EXPECT_EQ(t.conformance, Terminal::TerminalConformance::vt500);
    EXPECT_FALSE(t.modes.lineFeedMode);
}

TEST(TerminalSoftReset, onlyTheBidiEntriesLeaveTheSavedModes)
{
    TerminalOptions options = smallOptions(20, 5);
    options.initialBidiArrowKeySwap = true;
    HostedTerminal h(options);
    Terminal& t = h.terminal;
    // 1243, 2500 and 2501 are the bidi entries and must go; 7 and 2004 must stay with their
    // values.
    t.savedPrivateModes = {{2004, true}, {1243, false}, {2500, true}, {2501, false}, {7, false}};
    // Moves the live state away from the options as well: 1243 is turned off although the options
    // start it on, so a reset to plain false would be noticed.
    feed(t, "\x1b[?1243l\x1b[?2500h");
    ASSERT_TRUE(t._currentBidiState.boxMirroring);
    feed(t, "\x1b[!p");
    EXPECT_EQ(t.savedPrivateModes, (std::map<int64_t, bool>{{7, false}, {2004, true}}));
    EXPECT_TRUE(t.modes.bidiArrowKeySwap);
    EXPECT_EQ(t._currentBidiState, options.initialBidiState);
    EXPECT_EQ(t.normalBuffer->defaultBidiState, options.initialBidiState);
    EXPECT_FALSE(t.screenLine(0)->bidiState().boxMirroring) << "the cursor's paragraph takes the initial state";
}

TEST(TerminalSoftReset, semanticPromptStateIsCleared)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    t.normalBuffer->semanticInput = SemanticInputState::armed;
    t.normalBuffer->semanticContent = SemanticContent::input();
    // Leaves the scanner in the middle of a sequence, as if half a key had been sent.
    TerminalInternals::semanticScanState(t) = Terminal::SemanticScanState::csi;
    t.screenLine(1)->addSemanticMark({SemanticPromptKind::initial, 0, 0});
    const uint64_t generation = t.screenLine(1)->generation();
    feed(t, "\x1b[!p");
    EXPECT_EQ(t.normalBuffer->semanticInput, SemanticInputState::idle);
    EXPECT_EQ(t.normalBuffer->semanticContent, SemanticContent::none());
    EXPECT_EQ(TerminalInternals::semanticScanState(t), Terminal::SemanticScanState::ground);
    EXPECT_TRUE(t.screenLine(1)->semanticMarks().empty());
    // Removing marks has to count as a change of the line, so its generation must rise and not
    // merely stay valid.
    EXPECT_GT(t.screenLine(1)->generation(), generation);
}

} // namespace
} // namespace vorlith
