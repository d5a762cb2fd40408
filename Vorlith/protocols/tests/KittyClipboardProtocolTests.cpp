/*
 * Drives the OSC 5522 clipboard protocol through a terminal with a scripted clipboard host and
 * checks two records: the messages sent back to the program and the ordered log of host calls. A
 * test sets the host's answers, feeds messages, waits for the protocol's queue to go idle and
 * compares both records with exact lists. The fixture empties a record when it is read, so an
 * assertion covers what happened since the last one, and a bare call discards it. Two tables cover
 * reads and write sequences, with a new terminal per row; the other tests follow state that
 * outlasts one message.
 */
#include "Vorlith/protocols/KittyClipboardProtocol.h"
#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"
#include "common/Base64.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;
using Permission = KittyClipboardPermissionResult;
using ReadResult = KittyClipboardReadResult;

std::string b64(std::string_view s) { return corvane::base64Encode(s); }

// An empty list gives an empty string, so a write without types logs a line ending in a bare
// space, and the write log shows two spaces before "primary".
std::string join(const std::vector<std::string>& items, const char* separator = ",")
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

// The remember flag is only the user's wish: the protocol stores a grant from it when the request
// also carried a name and a password.
Permission allow(bool remember = false) { return {Permission::Kind::allow, remember}; }
Permission deny() { return {Permission::Kind::deny, false}; }
ReadResult data(std::string_view bytes) { return {ReadResult::Kind::data, {bytes.begin(), bytes.end()}}; }
// For outcomes that carry no bytes, such as unavailable, denied or busy.
ReadResult result(ReadResult::Kind kind) { return {kind, {}}; }

// A clipboard host: it offers types, answers reads and writes, and either answers permission
// requests at once or holds them for the test. Every call is logged in order.
class ClipboardHost : public RecordingDelegate {
public:
    KittyClipboardCapabilities capabilities{KittyClipboardCapabilities::all};
    // No value and an empty list differ: without a value a listing is answered ENOSYS, while an
    // empty list is a valid listing with an empty payload.
    std::optional<std::vector<std::string>> offered = std::vector<std::string>{"text/plain", "image/png"};
    // image/png is offered by default but has no entry here, so reading it reports unavailable
    // unless a test adds one.
    std::map<std::string, ReadResult> contents{{"text/plain", data("hi")}};
    // Without a value the question stays open: its completion goes to heldPermissions until the
    // test calls it.
    std::optional<Permission> answer = allow();
    // When one of these is false, the matching method still logs the call, then returns false
    // without running its completion. The protocol answers EPERM if the host cannot ask, and
    // ENOSYS if it cannot list, read or write.
    bool canList = true, canRead = true, canWrite = true, canAsk = true;
    KittyClipboardWriteResult writeResult = KittyClipboardWriteResult::success;

    std::vector<std::string> calls;
    // Completions in the order the questions were asked. They stay in the list after being called,
    // so an index keeps its meaning for the whole test.
    std::vector<std::function<void(Permission)>> heldPermissions;

    KittyClipboardCapabilities kittyClipboardCapabilities(Terminal&) override { return capabilities; }
    bool kittyClipboardAvailableMimeTypes(Terminal&, KittyClipboardLocation location,
                                          std::function<void(std::optional<std::vector<std::string>>)> done) override
    {
        calls.push_back(std::string("list") + where(location));
        if (canList)
            done(offered);
        return canList;
    }
    bool kittyClipboardRead(Terminal&, KittyClipboardLocation location, const std::string& mime,
                            std::function<void(ReadResult)> done) override
    {
        calls.push_back("read " + mime + where(location));
        if (canRead) {
            // The lookup is case-sensitive, so a protocol that asked in the program's spelling
            // instead of the host's would get unavailable here.
            const auto found = contents.find(mime);
            done(found == contents.end() ? result(ReadResult::Kind::unavailable) : found->second);
        }
        return canRead;
    }
    bool kittyClipboardWrite(Terminal&, KittyClipboardLocation location, const KittyClipboardWriteContent& content,
                             std::function<void(KittyClipboardWriteResult)> done) override
    {
        std::vector<std::string> parts;
        // Representations come first as type=bytes, then aliases as name->target, each group in
        // the order the protocol passed it. The expected strings in the write table depend on this
        // format.
        for (const auto& r : content.representations)
            parts.push_back(r.mimeType + "=" + std::string(r.data.begin(), r.data.end()));
        for (const auto& a : content.aliases)
            parts.push_back(a.name + "->" + a.target);
        calls.push_back("write " + join(parts, " ") + where(location));
        if (canWrite)
            done(writeResult);
        return canWrite;
    }
    bool kittyClipboardRequestPermission(Terminal&, const KittyClipboardPermissionRequest& request,
                                         std::function<void(Permission)> done) override
    {
        // The log line holds the direction, the location, the quoted name, which may be empty, the
        // types joined by commas, and a mark when the host may offer to remember the password.
        calls.push_back(std::string("ask ")
                        + (request.direction == KittyClipboardPermissionDirection::read ? "read" : "write")
                        + where(request.location) + " '" + request.name + "' " + join(request.mimeTypes)
                        + (request.canRememberPassword ? " rememberable" : ""));
        if (!canAsk)
            return false;
        if (answer)
            done(*answer);
        else
            heldPermissions.push_back(std::move(done));
        // True also when the completion was stored: the host has taken the question and will
        // answer later.
        return true;
    }

