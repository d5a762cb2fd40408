/*
 * Tests the program status reports that arrive as OSC 7501 sequences, from parsing the fields to
 * the stored records and the notifications sent to the host. The fixture connects a terminal to a
 * host that keeps each list it is notified with, so a test can check both what is stored and how
 * often the host was told. A report without an id is stored under the empty id, which the table
 * tests use to read back their result. Other tests cover inheritance of the app along
 * slash-separated ids, eviction, and the events that drop records.
 */
#include "Vorlith/terminal/osc/ProgramStatusReport.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"
#include "common/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;
using State = TerminalProgramStatusState;
using Kind = TerminalProgramStatusKind;

// Ends with BEL. The query test writes its sequences out by hand because it also needs the ESC
// backslash terminator.
std::string osc7501(const std::string& payload) { return "\x1b]7501;" + payload + "\x07"; }

struct StatusHost : RecordingDelegate {
    // One entry for each notification, holding the full list of statuses at that time. The size
    // therefore counts notifications, and the last entry being empty means that the last change
    // emptied the store.
    std::vector<std::vector<TerminalProgramStatus>> reports;
    void programStatusChanged(Terminal&, const std::vector<TerminalProgramStatus>& statuses) override
    {
        reports.push_back(statuses);
    }
};

class ProgramStatusTest : public ::testing::Test {
protected:
    // Must stay declared before t, since members are initialized in declaration order and t is
    // constructed from it.
    std::shared_ptr<StatusHost> host = std::make_shared<StatusHost>();
    Terminal t{host, smallOptions(20, 5)};

    void report(const std::string& payload) { feed(t, osc7501(payload)); }
    // Keeps the order of the terminal's list, least recently updated first, so tests can check
    // order as well as content.
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        for (const auto& s : t.programStatuses())
            out.push_back(s.id);
        return out;
    }
};

TEST_F(ProgramStatusTest, queryIsEchoedWithTheTerminatorItCameWith)
{
    feed(t, "\x1b]7501;?\x07");
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), "\x1b]7501;?\x07");
    // Cleared so that the next comparison sees a single reply.
    host->sent.clear();
    feed(t, "\x1b]7501;?\x1b\\");
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), "\x1b]7501;?\x1b\\");
    host->sent.clear();
    feed(t, "\x1b]7501; ?\x07"); // a report without fields, not a query
    EXPECT_TRUE(host->sent.empty());
    EXPECT_TRUE(host->reports.empty());
    EXPECT_TRUE(t.programStatuses().empty());
}

TEST_F(ProgramStatusTest, reportIsStoredAndAReplacementDropsOmittedMembersAndMovesToTheEnd)
{
    report("id=build:state=working:progress=42:app=make");
    ASSERT_EQ(host->reports.size(), 1u);
    ASSERT_EQ(host->reports[0].size(), 1u);
    const TerminalProgramStatus& s = host->reports[0][0];
    EXPECT_EQ(s.id, "build");
    EXPECT_EQ(s.state, State::working);
    EXPECT_EQ(s.progress, 42);
    EXPECT_EQ(s.app, "make");
    EXPECT_EQ(s.effectiveApp, "make");
    EXPECT_FALSE(s.kind);
    EXPECT_FALSE(s.title);

    report("id=other:state=idle");
    report("id=build:state=done");
    ASSERT_EQ(host->reports.size(), 3u);
    // Replacing build moves it behind other, although it was reported first.
    EXPECT_EQ(ids(), (std::vector<std::string>{"other", "build"}));
    const auto replaced = t.programStatus("build");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->state, State::done);
    // A report replaces the whole record. The progress of 42 and the app from the first report
    // must not carry over.
    EXPECT_FALSE(replaced->progress);
    EXPECT_FALSE(replaced->app);
    EXPECT_FALSE(replaced->effectiveApp);

    report("id=build:state=done"); // the same record again still notifies
    EXPECT_EQ(host->reports.size(), 4u);
}

