/*
 * Tests the runtime input queue against a real daemon and real shells. The fixture opens a tab,
 * waits until its program prints "ready" and puts a queue before the tab's handle whose callbacks
 * record what was approved, committed and failed. A test then enqueues bytes and runs the main
 * loop until the program's output or a completion shows the result. One suite covers typed, pasted
 * and agent input under control leases, the other the terminal's own answers to a program. A relay
 * between client and daemon stages an answer that comes too late.
 */
#include "app/runtime/TerminalRuntimeInputQueue.h"
#include "app/runtime/tests/RuntimeClientFixture.h"

#include "common/Crypto.h"
#include "common/PrivateFiles.h"

#include <atomic>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;
using Kind = TerminalRuntimeConnectionError::Kind;
using Source = TerminalRuntimeInputSource;

namespace {

// What the queue's callbacks reported, in call order. `duringApproval` runs inside the approval
// callback, so a test can change the session between an item's inspection and its sending.
struct Recorder {
    std::vector<std::string> approved;
    std::vector<std::string> committed;
    std::vector<TerminalRuntimeClientError> failed;
    std::function<void(const std::string&)> duringApproval;
};

// Flattens an outcome to one string that tests can compare: "ok" for no error, a connection
// error's code, an AI control error's name, and "system" for the rest.
std::string codeOf(const std::optional<TerminalRuntimeClientError>& error)
{
    if (!error)
        return "ok";
    if (const auto* e = connectionError(*error))
        return e->code();
    if (const auto* e = std::get_if<TerminalAIControlError>(&*error))
        return std::string(toString(*e));
    return "system";
}

// A daemon stand-in on a root of its own: each connection is carried line by line to the
// real daemon and back. Once armed, the answer to the next input request is held back past
// the client's deadline: the daemon has written the bytes, and the client hears of it late.
class LateInputRelay {
public:
    // The client takes the relay's root for a daemon's, so it needs the same capability file and a
    // socket of the same name. The socket listens before the thread starts, so a client may
    // connect as soon as this returns.
    LateInputRelay(const std::string& daemonRoot, const std::string& root) : daemonSocket_(daemonRoot + "/runtime.sock")
    {
        ::mkdir(root.c_str(), 0700);
        const std::string capability = readWholeFile(daemonRoot + "/ui-capability");
        EXPECT_EQ(writePrivateFileAtomically(root + "/ui-capability", capability), PrivateFileError::none);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = addressOf(root + "/runtime.sock");
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 8), 0);
        acceptor_ = std::thread([this] { accept(); });
    }
    // Shutting the listener down wakes the blocked accept. The acceptor is joined before the lock
    // is taken, because it takes that lock itself and could still add a connection. The carriers
    // see `stopping_` after their poll, which waits 50 ms at most.
    ~LateInputRelay()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::lock_guard guard(lock_);
        for (auto& t : connections_)
            t.join();
    }

    void holdNextInputAnswer() { hold_ = true; }
    // Input requests carried to the daemon so far.
    [[nodiscard]] int inputs() const { return inputs_; }