    // OSC 52: a read is held by the host, a copy is logged.
    bool handleClipboardRead(Terminal&, const std::string& selection) override
    {
        calls.push_back("osc52 read " + selection);
        return true;
    }
    void clipboardCopy(Terminal&, const std::vector<uint8_t>& content) override
    {
        calls.push_back("osc52 copy " + std::string(content.begin(), content.end()));
    }

private:
    static const char* where(KittyClipboardLocation location)
    {
        return location == KittyClipboardLocation::primary ? " primary" : "";
    }
};

// A terminal with the standard protocols and a clipboard host.
struct ClipboardTerminal {
    // The policy must be in the options before the terminal is built from them. The default allows
    // reads and writes, so a row that tests a refusal passes a narrower one.
    explicit ClipboardTerminal(uint8_t policy = KittyClipboardPolicy::all)
    {
        TerminalOptions options = smallOptions(20, 5);
        options.kittyClipboardPolicy = KittyClipboardPolicy{policy};
        terminal = std::make_unique<Terminal>(host, options);
        terminal->setProtocols(standardTerminalProtocols());
        // A fixed token lets a test know the password that a paste hands out without parsing the
        // paste event.
        terminal->kittyClipboardTokenGenerator = [] { return std::optional<std::string>("tok"); };
    }

    // Feeds one OSC 5522 message and waits until the protocol's queue is idle.
    void message(const std::string& body)
    {
        feed(*terminal, "\x1b]5522;" + body + "\x1b\\");
        settle();
    }
    // The protocol object may not exist yet, and then there is nothing to wait for. Checking
    // replies without this wait could miss work that is still queued.
    void settle()
    {
        if (auto* p = protocol())
            p->waitUntilIdle();
    }
    void answerHeld(size_t index, Permission answer)
    {
        // at() throws if the question was never asked, so a wrong index fails the test instead of
        // calling something undefined.
        host->heldPermissions.at(index)(answer);
        settle();
    }
    // Gives null while the terminal has no clipboard protocol, because the cast of a null pointer
    // is null. The pointer is owned by the terminal and must not be used after it is gone.
    KittyClipboardProtocol* protocol()
    {
        return dynamic_cast<KittyClipboardProtocol*>(terminal->kittyClipboardProtocol.get());
    }
    // The bodies of the OSC 5522 messages sent since the last call.
    std::vector<std::string> replies()
    {
        const std::string sent(host->sent.begin(), host->sent.end());
        // This drops the other bytes the terminal sent as well, not just the messages collected
        // below.
        host->sent.clear();
        std::vector<std::string> bodies;
        const std::string open = "\x1b]5522;";
        size_t at = 0;
        while ((at = sent.find(open, at)) != std::string::npos) {
            const size_t end = sent.find("\x1b\\", at);
            // The body lies between the seven-byte opening and the terminator. For "type=write"
            // sent first, the opening is at 0 and the terminator at 17, so the length is 17 - 0 -
            // 7 = 10.
            bodies.push_back(sent.substr(at + open.size(), end - at - open.size()));
            at = end;
        }
        return bodies;
    }
    std::vector<std::string> calls()
    {
        auto taken = std::move(host->calls);
        // A moved-from vector is valid but its contents are unspecified, so it is cleared
        // explicitly before the host logs into it again.
        host->calls.clear();
        return taken;
    }

    // Declared before the terminal so that it is destroyed after it. Shared ownership lets a test
    // keep the host and its log once the fixture is gone.
    std::shared_ptr<ClipboardHost> host = std::make_shared<ClipboardHost>();
    std::unique_ptr<Terminal> terminal;
};

using Lines = std::vector<std::string>;

// --- Reads ---

struct ReadCase {
    const char* name;
    // Runs after the terminal is built and before the message is fed, so changes to the host must
    // take effect at the time of the request.
    std::function<void(ClipboardHost&)> setUp;
    std::string message;
    Lines replies;
    Lines calls;
    // Last, with a default, so that rows which don't test the policy can leave it out.
    uint8_t policy = KittyClipboardPolicy::all;
};

