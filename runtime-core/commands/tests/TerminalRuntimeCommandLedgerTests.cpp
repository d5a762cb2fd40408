/*
 * Plays terminal output into a ledger and checks the command records it makes. The helpers build
 * start and end markers, and Feeder passes chunks on with a running offset. accept returns every
 * change in order, while commands() keeps the latest state of each record and evidence() holds
 * what was learned from its output, keyed by the same id. Ids derive from the generation and the
 * marker's offset, so offsets must advance by exactly the bytes fed.
 */
#include "runtime-core/commands/TerminalRuntimeCommandLedger.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvane;
using namespace std::string_literals;
using State = TerminalCommandLifecycleState;

namespace {

// Fixed, because the identity test compares with a literal id derived from it.
const Uuid generation = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
const Date t0 = Date::fromReferenceSeconds(800000000);

Date at(double seconds) { return t0.addingSeconds(seconds); }

// Two lower-case digits per byte: "ls" becomes "6c73". The loop variable is unsigned because a
// negative char would shift to a negative index.
std::string hex(std::string_view text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The command travels as hex, so a semicolon or control byte in it cannot end the marker early.
// start("ls") carries "start=6c73" and closes with the BEL byte.
std::string start(std::string_view command) { return "\x1b]777;Corvane;start=" + hex(command) + "\x07"; }

// The exit status is written in decimal, unlike the command.
std::string end(int status) { return "\x1b]777;Corvane;end=" + std::to_string(status) + "\x07"; }

// Feeds chunks back to back from offset 0.
class Feeder {
public:
    // The offset moves only after accept, which needs the position of the chunk's first byte.
    std::vector<TerminalRuntimeCommandInfo> operator()(std::string_view chunk, Date now = t0)
    {
        auto out = ledger.accept(chunk, offset, generation, now);
        offset += chunk.size();
        return out;
    }
    // at() throws for an id whose evidence has been dropped, so ask only about records still kept.
    bool errorSignalOf(const TerminalRuntimeCommandInfo& record) const
    {
        return ledger.evidence().at(record.id).hasErrorSignal;
    }
    TerminalRuntimeCommandLedger ledger;
    // Total bytes fed so far. Tests that call the ledger directly pass it on and must advance it
    // themselves if they feed more.
    std::uint64_t offset = 0;
};

} // namespace

TEST(TerminalRuntimeCommandLedger, startAndEndMarkersMakeNumberedRecords)
{
    Feeder feed;
    EXPECT_TRUE(feed("plain prompt$ ").empty());
    const auto opened = feed(start("make test"), at(1));
    ASSERT_EQ(opened.size(), 1u);
    const auto& record = opened[0];
    // "plain prompt$ " is 14 bytes, so the marker begins at offset 14.
    EXPECT_EQ(record.markerOffset, 14u);
    EXPECT_EQ(record.id, TerminalRuntimeCommandInfo::identity(generation, 14));
    EXPECT_EQ(record.generation, generation);
    EXPECT_EQ(record.startedAt, at(1));
    EXPECT_EQ(record.state, State::running);
    EXPECT_FALSE(record.endedAt || record.exitCode);
    // A running command leaves both keys out instead of writing null.
    const Json json = record.toJson();
    EXPECT_FALSE(json.contains("endedAt") || json.contains("exitCode"));
    EXPECT_EQ(json["state"], "running");
    EXPECT_FALSE(feed.ledger.evidence().at(record.id).isLowInformation);

    EXPECT_TRUE(feed("compiling...\r\n").empty());
    // The marker sits between other text in one chunk. Any status but 0 counts as failed, and the
    // change carries the id of the record opened earlier.
    const auto closed = feed("done\r\n" + end(130) + "prompt$ ", at(9));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].id, record.id);
    EXPECT_EQ(closed[0].state, State::failed);
    EXPECT_EQ(closed[0].exitCode, 130);
    EXPECT_EQ(closed[0].endedAt, at(9));
    EXPECT_EQ(feed.ledger.commands().back(), closed[0]);

    // An end without an open command, and a second end, change nothing.
    EXPECT_TRUE(feed(end(0)).empty());
    EXPECT_EQ(feed.ledger.commands().back(), closed[0]);

    // The identity of a marker at offset 0 of this generation, computed independently.
    TerminalRuntimeCommandLedger fresh;
    const auto first = fresh.accept(start("ls"), 0, generation, t0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id.toString(), "113A04D4-2463-40B8-BDC7-FDFA5C3D617E");
}

