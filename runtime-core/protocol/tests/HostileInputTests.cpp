/*
 * Feeds damaged request and response lines to the decoders and passes as long as each attempt
 * returns or throws JsonDecodeError. Each test fills a record with nested members, encodes it as a
 * frame, strips the line feed and hands the line to mutate(), which edits fresh copies and decodes
 * them. The sequence of random numbers repeats from run to run, but the random ids in the lines
 * differ.
 */
#include "runtime-core/protocol/TerminalRuntimeRequest.h"
#include "runtime-core/protocol/TerminalRuntimeResponse.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace corvane;

namespace {

// Deterministic byte-level mutations of valid lines: every outcome is a record or a
// JsonDecodeError, never another exception or a crash.
template <class Decode>
void mutate(const std::string& valid, Decode decode)
{
    // Xorshift generator: the state must not be zero, because shifts and xors would keep it zero
    // for ever.
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Mostly JSON syntax, so that edits often change structure; the last three bytes are a control
    // character, a byte UTF-8 never uses, and a lead byte without its continuation.
    const std::string alphabet = "{}[]\",:0123456789-.eEtrufalsn\\u \x01\xff\xc3";
    for (int round = 0; round < 3000; ++round) {
        std::string line = valid;
        const int edits = 1 + static_cast<int>(next() % 4);
        // Deletions can empty the line, and a remainder by a size of zero would be undefined.
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const std::size_t at = next() % line.size();
            switch (next() % 3) {
            case 0: line[at] = alphabet[next() % alphabet.size()]; break;
            // erase() stops at the end of the line, so the count may reach past it.
            case 1: line.erase(at, 1 + next() % 8); break;
            default: line.insert(at, 1, alphabet[next() % alphabet.size()]); break;
            }
        }
        try {
            decode(line);
        } catch (const JsonDecodeError&) {
        }
    }
}

} // namespace

TEST(HostileInput, mutatedRequestLinesFailOnlyWithDecodeErrors)
{
    TerminalRuntimeRequest r(TerminalRuntimeAction::reportAgent);
    r.capability = "cap";
    r.sessionID = Uuid::random();
    r.launch = TerminalRuntimeLaunch("/bin/sh", "/");
    r.launch->environment["A"] = "1";
    r.launch->reminderPolicy = TerminalReminderPolicy{};
    r.data = std::string("\x00\x01", 2);
    r.agentReport = TerminalAgentReport{Uuid::random(),
                                        Uuid::random(),
                                        "t",
                                        1,
                                        TerminalAgentActivity::blocked,
                                        TerminalAgentBlockReason::other,
                                        {},
                                        TerminalAgentReportedContext{Uuid::random(), "x", {}}};
    r.eventAfter = TerminalEventCursor{Uuid::random(), 3};
    std::string line = r.encodedFrame();
    line.pop_back();
    mutate(line, [](const std::string& l) { (void)TerminalRuntimeRequest::decodeLine(l); });
}

TEST(HostileInput, mutatedResponseLinesFailOnlyWithDecodeErrors)
{
    TerminalRuntimeResponse r(Uuid::random(), Uuid::random(), TerminalRuntimeAction::readEvents);
    TerminalSessionEvent event;
    event.attention = TerminalAttentionItem{};
    event.attention->terminal = TerminalAttentionTerminalContext({}, Uuid::random(), {}, 3, true);
    event.agent = TerminalAgentSnapshot{};
    r.events = TerminalEventBatch{{event}, {Uuid::random(), 1}, false};
    r.sessions = std::vector<TerminalRuntimeSessionInfo>(1);
    r.sessions->front().commands = std::vector<TerminalRuntimeCommandInfo>(2);
    // The frame then ends in ,"data":"YWJj"}, so the edited lines exercise both the shortcut for
    // trailing data and the ordinary parse.
    r.data = "abc";
    std::string line = r.encodedTransportFrame();
    line.pop_back();
    mutate(line, [](const std::string& l) { (void)TerminalRuntimeResponse::decodeLine(l); });
}