// The order of host calls is part of the contract: list, then ask, then read each type. An empty
// call list shows that a request was turned away before the host was touched. Malformed requests
// get no reply at all, whereas a well-formed request that cannot be served gets one error status.
TEST(KittyClipboardReads, messagesGetExactlyTheseRepliesAndHostCalls)
{
    const auto none = [](ClipboardHost&) {};
    const std::string plain = b64("text/plain");
    // The DATA reply for the host's default contents, "hi". Metadata keys must appear in exactly
    // this order, since replies are compared as strings.
    const std::string okHi = "type=read:status=DATA:id=r:mime=" + plain + ";aGk=";
    // OK is sent only once the reads have produced something: the denied, busy and all-unavailable
    // rows expect a lone error status with no OK before it. In deniedTypeDiscardsWhatWasRead the
    // text was already read when the image was denied, yet none of it reaches the program. A
    // single unavailable type is merely left out, and a listing skips the permission question
    // because it reveals type names, not contents.
    const ReadCase cases[] = {
        {"listingNeverAsks",
         [](ClipboardHost& h) {
             h.offered = Lines{"image/png", "text/plain"};
         },
         "type=read:id=r;Lg==",
         {"type=read:status=OK:id=r", "type=read:status=DATA:id=r:mime=Lg==;" + b64("image/png text/plain\n"),
          "type=read:status=DONE:id=r"},
         {"list"}},
        {"readAfterTheUserAllows",
         none,
         "type=read:id=r;" + plain,
         {"type=read:status=OK:id=r", okHi, "type=read:status=DONE:id=r"},
         {"list", "ask read '' text/plain", "read text/plain"}},
        {"userDenies",
         [](ClipboardHost& h) { h.answer = deny(); },
         "type=read:id=r;" + plain,
         {"type=read:status=EPERM:id=r"},
         {"list", "ask read '' text/plain"}},
        {"hostCannotAskIsRefused",
         [](ClipboardHost& h) { h.canAsk = false; },
         "type=read:id=r;" + plain,
         {"type=read:status=EPERM:id=r"},
         {"list", "ask read '' text/plain"}},
        {"typeNotOnOfferAsksNobody",
         [](ClipboardHost& h) { h.offered = Lines{"text/plain"}; },
         "type=read:id=r;" + b64("text/html"),
         {"type=read:status=ENOSYS:id=r"},
         {"list"}},
        {"duplicatesRequestOneTypeInTheHostsSpelling",
         [](ClipboardHost& h) {
             // The two requested spellings match this one offered type without regard to case, so
             // the question, the read and the reply all name it once, as the host writes it.
             h.offered = Lines{"TEXT/plain"};
             h.contents = {{"TEXT/plain", data("hi")}};
         },
         "type=read:id=r;" + b64("text/plain TEXT/PLAIN"),
         {"type=read:status=OK:id=r",
          "type=read:status=DATA:id=r:mime=" + b64("TEXT/plain") + ";aGk=", "type=read:status=DONE:id=r"},
         {"list", "ask read '' TEXT/plain", "read TEXT/plain"}},
        {"unavailableTypeIsLeftOut",
         none,
         "type=read:id=r;" + b64("image/png text/plain"),
         {"type=read:status=OK:id=r", okHi, "type=read:status=DONE:id=r"},
         {"list", "ask read '' image/png,text/plain", "read image/png", "read text/plain"}},
        {"everyTypeUnavailable",
         [](ClipboardHost& h) { h.contents.clear(); },
         "type=read:id=r;" + plain,
         {"type=read:status=ENOSYS:id=r"},
         {"list", "ask read '' text/plain", "read text/plain"}},
        {"deniedTypeDiscardsWhatWasRead",
         [](ClipboardHost& h) { h.contents["image/png"] = result(ReadResult::Kind::denied); },
         "type=read:id=r;" + b64("text/plain image/png"),
         {"type=read:status=EPERM:id=r"},
         {"list", "ask read '' text/plain,image/png", "read text/plain", "read image/png"}},
        {"busyType",
         [](ClipboardHost& h) { h.contents["text/plain"] = result(ReadResult::Kind::busy); },
         "type=read;" + plain,
         {"type=read:status=EBUSY"},
         {"list", "ask read '' text/plain", "read text/plain"}},
        {"hostCannotList",
         [](ClipboardHost& h) { h.canList = false; },
         "type=read:id=r;" + plain,
         {"type=read:status=ENOSYS:id=r"},
         {"list"}},
        {"hostListsNothing",
         [](ClipboardHost& h) { h.offered.reset(); },
         "type=read:id=r;Lg==",
         {"type=read:status=ENOSYS:id=r"},
         {"list"}},
        {"hostCannotRead",
         [](ClipboardHost& h) { h.canRead = false; },
         "type=read:id=r;" + plain,
         {"type=read:status=ENOSYS:id=r"},
         {"list", "ask read '' text/plain", "read text/plain"}},
        {"primaryWithNameAndPassword",
         [](ClipboardHost& h) {
             // Empty contents still count as available: the program gets a DATA message with an
             // empty payload, not ENOSYS.
             h.contents = {{"text/plain", data("")}};
         },
         "type=read:loc=primary:name=" + b64("app") + ":pw=" + b64("pw") + ";" + plain,
         {"type=read:status=OK", "type=read:status=DATA:mime=" + plain + ";", "type=read:status=DONE"},
         {"list primary", "ask read primary 'app' text/plain rememberable", "read text/plain primary"}},
        {"policyWithoutReadAnswersEnosys",
         none,
         "type=read:id=r;" + plain,
         {"type=read:status=ENOSYS:id=r"},
         {},
         KittyClipboardPolicy::write},
        {"defaultPolicyAnswersEnosys", none, "type=read:id=r;Lg==", {"type=read:status=ENOSYS:id=r"}, {}, 0},
        {"hostWithoutPrimaryRead",
         [](ClipboardHost& h) { h.capabilities = KittyClipboardCapabilities{KittyClipboardCapabilities::standard}; },
         "type=read:loc=primary;" + plain,
         {"type=read:status=ENOSYS"},
         {}},
        {"noPayloadIsIgnored", none, "type=read:id=r", {}, {}},
        {"emptyPayloadIsIgnored", none, "type=read:id=r;", {}, {}},
        {"badBase64IsIgnored", none, "type=read:id=r;dGV4dC9wbGFpbg", {}, {}},
        {"dotAfterATypeIsIgnored", none, "type=read:id=r;" + b64("text/plain ."), {}, {}},
        {"repeatedDotIsStillAListing",
         [](ClipboardHost& h) { h.offered = Lines{}; },
         "type=read;" + b64(". ."),
         {"type=read:status=OK", "type=read:status=DATA:mime=Lg==;", "type=read:status=DONE"},
         {"list"}},
        {"typeAfterADotIsIgnored", none, "type=read:id=r;" + b64(". text/plain"), {}, {}},
        {"invalidWordIsIgnored", none, "type=read:id=r;" + b64("text/plain bogus"), {}, {}},
        {"invalidMetadataIsIgnored", none, "type=read:loc=elsewhere:id=r;" + plain, {}, {}},
        {"oversizedPayloadIsIgnored", none, "type=read:id=r;" + b64(std::string(65537, ' ')), {}, {}},
    };
    for (const ReadCase& c : cases) {
        ClipboardTerminal t(c.policy);
        c.setUp(*t.host);
        t.message(c.message);
        EXPECT_EQ(t.replies(), c.replies) << c.name;
        EXPECT_EQ(t.calls(), c.calls) << c.name;
        // The protocol may not have been created for a row, so the pointer is checked first.
        if (auto* p = t.protocol()) {
            // Whatever the outcome, a finished or ignored request must leave no pending read
            // behind.
            EXPECT_EQ(p->pendingReadCount(), 0u) << c.name;
        }
    }
}

