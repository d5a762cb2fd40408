/*
 * Checks the bytes the terminal sends to its host for key events, text and pastes, and the answers
 * its entry points give. The table tests feed a set-up sequence, call one entry point while
 * holding terminalLock, and compare the answer and the recorded bytes. The PasteEvents tests cover
 * pastes that carry a clipboard snapshot, which go out as a clipboard event when mode, policy,
 * capabilities and host allow it, and otherwise as text or not at all. They supply the token and
 * the clock themselves, so expiry is tested without waiting.
 */
#include "Vorlith/protocols/KittyClipboardProtocol.h"
#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/terminal/input/TerminalKeyNames.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;
using Mods = KittyKeyboardModifiers;

// Copies by range, so zero bytes and bytes that are not valid UTF-8 stay in the comparison.
std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A host with clipboard capabilities that records paste events apart from other bytes.
class ClipboardHost : public RecordingDelegate {
public:
    KittyClipboardCapabilities capabilities{KittyClipboardCapabilities::all};
    // Unset means the base class decides; a set given here replaces the default one and is not
    // added to it.
    std::optional<std::set<uint8_t>> controlBytes;
    // When false, the event is refused and not recorded, so the terminal has to fall back.
    bool acceptPasteEvents = true;
    std::vector<std::string> pasteEvents;

    KittyClipboardCapabilities kittyClipboardCapabilities(Terminal&) override { return capabilities; }
    std::set<uint8_t> pasteControlBytes(Terminal& source) override
    {
        return controlBytes ? *controlBytes : TerminalDelegate::pasteControlBytes(source);
    }
    bool sendKittyPaste(Terminal&, Bytes data) override
    {
        if (acceptPasteEvents)
            pasteEvents.emplace_back(data.begin(), data.end());
        return acceptPasteEvents;
    }
};

// --- Key events ---

struct KeyEventCase {
    const char* name;
    std::string setUp; // fed before the event
    std::string key;
    std::string code;
    uint32_t modifiers;
    // 1 is a press, 2 a repeat and 3 a release. The table also passes 0 and 4, which send nothing
    // and have no answer.
    int64_t eventType;
    std::optional<std::string> text;
    // 0 means none. Surrogates and values above 0x10FFFF count as absent too, so the key is still
    // sent, only without the shifted part.
    uint32_t shiftedKey;
    // In the table, true comes with bytes and the other two without. False is a press or repeat
    // left unhandled, such as a plain letter in legacy mode; no value is a release that is not
    // reported or an event type outside 1 to 3.
    std::optional<bool> answer;
    std::string sent;
};

void PrintTo(const KeyEventCase& c, std::ostream* os) { *os << c.name; }

class KeyEventTable : public ::testing::TestWithParam<KeyEventCase> {};

TEST_P(KeyEventTable, sendsExactlyTheseBytes)
{
    const KeyEventCase& c = GetParam();
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(20, 5));
    t.setProtocols(standardTerminalProtocols());
    feed(t, c.setUp);
    // Drops anything the set-up sequence made the terminal send, so that only the key's own bytes
    // are compared.
    host->sent.clear();
    t.terminalLock.lock();
    const auto answer = t.sendKeyEvent(c.key, c.code, c.modifiers, c.eventType, c.text, c.shiftedKey, 0);
    t.terminalLock.unlock();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(text(host->sent), c.sent);
}

// The number is a set of kitty keyboard flags: 1 disambiguates, 2 reports event types, 4 alternate
// keys, 8 all keys as escape codes. The table also uses 3 (1 + 2) and 12 (4 + 8).
const std::string disambiguate = "\x1b[=1u";
// The "=" form replaces the whole set, so flag 1 is off here.
const std::string allKeys = "\x1b[=8u";