TEST_F(ProgramStatusTest, fieldsAreReadByState)
{
    struct Case {
        const char* payload;
        State state;
        std::optional<Kind> kind;
        std::optional<int64_t> progress;
        std::optional<std::string> app;
    };
    // Kind is kept for blocked but not for working, and progress is kept for blocked and working
    // but not for idle. A bad kind, progress or app is left out while the report still counts.
    // Progress must be plain digits from 0 to 100, so 007 gives 7 but 101 and 1e2 give nothing.
    // When a key is repeated the last one wins, and spaces around keys and values are ignored.
    const Case cases[] = {
        {"state=blocked:kind=question:progress=100", State::blocked, Kind::question, 100, {}},
        {"state=working:kind=auth", State::working, {}, {}, {}},
        {"state=idle:progress=50", State::idle, {}, {}, {}},
        {"state=blocked:kind=Question", State::blocked, {}, {}, {}},
        {"state=working:progress=007", State::working, {}, 7, {}},
        {"state=working:progress=0", State::working, {}, 0, {}},
        {"state=working:progress=101", State::working, {}, {}, {}},
        {"state=working:progress=000000000000000000000000000999", State::working, {}, {}, {}},
        {"state=working:progress=999999999999999999999999999999", State::working, {}, {}, {}},
        {"state=working:progress=1e2", State::working, {}, {}, {}},
        {"state=working:progress=-3", State::working, {}, {}, {}},
        {"state=working:progress=", State::working, {}, {}, {}},
        {"state=working:app=a/b", State::working, {}, {}, {}},
        {"state=working:app=a,b", State::working, {}, {}, {}},
        {"state=working:app=vim+9.1_x-y", State::working, {}, {}, "vim+9.1_x-y"},
        {"state=working:app="
         "abcdefghijklmnopqrstuvwxyz012345",
         State::working,
         {},
         {},
         "abcdefghijklmnopqrstuvwxyz012345"},
        {" state = error : app = tool ", State::error, {}, {}, "tool"},
        {"state=idle:Title=eA==:x-y=1:nokey:=v::", State::idle, {}, {}, {}},
        {"state=idle:state=done", State::done, {}, {}, {}},
        {"state=working:progress=5:progress=6", State::working, {}, 6, {}},
        {"state=error:bogus=1", State::error, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // Empties the store, so a record found below can only come from this case's payload.
        t.clearProgramStatus({});
        report(c.payload);
        const auto s = t.programStatus("");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->state, c.state);
        EXPECT_EQ(s->kind, c.kind);
        EXPECT_EQ(s->progress, c.progress);
        EXPECT_EQ(s->app, c.app);
        // With no other record to inherit from, the effective app is just the reported one.
        EXPECT_EQ(s->effectiveApp, c.app);
    }
}

TEST_F(ProgramStatusTest, invalidReportsLeaveTheStoreAlone)
{
    report("id=keep:state=idle");
    // One byte more than the longest title that the decoding test accepts.
    const std::string b64_193 = corvane::base64Encode(std::string(193, 'x'));
    const std::string noPad = "eA"; // "x" without padding is fine, see the title test
    // Unlike a bad progress, each of these discards the whole report. An id that is given but
    // empty is refused, though leaving the id out is allowed. The title eB decodes to the bits
    // 01111000 0001: the first eight are x, and the four left over are not zero. With eA they are
    // zero, so that one is valid.
    const char* const dropped[] = {
        "",
        "state=",
        "id=x",
        "state=paused",
        "state=Idle",
        "abcdefghijklmnopq=1:state=idle", // a 17-byte key
        "id=a//b:state=idle",
        "id=/a:state=idle",
        "id=a/:state=idle",
        "id=:state=idle",
        "id=a/b/c/d/e/f/g/h/i:state=idle",
        "id=a b:state=idle",
        "id=abcdefghijklmnopqrstuvwxyz0123456:state=idle", // a 33-byte segment
        "app=abcdefghijklmnopqrstuvwxyz0123456:state=idle",
        "state=idle:title=eA=",
        "state=idle:title=eA===",
        "state=idle:title=e",
        "state=idle:title=eB",       // bits left over
        "state=idle:title=eA==eA==", // data after padding
        "state=idle:title=AAAA===",
        "state=idle:title=CQ==", // a tab
        "state=idle:title=Cg==", // a line feed
        "state=idle:title=wp8=", // U+009F
        "state=idle:title=/w==", // not UTF-8
        "state=idle:title=7aCA", // a surrogate
    };
    for (const char* payload : dropped) {
        SCOPED_TRACE(payload);
        report(payload);
        EXPECT_EQ(ids(), std::vector<std::string>{"keep"});
        // The single notification is the one for keep, so a dropped report must not notify either.
        EXPECT_EQ(host->reports.size(), 1u);
    }
    report("state=idle:title=" + b64_193);
    // 192 bytes encode to 256 characters, so this is one character more than the longest valid
    // title needs.
    report("state=idle:title=" + std::string(257, 'A'));
    // Likewise one more than the 2732 characters that 2048 bytes encode to.
    report("state=idle:msg=" + std::string(2733, 'A'));
    // 2049 bytes also encode to 2732 characters, without padding, so the encoded length cannot
    // tell them from 2048. The decoded length has to be checked.
    report("state=idle:msg=" + corvane::base64Encode(std::string(2049, 'y')));
    EXPECT_EQ(ids(), std::vector<std::string>{"keep"});
    report("state=idle:title=" + noPad);
    EXPECT_EQ(ids(), (std::vector<std::string>{"keep", ""}));
}