// A grant is bound to name, password and location together. The same request is sent twice, then
// once without the name and once for the primary selection; only the exact repeat skips the
// question. The list call remains even then, because the offered types must still be looked up.
TEST(KittyClipboardReads, rememberedGrantSkipsTheQuestionOnlyWithItsNameAndPassword)
{
    ClipboardTerminal t;
    const std::string who = ":name=" + b64("app") + ":pw=" + b64("secret");
    // This answer stays in force for the whole test, but the nameless request below is not marked
    // rememberable, so it cannot add a grant.
    t.host->answer = allow(true);
    t.message("type=read" + who + ";" + b64("text/plain"));
    EXPECT_EQ(t.calls(), (Lines{"list", "ask read 'app' text/plain rememberable", "read text/plain"}));
    t.message("type=read" + who + ";" + b64("text/plain"));
    EXPECT_EQ(t.calls(), (Lines{"list", "read text/plain"}));
    t.message("type=read:pw=" + b64("secret") + ";" + b64("text/plain")); // no name: the grant is not used
    EXPECT_EQ(t.calls(), (Lines{"list", "ask read '' text/plain", "read text/plain"}));
    t.message("type=read:loc=primary" + who + ";" + b64("text/plain")); // another location
    EXPECT_EQ(t.calls(),
              (Lines{"list primary", "ask read primary 'app' text/plain rememberable", "read text/plain primary"}));
}

// A password alone is not enough to store a grant, even when the user agrees to remember it.
TEST(KittyClipboardReads, allowWithRememberButNoNameRemembersNothing)
{
    ClipboardTerminal t;
    t.host->answer = allow(true);
    t.message("type=read:pw=" + b64("secret") + ";" + b64("text/plain"));
    EXPECT_EQ(t.protocol()->grantCount(), 0u);
}

// A paste hands the program a one-time token, used as the password of a read. That read is served
// from the paste's own snapshot, without listing, asking or reading through the host. Using the
// token for another location does not spend it; using it once for the right location does.
TEST(KittyClipboardReads, pasteTokenOpensExactlyOneReadOfItsSnapshot)
{
    ClipboardTerminal t;
    // Turns on paste events, so that the paste below is announced to the program with a token
    // instead of being typed in as text.
    feed(*t.terminal, "\x1b[?5522h");
    // Shared so that copies of the snapshot's callback still record into the same list after the
    // request has been handed over.
    auto snapshotReads = std::make_shared<Lines>();
    TerminalPasteRequest request;
    TerminalClipboardSnapshot snapshot;
    snapshot.mimeTypes = {"text/plain"};
    snapshot.read = [snapshotReads](const std::string& mime, std::function<void(ReadResult)> done) {
        snapshotReads->push_back(mime);
        done(data("pasted"));
        return true;
    };
    request.snapshot = snapshot;
    // Called directly rather than through fed bytes, so the test takes the terminal lock itself.
    t.terminal->terminalLock.withLock([&] { return t.terminal->kittyClipboardPaste(request, false); });
    // Discards the paste event, which is not under test here.
    t.replies();

    const std::string read = "type=read:id=p:name=" + b64("app") + ":pw=" + b64("tok") + ";" + b64("text/plain");
    t.message("type=read:id=p:loc=primary:name=" + b64("app") + ":pw=" + b64("tok") + ";" + b64("text/plain"));
    t.calls(); // another location: an ordinary read
    t.replies();
    t.message(read);
    // An empty host log proves that the bytes came from the snapshot. The default contents would
    // also have given "hi" rather than "pasted".
    EXPECT_EQ(t.calls(), Lines{});
    EXPECT_EQ(*snapshotReads, Lines{"text/plain"});
    EXPECT_EQ(t.replies(), (Lines{"type=read:status=OK:id=p",
                                  "type=read:status=DATA:id=p:mime=" + b64("text/plain") + ";" + b64("pasted"),
                                  "type=read:status=DONE:id=p"}));
    // The token is spent, so the identical message is now an ordinary read, and its name and
    // password are only an offer to remember.
    t.message(read);
    EXPECT_EQ(t.calls(), (Lines{"list", "ask read 'app' text/plain rememberable", "read text/plain"}));
}