// In the CSI u form, modifiers are sent as 1 plus their bits: super is 8 and gives 9, shift is 1
// and gives 2. An event type follows after a colon, as in "1:3" for a release without modifiers,
// and a shifted key follows the key, as in "97:65". Each screen has its own flags: set after the
// switch to the alternate screen they apply there, set before it they stay behind with the normal
// screen. The code decides between keys of the same name: "ArrowLeft" with "Numpad4" is the keypad
// key.
INSTANTIATE_TEST_SUITE_P(
    Terminal, KeyEventTable,
    ::testing::Values(
        KeyEventCase{
            "numpadCodeMakesTheKeypadKey", disambiguate, "ArrowLeft", "Numpad4", 0, 1, {}, 0, true, "\x1b[57417u"},
        KeyEventCase{
            "arrowCodeMakesTheOrdinaryKey", disambiguate, "ArrowLeft", "ArrowLeft", 0, 1, {}, 0, true, "\x1b[D"},
        KeyEventCase{"numpadDigitByCode", disambiguate, "4", "Numpad4", 0, 1, "4", 0, true, "\x1b[57403u"},
        KeyEventCase{"clearOnTheKeypadIsBegin", allKeys, "Clear", "Numpad5", 0, 1, {}, 0, true, "\x1b[57427u"},
        KeyEventCase{"plainLetterLegacyPress", "", "a", "KeyA", 0, 1, "a", 0, false, ""},
        KeyEventCase{"plainLetterLegacyRepeat", "", "a", "KeyA", 0, 2, "a", 0, false, ""},
        KeyEventCase{"plainLetterLegacyRelease", "", "a", "KeyA", 0, 3, "a", 0, std::nullopt, ""},
        KeyEventCase{"ctrlLetterLegacy", "", "a", "KeyA", Mods::ctrl, 1, {}, 0, true, "\x01"},
        KeyEventCase{"superLetterLegacyFallsBackToCode", "", "c", "KeyC", Mods::super, 1, {}, 0, true, "\x1b[99;9u"},
        KeyEventCase{"shiftOnlyLetterLegacyIsNotHandled", "", "A", "KeyA", Mods::shift, 1, "A", 0, false, ""},
        KeyEventCase{"letterUnderDisambiguate", disambiguate, "a", "KeyA", 0, 1, "a", 0, true, "a"},
        KeyEventCase{"metaLeftIsLeftSuper", allKeys, "Meta", "MetaLeft", Mods::super, 1, {}, 0, true, "\x1b[57444;9u"},
        KeyEventCase{"codeTableBeforeKeyName", allKeys, "Shift", "ShiftRight", 0, 1, {}, 0, true, "\x1b[57447u"},
        KeyEventCase{"altGraphIsRightAlt", allKeys, "AltGraph", "", 0, 1, {}, 0, true, "\x1b[57449u"},
        KeyEventCase{"superKeyName", allKeys, "Super", "", 0, 1, {}, 0, true, "\x1b[57444u"},
        KeyEventCase{"contextMenu", disambiguate, "ContextMenu", "ContextMenu", 0, 1, {}, 0, true, "\x1b[57363u"},
        KeyEventCase{"f35", disambiguate, "F35", "F35", 0, 1, {}, 0, true, "\x1b[57398u"},
        KeyEventCase{"volumeUp", disambiguate, "AudioVolumeUp", "", 0, 1, {}, 0, true, "\x1b[57439u"},
        KeyEventCase{"eventTypeZero", "", "Escape", "Escape", 0, 0, {}, 0, std::nullopt, ""},
        KeyEventCase{"eventTypeFour", "", "Escape", "Escape", 0, 4, {}, 0, std::nullopt, ""},
        KeyEventCase{
            "surrogateShiftedKeyIsAbsent", "\x1b[=12u", "a", "KeyA", Mods::shift, 1, {}, 0xD800, true, "\x1b[97;2u"},
        KeyEventCase{"shiftedKeyReported", "\x1b[=12u", "a", "KeyA", Mods::shift, 1, {}, 'A', true, "\x1b[97:65;2u"},
        KeyEventCase{
            "shiftedKeyAboveUnicodeIsAbsent", "\x1b[=12u", "a", "KeyA", Mods::shift, 1, {}, 0x110000, true, "\x1b[97;2u"},
        KeyEventCase{"applicationCursor", "\x1b[?1h", "ArrowUp", "ArrowUp", 0, 1, {}, 0, true, "\x1bOA"},
        KeyEventCase{"applicationKeypad", "\x1b=", "Enter", "NumpadEnter", 0, 1, {}, 0, true, "\x1bOM"},
        KeyEventCase{"backarrowKeyMode", "\x1b[?67h", "Backspace", "Backspace", 0, 1, {}, 0, true, "\x08"},
        KeyEventCase{"releaseNotReportedIsNothing", disambiguate, "Escape", "Escape", 0, 3, {}, 0, std::nullopt, ""},
        KeyEventCase{"releaseReported", "\x1b[=3u", "Escape", "Escape", 0, 3, {}, 0, true, "\x1b[27;1:3u"},
        KeyEventCase{"alternateScreenFlags", "\x1b[?1049h\x1b[=8u", "a", "KeyA", 0, 1, "a", 0, true, "\x1b[97u"},
        KeyEventCase{"normalScreenKeepsItsFlags", "\x1b[=8u\x1b[?1049h", "a", "KeyA", 0, 1, "a", 0, false, ""},
        KeyEventCase{"twoScalarKeyNameIsNotAKey", disambiguate, "ab", "", Mods::ctrl, 1, {}, 0, false, ""}));

