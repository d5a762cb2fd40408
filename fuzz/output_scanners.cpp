// The scanners that read a session's output: the shell-integration marker parser, the bell
// parser, the output insight analyzer and the agent screen rules. The first input byte picks
// where the stream is cut into chunks; the stream scanners give the same answer however the
// output is cut (within the marker parser's bound), and hold no more than it between chunks.
#include "fuzz/FuzzCheck.h"
#include "runtime-core/agents/TerminalAgentKind.h"
#include "runtime-core/agents/TerminalAgentScreenRules.h"
#include "runtime-core/commands/TerminalBellParser.h"
#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"
#include "runtime-core/shell/TerminalShellIntegrationParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzing::check;
using namespace corvane;

// Chunks of the stream: lengths cycle through 1, 2, ... `step`.
std::vector<std::string_view> chunks(std::string_view stream, std::size_t step)
{
    std::vector<std::string_view> out;
    for (std::size_t at = 0, n = 1; at < stream.size(); at += n, n = n % step + 1)
        out.push_back(stream.substr(at, n));
    return out;
}

void markers(std::string_view stream, const std::vector<std::string_view>& pieces)
{
    TerminalShellIntegrationParser whole;
    const auto expected = whole.accept(stream);
    check(whole.retainedByteCount() <= TerminalShellIntegrationParser::maximumRetainedBytes);
    TerminalShellIntegrationParser cut;
    std::vector<TerminalShellIntegrationEvent> events;
    for (const auto piece : pieces) {
        for (auto& event : cut.accept(piece))
            events.push_back(std::move(event));
        check(cut.retainedByteCount() <= TerminalShellIntegrationParser::maximumRetainedBytes);
    }
    // Past the bound an unfinished marker is given up, and what remains is searched afresh.
    if (stream.size() <= TerminalShellIntegrationParser::maximumRetainedBytes)
        check(events == expected);
    (void)TerminalShellIntegrationParser::event(stream);
}

void bells(std::string_view stream, const std::vector<std::string_view>& pieces)
{
    TerminalBellParser whole;
    const auto expected = whole.consume(stream);
    check(expected.bells <= stream.size() && expected.visible.size() <= stream.size());
    TerminalBellParser cut;
    std::string visible;
    std::size_t count = 0;
    for (const auto piece : pieces)
        count += cut.consume(piece, visible);
    check(count == expected.bells && visible == expected.visible);
}

void insights(std::string_view stream)
{
    const auto found = TerminalOutputInsightAnalyzer::insights(stream);
    check(found.size() <= 3 * allTerminalOutputInsightKinds.size());
    if (const auto document = TerminalOutputInsightAnalyzer::formattedJSON(stream))
        check(Json::accept(*document));
    (void)TerminalOutputInsightAnalyzer::outputSummary(stream);
    (void)TerminalOutputInsightAnalyzer::summary(stream);
}

void agentRules(std::string_view stream)
{
    (void)TerminalAgentScreenRules::kind(stream);
    (void)TerminalAgentScreenRules::launchedKind(stream);
    for (const auto kind : {TerminalAgentKind::claude, TerminalAgentKind::codex})
        (void)TerminalAgentScreenRules::detect(kind, stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto pieces = chunks(stream, step);
    markers(stream, pieces);
    bells(stream, pieces);
    insights(stream);
    agentRules(stream);
    return 0;
}
