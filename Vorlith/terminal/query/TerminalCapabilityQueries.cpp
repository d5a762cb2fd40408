/*
 * Collects the payload of two DCS queries and answers it when the string ends. hook resets a
 * handler, put appends chunks as they arrive, and unhook reads the whole payload and leaves the
 * handler empty for the next query. XTGETTCAP splits its payload into names and replies to those
 * it knows, while DECRQSS treats the payload as one request and always responds, whether the
 * request is valid or not.
 */
#include "Vorlith/terminal/query/TerminalCapabilityQueries.h"

#include "Vorlith/terminal/query/CapabilityTable.h"

#include <algorithm>
#include <string>

namespace vorlith {

namespace {

bool isHexDigit(uint8_t c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Answered from the options at query time, because the constant table cannot hold a configured
// name.
constexpr std::string_view termNameKey = "544E"; // TN

} // namespace

void Terminal::XTGETTCAP::hook(std::span<const uint8_t>, CsiParameters, uint8_t)
{
    data.clear();
    isDiscarded = false;
}

void Terminal::XTGETTCAP::put(std::span<const uint8_t> bytes)
{
    if (isDiscarded)
        return;
    // The test runs before the append, so data never grows past the limit; a payload of exactly
    // the limit still passes. Once set, the flag makes put ignore the rest until hook or unhook
    // clears it.
    if (data.size() + bytes.size() > maximumPayloadBytes) {
        isDiscarded = true;
        data = {};
        return;
    }
    data.insert(data.end(), bytes.begin(), bytes.end());
}

void Terminal::XTGETTCAP::unhook()
{
    // The payload is moved out and both fields are reset before anything else, so the early return
    // below also leaves the handler ready.
    const std::vector<uint8_t> names = std::move(data);
    const bool discarded = isDiscarded;
    data = {};
    isDiscarded = false;
    if (discarded)
        return;
    const std::span<const uint8_t> all(names);
    size_t start = 0;
    // Runs once more than there are separators: 436F;;616D yields 436F, an empty name and 616D.
    // Empty names, including the one from an empty payload or a trailing separator, reach answer
    // and are dropped there.
    while (true) {
        const auto end = static_cast<size_t>(std::find(all.begin() + static_cast<std::ptrdiff_t>(start), all.end(), ';')
                                             - all.begin());
        answer(all.subspan(start, end - start));
        if (end == all.size())
            break;
        start = end + 1;
    }
}

void Terminal::XTGETTCAP::answer(std::span<const uint8_t> name)
{
    // Two digits make a byte, so an odd count cannot be a name. Bad names get no reply and do not
    // stop the names after them.
    if (name.empty() || name.size() % 2 != 0 || !std::all_of(name.begin(), name.end(), isHexDigit))
        return;
    std::string key(name.begin(), name.end());
    // Table keys are upper case, so 436f has to become 436F before it can match.
    std::transform(key.begin(), key.end(), key.begin(), [](char c) { return c >= 'a' && c <= 'f' ? c - 32 : c; });
    if (key == termNameKey) {
        const std::string& termName = terminal->_options.termName;
        // An empty or overlong terminal name is treated like an unknown capability and gets no
        // reply.
        if (termName.empty() || termName.size() > 128)
            return;
        terminal->sendResponse(CapabilityTable::reply("TN", termName));
        return;
    }
    if (const auto reply = CapabilityTable::lookup(key))
        terminal->sendResponse(*reply);
}

void Terminal::DECRQSS::hook(std::span<const uint8_t>, CsiParameters, uint8_t)
{
    data.clear();
    isOverlong = false;
}

void Terminal::DECRQSS::put(std::span<const uint8_t> bytes)
{
    if (isOverlong)
        return;
    // data is filled to exactly the limit: with 250 bytes held and 10 arriving, the first 6 are
    // kept.
    if (data.size() + bytes.size() > maximumPayloadBytes) {
        // Kept only for the log line; the request is answered as unknown.
        data.insert(data.end(), bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(maximumPayloadBytes - data.size()));
        isOverlong = true;
        return;
    }
    data.insert(data.end(), bytes.begin(), bytes.end());
}

void Terminal::DECRQSS::unhook()
{
    Terminal& t = *terminal;
    // Copied before data is cleared, since the comparisons and the log line below both need it.
    const std::string request(data.begin(), data.end());
    const bool ascii = std::all_of(data.begin(), data.end(), [](uint8_t c) { return c < 0x80; });
    data.clear();
    std::optional<std::string> body;
    if (ascii && !isOverlong) {
        // The buffer counts rows and columns from 0 and the replies from 1: a scroll region of 0
        // to 23 is reported as 1;24r.
        const Buffer& b = *t._buffer;
        if (request == "\"q") // DECSCA
            body = t.modes.characterProtection ? "1\"q" : "0\"q";
        else if (request == "\"p") // DECSCL
            body = "65;1\"p";
        else if (request == "r") // DECSTBM
            body = std::to_string(b.scrollTop() + 1) + ";" + std::to_string(b.scrollBottom() + 1) + "r";
        else if (request == "m") // SGR
            body = t.curAttr.sgrText();
        else if (request == "s") // DECSLRM
            body = std::to_string(b.marginLeft() + 1) + ";" + std::to_string(b.marginRight() + 1) + "s";
        else if (request == " q") // DECSCUSR
            body = std::to_string(static_cast<int>(t._options.cursorStyle) + 1) + " q";
        else if (request == "*x") // DECSACE
            body = std::to_string(t.reportedOnly->attributeChangeExtent) + "*x";
        else if (request == "t") // DECSLPP
            body = std::to_string(t._rows) + "t";
        else if (request == "*|") // DECSNLS
            body = std::to_string(t._rows) + "*|";
        else if (request == "$~") // DECSSDT
            body = "0$~";
        else if (request == "$}") // DECSASD
            body = "0$}";
    }
    isOverlong = false;
    if (body) {
        // 1$r marks a valid request and 0$r an invalid one. The introducer and terminator follow
        // the 8-bit setting, unlike the XTGETTCAP replies.
        t.sendResponse(t.dcsBytes(), "1$r" + *body, t.stBytes());
        return;
    }
    t.sendResponse(t.dcsBytes(), "0$r", t.stBytes());
    t.logInfo("Unknown DCS + " + request);
}

} // namespace vorlith