// A full reset drops a read that waits for the user. The late answer, though it allows and asks to
// remember, must cause neither a host read nor a reply.
TEST(KittyClipboardReads, fullResetWhilePermissionIsOpenEndsTheReadSilently)
{
    ClipboardTerminal t;
    t.host->answer.reset();
    t.message("type=read:id=r;" + b64("text/plain"));
    // The literal is split because a hex escape takes as many hex digits as follow, and "c" is one
    // of them.
    feed(*t.terminal, "\x1b"
                      "c"); // RIS
    t.answerHeld(0, allow(true));
    EXPECT_EQ(t.calls(), (Lines{"list", "ask read '' text/plain"}));
    EXPECT_EQ(t.replies(), Lines{});
    EXPECT_EQ(t.protocol()->pendingReadCount(), 0u);
}

// --- Replayed output ---

TEST(KittyClipboardReplay, replayedRequestsAskNothingAndAnswerNothingWhileTheSameLiveDo)
{
    const std::string plain = b64("text/plain");
    // The bytes are whole escape sequences, so that one case can open, fill and close a write in a
    // single feed.
    struct Case {
        const char* name;
        std::string bytes;
        bool answered; // live, the program gets an answer
    };
    const Case cases[] = {
        {"read", "\x1b]5522;type=read:id=r;" + plain + "\x1b\\", true},
        {"listing", "\x1b]5522;type=read:id=l;Lg==\x1b\\", true},
        {"write",
         "\x1b]5522;type=write:id=w\x1b\\\x1b]5522;type=wdata:mime=" + plain + ";" + b64("old")
             + "\x1b\\\x1b]5522;type=wdata\x1b\\",
         true},
        {"invalidWrite", "\x1b]5522;type=write:id=e;x\x1b\\", true},
        {"osc52Read", "\x1b]52;c;?\x1b\\", false},
        {"osc52Write", "\x1b]52;c;" + b64("old") + "\x1b\\", false},
        {"primaryAttributes", "\x1b[c", true},
        {"programStatusQuery", "\x1b]7501;?\x1b\\", true},
    };
    for (const auto& c : cases) {
        ClipboardTerminal t;
        // The flag is set, used and cleared under one lock, so nothing else that takes the lock
        // can run with replay on.
        t.terminal->terminalLock.withLock([&] {
            t.terminal->replayingHistory = true;
            t.terminal->feedText(c.bytes);
            t.terminal->replayingHistory = false;
        });
        // The flag is off again by now. A request that was wrongly queued during the replay would
        // run here and show up in the log or the output.
        t.settle();
        EXPECT_EQ(t.calls(), Lines{}) << c.name;
        EXPECT_TRUE(t.host->sent.empty()) << c.name;

        // The same bytes live reach the host or the program: the replay left nothing half open.
        feed(*t.terminal, c.bytes);
        t.settle();
        // Only whether something was sent matters here; the exact replies are covered by the
        // tables.
        EXPECT_EQ(!t.host->sent.empty(), c.answered) << c.name;
        // The OSC 52 cases send nothing to the program, because the host holds the read and merely
        // logs the copy. Their proof of being handled is the host call.
        if (!c.answered) {
            EXPECT_FALSE(t.calls().empty()) << c.name;
        }
    }
}

// --- Writes ---

struct WriteCase {
    const char* name;
    std::function<void(ClipboardHost&)> setUp;
    // Fed one at a time in this order, each settled before the next.
    Lines messages;
    Lines replies;
    Lines calls;
    uint8_t policy = KittyClipboardPolicy::all;
};