private:
    static sockaddr_un addressOf(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        return address;
    }
    static std::string actionOf(const std::string& line)
    {
        const auto json = Json::parse(line, nullptr, false);
        return json.is_object() && json.contains("action") && json["action"].is_string()
                   ? json["action"].get<std::string>()
                   : std::string();
    }
    static void sendAll(int fd, const std::string& bytes)
    {
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void accept()
    {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0 || stopping_) {
                if (client >= 0)
                    ::close(client);
                return;
            }
            std::lock_guard guard(lock_);
            connections_.emplace_back([this, client] { carry(client); });
        }
    }

    // Carries one connection on a thread and a daemon socket of its own. Each direction has a
    // buffer, because a read can end inside a line and the action can be read only from a whole
    // one.
    void carry(int client)
    {
        const int daemon = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = addressOf(daemonSocket_);
        if (::connect(daemon, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(daemon);
            ::close(client);
            return;
        }
        std::string up;
        std::string down;
        std::string held;
        double heldUntil = 0;
        char chunk[65536];
        // Moves each complete line of `buffer` on with `forward`.
        const auto lines = [](std::string& buffer, const std::function<void(const std::string&)>& forward) {
            for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
                forward(buffer.substr(0, end + 1));
                buffer.erase(0, end + 1);
            }
        };
        while (!stopping_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {daemon, POLLIN, 0}};
            (void)::poll(fds, 2, 50);
            // Checked on each pass, with data or without: the poll's 50 ms limit brings the loop
            // round here even when both sides are silent.
            if (!held.empty() && monotonicSeconds() >= heldUntil) {
                sendAll(client, held);
                held.clear();
            }
            bool closed = false;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // Hang-ups are read too, so bytes sent before the close still go through; a read
                // that returns nothing then marks the end.
                const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
                if (n <= 0) {
                    closed = true;
                    continue;
                }
                if (i == 0) {
                    up.append(chunk, static_cast<std::size_t>(n));
                    lines(up, [&](const std::string& line) {
                        if (actionOf(line) == "input")
                            ++inputs_;
                        sendAll(daemon, line);
                    });
                } else {
                    down.append(chunk, static_cast<std::size_t>(n));
                    lines(down, [&](const std::string& line) {
                        // The exchange spends the hold on one answer, so later ones pass at once,
                        // on whichever connection they come. Answers are told by their action, so
                        // the daemon's lines must name it as the requests do.
                        if (actionOf(line) == "input" && hold_.exchange(false)) {
                            held = line;
                            heldUntil = monotonicSeconds() + TerminalRuntimeLimits::requestDeadline + 2;
                            return;
                        }
                        sendAll(client, line);
                    });
                }
            }
            if (closed)
                break;
        }
        ::close(daemon);
        ::close(client);
    }

    const std::string daemonSocket_;
    int listener_ = -1;
    // These three are shared between the test's, the acceptor's and the carriers' threads without
    // the lock, which guards only `connections_`.
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hold_{false};
    std::atomic<int> inputs_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
};

// Moves on one character past each match's start, so overlapping matches count as well: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, std::string_view word)
{
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

} // namespace

class InputQueue : public RuntimeClientTest {
protected:
    std::shared_ptr<Tab> tab;
    std::shared_ptr<TerminalRuntimeInputQueue> queue;
    Recorder record;

    void open(const std::optional<std::string>& root = std::nullopt)
    {
        // The terminal's echo is off, so what follows "ready" in the output is cat's copy: proof
        // that the bytes reached the program and not just the terminal.
        openRunning("stty -echo; printf 'ready\\n'; exec cat", root);
    }

    // A new tab running `program` (which prints "ready" before it reads), with a queue before it
    // that approves everything and records what it commits and what fails.
    void openRunning(const std::string& program, const std::optional<std::string>& root = std::nullopt)
    {
        tab = makeTab(Uuid::random(), root);
        startNew(*tab, shellLaunch(program));
        // "ready" shows that stty has run, so the echo state is settled before the first
        // inspection; the handle must be connected before input can go out.
        ASSERT_TRUE(
            runUntil([&] { return tab->output.find("ready") != std::string::npos && tab->handle->connected(); }));
        queue = TerminalRuntimeInputQueue::make(
            main_, tab->handle,
            [this](const std::string& v, bool, Source, const std::optional<std::string>&, bool) {
                record.approved.push_back(v);
                if (record.duringApproval)
                    record.duringApproval(v);
                return true;
            },
            [this](const std::string& v, Source, const TerminalRuntimeResponse&) { record.committed.push_back(v); },
            [this](const TerminalRuntimeClientError& e) { record.failed.push_back(e); },
            [](const std::optional<std::string>&) { return true; });
    }

    std::string enqueueAndWait(std::string bytes, Source source, std::optional<std::string> owner = std::nullopt)
    {
        // The outer optional tells whether the completion has run, the inner one whether it
        // brought an error, so success is an outcome that holds nothing. "none" means that no
        // completion came in time.
        std::optional<std::optional<TerminalRuntimeClientError>> outcome;
        EXPECT_TRUE(queue->enqueue(std::move(bytes), source, std::move(owner), std::nullopt, false, false, false,
                                   [&](const std::optional<TerminalRuntimeClientError>& e) { outcome = e; }));
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome ? codeOf(*outcome) : "none";
    }
};