TEST(TerminalRuntimeCommandLedger, aStartSupersedesTheOpenCommand)
{
    Feeder feed;
    const auto records = feed("$ " + start("sleep 10") + "zzz" + start("cd /tmp"), at(2));
    // Three changes for two commands: the first opens, the same record is superseded, and the
    // second opens. Each entry shows the state at that moment, so records[0] still says running.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].state, State::running);
    EXPECT_FALSE(records[0].endedAt);
    EXPECT_EQ(records[1].id, records[0].id);
    EXPECT_EQ(records[1].state, State::superseded);
    EXPECT_EQ(records[1].endedAt, at(2));
    // No status was reported for the replaced command, so none is made up.
    EXPECT_FALSE(records[1].exitCode);
    EXPECT_EQ(records[2].state, State::running);
    EXPECT_NE(records[2].id, records[0].id);
    EXPECT_TRUE(feed.ledger.evidence().at(records[2].id).isLowInformation);

    // A start whose command is blank after trimming is ignored; the open command stays open.
    EXPECT_TRUE(feed(start("  \n")).empty());
    EXPECT_EQ(feed.ledger.commands().size(), 2u);
    EXPECT_EQ(feed.ledger.commands().back().state, State::running);

    // The end closes the newest record; the superseded one has already ended.
    const auto succeeded = feed(end(0));
    ASSERT_EQ(succeeded.size(), 1u);
    EXPECT_EQ(succeeded[0].state, State::succeeded);
    EXPECT_EQ(succeeded[0].exitCode, 0);
}

TEST(TerminalRuntimeCommandLedger, aSplitStartMarkerCountsFromItsFirstByte)
{
    Feeder feed;
    const std::string marker = start("git status");
    // The cut falls inside "Corvane", ten bytes into the marker. Nothing can be reported until the
    // rest arrives.
    EXPECT_TRUE(feed("abc" + marker.substr(0, 10), at(1)).empty());
    const auto records = feed(marker.substr(10) + "output", at(2));
    ASSERT_EQ(records.size(), 1u);
    // The offset points at the marker's first byte, just after "abc", but the start time is that
    // of the chunk that completed it.
    EXPECT_EQ(records[0].markerOffset, 3u);
    EXPECT_EQ(records[0].startedAt, at(2));

    // Each record keeps the generation given with the chunk it started in.
    const Uuid next = Uuid::random();
    const auto later = feed.ledger.accept(start("ls"), feed.offset, next, at(3));
    // The still open "git status" is superseded first and keeps its old generation; only the new
    // record takes the new one.
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].generation, generation);
    EXPECT_EQ(later[1].generation, next);
    EXPECT_EQ(later[1].id, TerminalRuntimeCommandInfo::identity(next, feed.offset));
}

TEST(TerminalRuntimeCommandLedger, finishClosesOnlyAnOpenRecord)
{
    TerminalRuntimeCommandLedger ledger;
    EXPECT_FALSE(ledger.finish());
    (void)ledger.accept(start("top"), 0, generation, t0);
    // Closes the record without any end marker, so the state is given by the caller and the exit
    // code stays empty.
    const auto closed = ledger.finish(State::completedUnknownStatus, std::nullopt, at(4));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->state, State::completedUnknownStatus);
    EXPECT_EQ(toString(closed->state), "completed_unknown_status");
    EXPECT_FALSE(closed->exitCode);
    EXPECT_EQ(closed->endedAt, at(4));
    // A second finish finds nothing open and leaves the stored record as it was.
    EXPECT_FALSE(ledger.finish());
    EXPECT_EQ(ledger.commands().back(), *closed);
}

TEST(TerminalRuntimeCommandLedger, keepsTheNewest200Records)
{
    Feeder feed;
    std::optional<Uuid> firstID;
    // One more start than the limit. Each start after the first also supersedes the one before it,
    // so just the last remains open.
    for (int i = 0; i < 201; ++i) {
        const auto records = feed(start("echo " + std::to_string(i)));
        // In the first round front() is the new record; in later rounds it would be the superseded
        // one.
        if (!firstID)
            firstID = records.front().id;
    }
    EXPECT_EQ(feed.ledger.commands().size(), 200u);
    EXPECT_EQ(feed.ledger.evidence().size(), 200u);
    // Evidence leaves together with its record, otherwise the map would grow without bound.
    EXPECT_FALSE(feed.ledger.evidence().contains(*firstID));
    EXPECT_NE(feed.ledger.commands().front().id, *firstID);
    EXPECT_EQ(feed.ledger.commands().back().state, State::running);
    // Index 198 is the record right before the newest, which sits at 199.
    EXPECT_EQ(feed.ledger.commands()[198].state, State::superseded);

    const auto snapshots = feed.ledger.snapshots();
    EXPECT_EQ(snapshots.size(), 200u);
    EXPECT_FALSE(snapshots.contains(*firstID));
    const auto& newest = snapshots.at(feed.ledger.commands().back().id);
    EXPECT_FALSE(newest.finished);
    EXPECT_EQ(newest.state, State::running);
    const auto& older = snapshots.at(feed.ledger.commands()[198].id);
    // Superseded counts as finished even though no exit status came.
    EXPECT_TRUE(older.finished);
    EXPECT_EQ(older.state, State::superseded);
}