TEST(TerminalInputEntryPoints, keyNameTablesHaveTheirSizes)
{
    // Adding or removing a table entry means changing these counts; they catch an entry lost by
    // accident, which lookups of single names would miss.
    EXPECT_EQ(keyNameTable().size(), 73u);
    EXPECT_EQ(keyCodeTable().size(), 26u);
    EXPECT_EQ(numpadKeyNameTable().size(), 11u);
    EXPECT_EQ(keyNameTable().at("F17"), KittyFunctionalKey::f17);
    EXPECT_EQ(keyCodeTable().at("NumpadComma"), KittyFunctionalKey::keypadSeparator);
}

TEST(TerminalInputEntryPoints, enterWhileArmedSubmitsTheInput)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(20, 5));
    t.setProtocols(standardTerminalProtocols());
    // The lock is released by hand, so only EXPECT may stand between lock and unlock: a failing
    // ASSERT would return with the lock still held.
    t.terminalLock.lock();
    // Set directly, so the test needs no shell marks. Enter has to move the state on and still
    // send its carriage return.
    t.buffer().semanticInput = SemanticInputState::armed;
    EXPECT_EQ(t.sendKeyEvent("Enter", "Enter", 0, 1, std::nullopt, 0, 0), std::optional<bool>(true));
    EXPECT_EQ(t.buffer().semanticInput, SemanticInputState::submitted);
    t.terminalLock.unlock();
    EXPECT_EQ(text(host->sent), "\r");
}

TEST(TerminalInputEntryPoints, keyEventWithoutHostStillAnswersTrue)
{
    // With no delegate the bytes have nowhere to go. The answer says that the key was encoded, not
    // that anyone received it.
    Terminal t({}, smallOptions(20, 5));
    t.setProtocols(standardTerminalProtocols());
    t.terminalLock.lock();
    EXPECT_EQ(t.sendKeyEvent("Escape", "Escape", 0, 1, std::nullopt, 0, 0), std::optional<bool>(true));
    t.terminalLock.unlock();
}

// --- Kitty text ---

TEST(TerminalInputEntryPoints, kittyTextGoesOutAsTextOrAssociatedText)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(20, 5));
    t.setProtocols(standardTerminalProtocols());
    t.terminalLock.lock();
    // With no flags set the text goes out as plain UTF-8; the é is two bytes.
    EXPECT_TRUE(t.sendKittyText("h\xc3\xa9"));
    EXPECT_FALSE(t.sendKittyText(""));
    // 8 reports all keys as escape codes and 16 adds the associated text. "ok" then goes out as
    // key 0 with an empty modifier field and the code points 111 and 107. The empty string before
    // it was refused and adds nothing to the bytes compared below.
    t.keyboard.keyboardModeNormal.flags = 8 | 16;
    EXPECT_TRUE(t.sendKittyText("ok"));
    t.terminalLock.unlock();
    EXPECT_EQ(text(host->sent), "h\xc3\xa9\x1b[0;;111:107u");
}