// The forty lines are queued without running the main loop between them, so keeping them in order
// is the queue's work. Approvals must equal commits item by item: each line is asked about once.
TEST_F(InputQueue, itemsReachTheSessionOneAtATimeInOrder)
{
    open();
    std::string sent;
    std::vector<std::string> outcomes;
    for (int i = 0; i < 40; ++i) {
        const std::string item = "k" + std::to_string(i) + "\n";
        sent += item;
        ASSERT_TRUE(
            queue->enqueue(item, Source::human, std::nullopt, std::nullopt, false, false, false,
                           [&](const std::optional<TerminalRuntimeClientError>& e) { outcomes.push_back(codeOf(e)); }));
    }
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 40; }));
    EXPECT_EQ(outcomes, std::vector<std::string>(40, "ok"));
    EXPECT_EQ(record.approved, record.committed);
    ASSERT_EQ(record.committed.size(), 40u);
    EXPECT_EQ(record.committed.front(), "k0\n");
    EXPECT_EQ(record.committed.back(), "k39\n");
    std::string expected;
    // The terminal turns each newline that cat prints into "\r\n", so "k0\nk1\n" is looked for as
    // "k0\r\nk1\r\n".
    for (char c : sent)
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(runUntil([&] { return tab->output.find(expected) != std::string::npos; })) << tab->output;

    // A paste is validated against its text before bracketed-paste wrapping.
    EXPECT_TRUE(queue->enqueue("\x1b[200~pasted\x1b[201~", Source::human, std::nullopt, std::string("pasted")));
    ASSERT_TRUE(runUntil([&] { return record.committed.size() == 41; }));
    EXPECT_EQ(record.committed.back(), "pasted");
    EXPECT_TRUE(record.failed.empty());
}

// Holds the first approval of "late" until the shell has turned echo on, so the inspection behind
// that approval is out of date when the item is sent. The queue has to ask again, first with echo
// off and then on, and the item still ends "ok".
TEST_F(InputQueue, inputTheTerminalChangedUnderIsInspectedAgainAndArrives)
{
    tab = makeTab();
    startNew(*tab, shellLaunch("stty -echo; printf 'ready\\n'; read x; stty echo; printf 'flipped\\n'; exec cat"));
    ASSERT_TRUE(runUntil([&] { return tab->output.find("ready") != std::string::npos && tab->handle->connected(); }));
    std::vector<bool> echoSeen;
    queue = TerminalRuntimeInputQueue::make(
        main_, tab->handle,
        [&](const std::string& v, bool echo, Source, const std::optional<std::string>&, bool) {
            if (v == "late\n") {
                echoSeen.push_back(echo);
                // Inspected with echo off; echo comes on before the input is sent.
                if (echoSeen.size() == 1) {
                    EXPECT_TRUE(runUntil([&] { return tab->output.find("flipped") != std::string::npos; }));
                }
            }
            return true;
        },
        [](const std::string&, Source, const TerminalRuntimeResponse&) {},
        [this](const TerminalRuntimeClientError& e) { record.failed.push_back(e); },
        [](const std::optional<std::string>&) { return true; });
    EXPECT_EQ(enqueueAndWait("go\n", Source::human), "ok");
    EXPECT_EQ(enqueueAndWait("late\n", Source::human), "ok");
    EXPECT_EQ(echoSeen, (std::vector<bool>{false, true}));
    // With echo on, the terminal's "late\r\n" and cat's copy both show, so "late\r\nlate" proves
    // that the line came in after the flip.
    ASSERT_TRUE(runUntil([&] { return tab->output.find("late\r\nlate") != std::string::npos; })) << tab->output;
    EXPECT_TRUE(record.failed.empty());
}