TEST(TerminalRuntimeCommandLedger, errorSignalComesFromTheVisibleOutputWindow)
{
    // output holds the chunks sent between the start and end markers; signal is the evidence
    // expected once the command closes.
    struct Case {
        const char* name;
        std::vector<std::string> output;
        int status;
        bool signal;
    };
    // One byte more than the window holds, enough to push out everything before it.
    const std::string lots(TerminalRuntimeCommandLedger::maximumOutputBytes + 1, 'x');
    // The signal depends on the visible text and not on the status: an error line with status 0
    // sets it, and clean output with status 1 does not. The "s" suffix keeps the NUL byte, where a
    // plain literal would stop at "er".
    const Case cases[] = {
        {"error line, status 0", {"compiling\nmain.c:3: error: boom\n"}, 0, true},
        {"clean output, failed status", {"nothing wrong here\n"}, 1, false},
        {"stack trace", {"Traceback (most recent call last):\n"}, 1, true},
        {"word split by colour codes", {"\x1b[31merr\x1b[0mor: x\n"}, 0, true},
        {"word split by dropped controls", {"er\x00\x08ror"s}, 0, true},
        {"word split across chunks", {"fat", "al: x"}, 0, true},
        {"error scrolled out of the window", {"error: early\n", lots}, 1, false},
        {"error inside an OSC is not visible", {"\x1b]0;error\x07ok"}, 0, false},
        {"marker split across chunks carries no text", {"ok \x1b]777;Corvane;shell=err", "or\x07 fine"}, 0, false},
    };
    for (const auto& c : cases) {
        Feeder feed;
        (void)feed(start("run"));
        for (const auto& chunk : c.output)
            (void)feed(chunk);
        const auto closed = feed(end(c.status));
        ASSERT_EQ(closed.size(), 1u) << c.name;
        EXPECT_EQ(feed.errorSignalOf(closed[0]), c.signal) << c.name;
    }

    // Output after the end marker, in the same chunk or later, never reaches the closed record.
    Feeder after;
    (void)after(start("run"));
    const auto closed = after("clean" + end(0) + "error: later\n");
    ASSERT_EQ(closed.size(), 1u);
    (void)after("fatal: still later\n");
    EXPECT_FALSE(after.errorSignalOf(closed[0]));
    // The prompt between commands is not kept for the next one.
    const auto next = after(start("true"));
    // "error: later" and "fatal: still later" arrived while no command was open, so they must not
    // show up here.
    const auto nextClosed = after(end(0));
    ASSERT_EQ(nextClosed.size(), 1u);
    EXPECT_FALSE(after.errorSignalOf(nextClosed[0]));
    EXPECT_TRUE(after.ledger.evidence().at(nextClosed[0].id).isLowInformation);
}