// --- Pastes through the clipboard protocol ---

struct PasteCase {
    const char* name;
    std::string setUp;
    std::string paste;
    // Lets through the two kinds of paste the table otherwise refuses: a line feed outside
    // bracketed mode and the end marker inside it. The bytes are still rewritten on the way out.
    bool allowUnsafe;
    bool answer;
    std::string sent;
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class PasteTable : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteTable, pasteSendsExactlyTheseBytes)
{
    const PasteCase& c = GetParam();
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(20, 5));
    t.setProtocols(standardTerminalProtocols());
    // The modes have to be on before the paste, since they decide both whether it is refused and
    // how it is wrapped.
    feed(t, c.setUp);
    t.terminalLock.lock();
    EXPECT_EQ(t.pasteThroughClipboardProtocol(c.paste, c.allowUnsafe), c.answer);
    t.terminalLock.unlock();
    EXPECT_EQ(text(host->sent), c.sent);
}

// Outside brackets a permitted line feed is sent as a carriage return; inside them it stays. An
// end marker in the pasted text would close the bracket early, so its ESC becomes a space even
// when the paste is allowed. In the control byte case a tab passes unchanged while 0x03, ESC, 0x7F
// and 0x04 turn into spaces. Its literal is split because a hex escape takes every hex digit after
// it: "\x03b" would be the one byte 0x3B.
INSTANTIATE_TEST_SUITE_P(
    Terminal, PasteTable,
    ::testing::Values(PasteCase{"plain", "", "ls -l", false, true, "ls -l"},
                      PasteCase{"lineFeedUnbracketedIsRefused", "", "ls\n", false, false, ""},
                      PasteCase{"lineFeedUnbracketedAllowedBecomesReturn", "", "ls\n", true, true, "ls\r"},
                      PasteCase{"bracketedKeepsLineFeed", "\x1b[?2004h", "a\nb", false, true, "\x1b[200~a\nb\x1b[201~"},
                      PasteCase{"endMarkerRefusedWhenBracketed", "\x1b[?2004h", "x\x1b[201~y", false, false, ""},
                      PasteCase{"endMarkerAllowedLosesItsEscape", "\x1b[?2004h", "x\x1b[201~y", true, true,
                                "\x1b[200~x [201~y\x1b[201~"},
                      PasteCase{"controlBytesBecomeSpaces", "",
                                std::string("a\x03"
                                            "b\x1b"
                                            "c\x7f\x04\td",
                                            9),
                                false, true, "a b c  \td"},
                      PasteCase{"pasteEventsModeWithoutSnapshotStillTypesText", "\x1b[?5522h", "hi", false, true,
                                "hi"}));

TEST(TerminalInputEntryPoints, pasteUsesTheHostsControlBytes)
{
    auto host = std::make_shared<ClipboardHost>();
    // An ordinary letter, so its replacement by a space can only come from the host's own set.
    host->controlBytes = std::set<uint8_t>{'x'};
    Terminal t(host, smallOptions(20, 5));
    t.setProtocols(standardTerminalProtocols());
    t.terminalLock.lock();
    EXPECT_TRUE(t.pasteThroughClipboardProtocol(std::string("x\x03y\x1b", 4), false));
    t.terminalLock.unlock();
    // Ctrl-C is not in the host's set; ESC is always replaced.
    EXPECT_EQ(text(host->sent), std::string(" \x03y ", 4));
}

TEST(TerminalInputEntryPoints, pasteWithoutHostAnswersTextSent)
{
    // The refusal rules do not depend on a host: plain text is answered with true, and an
    // unbracketed line feed is still refused.
    Terminal t({}, smallOptions(20, 5));
    t.setProtocols(standardTerminalProtocols());
    t.terminalLock.lock();
    EXPECT_TRUE(t.pasteThroughClipboardProtocol("ls", false));
    EXPECT_FALSE(t.pasteThroughClipboardProtocol("ls\n", false));
    EXPECT_NE(t.kittyClipboardProtocol, nullptr);
    t.terminalLock.unlock();
}