// The echo flag given to each approval shows which inspection an item went on. "next" has two
// entries because its first inspection was out of date; "third" has one, with echo on, because the
// fresh inspection is kept in its turn.
TEST_F(InputQueue, aHumanItemGoesOnTheLastInspectionUntilTheDaemonRefusesItThenOnAFreshOne)
{
    tab = makeTab();
    startNew(*tab, shellLaunch("stty -echo; printf 'ready\\n'; read x; stty echo; printf 'flipped\\n'; exec cat"));
    ASSERT_TRUE(runUntil([&] { return tab->output.find("ready") != std::string::npos && tab->handle->connected(); }));
    std::map<std::string, std::vector<bool>> echoSeen;
    queue = TerminalRuntimeInputQueue::make(
        main_, tab->handle,
        [&](const std::string& v, bool echo, Source, const std::optional<std::string>&, bool) {
            echoSeen[v].push_back(echo);
            return true;
        },
        [](const std::string&, Source, const TerminalRuntimeResponse&) {},
        [this](const TerminalRuntimeClientError& e) { record.failed.push_back(e); },
        [](const std::optional<std::string>&) { return true; });
    // This line ends the program's `read x`; only then does the shell turn echo on, so "go" itself
    // is approved with echo off.
    EXPECT_EQ(enqueueAndWait("go\n", Source::human), "ok");
    // Echo comes on with no input in between: the next item, sent on the inspection "go" had,
    // is refused by the daemon, inspected afresh, approved with echo on and arrives once.
    ASSERT_TRUE(runUntil([&] { return tab->output.find("flipped") != std::string::npos; }));
    EXPECT_EQ(enqueueAndWait("next\n", Source::human), "ok");
    EXPECT_EQ(enqueueAndWait("third\n", Source::human), "ok");
    EXPECT_EQ(echoSeen["go\n"], std::vector<bool>{false});
    EXPECT_EQ(echoSeen["next\n"], (std::vector<bool>{false, true}));
    EXPECT_EQ(echoSeen["third\n"], std::vector<bool>{true});
    // Each line shows twice, the echo and cat's copy (their order depends on when cat reads):
    // once sent, never twice.
    const auto count = [&](std::string_view word) {
        std::size_t n = 0;
        for (auto at = tab->output.find(word); at != std::string::npos; at = tab->output.find(word, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(runUntil([&] { return count("third") == 2; })) << tab->output;
    // Needs no wait of its own: "third" was sent later and has already shown twice, so a second
    // sending of "next" would be in the output by now.
    EXPECT_EQ(count("next"), 2u) << tab->output;
    EXPECT_TRUE(record.failed.empty());
}

TEST_F(InputQueue, keysOnTheKeptInspectionEachGoInOneRequest)
{
    open();
    // Typed as a person types: each key after the first on the first key's inspection, whose
    // session state is older by then. Each still goes in one request, its guess never refused.
    for (const char* line : {"a\n", "b\n", "c\n", "d\n", "e\n"})
        EXPECT_EQ(enqueueAndWait(line, Source::human), "ok") << line;
    ASSERT_TRUE(runUntil([&] { return tab->output.find("e\r\n") != std::string::npos; })) << tab->output;
    EXPECT_NE(tab->output.find("a\r\nb\r\nc\r\nd\r\ne\r\n"), std::string::npos) << tab->output;
    // The output alone would not show a request that was refused and sent again, since the line
    // still arrives once; the handle's counter does.
    EXPECT_EQ(tab->handle->io().requestsSentAgain(), 0);
    EXPECT_TRUE(record.failed.empty());
}

TEST_F(InputQueue, inputTheDaemonMayHaveWrittenFailsAndIsNeverSentAgain)
{
    // The daemon must run on the real root first, because the relay's constructor reads its
    // capability file and the carriers connect to its socket.
    TerminalRuntimeService::connectOrLaunch(root_, daemonExecutable());
    const std::string relayed = base_ + "/Relayed";
    LateInputRelay relay(root_, relayed);
    open(relayed);
    // The first key is inspected; the next goes on that inspection, and its answer comes
    // only after the client gave up waiting, though the shell has it already.
    EXPECT_EQ(enqueueAndWait("first\n", Source::human), "ok");
    // Armed only once "first" has its answer, as the hold takes whichever input answer comes next.
    // The count is taken here too, so that it leaves "first" out.
    relay.holdNextInputAnswer();
    const int before = relay.inputs();
    EXPECT_EQ(enqueueAndWait("second\n", Source::human), "timed_out");
    // The relay holds back the input's answer and nothing else, so the program's output still
    // passes and shows that the bytes arrived although the client was told of a timeout.
    ASSERT_TRUE(runUntil([&] { return tab->output.find("second") != std::string::npos; })) << tab->output;
    ASSERT_EQ(record.failed.size(), 1u);

    // The handle hears of the failure too; what follows goes out once it is connected again,
    // and nothing of the failed item goes again.
    ASSERT_TRUE(runUntil([&] { return !tab->handle->connected(); }));
    tab->handle->reconnect();
    ASSERT_TRUE(runUntil([&] { return tab->handle->connected(); }));
    EXPECT_EQ(enqueueAndWait("third\n", Source::human), "ok");
    ASSERT_TRUE(runUntil([&] { return tab->output.find("third") != std::string::npos; })) << tab->output;
    EXPECT_EQ(occurrences(tab->output, "second"), 1u) << tab->output;
    EXPECT_EQ(relay.inputs() - before, 2) << "the failed item once, the next one once";
    // "second" is missing although the program got it: an item whose answer did not come in time
    // is reported as failed, not as committed.
    EXPECT_EQ(record.committed, (std::vector<std::string>{"first\n", "third\n"}));
}

TEST_F(InputQueue, controlLeaseChangesRejectStaleItemsWithTheirCodes)
{
    open();
    // The first item's approval hands control to an agent: the first input then finds the
    // control epoch moved, and the second, queued before the change, is refused unasked.
    record.duringApproval = [&](const std::string& v) {
        if (v == "one\n")
            tab->handle->changeControl(TerminalRuntimeAction::acquireControl, "agent-1", [](auto) {});
    };
    std::vector<std::string> outcomes;
    for (const char* item : {"one\n", "two\n"})
        ASSERT_TRUE(
            queue->enqueue(item, Source::human, std::nullopt, std::nullopt, false, false, false,
                           [&](const std::optional<TerminalRuntimeClientError>& e) { outcomes.push_back(codeOf(e)); }));
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"control_changed", "inputRejected"}));
    EXPECT_EQ(record.approved, std::vector<std::string>{"one\n"});
    ASSERT_TRUE(tab->handle->info()->controlOwner);
    EXPECT_EQ(*tab->handle->info()->controlOwner, "agent-1");

    // The agent's input passes; a human's is refused by the daemon; a stranger's too.
    EXPECT_EQ(enqueueAndWait("from agent\n", Source::ai, "agent-1"), "ok");
    EXPECT_EQ(enqueueAndWait("from human\n", Source::human), "control_owned");
    EXPECT_EQ(enqueueAndWait("from other\n", Source::ai, "agent-2"), "control_changed");
    // The two stale items, the human's and the stranger's make four; the agent's accepted line
    // adds nothing.
    EXPECT_EQ(record.failed.size(), 4u);
    ASSERT_TRUE(runUntil([&] { return tab->output.find("from agent") != std::string::npos; }));
    EXPECT_EQ(tab->output.find("from human"), std::string::npos);
}