// Nothing is asked or written until a bare "type=wdata" closes the write, and success gives one
// DONE. An error ends the write at once with a single status, so later messages find no open write
// and are ignored: in typeResumedAfterAnother the closing message adds no second reply.
TEST(KittyClipboardWrites, messageSequencesGetExactlyTheseRepliesAndHostCalls)
{
    const auto none = [](ClipboardHost&) {};
    // Begins with the separator so it can be appended directly to a message type.
    const std::string plain = ":mime=" + b64("text/plain");
    const std::string png = ":mime=" + b64("image/png");
    // Base64 is decoded across chunks of one type: "aG" and "VsbG8=" are 2 + 6 characters, two
    // full quartets, while a 7-character payload leaves 3 over and fails at the close. In
    // aliasesWithAndWithoutData, names compare without case: TEXT/PLAIN repeats its own target and
    // is dropped, Text/X-B replaces text/x-b, and image/x-png goes because image/png has no data.
    // An alias may not share a name with another type's data, whichever of the two comes first.
    const WriteCase cases[] = {
        {"chunkedWrite",
         none,
         {"type=write:id=w", "type=wdata" + plain + ";aGVs", "type=wdata" + plain + ";bG8=", "type=wdata"},
         {"type=write:status=DONE:id=w"},
         {"ask write '' text/plain", "write text/plain=hello"}},
        {"quartetSplitBetweenChunks",
         none,
         {"type=write", "type=wdata" + plain + ";aG", "type=wdata" + plain + ";VsbG8=", "type=wdata"},
         {"type=write:status=DONE"},
         {"ask write '' text/plain", "write text/plain=hello"}},
        {"unfinishedQuartetAtTheEnd",
         none,
         {"type=write:id=w", "type=wdata" + plain + ";aGVsbG8", "type=wdata"},
         {"type=write:status=EINVAL:id=w"},
         {}},
        {"typeResumedAfterAnother",
         none,
         {"type=write:id=w",
          "type=wdata" + plain + ";aGk=", "type=wdata" + png + ";aGk=", "type=wdata" + plain + ";aGk=", "type=wdata"},
         {"type=write:status=EINVAL:id=w"},
         {}},
        {"writeWithPayload", none, {"type=write:id=w;"}, {"type=write:status=EINVAL:id=w"}, {}},
        {"writeWithMime", none, {"type=write:id=w" + plain}, {"type=write:status=EINVAL:id=w"}, {}},
        {"writeNotAllowed", none, {"type=write:id=w"}, {"type=write:status=ENOSYS:id=w"}, {}, KittyClipboardPolicy::read},
        {"dataWithoutMime", none, {"type=write:id=w", "type=wdata;aGk="}, {"type=write:status=EINVAL:id=w"}, {}},
        {"mimeWithoutData", none, {"type=write:id=w", "type=wdata" + plain}, {"type=write:status=EINVAL:id=w"}, {}},
        {"invalidMimeType",
         none,
         {"type=write:id=w", "type=wdata:mime=" + b64("text") + ";aGk="},
         {"type=write:status=EINVAL:id=w"},
         {}},
        {"badBase64", none, {"type=write:id=w", "type=wdata" + plain + ";a b"}, {"type=write:status=EINVAL:id=w"}, {}},
        {"dataWithoutAnOpenWriteIsIgnored", none, {"type=wdata" + plain + ";aGk=", "type=wdata"}, {}, {}},
        {"invalidDataMetadataAbortsTheOpenWrite",
         none,
         {"type=write:id=w", "type=wdata:loc=x:id=d;aGk="},
         {"type=write:status=EINVAL:id=w"},
         {}},
        {"invalidWriteMetadataDropsTheOpenWrite",
         none,
         {"type=write:id=w", "type=write:loc=nowhere:id=v"},
         {"type=write:status=EINVAL:id=v"},
         {}},
        {"secondWriteDropsTheFirstSilently",
         none,
         {"type=write:id=a", "type=wdata" + plain + ";aGk=", "type=write:id=b",
          "type=wdata" + png + ";aGk=", "type=wdata"},
         {"type=write:status=DONE:id=b"},
         {"ask write '' image/png", "write image/png=hi"}},
        {"aliasesWithAndWithoutData",
         none,
         {"type=write:id=w",
          "type=wdata" + plain + ";aGk=", "type=walias" + plain + ";" + b64("text/x-a TEXT/PLAIN text/x-b"),
          "type=walias" + png + ";" + b64("image/x-png"), "type=walias" + plain + ";" + b64("Text/X-B"), "type=wdata"},
         {"type=write:status=DONE:id=w"},
         {"ask write '' text/plain,text/x-a,Text/X-B",
          "write text/plain=hi text/x-a->text/plain Text/X-B->text/plain"}},
        {"aliasNamedLikeARepresentation",
         none,
         {"type=write:id=w", "type=wdata" + plain + ";aGk=", "type=walias" + png + ";" + b64("text/plain")},
         {"type=write:status=EINVAL:id=w"},
         {}},
        {"dataForAnAliasName",
         none,
         {"type=write:id=w", "type=walias" + png + ";" + b64("text/plain"), "type=wdata" + plain + ";aGk="},
         {"type=write:status=EINVAL:id=w"},
         {}},
        {"aliasWithoutPayload", none, {"type=write:id=w", "type=walias" + plain}, {"type=write:status=EINVAL:id=w"}, {}},
        {"aliasPayloadTooLarge",
         none,
         {"type=write:id=w", "type=walias" + plain + ";" + b64(std::string(65537, ' '))},
         {"type=write:status=EFBIG:id=w"},
         {}},
        {"userDenies",
         [](ClipboardHost& h) { h.answer = deny(); },
         {"type=write:id=w", "type=wdata" + plain + ";aGk=", "type=wdata"},
         {"type=write:status=EPERM:id=w"},
         {"ask write '' text/plain"}},
        {"hostCannotAsk",
         [](ClipboardHost& h) { h.canAsk = false; },
         {"type=write:id=w", "type=wdata" + plain + ";aGk=", "type=wdata"},
         {"type=write:status=EPERM:id=w"},
         {"ask write '' text/plain"}},
        {"hostCannotWrite",
         [](ClipboardHost& h) { h.canWrite = false; },
         {"type=write:id=w", "type=wdata" + plain + ";aGk=", "type=wdata"},
         {"type=write:status=ENOSYS:id=w"},
         {"ask write '' text/plain", "write text/plain=hi"}},
        {"emptyWriteStillAsks",
         none,
         {"type=write:loc=primary", "type=wdata"},
         {"type=write:status=DONE"},
         {"ask write primary '' ", "write  primary"}},
    };
    for (const WriteCase& c : cases) {
        ClipboardTerminal t(c.policy);
        c.setUp(*t.host);
        for (const std::string& m : c.messages)
            t.message(m);
        EXPECT_EQ(t.replies(), c.replies) << c.name;
        EXPECT_EQ(t.calls(), c.calls) << c.name;
        // A finished, refused or aborted write must be gone, or the next data message would be
        // added to it.
        EXPECT_FALSE(t.protocol()->hasOpenWrite()) << c.name;
    }
}