TEST(TerminalInputEntryPoints, pastedLineSubmitsArmedInput)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(20, 5));
    t.setProtocols(standardTerminalProtocols());
    t.terminalLock.lock();
    t.buffer().semanticInput = SemanticInputState::armed;
    // Unbracketed, the line feed is only accepted because the second argument is true. It goes out
    // as a carriage return, which submits the input just as Enter does.
    EXPECT_TRUE(t.pasteThroughClipboardProtocol("ls\n", true));
    EXPECT_EQ(t.buffer().semanticInput, SemanticInputState::submitted);
    t.terminalLock.unlock();
}

// --- Paste events ---

class PasteEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        TerminalOptions options = smallOptions(20, 5);
        // Events also depend on this policy: with read alone, a paste with a snapshot goes out as
        // text.
        options.kittyClipboardPolicy = KittyClipboardPolicy{KittyClipboardPolicy::all};
        terminal = std::make_unique<Terminal>(host, options);
        terminal->setProtocols(standardTerminalProtocols());
        // Both functions read the fixture's members at each call, so a test can change the token
        // or move the clock while the terminal is running.
        terminal->kittyClipboardTokenGenerator = [this] { return token; };
        terminal->kittyClipboardClock = [this] { return clock; };
        // Every test starts with paste events on; one that needs them off feeds the "l" form
        // first.
        feed(*terminal, "\x1b[?5522h");
    }

    // Builds a request that always has a snapshot and has text only if given. With text the
    // terminal can fall back to typing it; without text a paste that cannot go out as an event
    // fails.
    TerminalPasteResult paste(std::optional<std::string> text, KittyClipboardLocation location,
                              std::optional<double> expiresAfter = std::nullopt)
    {
        TerminalPasteRequest request;
        request.text = std::move(text);
        TerminalClipboardSnapshot snapshot;
        snapshot.location = location;
        snapshot.mimeTypes = {"text/plain"};
        snapshot.expiresAfter = expiresAfter;
        request.snapshot = snapshot;
        return terminal->terminalLock.withLock([&] { return terminal->kittyClipboardPaste(request, false); });
    }

    std::shared_ptr<ClipboardHost> host = std::make_shared<ClipboardHost>();
    std::unique_ptr<Terminal> terminal;
    // Every event gets this same token unless a test changes it.
    std::optional<std::string> token = std::string("tok");
    // In nanoseconds; it moves only when a test adds to it.
    uint64_t clock = 1'000;
};

TEST_F(PasteEvents, snapshotGoesOutAsAListWithItsToken)
{
    EXPECT_EQ(paste("typed", KittyClipboardLocation::primary), TerminalPasteResult::eventSent);
    ASSERT_EQ(host->pasteEvents.size(), 1u);
    // Three packets: OK with the location and the token "tok" in base64 as pw, DATA with the list
    // of MIME types, and DONE. The clipboard's contents are not part of the event; only the types
    // are announced.
    EXPECT_EQ(host->pasteEvents[0], "\x1b]5522;type=read:status=OK:loc=primary:pw=dG9r\x1b\\"
                                    "\x1b]5522;type=read:status=DATA:mime=Lg==;dGV4dC9wbGFpbgo=\x1b\\"
                                    "\x1b]5522;type=read:status=DONE\x1b\\");
    // The text "typed" was in the request too, but an event takes its place and is not sent in
    // addition.
    EXPECT_TRUE(host->sent.empty());
    EXPECT_EQ(terminal->kittyClipboardProtocol->pasteTokenCount(), 1u);
}

TEST_F(PasteEvents, standardClipboardEventHasNoLocationAndEmptyTokenNoPassword)
{
    token = std::string();
    // The standard clipboard is the default, so its OK packet has no loc field. The request has no
    // text, which an event does not need.
    EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
    ASSERT_EQ(host->pasteEvents.size(), 1u);
    EXPECT_EQ(host->pasteEvents[0], "\x1b]5522;type=read:status=OK\x1b\\"
                                    "\x1b]5522;type=read:status=DATA:mime=Lg==;dGV4dC9wbGFpbgo=\x1b\\"
                                    "\x1b]5522;type=read:status=DONE\x1b\\");
}