TEST_F(InputQueue, aiInputGivenUnderALeaseThatEndedIsNeverSentEvenIfItsOwnerTakesTheTabAgain)
{
    open();
    bool acquired = false;
    tab->handle->changeControl(TerminalRuntimeAction::acquireControl, "agent-1", [&](auto) { acquired = true; });
    ASSERT_TRUE(runUntil([&] { return acquired && tab->handle->info()->controlOwner == "agent-1"; }));
    EXPECT_EQ(enqueueAndWait("under-first\n", Source::ai, "agent-1"), "ok");

    // The lease ends and the same owner takes the tab again, on another connection, before
    // this client has heard of it: what it queues now still belongs to the ended lease.
    TerminalRuntimeConnection other(root_);
    // Builds the request from the state passed in and not from the handle's, because the epoch
    // moves with the lease: the release uses the epoch the client knows, the acquire the one that
    // the release's answer brought.
    auto request = [&](TerminalRuntimeAction action, const TerminalRuntimeSessionInfo& state) {
        TerminalRuntimeRequest r(action);
        r.sessionID = state.id;
        r.generation = state.generation;
        r.controlEpoch = state.controlEpoch;
        r.owner = "agent-1";
        return other.send(r);
    };
    const auto released = request(TerminalRuntimeAction::releaseControl, *tab->handle->info());
    ASSERT_TRUE(released.ok && released.session) << released.error.value_or("");
    const auto retaken = request(TerminalRuntimeAction::acquireControl, *released.session);
    ASSERT_TRUE(retaken.ok && retaken.session) << retaken.error.value_or("");
    ASSERT_NE(retaken.session->controlEpoch, tab->handle->info()->controlEpoch)
        << "the client knows only the old lease";
    // A check of the owner's name alone would let this pass, as "agent-1" holds both leases; the
    // epoch is what tells them apart.
    EXPECT_EQ(enqueueAndWait("stale-lease\n", Source::ai, "agent-1"), "inputRejected");

    // Input given once the client knows the new lease goes out.
    ASSERT_TRUE(runUntil([&] { return tab->handle->info()->controlEpoch == retaken.session->controlEpoch; }));
    EXPECT_EQ(enqueueAndWait("under-second\n", Source::ai, "agent-1"), "ok");
    ASSERT_TRUE(runUntil([&] { return tab->output.find("under-second") != std::string::npos; })) << tab->output;
    EXPECT_EQ(tab->output.find("stale-lease"), std::string::npos) << tab->output;
}