TEST_F(ProgramStatusTest, titleAndMessageAreDecodedText)
{
    struct Case {
        std::string payload;
        std::optional<std::string> title;
        std::optional<std::string> message;
    };
    // An empty title is present but empty, which differs from no title at all. In msg=aGk= the key
    // ends at the first equals sign and the second one is padding that belongs to the value. The
    // 192-byte title and the 2048-byte message are the longest accepted.
    const Case cases[] = {
        {"state=idle:title=", "", {}},
        {"state=idle:title=eA", "x", {}},
        {"state=idle:title=eHk", "xy", {}},
        {"state=idle:title=eHk=", "xy", {}},
        {"state=idle:title=" + corvane::base64Encode("Build \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"),
         "Build \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
         {}},
        {"state=idle:title=" + corvane::base64Encode(std::string(192, 'x')), std::string(192, 'x'), {}},
        {"state=idle:msg=" + corvane::base64Encode(std::string(2048, 'm')), {}, std::string(2048, 'm')},
        {"state=idle:msg=aGk=:title=dA", "t", "hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        t.clearProgramStatus({});
        report(c.payload);
        const auto s = t.programStatus("");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->title, c.title);
        EXPECT_EQ(s->message, c.message);
    }
}

TEST_F(ProgramStatusTest, idsFormAHierarchyForAppsAndClears)
{
    report("id=a:state=idle:app=tool");
    report("id=a/b:state=working");
    report("id=ab:state=working");
    auto statuses = t.programStatuses();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[1].id, "a/b");
    EXPECT_FALSE(statuses[1].app);
    EXPECT_EQ(statuses[1].effectiveApp, "tool");
    // The id ab begins with the same letter as a but is not below it. Only a slash makes a child,
    // so nothing is inherited.
    EXPECT_FALSE(statuses[2].effectiveApp);
    // Inheritance is worked out when statuses are read. If it were stored, children would keep an
    // old app after their parent changed.
    EXPECT_FALSE(t.programStatusStore.records.at("a/b").effectiveApp) << "stored records stay as reported";

    report("id=a/b:state=clear:app=x");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "ab"}));
    report("id=a/b:state=working");
    // Clearing a also removes a/b, while ab stays.
    report("id=a:state=clear");
    EXPECT_EQ(ids(), std::vector<std::string>{"ab"});

    // The empty id lends its app to every chain without one.
    report("state=idle:app=root");
    report("id=x/y/z:state=working");
    EXPECT_EQ(t.programStatus("x/y/z")->effectiveApp, "root");
    EXPECT_EQ(t.programStatus("ab")->effectiveApp, "root");
    // Storing x/y/z does not create records for the levels above it.
    EXPECT_FALSE(t.programStatus("x/y"));
}