TEST_F(PasteEvents, aPasteThatGoesOutAsAnEventIsNotText)
{
    // The entry point never carries a snapshot, so with paste events on it still types text.
    terminal->terminalLock.lock();
    EXPECT_TRUE(terminal->pasteThroughClipboardProtocol("ls", false));
    terminal->terminalLock.unlock();
    EXPECT_EQ(paste("ls", KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
    // Only the first paste typed its text; had the second done so too, this would be "lsls".
    EXPECT_EQ(text(host->sent), "ls");
}

TEST_F(PasteEvents, modeOffSendsTextAndSnapshotOnlyFails)
{
    feed(*terminal, "\x1b[?5522l");
    EXPECT_EQ(paste("ls", KittyClipboardLocation::standard), TerminalPasteResult::textSent);
    // With the mode off and no text there is nothing left to send.
    EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard), TerminalPasteResult::failed);
    EXPECT_TRUE(host->pasteEvents.empty());
    EXPECT_EQ(text(host->sent), "ls");
}

TEST_F(PasteEvents, hostRefusingTheEventFallsBackToText)
{
    host->acceptPasteEvents = false;
    EXPECT_EQ(paste("ls", KittyClipboardLocation::standard), TerminalPasteResult::textSent);
    EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard), TerminalPasteResult::failed);
    EXPECT_EQ(text(host->sent), "ls");
    // A refused event must leave no token behind, since no program ever received it.
    EXPECT_EQ(terminal->kittyClipboardProtocol->pasteTokenCount(), 0u);
}