// The user allows by default, so each case gets as far as the host's write, and the status comes
// from the host's result alone.
TEST(KittyClipboardWrites, hostResultsMapToStatuses)
{
    const std::pair<KittyClipboardWriteResult, const char*> cases[] = {
        {KittyClipboardWriteResult::success, "DONE"},       {KittyClipboardWriteResult::denied, "EPERM"},
        {KittyClipboardWriteResult::unsupported, "ENOSYS"}, {KittyClipboardWriteResult::busy, "EBUSY"},
        {KittyClipboardWriteResult::invalidData, "EINVAL"}, {KittyClipboardWriteResult::ioError, "EIO"},
        {KittyClipboardWriteResult::tooLarge, "EFBIG"},
    };
    for (const auto& [hostResult, status] : cases) {
        ClipboardTerminal t;
        t.host->writeResult = hostResult;
        // Sent without an id, so the reply carries none either.
        t.message("type=write");
        t.message("type=wdata:mime=" + b64("text/plain") + ";aGk=");
        t.message("type=wdata");
        EXPECT_EQ(t.replies(), Lines{std::string("type=write:status=") + status});
    }
}

// The loop adds 256 distinct types, numbered 0 to 255, which is still accepted. The type numbered
// 256 is the 257th and fails at once, before the write is closed.
TEST(KittyClipboardWrites, representationLimitIsCountedPerType)
{
    ClipboardTerminal t;
    t.message("type=write:id=w");
    for (int i = 0; i < 256; ++i)
        t.message("type=wdata:mime=" + b64("text/x-" + std::to_string(i)) + ";aGk=");
    EXPECT_EQ(t.replies(), Lines{});
    t.message("type=wdata:mime=" + b64("text/x-256") + ";aGk=");
    EXPECT_EQ(t.replies(), Lines{"type=write:status=EFBIG:id=w"});
}

