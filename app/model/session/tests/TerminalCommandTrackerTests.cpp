/*
 * Drives a command tracker with typed keys and terminal output, then compares the command blocks
 * it builds with hand-worked expectations. A small tab model holds the scrollback, a settable
 * clock and the current directory, and records what the tracker's callbacks deliver. Output passes
 * through the marker parser, so the tracker gets each shell report together with the text shown
 * before it, while typed bytes go to it directly. Tables of cases cover how starts, ends and typed
 * lines pair up; the remaining tests cover trimmed output, ids, times, line editing and text
 * rules. Order matters throughout, since the same calls in another sequence give other blocks.
 */
#include "app/model/session/TerminalCommandTracker.h"

#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"
#include "runtime-core/commands/TerminalRuntimeCommandInfo.h"
#include "runtime-core/shell/TerminalShellIntegrationParser.h"
#include "runtime-core/text/UnicodeText.h"

#include <gtest/gtest.h>

using namespace corvane;
using Start = TerminalCommandStartSource;
using Completion = TerminalCommandCompletionSource;

namespace {

// Two lowercase hex digits per byte, high half first: "ls" becomes "6c73". Since the payload is
// then plain hex, a command holding a semicolon, a control byte or non-ASCII text cannot end or
// split the marker around it.
std::string hex(std::string_view text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a plain char may be negative for bytes from 0x80 up, and the
    // shift below would then index outside the digit table.
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// An operating system command sequence: ESC ] opens it and BEL closes it. The builders below
// differ only in the payload, so a change of framing belongs here alone.
std::string marker(const std::string& payload) { return "\x1b]777;Corvane;" + payload + "\a"; }
std::string started(std::string_view command) { return marker("start=" + hex(command)); }
// The status is written in decimal and may be negative; -1 gives "end=-1".
std::string finished(int status) { return marker("end=" + std::to_string(status)); }
// Only the first field of the context report is filled in; the four commas leave the fields after
// it empty.
std::string inDirectory(std::string_view directory) { return marker("context=" + hex(directory) + ",,,,"); }

// A tab: a scrollback that keeps its last `capacity` characters, fed through the real
// marker parser the way the host controller feeds the session.
class Tab {
public:
    // The default capacity is larger than any output used here, so text drops off the front only
    // in tests that pass a smaller one. The callbacks capture this, so a Tab has to stay at the
    // address where it was built.
    explicit Tab(std::size_t capacity = 1'000'000)
        : capacity_(capacity),
          tracker_(Uuid::random(), &events_,
                   {.now = [this] { return clock_; },
                    .currentDirectory = [this] { return directory_; },
                    .refreshExecutionContext = [this](bool forget) { forgotContext_ += forget ? 1 : 0; },
                    .reportCommandFinished = [this](const TerminalCommandBlock& b) { reported_.push_back(b); },
                    .commandCompletionHandler = [this](const TerminalCommandBlock& b) { completed_.push_back(b); },
                    .applyReportedContext =
                        [this](const TerminalShellReportedContext& c) {
                            // A context report that carries no directory leaves the last one in
                            // place, and blocks opened later go on using it.
                            if (c.workingDirectory)
                                directory_ = c.workingDirectory;
                        }})
    {}

    // Output with markers; each marker goes to the session with the text up to it.
    void output(std::string_view bytes, std::optional<Uuid> generation = std::nullopt)
    {
        // Offsets from the parser count bytes of the whole stream, markers included, so each one
        // is made relative to this call by subtracting streamOffset_. A marker has to lie whole
        // within one call, because the visible text is cut out of these bytes alone.
        const auto located = parser_.acceptLocated(bytes, streamOffset_);
        std::uint64_t at = streamOffset_;
        for (const auto& event : located) {
            // Text before the marker goes in first, so that the transcript handed over with the
            // event ends exactly where the marker stood. In "$ " followed by a start marker, the
            // event begins at offset 2 and the tracker sees "$ ".
            append(bytes.substr(at - streamOffset_, event.startOffset - at));
            // Jumping to the marker's end keeps its bytes out of the scrollback.
            at = event.endOffset;
            std::optional<Uuid> id;
            // The id depends on the generation and the marker's stream offset, which lets a test
            // work out the same id on its own. Without a generation the tracker gets none.
            if (generation)
                id = TerminalRuntimeCommandInfo::identity(*generation, event.startOffset);
            tracker_.applyShellEvent(event.event, transcript(), id);
        }
        append(bytes.substr(at - streamOffset_));
        // Advanced only after the last use of the old value, by the full byte count with markers,
        // so the next call's events line up with the parser's offsets.
        streamOffset_ += bytes.size();
        // Runs even when bytes is empty, so output("") is a way to make the tracker look at the
        // transcript again.
        tracker_.updateActiveCommandOutput(transcript());
    }
    // Typing changes neither the scrollback nor the stream offset. A test that wants the echo
    // visible has to send it through output() itself.
    void type(std::string_view bytes, bool echo = true)
    {
        // Transcript and screen line are passed as functions, so the tracker reads them at the
        // moment it needs them. With lineOnScreen_ unset the tracker has only the typed bytes to
        // go by.
        tracker_.trackTypedInput(
            bytes, echo, [this] { return transcript(); }, std::nullopt, [this] { return lineOnScreen_; });
    }
    // What the screen shows in the prompt's marked input region, if anything.
    std::optional<std::string> lineOnScreen_;
    void exit(std::optional<int> code) { tracker_.finishActiveCommand(code, Completion::processExit, transcript()); }
    // Leaves dropped_ as it was, so positions taken before the call can lie past the end of the
    // transcript afterwards.
    void clear() { text_.clear(); }

    // The dropped count travels with the text so that a position stays valid when the front is cut
    // off: a character's place in the whole output is dropped_ plus its index in text_.
    TerminalTranscript transcript() const { return {text_, dropped_}; }
    TerminalCommandTracker& tracker() { return tracker_; }
    const std::vector<TerminalCommandBlock>& blocks() const { return tracker_.commandBlocks(); }
    TerminalSessionEventStore& events() { return events_; }
    std::vector<TerminalCommandBlock> completed_;
    std::vector<TerminalCommandBlock> reported_;
    // Counts only the refresh calls that asked to forget the context; plain refreshes leave it
    // unchanged.
    int forgotContext_ = 0;
    // Stands still unless a test moves it, which makes start times and durations exact.
    Date clock_ = Date::fromUnixSeconds(1'800'000'000);

private:
    void append(std::string_view visible)
    {
        text_ += visible;
        // Counted over the whole text after appending, not per piece, because a piece may begin
        // with bytes that complete or extend the last character already there.
        const auto count = text::graphemeCount(text_);
        if (count > capacity_) {
            // The excess is counted in characters but erased in bytes, so the prefix is measured
            // first. With capacity 50 and 53 characters, the bytes of the first three go and
            // dropped_ grows by 3.
            const auto drop = text::graphemePrefix(text_, count - capacity_).size();
            dropped_ += count - capacity_;
            text_.erase(0, drop);
        }
    }

    std::size_t capacity_;
    std::string text_;
    std::uint64_t dropped_ = 0;
    std::uint64_t streamOffset_ = 0;
    std::optional<std::string> directory_ = "/home/kim";
    TerminalShellIntegrationParser parser_;
    TerminalSessionEventStore events_;
    // Declared last because it is built with the address of events_ and with callbacks that reach
    // the other members. Members are destroyed in reverse order, so the event store outlives the
    // tracker.
    TerminalCommandTracker tracker_;
};

// What one block should hold. An empty completion means the command is still running, and count is
// in characters, so "ok\r\n" is 3 although it has four bytes.
struct Expected {
    std::string command;
    std::optional<Start> start;
    std::optional<Completion> completion;
    std::optional<std::int32_t> exitCode;
    std::optional<std::string> directory;
    std::string tail;
    std::int64_t count;
};

void expectBlocks(const Tab& tab, const std::vector<Expected>& expected, const std::string& what)
{
    // Stops this helper on a mismatch, which keeps the indexing below in range. It returns only
    // from the helper, so the calling test goes on with its next check.
    ASSERT_EQ(tab.blocks().size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& b = tab.blocks()[i];
        const auto& e = expected[i];
        EXPECT_EQ(b.command, e.command) << what << " #" << i;
        EXPECT_EQ(b.commandStartSource, e.start) << what << " #" << i;
        EXPECT_EQ(b.completionSource, e.completion) << what << " #" << i;
        // A block has an end time exactly when it has a completion source, so Expected needs no
        // field of its own for it.
        EXPECT_EQ(b.endedAt.has_value(), e.completion.has_value()) << what << " #" << i;
        EXPECT_EQ(b.exitCode, e.exitCode) << what << " #" << i;
        EXPECT_EQ(b.workingDirectory, e.directory) << what << " #" << i;
        EXPECT_EQ(b.outputTail, e.tail) << what << " #" << i;
        EXPECT_EQ(b.outputCharacterCount, e.count) << what << " #" << i;
    }
}

} // namespace

TEST(TerminalCommandTracking, markerSequences)
{
    struct Case {
        const char* what;
        std::function<void(Tab&)> run;
        std::vector<Expected> blocks;
    };
    const std::vector<Case> cases = {
        {"shell start and end with status",
         [](Tab& t) { t.output("$ " + started("make test") + "ok\r\n" + finished(2) + "$ "); },
         {{"make test", Start::shellIntegration, Completion::shellIntegration, 2, "/home/kim", "ok\r\n", 3}}},
        {"typed line adopted by the shell's report with other spacing",
         [](Tab& t) {
             // Return opens a block from the keys, and the shell's report then takes that block
             // over instead of adding one. The shell's spelling replaces the typed one and output
             // starts afresh at the report, which is why the echoed line is missing from the
             // expected tail.
             t.type("ls  -la\r");
             t.output("ls  -la\r\n" + started("ls   -la") + "a b\r\n" + finished(0));
         },
         {{"ls   -la", Start::shellIntegration, Completion::shellIntegration, 0, "/home/kim", "a b\r\n", 4}}},
        // CR LF counts as one character.
        {"typed lines without shell integration supersede each other",
         [](Tab& t) {
             // The block begins at Return, so the echo counts as output: 6 for "ls -la", 1 for the
             // line end, 1 for "x" and 1 for its line end make 9. The next line ends in a line
             // feed, which submits just as a carriage return does.
             t.type("ls -la\r");
             t.output("ls -la\r\nx\r\n");
             t.type("pwd\n");
         },
         {{"ls -la", Start::userInput, Completion::superseded, std::nullopt, "/home/kim", "ls -la\r\nx\r\n", 9},
          {"pwd", Start::userInput, std::nullopt, std::nullopt, "/home/kim", "", 0}}},
        {"after an arrow key the keys no longer tell the line: the shell's report does",
         [](Tab& t) {
             // The arrow may have recalled any history entry, so "make test" is perhaps only the
             // end of the real line. Return therefore opens no block, and the start marker opens
             // the only one.
             t.type("\x1b[Amake test\r");
             t.output(started("make test") + finished(0));
         },
         {{"make test", Start::shellIntegration, Completion::shellIntegration, 0, "/home/kim", "", 0}}},
        {"the finish report was lost: a second start of the same command adopts it again",
         [](Tab& t) { t.output(started("top") + "frame1" + started("top") + "frame2" + finished(0)); },
         {{"top", Start::shellIntegration, Completion::shellIntegration, 0, "/home/kim", "frame2", 6}}},
        {"another command while one runs supersedes it",
         [](Tab& t) { t.output(started("sleep 9") + "zz" + started("echo hi") + "hi\n" + finished(0)); },
         {{"sleep 9", Start::shellIntegration, Completion::superseded, std::nullopt, "/home/kim", "zz", 2},
          {"echo hi", Start::shellIntegration, Completion::shellIntegration, 0, "/home/kim", "hi\n", 3}}},
        {"a line typed while a reported command runs belongs to the shell's next command",
         [](Tab& t) {
             // The second line is typed while the first command is known to run, so it must not
             // supersede it. Its echo lands in the first block: 8 + 1 + 3 + 1 characters make 13.
             t.type("sleep 4; echo one\r");
             t.output("sleep 4; echo one\r\n" + started("sleep 4; echo one"));
             t.type("echo two\r");
             t.output("echo two\r\none\r\n" + finished(0) + "$ echo two\r\n" + started("echo two") + "two\r\n"
                      + finished(0) + "$ ");
         },
         {{"sleep 4; echo one", Start::shellIntegration, Completion::shellIntegration, 0, "/home/kim",
           "echo two\r\none\r\n", 13},
          {"echo two", Start::shellIntegration, Completion::shellIntegration, 0, "/home/kim", "two\r\n", 4}}},
        {"bash reports only ends: a line typed ahead becomes a block when the shell ends it",
         [](Tab& t) {
             // An end with nothing running makes no block, but it shows that this shell reports
             // ends. From then on a line typed during a command waits for that command's end; the
             // case without any marker further down shows the other behaviour.
             t.output(finished(0) + "$ ");
             t.type("sleep 4; echo one\r");
             t.output("sleep 4; echo one\r\n");
             t.type("echo two\r");
             // The first end closes the running block and the second closes the one made from the
             // waiting line. That block's output starts right after the first end, so it includes
             // the prompt: 2 + 8 + 1 + 3 + 1 = 15.
             t.output("echo two\r\none\r\n" + finished(0) + "$ echo two\r\ntwo\r\n" + finished(3) + "$ ");
         },
         {{"sleep 4; echo one", Start::userInput, Completion::shellIntegration, 0, "/home/kim",
           "sleep 4; echo one\r\necho two\r\none\r\n", 31},
          {"echo two", Start::userInput, Completion::shellIntegration, 3, "/home/kim", "$ echo two\r\ntwo\r\n", 15}}},
        {"bash: lines read by the running program, or a bare Return, make no block later",
         [](Tab& t) {
             t.output(finished(0) + "$ ");
             t.type("read name\r");
             t.output("read name\r\n");
             // Typed while the command runs, just like a line typed ahead, but here the program
             // consumes it. The end that follows the later bare Return must not turn "bob" into a
             // block.
             t.type("bob\r");
             t.type("\r");
             t.output("bob\r\n\r\n" + finished(0) + "$ ");
             t.type("\r");
             t.output("\r\n" + finished(0) + "$ ");
             t.type("ls\r");
             t.output("ls\r\nf\r\n" + finished(0) + "$ ");
         },
         {{"read name", Start::userInput, Completion::shellIntegration, 0, "/home/kim", "read name\r\nbob\r\n\r\n", 15},
          {"ls", Start::userInput, Completion::shellIntegration, 0, "/home/kim", "ls\r\nf\r\n", 5}}},
        {"bash: a bare Return typed ahead is no command of its own",
         [](Tab& t) {
             t.output(finished(0) + "$ ");
             t.type("sleep 1\r");
             // Both an empty line and "pwd" are waiting. The second end belongs to the empty line
             // and yields no block, so "pwd" has to go on waiting for the third end; its output
             // then starts after the second prompt.
             t.type("\rpwd\r");
             t.output("sleep 1\r\n\r\npwd\r\n" + finished(0) + "$ \r\n" + finished(0) + "$ pwd\r\n/home\r\n"
                      + finished(0) + "$ ");
         },
         {{"sleep 1", Start::userInput, Completion::shellIntegration, 0, "/home/kim", "sleep 1\r\n\r\npwd\r\n", 13},
          {"pwd", Start::userInput, Completion::shellIntegration, 0, "/home/kim", "$ pwd\r\n/home\r\n", 12}}},
        {"a line typed before the shell reported the running command's start waits for its own",
         [](Tab& t) {
             // Here a context report, not an end, is the first sign of shell integration, and it
             // is enough to make the second line wait. It also sets the directory that both blocks
             // show.
             t.output(inDirectory("/srv") + "> ");
             t.type("sleep 2\r");
             t.type("echo two\r");
             t.output("sleep 2\r\necho two\r\n" + started("sleep 2") + finished(0) + "> echo two\r\n"
                      + started("echo two") + "two\r\n" + finished(0) + "> ");
         },
         {{"sleep 2", Start::shellIntegration, Completion::shellIntegration, 0, "/srv", "", 0},
          {"echo two", Start::shellIntegration, Completion::shellIntegration, 0, "/srv", "two\r\n", 4}}},
        {"a shell running a script is no nested shell: a line typed meanwhile waits",
         [](Tab& t) {
             t.output(finished(0) + "$ ");
             // The script argument makes the difference: this shell reads its commands from a
             // file, so "ls" is meant for the outer shell and waits. In the next case "bash -l"
             // reads the keyboard, and a typed line supersedes it.
             t.type("bash build.sh\r");
             t.type("ls\r");
             t.output("built\r\n" + finished(0) + "$ ls\r\nf\r\n" + finished(0) + "$ ");
         },
         {{"bash build.sh", Start::userInput, Completion::shellIntegration, 0, "/home/kim", "built\r\n", 6},
          {"ls", Start::userInput, Completion::shellIntegration, 0, "/home/kim", "$ ls\r\nf\r\n", 7}}},
        {"an interactive nested shell takes the lines typed in it",
         [](Tab& t) {
             t.output(finished(0) + "$ ");
             t.type("bash -l\r");
             t.type("uname\r");
         },
         {{"bash -l", Start::userInput, Completion::superseded, std::nullopt, "/home/kim", "", 0},
          {"uname", Start::userInput, std::nullopt, std::nullopt, "/home/kim", "", 0}}},
        {"without any marker typed lines still supersede a running one",
         [](Tab& t) {
             // No marker has been seen, so no end can be expected to close the first block.
             // Waiting for one would hold back every later line; the new line closes it as
             // superseded, with no exit status.
             t.type("sleep 4\r");
             t.type("echo two\r");
         },
         {{"sleep 4", Start::userInput, Completion::superseded, std::nullopt, "/home/kim", "", 0},
          {"echo two", Start::userInput, std::nullopt, std::nullopt, "/home/kim", "", 0}}},
        {"a line typed into a program that reads it makes no block",
         [](Tab& t) {
             // The command was reported by the shell and does not open a nested shell, so a line
             // typed during it is its input. No start for "bob" follows, hence no second block.
             t.output(started("read name") + "bob\r\n");
             t.type("bob\r");
             t.output(finished(0));
         },
         {{"read name", Start::shellIntegration, Completion::shellIntegration, 0, "/home/kim", "bob\r\n", 4}}},
        {"lines typed in a nested shell still make blocks",
         [](Tab& t) {
             // A remote shell may send no markers, so typed lines are the only sign of commands
             // run there. The first such line ends the ssh block as superseded.
             t.output(started("ssh build-host") + "remote$ ");
             t.type("uname\r");
         },
         {{"ssh build-host", Start::shellIntegration, Completion::superseded, std::nullopt, "/home/kim", "remote$ ", 8},
          {"uname", Start::userInput, std::nullopt, std::nullopt, "/home/kim", "", 0}}},
        {"directories follow the shell's context reports",
         [](Tab& t) {
             // A block keeps the directory that was current when it started: "cd /srv" stays under
             // /home/kim, and only "ls", started after the context report, shows /srv.
             t.output(started("cd /srv") + finished(0) + inDirectory("/srv") + "$ " + started("ls") + "f\n"
                      + finished(1));
         },
         {{"cd /srv", Start::shellIntegration, Completion::shellIntegration, 0, "/home/kim", "", 0},
          {"ls", Start::shellIntegration, Completion::shellIntegration, 1, "/srv", "f\n", 2}}},
        {"negative and large exit statuses",
         [](Tab& t) { t.output(started("a") + finished(-1) + started("b") + finished(255)); },
         {{"a", Start::shellIntegration, Completion::shellIntegration, -1, "/home/kim", "", 0},
          {"b", Start::shellIntegration, Completion::shellIntegration, 255, "/home/kim", "", 0}}},
        {"two finish markers: the second changes nothing",
         [](Tab& t) { t.output(started("a") + "x" + finished(3) + "y" + finished(0)); },
         {{"a", Start::shellIntegration, Completion::shellIntegration, 3, "/home/kim", "x", 1}}},
        {"Ctrl-C ends the running command as interrupted",
         [](Tab& t) {
             // The block closes on the key itself, with no end marker. The expected 130 is the
             // shell convention of 128 plus the number of the interrupt signal, 2.
             t.output(started("yes") + "y\ny\n");
             t.type("\x03");
         },
         {{"yes", Start::shellIntegration, Completion::userInterrupt, 130, "/home/kim", "y\ny\n", 4}}},
        {"process exit ends it with its code or none",
         [](Tab& t) {
             t.output(started("vim") + "~");
             t.exit(std::nullopt);
         },
         {{"vim", Start::shellIntegration, Completion::processExit, std::nullopt, "/home/kim", "~", 1}}},
        {"a start with blank command text is ignored",
         [](Tab& t) { t.output(started("  \t ") + "x" + finished(0)); },
         {}},
        {"output start beyond the end of a cleared transcript",
         [](Tab& t) {
             // The output start is noted after the 7 characters of "banner\n", then the text
             // vanishes without being counted as dropped. The empty output call forces a refresh
             // with that start past the end, which has to give an empty tail and a count of 0.
             t.output("banner\n" + started("clear"));
             t.clear();
             t.output("");
         },
         {{"clear", Start::shellIntegration, std::nullopt, std::nullopt, "/home/kim", "", 0}}},
    };
    // Each case gets its own Tab, since an earlier marker changes how later typed lines are
    // treated.
    for (const auto& c : cases) {
        Tab tab;
        c.run(tab);
        expectBlocks(tab, c.blocks, c.what);
        // A block is active exactly when the last expected one has no completion. The emptiness
        // test comes first because back() needs at least one element.
        EXPECT_EQ(tab.tracker().activeCommandBlockID().has_value(),
                  !c.blocks.empty() && !c.blocks.back().completion.has_value())
            << c.what;
    }
}

// The scrollback keeps 50 characters; older text drops off the front while commands run.
TEST(TerminalCommandTracking, outputSurvivesAFullScrollback)
{
    struct Case {
        const char* what;
        std::string before; // output before the command starts
        std::string output; // the command's output
        std::string tail;   // what the block keeps
    };
    const std::string ten = "0123456789";
    // The tail is limited to what the scrollback still holds, while the count covers all output.
    // The second case prints 63 characters into 50, so the first 13 are lost from the tail; the
    // third prints 74 and keeps 46 of the x's plus "tail".
    const std::vector<Case> cases = {
        {"already full before the command starts", std::string(200, '.'), "hello\n", "hello\n"},
        {"the output itself overflows the scrollback", "$ ", ten + ten + ten + ten + ten + ten + "END",
         (ten + ten + ten + ten + ten + ten + "END").substr(13)},
        {"both", std::string(120, '.'), std::string(70, 'x') + "tail", std::string(46, 'x') + "tail"},
    };
    for (const auto& c : cases) {
        Tab tab(50);
        tab.output(c.before);
        tab.output(started("build"));
        // Output arrives in small chunks so the scrollback drops text between refreshes.
        for (std::size_t i = 0; i < c.output.size(); i += 7)
            tab.output(c.output.substr(i, 7));
        // The prompt after the end marker pushes more text off the front, but the block is already
        // closed and must not change.
        tab.output(finished(1) + "$ ");
        ASSERT_EQ(tab.blocks().size(), 1u) << c.what;
        const auto& block = tab.blocks()[0];
        // Compared with the full output size, not the tail's: the overflowing case expects 63 here
        // and 50 characters below. Byte size equals character count because these outputs are
        // plain ASCII without CR LF.
        EXPECT_EQ(block.outputCharacterCount, static_cast<std::int64_t>(c.output.size())) << c.what;
        EXPECT_EQ(block.outputTail, c.tail) << c.what;
        EXPECT_EQ(block.exitCode, 1) << c.what;
    }

    // A summary is still found once the scrollback has filled.
    Tab tab(60);
    // The filler leaves 440 characters dropped before the command starts, so the output position
    // only makes sense with the dropped count added. The error line itself is shorter than 60
    // characters and stays whole.
    tab.output(std::string(500, '#') + started("cc main.c"));
    tab.output("main.c:3:1: error: expected ';'\n");
    tab.output(finished(1));
    ASSERT_EQ(tab.blocks().size(), 1u);
    EXPECT_TRUE(tab.blocks()[0].outputSummary.has_value());
    EXPECT_EQ(tab.blocks()[0].outputTail, "main.c:3:1: error: expected ';'\n");
}

// However the output is cut into reads, and whether or not the scrollback drops its front,
// the block and the search snapshot hold what the whole text gives.
TEST(TerminalCommandTracking, outputReadInAnyPiecesMatchesTheWholeText)
{
    std::string output;
    const std::vector<std::string> lines = {
        "2026-12-17T10:00:01.123Z INFO  [http-3] request /srv/app/main.c:12 took=4.2ms\r\n",
        "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x91\x8b\xf0\x9f\x8f\xbd e\xcc\x81 "
        "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x92\xbb\r\n",
        "warning: deprecated call at https://example.com/docs\n",
        "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 1\xef\xb8\x8f\xe2\x83\xa3 \xe2\x9d\xa4\xef\xb8\x8f\n",
    };
    // Stepping by 7 through 4 lines visits them in the order 0, 3, 2, 1 and repeats, so every line
    // occurs. The limit is in bytes, and the multibyte lines make characters fewer than bytes.
    for (std::size_t i = 0; output.size() < 300'000; ++i)
        output += lines[i * 7 % lines.size()];
    struct Case {
        const char* what;
        std::size_t capacity;
        std::size_t piece; // 0: pieces of varying size
    };
    const std::vector<Case> cases = {
        {"at once", 1'000'000, output.size()},
        {"in pages", 1'000'000, 4096},
        {"in odd pieces", 1'000'000, 0},
        {"through a full scrollback", 30'000, 4096},
    };
    for (const auto& c : cases) {
        Tab tab(c.capacity);
        tab.output("$ " + started("make"));
        // For varying pieces the size is 1 plus a remainder below 5000, so it is never zero and
        // the loop always moves on. From offset 0 it takes 1 byte, from 1 it takes 32, from 33 it
        // takes 1024, which lets cuts fall inside a character.
        for (std::size_t at = 0, n = 0; at < output.size(); at += n)
            tab.output(output.substr(at, n = c.piece ? c.piece : 1 + at * 31 % 5000));
        tab.output(finished(2));
        const std::string text = tab.transcript().text;
        const std::size_t count = text::graphemeCount(output);
        // The part of the output still on screen, computed from the whole text as a reference.
        // Taking the smaller count drops the leading "$ " when everything fits, and takes the
        // entire scrollback when the output is longer than it.
        const std::string_view visible = text::graphemeSuffix(text, std::min(count, text::graphemeCount(text)));
        ASSERT_EQ(tab.blocks().size(), 1u) << c.what;
        const auto& block = tab.blocks()[0];
        EXPECT_EQ(block.outputCharacterCount, static_cast<std::int64_t>(count)) << c.what;
        EXPECT_EQ(block.outputTail,
                  text::graphemeSuffix(visible, TerminalCommandTracker::maxCommandOutputTailCharacters))
            << c.what;
        // The summary is derived from the last part of the output up to its own scan limit,
        // separate from the tail's limit, so the two expectations cut the same text independently.
        EXPECT_EQ(block.outputSummary, TerminalOutputInsightAnalyzer::outputSummary(text::graphemeSuffix(
                                           visible, TerminalCommandTracker::maxOutputSummaryScanCharacters)))
            << c.what;
        // Built from the entire transcript and not only the command's output, so prompt text can
        // be part of it.
        EXPECT_EQ(tab.tracker().historySearchSnapshot(),
                  text::graphemeSuffix(text, TerminalCommandTracker::maxHistorySearchCharacters))
            << c.what;
    }
}

TEST(TerminalCommandTracking, eventsIdsAndCallbacks)
{
    Tab tab;
    const Uuid generation = Uuid::random();
    tab.type("ls  -la\r");
    const Uuid typedID = tab.blocks().at(0).id;
    // This is the first output of the tab, so the marker sits at stream offset 0, whatever was
    // typed before it. The different spacing still counts as the same command.
    tab.output(started("ls -la"), generation);
    const Uuid reportedID = TerminalRuntimeCommandInfo::identity(generation, 0);
    ASSERT_EQ(tab.blocks().size(), 1u);
    EXPECT_EQ(tab.blocks()[0].id, typedID) << "a listed block keeps its id when the shell confirms it";
    EXPECT_EQ(tab.blocks()[0].commandStartSource, Start::shellIntegration);
    EXPECT_EQ(tab.tracker().activeCommandBlockID(), typedID);
    // Addresses are compared, not contents: both ids must lead to the one listed block, not to a
    // copy.
    EXPECT_EQ(tab.tracker().commandBlock(reportedID), &tab.blocks()[0]) << "and is found by the shell's id too";
    EXPECT_EQ(tab.tracker().commandBlock(typedID), &tab.blocks()[0]);
    EXPECT_EQ(tab.tracker().commandBlock(Uuid::random()), nullptr);
    tab.output(finished(0), generation);

    std::vector<std::pair<TerminalSessionEventKind, Uuid>> seen;
    // Every event here is expected to carry a command id, since it is read without a check.
    for (const auto& e : tab.events().events())
        seen.emplace_back(e.kind, *e.commandID);
    // One start and one finish: the shell's confirmation of the typed line must not announce the
    // command a second time, and both events use the id the block was listed under.
    EXPECT_EQ(seen, (std::vector<std::pair<TerminalSessionEventKind, Uuid>>{
                        {TerminalSessionEventKind::commandStarted, typedID},
                        {TerminalSessionEventKind::commandFinished, typedID}}));
    EXPECT_EQ(tab.events().events().back().commandState, TerminalCommandLifecycleState::succeeded);
    ASSERT_EQ(tab.completed_.size(), 1u);
    // The callback stored a copy at the time of the call, so equality shows that the block was
    // already complete when it was handed out.
    EXPECT_EQ(tab.completed_[0], tab.blocks()[0]);
    EXPECT_EQ(tab.reported_.size(), 1u);

    // A block the shell's report opens takes the report's id.
    const std::uint64_t pwdAt = started("ls -la").size() + finished(0).size() + std::string_view("file\n$ ").size();
    tab.output("file\n$ " + started("pwd"), generation);
    EXPECT_EQ(tab.blocks().back().id, TerminalRuntimeCommandInfo::identity(generation, pwdAt));

    // Without a command id a shell start gets a random one.
    tab.output(finished(0) + started("date"));
    // The "pwd" block has to be ended first, so that the new start opens a block instead of
    // meeting a running one.
    EXPECT_NE(tab.blocks().back().id, tab.blocks()[1].id);
}

// The ids the shell reported typed lines' blocks under go with the blocks: a tab that has run
// more commands than it keeps finds none of the dropped ones, and a restored list has none.
TEST(TerminalCommandTracking, reportedIdsLeaveWithTheirBlocks)
{
    Tab tab;
    const Uuid generation = Uuid::random();
    std::vector<std::pair<Uuid, Uuid>> confirmed; // reported id, block id
    // Mirrors the tab's stream offset by adding marker sizes. It works only because nothing but
    // these two markers is sent.
    std::uint64_t offset = 0;
    for (std::size_t n = 0; n < TerminalCommandTracker::maxCommandBlocks + 5; ++n) {
        const std::string command = "echo " + std::to_string(n);
        tab.type(command + "\r");
        const std::string start = started(command);
        tab.output(start, generation);
        // Read after the start report, when the typed block has been confirmed and is reachable
        // under both ids.
        confirmed.emplace_back(TerminalRuntimeCommandInfo::identity(generation, offset), tab.blocks().back().id);
        const std::string end = finished(0);
        tab.output(end, generation);
        offset += start.size() + end.size();
    }
    ASSERT_EQ(tab.blocks().size(), TerminalCommandTracker::maxCommandBlocks);
    EXPECT_EQ(tab.tracker().reportedCommandIDs().size(), TerminalCommandTracker::maxCommandBlocks);
    for (std::size_t n = 0; n < confirmed.size(); ++n) {
        const auto* block = tab.tracker().commandBlock(confirmed[n].first);
        // Five commands more than the limit were run, so exactly the first five blocks have gone,
        // and their reported ids must no longer resolve.
        if (n < 5) {
            EXPECT_EQ(block, nullptr) << n;
        } else {
            ASSERT_NE(block, nullptr) << n;
            EXPECT_EQ(block->id, confirmed[n].second) << n;
        }
    }
    // Restoring keeps the blocks and their own ids but discards the mapping from reported ids, so
    // the last command is found by the one and not by the other.
    tab.tracker().restoreCommandBlocks(tab.blocks());
    EXPECT_TRUE(tab.tracker().reportedCommandIDs().empty());
    EXPECT_EQ(tab.tracker().commandBlock(confirmed.back().first), nullptr);
    EXPECT_NE(tab.tracker().commandBlock(confirmed.back().second), nullptr);
}

// Markers applied later than the shell printed them (a batch read at once, an input reply
// that came after the output) keep the times the shell printed them at.
TEST(TerminalCommandTracking, reportedTimesGiveTheDurations)
{
    Tab tab;
    const Date printed = tab.clock_;
    // The clock is moved 10 seconds past the printed time, so a tracker that used it for either
    // end would give a wrong start or duration.
    tab.clock_ = Date::fromUnixSeconds(printed.unixSeconds() + 10);
    const auto start = TerminalShellIntegrationEvent::commandStarted("make");
    const auto end = TerminalShellIntegrationEvent::commandFinished(0);
    // Events go straight to the tracker here, because output() passes no printed time.
    tab.tracker().applyShellEvent(start, tab.transcript(), std::nullopt, printed);
    tab.tracker().applyShellEvent(end, tab.transcript(), std::nullopt,
                                  Date::fromUnixSeconds(printed.unixSeconds() + 2.5));
    ASSERT_EQ(tab.blocks().size(), 1u);
    EXPECT_EQ(tab.blocks()[0].startedAt, printed);
    EXPECT_EQ(tab.blocks()[0].durationMilliseconds(), 2500);

    // A typed line tracked after the shell already reported it starts when the shell said.
    tab.type("pwd\r");
    // Return opened this block at the clock's time, 10 seconds late. The report has to move the
    // start back to the printed time, otherwise the end at 1 second would come before the start.
    tab.tracker().applyShellEvent(TerminalShellIntegrationEvent::commandStarted("pwd"), tab.transcript(), std::nullopt,
                                  printed);
    tab.tracker().applyShellEvent(end, tab.transcript(), std::nullopt,
                                  Date::fromUnixSeconds(printed.unixSeconds() + 1));
    ASSERT_EQ(tab.blocks().size(), 2u);
    EXPECT_EQ(tab.blocks()[1].commandStartSource, Start::shellIntegration);
    EXPECT_EQ(tab.blocks()[1].durationMilliseconds(), 1000);
}

TEST(TerminalCommandTracking, typedInput)
{
    {
        Tab tab;
        // Input that the terminal does not echo, such as a password, must leave nothing behind,
        // neither a block nor pending bytes.
        tab.type("secret\r", false);
        EXPECT_TRUE(tab.blocks().empty());
        EXPECT_TRUE(tab.tracker().pendingCommandBytes().empty());
    }
    {
        Tab tab;
        // The literal is split because a hex escape takes in all hex digits after it, so "a" or
        // "c" would join the escape. DEL on the empty line does nothing, and backspace removes the
        // "b".
        tab.type("\x7f"
                 "ab\x08"
                 "c\t\x01");
        EXPECT_EQ(tab.tracker().pendingCommandBytes(), "ac");
        EXPECT_FALSE(tab.tracker().pendingCommandKnown()) << "completion and Ctrl+A edit the line unseen";
        tab.type("\x03");
        EXPECT_TRUE(tab.tracker().pendingCommandBytes().empty()) << "Ctrl-C with nothing running clears the line";
        EXPECT_TRUE(tab.blocks().empty());
    }
    {
        Tab tab;
        // The pending line holds 8192 bytes. One more pushes out the oldest, which leaves 8191 of
        // the a's and the "b".
        tab.type(std::string(8192, 'a'));
        tab.type("b");
        EXPECT_EQ(tab.tracker().pendingCommandBytes(), std::string(8191, 'a') + "b");
    }
    {
        Tab tab;
        tab.type("\xc3\xa9\x7f\r"); // DEL takes the whole character: no block
        EXPECT_TRUE(tab.blocks().empty());
        // The stored command is cut to 4000, less than the pending line may hold.
        tab.type(std::string(5000, 'x') + "\r");
        EXPECT_EQ(tab.blocks().at(0).command.size(), 4000u);
    }
    {
        Tab tab;
        // The list keeps 200 blocks and drops the oldest first, so "echo 0" is the one that goes.
        for (int i = 0; i < 201; ++i)
            tab.type("echo " + std::to_string(i) + "\r");
        ASSERT_EQ(tab.blocks().size(), 200u);
        EXPECT_EQ(tab.blocks().front().command, "echo 1");
        EXPECT_EQ(tab.blocks().back().command, "echo 200");
    }
    {
        Tab tab;
        // Running one command through sudo stays in the same shell and forgets nothing. The two
        // lines after it each open another shell, and the second is recognised despite its path
        // and capitals.
        tab.type("sudo ls\r");
        EXPECT_EQ(tab.forgotContext_, 0);
        tab.type("sudo -i\r");
        tab.type("/usr/bin/SSH host\r");
        EXPECT_EQ(tab.forgotContext_, 2);
    }
}

TEST(TerminalCommandTracking, textRules)
{
    using T = TerminalCommandTracker;
    // Runs of blanks become one space and the ends are trimmed, so typed and reported spellings of
    // a command can be compared.
    EXPECT_EQ(T::normalizedCommandText("  ls \t -la\n"), "ls -la");
    // Only the first word decides, without its directory or case, so "ls ssh" is no match. sudo
    // counts only with an option that starts a shell.
    for (const auto& [command, switches] : std::vector<std::pair<std::string, bool>>{{"ssh host", true},
                                                                                     {"/usr/bin/ssh", true},
                                                                                     {"mosh h", true},
                                                                                     {"su", true},
                                                                                     {"sudo -i", true},
                                                                                     {"sudo --login", true},
                                                                                     {"sudo -s", true},
                                                                                     {"SUDO --SHELL", true},
                                                                                     {"sudo ls", false},
                                                                                     {"", false},
                                                                                     {"ls ssh", false}})
        EXPECT_EQ(T::commandSwitchesShellContext(command), switches) << command;
    // Quotes, the leading dash of a login shell, the directory and the case are all removed. When
    // nothing is left after that, the result is empty rather than an empty name.
    EXPECT_EQ(T::normalizedShellName("\"-/bin/ZSH\""), "zsh");
    EXPECT_EQ(T::normalizedShellName("  "), std::nullopt);
    EXPECT_EQ(T::normalizedShellName(std::nullopt), std::nullopt);
    EXPECT_EQ(T::normalizedShellName("'--'"), std::nullopt);
    EXPECT_EQ(T::normalizedShellName("bash"), "bash");
}

// Lines the shell's editor changed with keys the bytes do not show never become command text:
// the line is the screen's marked input where there is one, else no block is made from the keys.
TEST(TerminalCommandTracking, editedLinesAreTakenFromTheScreenOrLeftUnknown)
{
    struct Case {
        const char* what;
        // Each string is a separate input call, so an edited line has to be remembered as unknown
        // from one call to the next.
        std::vector<std::string> typed;
        // Set before the first key and unchanged for the whole case. No value means the screen
        // marks no input; an empty string means it marks an empty line, and neither lets the
        // edited keys become a command.
        std::optional<std::string> onScreen;
        std::vector<std::string> commands;
    };
    // A paste is no edit: its wrapper is removed, and a line end inside it does not submit, so
    // "echo a\necho b" is a single command. Return ends the unknown state, which is why the line
    // after an edited one is taken from the keys again.
    const Case cases[] = {
        {"plain typing", {"echo plain\r"}, std::nullopt, {"echo plain"}},
        {"Ctrl+U, unmarked", {"git reset --hard", "\x15", "echo simple-ctrl-u\r"}, std::nullopt, {}},
        {"Ctrl+U, marked",
         {"git reset --hard", "\x15", "echo simple-ctrl-u\r"},
         "echo simple-ctrl-u",
         {"echo simple-ctrl-u"}},
        {"Ctrl+W", {"git reset --hard", "\x17", "soft\r"}, std::nullopt, {}},
        {"history recall", {"\x1b[A\r"}, std::nullopt, {}},
        {"history recall, marked", {"\x1bOA", "\r"}, "man git-commit", {"man git-commit"}},
        {"Alt+B",
         {"echo world",
          "\x1b"
          "b",
          "hello \r"},
         std::nullopt,
         {}},
        {"bracketed paste", {"\x1b[200~primary_word_test\x1b[201~", "\r"}, std::nullopt, {"primary_word_test"}},
        {"paste with a line end, then Return", {"\x1b[200~echo a\necho b\x1b[201~\r"}, std::nullopt, {"echo a\necho b"}},
        {"a fresh line after an unknown one", {"x\x15y\r", "echo next\r"}, std::nullopt, {"echo next"}},
        {"marked but empty", {"\x1b[A\r"}, "", {}},
    };
    for (const auto& c : cases) {
        Tab tab;
        tab.lineOnScreen_ = c.onScreen;
        for (const auto& chunk : c.typed)
            tab.type(chunk);
        std::vector<std::string> commands;
        for (const auto& block : tab.blocks())
            commands.push_back(block.command);
        EXPECT_EQ(commands, c.commands) << c.what;
        // Key sequences must be consumed whole; an ESC in a command would mean that part of one
        // was taken as text.
        for (const auto& command : commands)
            EXPECT_EQ(command.find('\x1b'), std::string::npos) << c.what;
    }
}

// Keys typed to a program (a pager's arrows and q) are not the start of the next prompt's line;
// the shell's own report names the command.
TEST(TerminalCommandTracking, keysTypedToAProgramDoNotJoinTheNextLine)
{
    Tab tab;
    tab.output(finished(0));
    tab.output(started("man git"));
    // No Return follows, so the "q" could remain as pending input. Kept, it would turn the next
    // line into "qman git-commit".
    tab.type("q"); // to the pager
    tab.output("\r\n" + finished(0));
    tab.type("man git-commit\r");
    tab.output(started("man git-commit"));
    ASSERT_FALSE(tab.blocks().empty());
    // Goes through all blocks, because a wrongly joined line could also sit in a block that the
    // shell's report then superseded.
    for (const auto& block : tab.blocks())
        EXPECT_EQ(block.command.find("qman"), std::string::npos) << block.command;
    EXPECT_EQ(tab.blocks().back().command, "man git-commit");
    EXPECT_EQ(tab.blocks().back().commandStartSource, Start::shellIntegration);
}