TEST_F(InputQueue, refusesAtOnceWhatBreaksItsLimitsAndStopCancelsTheRest)
{
    open();
    const std::string gallery = "\x1b]7771;v=1;delete;img-1;0;1;\a";
    const std::string galleryValidation = "\x1b]7771;delete;img-1";
    // In order: no bytes; one byte over the 65536 limit; a terminal's answer given to `enqueue`
    // and not to `enqueueReply`; a validation text that is empty or differs from the bytes; a
    // bracketed paste from an agent; a paste whose text is not the one inside; then plain text,
    // and an agent's gallery sequence, asking for the front. Only the last, the same sequence from
    // a person, is taken.
    const struct {
        std::string bytes;
        Source source;
        std::optional<std::string> validation;
        bool atFront;
        bool accepted;
    } cases[] = {
        {"", Source::human, std::nullopt, false, false},
        {std::string(65537, 'x'), Source::human, std::nullopt, false, false},
        {"\x1b[1;1R", Source::protocolReply, std::nullopt, false, false},
        {"ab", Source::human, std::string(""), false, false},
        {"ab", Source::human, std::string("abc"), false, false},
        {"\x1b[200~ab\x1b[201~", Source::ai, std::string("ab"), false, false},
        {"\x1b[200~ab\x1b[201~", Source::human, std::string("xy"), false, false},
        {"plain", Source::human, std::nullopt, true, false},
        {gallery, Source::ai, galleryValidation, true, false},
        {gallery, Source::human, galleryValidation, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queue->enqueue(c.bytes, c.source, std::nullopt, c.validation, false, c.atFront), c.accepted)
            << c.bytes.size();
    // The accepted item must leave first, or its bytes would count against the budget that is
    // filled next.
    ASSERT_TRUE(runUntil([&] { return queue->pendingCount() == 0; }));

    // Budget: two full items fill it exactly; one byte more is refused.
    std::vector<std::string> outcomes;
    const auto collect = [&](const std::optional<TerminalRuntimeClientError>& e) { outcomes.push_back(codeOf(e)); };
    EXPECT_TRUE(queue->enqueue(std::string(65536, 'a'), Source::human, std::nullopt, std::nullopt, false, false, false,
                               collect));
    EXPECT_TRUE(queue->enqueue(std::string(65536, 'b'), Source::human, std::nullopt, std::nullopt, false, false, false,
                               collect));
    EXPECT_FALSE(queue->enqueue("c", Source::human));
    // Still 2 × 65536 although the queue is already active: starting on an item does not free its
    // bytes, and the refused "c" added none.
    EXPECT_EQ(queue->pendingBytes(), 131072);
    EXPECT_TRUE(queue->active());
    // The outcomes are checked without running the main loop again, so `stop` must call the
    // waiting completions before it returns.
    queue->stop();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"cancelled", "cancelled"}));
    EXPECT_FALSE(queue->enqueue("late", Source::human));
    const auto failedBefore = record.failed.size();
    // Gives an answer that is still under way half a second to come in; neither the outcomes nor
    // the failures may grow.
    main_.runFor(0.5);
    EXPECT_EQ(outcomes.size(), 2u) << "the in-flight item's late outcome calls nothing";
    EXPECT_EQ(record.failed.size(), failedBefore);
}

// The main loop does not run inside the while, so nothing leaves the queue and the count reached
// is the limit itself. One byte each keeps the items far below the 131072-byte budget.
TEST_F(InputQueue, atMostTwoHundredFiftySixItemsWait)
{
    open();
    int accepted = 0;
    while (queue->enqueue("x", Source::human))
        ++accepted;
    EXPECT_EQ(accepted, 256);
    queue->stop();
}

// The program reads its terminal raw and shows every byte, an escape as "^[" (cat -v).
class ReplyRoad : public InputQueue {
protected:
    std::vector<std::string> replyFailures;

