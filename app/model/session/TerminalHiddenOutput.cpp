#include "app/model/session/TerminalHiddenOutput.h"

#include <algorithm>

namespace corvane {

Json TerminalHiddenOutputSpan::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "generation", generation, coding);
    put(j, "start", static_cast<std::int64_t>(start), coding);
    put(j, "end", static_cast<std::int64_t>(end), coding);
    if (openTail)
        put(j, "openTail", true, coding);
    if (tailInLine)
        put(j, "tailInLine", true, coding);
    return j;
}

TerminalHiddenOutputSpan TerminalHiddenOutputSpan::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    TerminalHiddenOutputSpan span;
    span.generation = required<Uuid>(j, "generation", coding);
    const auto start = required<std::int64_t>(j, "start", coding);
    const auto end = required<std::int64_t>(j, "end", coding);
    if (start < 0 || end < start)
        throw JsonDecodeError("end", "a span ends before it starts");
    span.start = static_cast<std::uint64_t>(start);
    span.end = static_cast<std::uint64_t>(end);
    span.openTail = optional<bool>(j, "openTail", coding).value_or(false);
    span.tailInLine = optional<bool>(j, "tailInLine", coding).value_or(false);
    return span;
}

namespace TerminalHiddenOutput {

namespace {

constexpr std::string_view framePrefix = R"({"v":)";

// Moves an open tail's end over the frame lines and line ends that follow it in `bytes`.
// Closes it when other text follows; a line cut off by the end of `bytes` is hidden and the
// tail stays open for the next bytes.
bool settleTail(TerminalHiddenOutputSpan& span, std::string_view bytes, std::uint64_t start)
{
    const std::uint64_t stop = start + bytes.size();
    if (span.end < start || span.end >= stop)
        return false;
    std::size_t at = static_cast<std::size_t>(span.end - start);
    bool inFrame = span.tailInLine;
    while (at < bytes.size()) {
        if (inFrame) {
            const auto newline = bytes.find('\n', at);
            if (newline == std::string_view::npos) {
                at = bytes.size();
                span.tailInLine = true;
                break;
            }
            at = newline + 1;
            inFrame = false;
            span.tailInLine = false;
            continue;
        }
        if (bytes[at] == '\r' || bytes[at] == '\n') {
            ++at;
            continue;
        }
        const auto rest = bytes.substr(at, framePrefix.size());
        if (!framePrefix.starts_with(rest)) {
            span.openTail = false;
            break;
        }
        if (rest.size() < framePrefix.size()) {
            at = bytes.size(); // the frame line goes on in the next bytes
            span.tailInLine = true;
            break;
        }
        inFrame = true;
    }
    span.end = start + at;
    return true;
}

} // namespace

std::vector<std::pair<std::size_t, std::size_t>> keptPieces(std::string_view bytes, std::uint64_t start,
                                                            const Uuid& generation,
                                                            std::vector<TerminalHiddenOutputSpan>& spans, bool& changed)
{
    changed = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> hidden;
    for (auto& span : spans) {
        if (span.generation != generation)
            continue;
        if (span.openTail)
            changed = settleTail(span, bytes, start) || changed;
        hidden.emplace_back(span.start, span.end);
    }
    std::sort(hidden.begin(), hidden.end());
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    const std::uint64_t stop = start + bytes.size();
    std::uint64_t at = start;
    for (const auto& [from, to] : hidden) {
        if (to <= at || from >= stop)
            continue;
        if (from > at)
            kept.emplace_back(static_cast<std::size_t>(at - start), static_cast<std::size_t>(from - start));
        at = std::max(at, std::min(to, stop));
    }
    if (at < stop)
        kept.emplace_back(static_cast<std::size_t>(at - start), bytes.size());
    return kept;
}

void remember(std::vector<TerminalHiddenOutputSpan>& spans, TerminalHiddenOutputSpan span)
{
    std::erase_if(spans, [&](const auto& s) { return s.generation != span.generation; });
    spans.push_back(span);
    if (spans.size() > maximumSpans)
        spans.erase(spans.begin(), spans.end() - static_cast<std::ptrdiff_t>(maximumSpans));
}

} // namespace TerminalHiddenOutput

} // namespace corvane