// The limit applies to the sum of the decoded bytes, not to one type.
TEST(KittyClipboardWrites, byteLimitCoversAllRepresentations)
{
    ClipboardTerminal t;
    KittyClipboardProtocol* protocol = nullptr;
    // Hands the body straight to the protocol, without escape framing or the terminal's parser. It
    // does not wait for the queue, so the checks below rely on the size error being sent before
    // handleOsc returns.
    const auto send = [&](const std::string& body) {
        t.terminal->terminalLock.withLock([&] {
            // No message has been fed yet, so the protocol has to be created here before it can be
            // used.
            protocol = dynamic_cast<KittyClipboardProtocol*>(t.terminal->ensureKittyClipboardProtocol());
            protocol->handleOsc({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
        });
    };
    send("type=write:id=w");
    // One byte below the limit, so this type alone is accepted.
    send("type=wdata:mime=" + b64("a/b") + ";" + b64(std::string(defaultKittyClipboardWriteLimitBytes - 1, 'x')));
    EXPECT_EQ(t.replies(), Lines{});
    // Four base64 characters with one pad make two bytes, and limit - 1 + 2 is one over the limit,
    // although this type is tiny by itself.
    send("type=wdata:mime=" + b64("a/c") + ";QUI=");
    EXPECT_EQ(t.replies(), Lines{"type=write:status=EFBIG:id=w"});
}

// The first write is complete and waits for the user when a second one opens. Allowing the first
// afterwards must neither write its data nor send a status, since the program has moved on.
TEST(KittyClipboardWrites, writeSupersededWhileAskingEndsWithoutReply)
{
    ClipboardTerminal t;
    t.host->answer.reset();
    t.message("type=write:id=a");
    t.message("type=wdata:mime=" + b64("text/plain") + ";aGk=");
    t.message("type=wdata");
    t.message("type=write:id=b");
    t.answerHeld(0, allow());
    EXPECT_EQ(t.calls(), Lines{"ask write '' text/plain"});
    EXPECT_EQ(t.replies(), Lines{});
}

// The first pass asks and stores the grant, the second writes without asking.
TEST(KittyClipboardWrites, rememberedWriteGrantSkipsTheQuestion)
{
    ClipboardTerminal t;
    t.host->answer = allow(true);
    const std::string who = ":name=" + b64("app") + ":pw=" + b64("secret");
    for (int i = 0; i < 2; ++i) {
        t.message("type=write" + who);
        t.message("type=wdata:mime=" + b64("text/plain") + ";aGk=");
        t.message("type=wdata");
    }
    EXPECT_EQ(t.calls(),
              (Lines{"ask write 'app' text/plain rememberable", "write text/plain=hi", "write text/plain=hi"}));
    EXPECT_EQ(t.replies(), (Lines{"type=write:status=DONE", "type=write:status=DONE"}));
    // Grants are kept per direction: permission to write must not let the same password read.
    EXPECT_FALSE(
        t.protocol()->contains("secret", KittyClipboardPermissionDirection::read, KittyClipboardLocation::standard));
}

// --- State ---

TEST(KittyClipboardState, losingTheStandardClipboardAnswersWhatIsOpenAndSilencesTheRest)
{
    // Two reads wait for permission and one write is open when the host's capabilities shrink.
    // Each gets ENOSYS straight away, and answers that arrive later have no effect.
    ClipboardTerminal t;
    feed(*t.terminal, "\x1b[?5522h");
    t.host->answer.reset();
    t.message("type=read:id=r1;" + b64("text/plain"));
    t.message("type=read:id=r2;" + b64("text/plain"));
    t.message("type=write:id=w");
    // Reading the standard clipboard stays possible, yet the reads already waiting are ended too,
    // because the full standard access they started under is gone.
    t.host->capabilities = KittyClipboardCapabilities{KittyClipboardCapabilities::readStandard};
    t.terminal->terminalLock.withLock([&] { t.terminal->kittyClipboardCapabilitiesChanged(); });
    // The open write is answered first, then the reads in the order they arrived.
    EXPECT_EQ(t.replies(), (Lines{"type=write:status=ENOSYS:id=w", "type=read:status=ENOSYS:id=r1",
                                  "type=read:status=ENOSYS:id=r2"}));
    EXPECT_FALSE(t.terminal->kittyPasteEventsEnabled);
    // Clears the earlier list and ask entries, so that the check after the late answers sees new
    // calls only.
    t.calls();
    t.answerHeld(0, allow());
    t.answerHeld(1, allow());
    EXPECT_EQ(t.replies(), Lines{});
    EXPECT_EQ(t.calls(), Lines{});
    // Reading is still possible; writing is not.
    t.host->answer = allow();
    t.message("type=read:id=r3;" + b64("text/plain"));
    // The write is refused when it opens, without waiting for its data.
    t.message("type=write:id=w2");
    EXPECT_EQ(t.replies(),
              (Lines{"type=read:status=OK:id=r3", "type=read:status=DATA:id=r3:mime=" + b64("text/plain") + ";aGk=",
                     "type=read:status=DONE:id=r3", "type=write:status=ENOSYS:id=w2"}));
}

// The store holds at most 32 grants and drops the oldest to make room for a new one.
TEST(KittyClipboardState, grantsKeepTheNewest32Once)
{
    ClipboardTerminal t;
    // A listing brings the protocol into being, so the reference below has something to refer to.
    t.message("type=read;Lg==");
    KittyClipboardProtocol& p = *t.protocol();
    const auto read = KittyClipboardPermissionDirection::read;
    const auto standard = KittyClipboardLocation::standard;
    t.terminal->terminalLock.withLock([&] {
        // An empty password is not stored.
        p.remember("", read, standard);
        EXPECT_EQ(p.grantCount(), 0u);
        for (int i = 0; i < 32; ++i)
            p.remember("pw" + std::to_string(i), read, standard);
        // Remembering pw0 again neither adds an entry nor makes it newer: the count stays 32, and
        // pw0 is still the one that pw32 pushes out, not pw1.
        p.remember("pw0", read, standard);
        EXPECT_EQ(p.grantCount(), 32u);
        p.remember("pw32", read, standard);
        EXPECT_EQ(p.grantCount(), 32u);
        EXPECT_FALSE(p.contains("pw0", read, standard));
        EXPECT_TRUE(p.contains("pw1", read, standard));
        EXPECT_TRUE(p.contains("pw32", read, standard));
        EXPECT_FALSE(p.contains("pw32", KittyClipboardPermissionDirection::write, standard));
    });
}

// The user answers after the terminal has been destroyed. The late completion must run without
// touching the dead terminal, reading the clipboard or sending anything.
TEST(KittyClipboardState, terminalGoneWhileTheHostHoldsACompletion)
{
    // Held by pointer so that the whole fixture can be destroyed in the middle of the test.
    auto t = std::make_unique<ClipboardTerminal>();
    t->host->answer.reset();
    t->message("type=read:id=r;" + b64("text/plain"));
    auto host = t->host;
    // A copy of the completion and a shared host outlive the fixture.
    auto held = host->heldPermissions.at(0);
    // A weak pointer, so that the test watches the protocol without itself keeping it alive.
    std::weak_ptr<TerminalClipboardProtocol> protocol = t->terminal->kittyClipboardProtocol;
    t.reset();
    held(allow()); // the protocol outlives its terminal until its last stage
    // If the protocol is already gone, there is no queue left to wait for.
    if (const auto p = protocol.lock())
        std::dynamic_pointer_cast<KittyClipboardProtocol>(p)->waitUntilIdle();
    EXPECT_EQ(host->calls, (Lines{"list", "ask read '' text/plain"}));
    EXPECT_TRUE(host->sent.empty());
}

} // namespace
} // namespace vorlith