    void openRaw(const std::string& beforeReading = "")
    {
        // Raw mode keeps the terminal from acting on control bytes or rewriting newlines, so cat
        // -v shows the bytes as the queue sent them.
        openRunning("stty raw -echo; printf 'ready\\n'; " + beforeReading + "exec cat -v");
        // A failed ASSERT in `openRunning` ends only that function, and `queue` would still be
        // unset here.
        if (HasFatalFailure())
            return;
        queue->replyFailed = [this](const TerminalRuntimeClientError& e) { replyFailures.push_back(codeOf(e)); };
    }

    static std::string shown(const std::string& bytes)
    {
        std::string out;
        // Spells the escape byte as cat -v does: "\x1b[0;1R" becomes "^[[0;1R". Other control
        // bytes stay as they are, so text compared through this must hold none.
        for (const char c : bytes)
            out += c == '\x1b' ? std::string("^[") : std::string(1, c);
        return out;
    }
};

TEST_F(ReplyRoad, answersOfBothRoadsKeysAndMouseReportsLeaveInTheOrderGiven)
{
    openRaw();
    // Answers the reply policy allows (position reports) between ones it leaves out (keyboard
    // flags, a graphics error), typed keys and mouse reports, all given at once.
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        // For n = 3 these show as ^[[3;1R, ^[[?3u, ^[_Gi=3;ENOENT:x^[\, key3, ^[[<0;3;1M and
        // ^[[3;2R. The array's order must stay that of the calls below, because `expected` is
        // built from it.
        const std::string item[] = {"\x1b[" + n + ";1R", "\x1b[?" + n + "u",     "\x1b_Gi=" + n + ";ENOENT:x\x1b\\",
                                    "key" + n,           "\x1b[<0;" + n + ";1M", "\x1b[" + n + ";2R"};
        ASSERT_TRUE(queue->enqueueReply(item[0]));
        ASSERT_TRUE(queue->enqueueReply(item[1]));
        ASSERT_TRUE(queue->enqueueReply(item[2]));
        ASSERT_TRUE(queue->enqueue(item[3], Source::human));
        // The `true` sets a mouse report apart from a typed key; without it, these twelve would be
        // among the commits counted below.
        ASSERT_TRUE(queue->enqueue(item[4], Source::human, std::nullopt, std::nullopt, true));
        ASSERT_TRUE(queue->enqueueReply(item[5]));
        for (const auto& part : item)
            expected += shown(part);
    }
    // One unbroken string of 72 items: a single one that overtook another, by either road, would
    // break the match.
    ASSERT_TRUE(runUntil([&] { return tab->output.find(expected) != std::string::npos; })) << tab->output;
    EXPECT_TRUE(replyFailures.empty());
    EXPECT_TRUE(record.failed.empty());
    // Only the keys passed approval and were reported committed; answers are nobody's typing.
    ASSERT_EQ(record.committed.size(), 12u);
    EXPECT_EQ(record.committed.front(), "key0");
}

TEST_F(ReplyRoad, underAnAgentsLeaseAllowedAnswersGoInOrderAndTheRestAreRefusedInTheirPlace)
{
    openRaw();
    bool acquired = false;
    tab->handle->changeControl(TerminalRuntimeAction::acquireControl, "agent-1", [&](auto) { acquired = true; });
    ASSERT_TRUE(runUntil([&] { return acquired && tab->handle->info()->controlOwner == "agent-1"; }));
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(queue->enqueueReply("\x1b[?" + n + "u"));
        ASSERT_TRUE(queue->enqueueReply("\x1b[" + n + ";1R"));
        ASSERT_TRUE(queue->enqueueReply("\x1b]52;c;" + n + "\x1b\\"));
        ASSERT_TRUE(queue->enqueueReply("\x1b[?62;" + n + "c"));
        // Only the two answers allowed under the lease are expected; for n = 4 they add
        // ^[[4;1R^[[?62;4c. The refused two leave nothing between them, so the ten rounds still
        // form one string.
        expected += shown("\x1b[" + n + ";1R\x1b[?62;" + n + "c");
    }
    ASSERT_TRUE(queue->enqueue("typed", Source::human));
    ASSERT_TRUE(runUntil([&] { return queue->pendingCount() == 0; }));
    ASSERT_TRUE(runUntil([&] { return tab->output.find(expected) != std::string::npos; })) << tab->output;
    // The letter can stand for the refused answers because nothing else here prints it: the
    // allowed ones end in R or c, and "ready" has no u.
    EXPECT_EQ(tab->output.find("u"), std::string::npos) << tab->output;
    EXPECT_EQ(tab->output.find("52;"), std::string::npos) << tab->output;
    EXPECT_EQ(tab->output.find("typed"), std::string::npos) << tab->output;
    ASSERT_FALSE(replyFailures.empty());
    EXPECT_EQ(std::count(replyFailures.begin(), replyFailures.end(), "control_owned"),
              static_cast<std::ptrdiff_t>(replyFailures.size()));
    ASSERT_EQ(record.failed.size(), 1u) << "the typed key, not the answers";
    EXPECT_EQ(codeOf(record.failed.front()), "control_owned");

    // Once the agent lets go, answers of both kinds reach the program again.
    bool released = false;
    tab->handle->changeControl(TerminalRuntimeAction::releaseControl, "agent-1", [&](auto) { released = true; });
    ASSERT_TRUE(runUntil([&] { return released && !tab->handle->info()->controlOwner; }));
    ASSERT_TRUE(queue->enqueueReply("\x1b[?7u"));
    ASSERT_TRUE(queue->enqueueReply("\x1b[7;7R"));
    ASSERT_TRUE(runUntil([&] { return tab->output.find("^[[?7u^[[7;7R") != std::string::npos; })) << tab->output;
}