TEST_F(ProgramStatusTest, clearNotifiesOnlyWhenSomethingWent)
{
    report("id=a:state=idle");
    report("id=b:state=working");
    ASSERT_EQ(host->reports.size(), 2u);
    report("id=zzz:state=clear");
    EXPECT_EQ(host->reports.size(), 2u);
    // Without an id the clear applies to all records, and the two that go cause one notification.
    report("state=clear");
    ASSERT_EQ(host->reports.size(), 3u);
    EXPECT_TRUE(host->reports.back().empty());
    report("state=clear");
    EXPECT_EQ(host->reports.size(), 3u);
}

TEST_F(ProgramStatusTest, storeEvictsTheLeastRecentlyUpdatedBeyond256)
{
    for (int i = 0; i < 256; ++i)
        report("id=s" + std::to_string(i) + ":state=idle");
    report("id=s0:state=done"); // an update: nothing evicted, s0 moves last
    EXPECT_EQ(t.programStatuses().size(), 256u);
    EXPECT_EQ(t.programStatuses().front().id, "s1");
    // The order is now s1 to s255, then s0. One more record pushes out s1, so s2 comes first, s0
    // is at index 254 and new is last.
    report("id=new:state=idle");
    const auto statuses = t.programStatuses();
    ASSERT_EQ(statuses.size(), 256u);
    EXPECT_EQ(statuses.front().id, "s2");
    EXPECT_EQ(statuses[254].id, "s0");
    EXPECT_EQ(statuses.back().id, "new");
    // The order list and the records must shrink together. An entry left behind by an update or an
    // eviction would make the sizes differ.
    EXPECT_EQ(t.programStatusStore.updateOrder.size(), t.programStatusStore.records.size());
}

TEST_F(ProgramStatusTest, promptStartAndFullResetDropStatuses)
{
    report("id=w:state=working");
    report("id=b:state=blocked");
    report("id=i:state=idle");
    report("id=d:state=done");
    report("id=e:state=error");
    const auto before = host->reports.size();
    // A prompt start means that no program is running any more, so working and blocked go while
    // idle, done and error stay. Both removals share one notification.
    feed(t, "\x1b]133;A\x07");
    EXPECT_EQ(ids(), (std::vector<std::string>{"i", "d", "e"}));
    EXPECT_EQ(host->reports.size(), before + 1);
    feed(t, "\x1b]133;A\x07"); // nothing open: no notification
    EXPECT_EQ(host->reports.size(), before + 1);

    // Full reset, which also drops the finished statuses. The literal is split because c is a hex
    // digit and would otherwise become part of the escape.
    feed(t, "\x1b"
            "c");
    EXPECT_TRUE(t.programStatuses().empty());
    ASSERT_EQ(host->reports.size(), before + 2);
    EXPECT_TRUE(host->reports.back().empty());
    feed(t, "\x1b"
            "c");
    EXPECT_EQ(host->reports.size(), before + 2);
}

TEST_F(ProgramStatusTest, payloadLimitIsFixed)
{
    const std::string valid = "id=big:state=idle:";
    // Pads with x up to exactly the limit. The padding has no equals sign, so it is ignored as a
    // field and the limit on key length does not apply to it.
    std::string atLimit = valid + std::string(ProgramStatusReport::payloadLimit - valid.size(), 'x');
    report(atLimit);
    EXPECT_EQ(ids(), std::vector<std::string>{"big"});
    t.clearProgramStatus({});
    // One byte over the limit discards the report as a whole, although its leading fields are
    // valid.
    report(atLimit + "x"); // 4088 bytes
    EXPECT_TRUE(ids().empty());
    // The terminal is still reading normally afterwards.
    feed(t, "ok");
    EXPECT_EQ(testing::rowText(t, 0), "ok");
}

TEST_F(ProgramStatusTest, aHostHandlerForTheCodeReplacesTheBuiltInOne)
{
    std::vector<std::string> seen;
    t.registerOscHandler(7501,
                         [&](std::span<const uint8_t> payload) { seen.emplace_back(payload.begin(), payload.end()); });
    report("id=x:state=idle");
    // The handler gets the payload without the code, the first semicolon or the terminator.
    EXPECT_EQ(seen, std::vector<std::string>{"id=x:state=idle"});
    EXPECT_TRUE(t.programStatuses().empty());
}

} // namespace
} // namespace vorlith