TEST(TerminalRuntimeCommandLedger, chunkingDoesNotChangeRecordsOrEvidence)
{
    // Forty commands, where every fourth lacks an end marker and is superseded by the next start.
    // That gives 40 openings, 30 ends and 10 supersessions, 80 changes in all.
    std::string stream;
    for (int i = 0; i < 40; ++i) {
        stream += "prompt$ " + start(i % 7 == 0 ? "cd src" : "make target" + std::to_string(i));
        stream += i % 3 == 0 ? "\x1b[1;31merror\x1b[0m: thing " + std::to_string(i) + "\r\n" : "all fine\r\n";
        if (i % 4 != 1)
            stream += end(i % 5);
    }
    TerminalRuntimeCommandLedger whole;
    // Starts at 100 so that positions within the chunk and positions in the stream differ; the
    // split runs below add the same 100.
    const auto expected = whole.accept(stream, 100, generation, t0);
    ASSERT_GT(expected.size(), 60u);
    std::size_t signals = 0, trivial = 0;
    for (const auto& [id, evidence] : whole.evidence()) {
        signals += evidence.hasErrorSignal;
        trivial += evidence.isLowInformation;
    }
    // These floors make sure the comparison below has real evidence to compare: 14 commands print
    // an error and 6 are "cd src".
    EXPECT_GT(signals, 5u);
    EXPECT_GT(trivial, 3u);

    // A fixed seed repeats the same cuts on every run.
    std::mt19937 random(3);
    for (int round = 0; round < 10; ++round) {
        TerminalRuntimeCommandLedger ledger;
        std::vector<TerminalRuntimeCommandInfo> records;
        for (std::size_t offset = 0; offset < stream.size();) {
            // Between 1 and 50 bytes, so no chunk is empty and markers are often cut. substr
            // shortens the last chunk, and the offset then passes the end and stops the loop.
            const std::size_t n = 1 + random() % 50;
            for (auto& r : ledger.accept(std::string_view(stream).substr(offset, n), 100 + offset, generation, t0))
                records.push_back(std::move(r));
            offset += n;
        }
        EXPECT_EQ(records, expected) << "round " << round;
        EXPECT_EQ(ledger.evidence(), whole.evidence()) << "round " << round;
    }
}

// A shell that marks where commands end but never where they start (bash): the Return that
// submits a typed line starts the record, which its end marker makes and closes with its
// status and its output's evidence. A shell with start markers, a Return with no line, and
// input while a command runs make none.
TEST(TerminalRuntimeCommandLedger, aStartlessShellsRecordsStartAtTheReturnOfATypedLine)
{
    Feeder feed;
    // Typed bytes are not output, so the offset is passed along but not advanced; it marks where
    // in the output the keys were pressed.
    const auto input = [&](std::string_view bytes, Date now = t0) { feed.ledger.acceptInput(bytes, feed.offset, now); };
    input("ls\r");
    EXPECT_TRUE(feed(end(0) + "$ ").empty()) << "no marker seen before: the shell may report its starts";
    input("\r");
    EXPECT_TRUE(feed(end(0) + "$ ").empty()) << "an empty line runs nothing";

    // The line is gathered over several calls. The DEL byte removes the "x", which leaves "sleep
    // 7; false".
    for (const char* key : {"sleep 7", "; fals", "x\x7f", "e"})
        input(key);
    // Saved before more output moves the offset, since the record's id and position come from it.
    const auto returnAt = feed.offset;
    input("\r", at(1));
    // A command is already running, so this Return must not move the start: startedAt is still
    // at(1) below.
    input("typed ahead\r", at(2)); // read by the command, or by the shell after it
    const auto records = feed("\r\nerror: it broke\r\n" + end(1) + "$ ", at(8));
    // The single end marker causes both changes, because no record existed before it.
    ASSERT_EQ(records.size(), 2u) << "made, then closed";
    EXPECT_EQ(records[0].state, State::running);
    const auto& closed = records[1];
    EXPECT_EQ(closed.id, TerminalRuntimeCommandInfo::identity(generation, returnAt));
    EXPECT_EQ(closed.markerOffset, returnAt);
    EXPECT_EQ(closed.startedAt, at(1));
    EXPECT_EQ(closed.endedAt, at(8));
    EXPECT_EQ(closed.state, State::failed);
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_FALSE(feed.ledger.evidence().at(closed.id).isLowInformation);
    EXPECT_TRUE(feed.errorSignalOf(closed)) << "the output since the Return is its window";
    EXPECT_EQ(feed.ledger.commands().size(), 1u);

    // Recalled with Up: the line is not in the bytes, and counts as one with something to say.
    input("\x1b[A\r");
    auto made = feed(end(0));
    // The arrow key alone is enough for a record, although the command's text is unknown.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(feed.ledger.evidence().at(made[1].id).isLowInformation);
    input("cd /tmp\r");
    made = feed(end(0));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(feed.ledger.evidence().at(made[1].id).isLowInformation);

    // A shell that reports its start: the marker makes the record, once.
    input("make\r");
    made = feed(start("make") + end(0));
    ASSERT_EQ(made.size(), 2u);
    // The four are the typed "sleep 7; false", the recalled line, "cd /tmp" and this "make", which
    // was not counted twice.
    EXPECT_EQ(feed.ledger.commands().size(), 4u);
    // The same keys made a record before; one start marker in between is what changes the outcome.
    input("make\r");
    EXPECT_TRUE(feed(end(0)).empty()) << "it reports its starts: input makes nothing more";
}