TEST_F(ReplyRoad, longAnswersArriveWholeInPiecesTheDaemonTakesAndTheNextAnswerAfterThem)
{
    // The program starts reading late: the daemon fills and the pieces wait for room.
    tab = makeTab();
    // The script cuts its input at each "R", takes the last ESC[ before it as the start of the
    // position report, and prints the length and SHA-256 of what came before. The digest keeps a
    // megabyte of text out of the output and still shows a changed byte. Its strings use double
    // quotes because the shell holds the script in single ones.
    startNew(
        *tab,
        shellLaunch("stty raw -echo; printf 'ready\\n'; sleep 1; exec python3 -c '"
                    "import hashlib, os, sys\n"
                    "got = b\"\"\n"
                    "while True:\n"
                    "    got += os.read(0, 65536)\n"
                    // One read can end inside the next answer: each report ends the one before it.
                    "    while b\"R\" in got:\n"
                    "        report = got.index(b\"R\") + 1\n"
                    "        piece, got = got[:report], got[report:]\n"
                    "        end = piece.rindex(b\"\\x1b[\")\n"
                    "        sys.stdout.write(\"got %d %s\\r\\n\" % (end, hashlib.sha256(piece[:end]).hexdigest()))\n"
                    "        sys.stdout.flush()\n"
                    "'"));
    ASSERT_TRUE(runUntil([&] { return tab->output.find("ready") != std::string::npos && tab->handle->connected(); }));
    queue = TerminalRuntimeInputQueue::make(
        main_, tab->handle,
        [](const std::string&, bool, Source, const std::optional<std::string>&, bool) { return true; },
        [](const std::string&, Source, const TerminalRuntimeResponse&) {},
        [this](const TerminalRuntimeClientError& e) { record.failed.push_back(e); });
    std::vector<std::string> failures;
    queue->replyFailed = [&](const TerminalRuntimeClientError& e) { failures.push_back(codeOf(e)); };
    std::string expected;
    // Both sizes are above the 65536 bytes that `enqueue` takes in one item, and the second is
    // above its 131072-byte budget too, so answers must not be bound by those limits.
    for (const std::size_t size : {std::size_t(100000), std::size_t(1000000)}) {
        std::string body;
        // The letters advance by 7919 mod 26 = 15, giving a, p, e, t and so on through the whole
        // alphabet before repeating, so neighbouring bytes differ and a slip of one changes the
        // digest.
        for (std::size_t i = 0; body.size() < size; ++i)
            body += static_cast<char>('a' + (i * 7919) % 26); // no "R" before the report's
        const std::string answer = "\x1b]52;c;" + body + "\x1b\\";
        ASSERT_TRUE(queue->enqueueReply(answer));
        ASSERT_TRUE(queue->enqueueReply("\x1b[1;1R"));
        const auto digest = sha256(answer);
        const std::string hex = toHex(digest.data(), digest.size());
        // The length covers the whole answer, 7 bytes before the body and 2 after it: 100009 and
        // then 1000009.
        expected += "got " + std::to_string(answer.size()) + " " + hex + "\r\n";
    }
    ASSERT_TRUE(runUntil([&] { return tab->output.find(expected) != std::string::npos; }, 120)) << tab->output;
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(record.failed.empty());
}