TEST_F(PasteEvents, hostWithoutPrimaryReadGetsTextForPrimary)
{
    host->capabilities = KittyClipboardCapabilities{KittyClipboardCapabilities::standard};
    terminal->terminalLock.withLock([&] { terminal->kittyClipboardCapabilitiesChanged(); });
    // Set again because a change of capabilities can turn the mode off; otherwise both pastes
    // below would be text and the two locations could not be told apart.
    feed(*terminal, "\x1b[?5522h");
    EXPECT_EQ(paste("ls", KittyClipboardLocation::primary), TerminalPasteResult::textSent);
    EXPECT_EQ(paste("ls", KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
}

TEST_F(PasteEvents, losingTheStandardClipboardTurnsPasteEventsOffAndDropsTokens)
{
    EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
    // Saves the mode while it is on. The saved value has to go as well, or a later restore would
    // turn paste events back on.
    feed(*terminal, "\x1b[?5522s");
    // The terminal is not told about this change; the paste has to notice it by asking the host
    // again.
    host->capabilities = KittyClipboardCapabilities{KittyClipboardCapabilities::readStandard};
    EXPECT_EQ(paste("ls", KittyClipboardLocation::standard), TerminalPasteResult::textSent);
    EXPECT_FALSE(terminal->kittyPasteEventsEnabled);
    EXPECT_EQ(terminal->savedPrivateModes.count(5522), 0u);
    EXPECT_EQ(terminal->kittyClipboardProtocol->pasteTokenCount(), 0u);
}

TEST_F(PasteEvents, gainingTheStandardClipboardAlsoTurnsPasteEventsOff)
{
    host->capabilities = KittyClipboardCapabilities{KittyClipboardCapabilities::readStandard};
    terminal->terminalLock.withLock([&] { terminal->kittyClipboardCapabilitiesChanged(); });
    feed(*terminal, "\x1b[?5522h");
    // Shows that the mode can be on with this smaller capability, so that the false below is the
    // effect of the gain and not left over from the first change.
    ASSERT_TRUE(terminal->kittyPasteEventsEnabled);
    host->capabilities = KittyClipboardCapabilities{KittyClipboardCapabilities::all};
    terminal->terminalLock.withLock([&] { terminal->kittyClipboardCapabilitiesChanged(); });
    EXPECT_FALSE(terminal->kittyPasteEventsEnabled);
    // Unchanged capabilities leave the mode alone.
    feed(*terminal, "\x1b[?5522h");
    terminal->terminalLock.withLock([&] { terminal->kittyClipboardCapabilitiesChanged(); });
    EXPECT_TRUE(terminal->kittyPasteEventsEnabled);
}

TEST_F(PasteEvents, settingTheModeAfterACapabilityChangeKeepsIt)
{
    feed(*terminal, "\x1b[?5522l");
    host->capabilities = KittyClipboardCapabilities{KittyClipboardCapabilities::readStandard};
    terminal->terminalLock.withLock([&] { terminal->kittyClipboardCapabilitiesChanged(); });
    // The host gains the clipboard before the program asks for paste events.
    host->capabilities = KittyClipboardCapabilities{KittyClipboardCapabilities::all};
    // The terminal was not told of the gain. Setting the mode has to take in the current
    // capabilities, or the paste would find them changed and turn the mode off again.
    feed(*terminal, "\x1b[?5522h");
    EXPECT_EQ(paste("ls", KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
    EXPECT_TRUE(terminal->kittyPasteEventsEnabled);
}

TEST_F(PasteEvents, fullResetDropsPasteTokens)
{
    EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
    // Split for the hex escape: "\x1bc" would be read as one number, not as ESC followed by c.
    feed(*terminal, "\x1b"
                    "c");
    EXPECT_EQ(terminal->kittyClipboardProtocol->pasteTokenCount(), 0u);
    EXPECT_FALSE(terminal->kittyPasteEventsEnabled);
}

TEST_F(PasteEvents, policyWithoutWriteAllowsNoPasteEvents)
{
    // Copies the current options and replaces only the policy. The mode was turned on under the
    // old policy, so having it on must not be enough for an event.
    terminal->setOptions([&] {
        TerminalOptions options = terminal->options();
        options.kittyClipboardPolicy = KittyClipboardPolicy{KittyClipboardPolicy::read};
        return options;
    }());
    EXPECT_EQ(paste("ls", KittyClipboardLocation::standard), TerminalPasteResult::textSent);
}

TEST_F(PasteEvents, tokensAreBoundedAndExpire)
{
    // One more than the limit. Each of the 33 events is still sent, so the limit costs a token and
    // not an event. The tokens all have the same text yet are counted one by one.
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
    EXPECT_EQ(terminal->kittyClipboardProtocol->pasteTokenCount(), 32u);
    // Thirty seconds later every token has expired; the next event leaves only its own.
    clock += KittyClipboardProtocol::maximumPasteTokenLifetimeNanoseconds;
    // The clock moved by exactly the maximum lifetime, so a token has expired once its time is
    // reached, not only after it. This one is given five seconds.
    EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard, 5.0), TerminalPasteResult::eventSent);
    EXPECT_EQ(terminal->kittyClipboardProtocol->pasteTokenCount(), 1u);
    clock += 4'000'000'000;
    EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
    // Four seconds in, the five-second token is still valid and stands beside the new one.
    EXPECT_EQ(terminal->kittyClipboardProtocol->pasteTokenCount(), 2u);
    // The five-second token is gone one second later; the thirty-second one stays.
    clock += 1'000'000'000;
    EXPECT_EQ(paste(std::nullopt, KittyClipboardLocation::standard), TerminalPasteResult::eventSent);
    // Still two: the five-second token made way for the one just issued.
    EXPECT_EQ(terminal->kittyClipboardProtocol->pasteTokenCount(), 2u);
}

TEST(TerminalInputEntryPoints, defaultTokenGeneratorDrawsFromTheAlphabet)
{
    const std::string alphabet = "23456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    const auto a = Terminal::defaultClipboardTokenGenerator();
    const auto b = Terminal::defaultClipboardTokenGenerator();
    // The generator returns an optional, so both must hold a value before they are dereferenced
    // below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 22u);
    EXPECT_EQ(a->find_first_not_of(alphabet), std::string::npos);
    // With 57 to the power of 22 possible tokens, two equal ones in a row would mean the generator
    // is not random.
    EXPECT_NE(*a, *b);
}

} // namespace
} // namespace vorlith
