/*
 * Finds shell-integration markers in a terminal's output stream and decodes them into events with
 * absolute offsets. acceptLocated scans a chunk for a prefix, then for BEL or ST, and passes the
 * payload to event, which uses text and decimal for the fields. An unfinished tail is held in
 * buffer_ until the next chunk. bufferOffset_ gives the stream position of that tail, nextOffset_
 * the position the next chunk must have, and terminatorSearchedTo_ how far the tail was already
 * searched; the three must change together with the buffer.
 */
#include "runtime-core/shell/TerminalShellIntegrationParser.h"

#include "common/Hex.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace corvane {

namespace {

constexpr std::string_view markerPrefix = "\x1b]777;Corvane;";
constexpr char bellTerminator = '\x07';
constexpr char escape = '\x1b';
constexpr char stringTerminatorFinal = '\\'; // ST is ESC backslash

// First occurrence of the marker prefix in `view` at or after `from`.
std::size_t findPrefix(std::string_view view, std::size_t from)
{
    const char* base = view.data();
    const std::size_t size = view.size();
    while (from < size) {
        const void* hit = std::memchr(base + from, escape, size - from);
        if (!hit)
            return std::string_view::npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        // The size test comes first so that the comparison cannot read past the view. The ESC
        // itself has already matched, hence the + 1 and - 1.
        if (size - at >= markerPrefix.size()
            && std::memcmp(base + at + 1, markerPrefix.data() + 1, markerPrefix.size() - 1) == 0)
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

struct Terminator {
    std::size_t begin;
    std::size_t end; // one past its last byte
};

// The earlier of the first BEL and the first ESC backslash beginning at or after `from`.
std::optional<Terminator> findTerminator(std::string_view view, std::size_t from)
{
    const char* base = view.data();
    const std::size_t size = view.size();
    if (from >= size)
        return std::nullopt;
    // Looking for BEL first limits the ESC search to the bytes before it, so an ST found there is
    // sure to be the earlier one. In "ab", ESC, backslash, "c", BEL the result is 2 to 4, and the
    // BEL at 5 is not used.
    const void* bell = std::memchr(base + from, bellTerminator, size - from);
    const std::size_t bellAt = bell ? static_cast<std::size_t>(static_cast<const char*>(bell) - base) : size;
    std::size_t at = from;
    while (at < bellAt) {
        const void* esc = std::memchr(base + at, escape, bellAt - at);
        if (!esc)
            break;
        const auto escAt = static_cast<std::size_t>(static_cast<const char*>(esc) - base);
        // An ESC as the last byte is no terminator yet; the caller resumes its search at that byte
        // when more arrives.
        if (escAt + 1 < size && base[escAt + 1] == stringTerminatorFinal)
            return Terminator{escAt, escAt + 2};
        at = escAt + 1;
    }
    if (bell)
        return Terminator{bellAt, bellAt + 1};
    return std::nullopt;
}

// The bytes at the end of `rest` that may begin a prefix the next chunk completes.
std::string_view possiblePrefixStart(std::string_view rest)
{
    // One byte less than the prefix is enough, since findPrefix would have found a whole one. The
    // prefix has a single ESC, so only the last ESC can begin it. A tail of ESC ]77 is held as 4
    // bytes, while ESC [31m gives nothing.
    const std::size_t window = std::min(rest.size(), markerPrefix.size() - 1);
    const std::string_view tail = rest.substr(rest.size() - window);
    const auto esc = tail.rfind(escape);
    if (esc == std::string_view::npos)
        return {};
    const std::string_view candidate = tail.substr(esc);
    return markerPrefix.substr(0, candidate.size()) == candidate ? candidate : std::string_view{};
}

template <class Integer>
std::optional<Integer> decimal(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    // Accumulate as a negative number so the minimum fits.
    Integer value = 0;
    constexpr Integer lowest = std::numeric_limits<Integer>::min();
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests for overflow before it happens. For 32 bits and value -214748364, digit 8 gives
        // the bound -214748364 and passes, reaching -2147483648; digit 9 gives -214748363 and is
        // refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = static_cast<Integer>(value * 10 - digit);
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "2147483648" is refused for 32 bits while
        // "-2147483648" is accepted.
        if (value == lowest)
            return std::nullopt;
        value = static_cast<Integer>(-value);
    }
    return value;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

} // namespace

void TerminalShellIntegrationParser::reset()
{
    buffer_.clear();
    nextOffset_.reset();
    terminatorSearchedTo_ = 0;
}

std::vector<TerminalLocatedShellEvent> TerminalShellIntegrationParser::acceptLocated(std::string_view bytes,
                                                                                     std::uint64_t at)
{
    std::vector<TerminalLocatedShellEvent> events;
    const std::size_t n = bytes.size();
    if (n == 0)
        return events;
    // The end offset would not fit 64 bits. The chunk is dropped along with the held state, and
    // the next chunk may start at any offset.
    if (at > std::numeric_limits<std::uint64_t>::max() - n) {
        reset();
        return events;
    }
    // A gap or a repeat in the stream: joining the held bytes to this chunk would make up a marker
    // that was never sent, so they are discarded.
    if (!nextOffset_ || *nextOffset_ != at) {
        buffer_.clear();
        terminatorSearchedTo_ = 0;
    }
    if (buffer_.empty())
        bufferOffset_ = at;
    nextOffset_ = at + n;

    // With nothing held the chunk is scanned where it lies; only its tail is copied.
    const bool inPlace = buffer_.empty();
    if (!inPlace)
        buffer_.append(bytes);
    const std::string_view view = inPlace ? bytes : std::string_view(buffer_);
    const std::uint64_t viewOffset = bufferOffset_;

    std::size_t position = 0;
    std::size_t resumeTerminatorSearch = inPlace ? 0 : terminatorSearchedTo_;
    std::string_view keep;
    for (;;) {
        const std::size_t prefixAt = findPrefix(view, position);
        if (prefixAt == std::string_view::npos) {
            keep = possiblePrefixStart(view.substr(position));
            terminatorSearchedTo_ = 0;
            break;
        }
        const std::size_t payloadAt = prefixAt + markerPrefix.size();
        // The saved search position counts from the start of the held bytes, so it is valid only
        // for a marker that begins at 0. It spares a long marker arriving in small pieces from
        // being searched from its start on each call.
        const std::size_t searchFrom = prefixAt == 0 ? std::max(payloadAt, resumeTerminatorSearch) : payloadAt;
        resumeTerminatorSearch = 0;
        const auto terminator = findTerminator(view, searchFrom);
        if (!terminator) {
            keep = view.substr(prefixAt);
            if (keep.size() > maximumRetainedBytes) {
                // The unfinished marker is given up; what remains is searched afresh.
                keep = keep.substr(keep.size() - maximumRetainedBytes);
                terminatorSearchedTo_ = 0;
            } else {
                // An ESC at the very end may still meet its backslash.
                terminatorSearchedTo_ = std::max(markerPrefix.size(), keep.size() - 1);
            }
            break;
        }
        const std::string_view payload = view.substr(payloadAt, terminator->begin - payloadAt);
        // A complete marker can arrive in one chunk without ever being held, so the length limit
        // is applied here too. A payload that fails is skipped and the scan goes on behind its
        // terminator.
        if (payload.size() <= maximumRetainedBytes && text::isValidUtf8(payload)) {
            // In a chunk at offset 100 with the prefix at 5, the payload "end=0" lies at 19 to 23
            // and BEL at 24, so the event runs from 105 to 125.
            if (auto decoded = event(payload))
                events.push_back(TerminalLocatedShellEvent{std::move(*decoded), viewOffset + prefixAt,
                                                           viewOffset + terminator->end});
        }
        position = terminator->end;
    }

    // Keep only `keep`, the end of the view; the invariant nextOffset == bufferOffset + size holds.
    const std::size_t dropped = view.size() - keep.size();
    if (inPlace)
        buffer_.assign(keep);
    else
        buffer_.erase(0, dropped);
    bufferOffset_ = viewOffset + dropped;
    return events;
}

std::vector<TerminalShellIntegrationEvent> TerminalShellIntegrationParser::accept(std::string_view bytes)
{
    std::vector<TerminalShellIntegrationEvent> events;
    // Passing the expected offset makes the chunk continue the stream, so held bytes are kept; a
    // new or reset parser starts at 0.
    for (auto& located : acceptLocated(bytes, nextOffset_.value_or(0)))
        events.push_back(std::move(located.event));
    return events;
}

std::optional<std::string> TerminalShellIntegrationParser::text(std::string_view hex)
{
    // The name before :: is looked up among namespaces and types only, so this reaches the
    // namespace although the method is also called text.
    hex = text::trimmed(hex);
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    // Two digits make one byte: "6c73" becomes 0x6c 0x73, or "ls". An empty text, an odd count or
    // a single bad digit gives no result, so a returned text has at least one byte.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigitValue(hex[i]);
        const int lo = hexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    if (!text::isValidUtf8(bytes))
        return std::nullopt;
    return bytes;
}

std::optional<TerminalShellIntegrationEvent> TerminalShellIntegrationParser::event(std::string_view payload)
{
    if (startsWith(payload, "start=")) {
        const auto command = text(payload.substr(6));
        if (!command)
            return std::nullopt;
        return TerminalShellIntegrationEvent::commandStarted(std::string(text::trimmed(*command)));
    }
    if (startsWith(payload, "end=")) {
        const auto status = decimal<std::int32_t>(text::trimmed(payload.substr(4)));
        if (!status)
            return std::nullopt;
        return TerminalShellIntegrationEvent::commandFinished(*status);
    }
    if (startsWith(payload, "shell=")) {
        // Here the name is plain text, unlike the shell field of a context, which is hex.
        const std::string_view shell = text::trimmed(payload.substr(6));
        if (shell.empty())
            return std::nullopt;
        return TerminalShellIntegrationEvent::shellDetected(std::string(shell));
    }
    if (startsWith(payload, "context=")) {
        std::string_view rest = payload.substr(8);
        std::string_view fields[5];
        std::size_t count = 0;
        for (;;) {
            const auto comma = rest.find(',');
            // Checked before the store, so a sixth field cannot be written past the array; a
            // trailing comma after the fifth counts as one.
            if (count == 5)
                return std::nullopt; // a sixth field
            fields[count++] = rest.substr(0, comma);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        if (count != 5)
            return std::nullopt;
        // A field that does not decode is just left unset. "2f,,501,," gives the directory "/" and
        // uid 501 and nothing else; the event is dropped only when none of the five decodes. The
        // uid is not trimmed, so a space beside it leaves it unset.
        TerminalShellReportedContext context;
        context.workingDirectory = text(fields[0]);
        context.user = text(fields[1]);
        context.uid = decimal<std::int64_t>(fields[2]);
        context.host = text(fields[3]);
        context.shell = text(fields[4]);
        if (context.isEmpty())
            return std::nullopt;
        return TerminalShellIntegrationEvent::executionContext(std::move(context));
    }
    return std::nullopt;
}

} // namespace corvane
