/*
 * Answers a program's questions about the terminal's identity and status. The handlers choose a
 * reply from the first parameter, the cursor, the palette or the options and pass it to
 * sendResponse, mostly with the introducer for the current 7-bit or 8-bit setting. Some answers
 * are computed, such as the cursor position, while others are fixed strings. Requests that a
 * handler does not know get no reply, and the two attribute handlers log them.
 */
#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/base/VorlithBuildInfo.h"

#include <algorithm>

// Device status (DSR), device attributes (DA) and the version report (XTVERSION).

namespace vorlith {

namespace {

// compare clips the range to the text, so a text shorter than the prefix is simply unequal and not
// an error.
bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Drops control bytes and anything beyond ASCII, because the result goes inside a DCS string,
// which an ESC byte would cut short. A missing text gives an empty string.
std::string printableAscii(const std::optional<std::string>& text)
{
    std::string kept;
    if (text)
        for (const char c : *text)
            if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 126)
                kept += c;
    return kept;
}

} // namespace

// Joins the parts that have printable content and ends with a colon: version v1.2, commit abc and
// build 7 give "Vorlith 1.2-abc+7:".
std::string Terminal::versionName(const std::optional<std::string>& version, const std::optional<std::string>& commit,
                                  const std::optional<std::string>& build)
{
    std::string name = "Vorlith";
    std::string v = printableAscii(version);
    if (!v.empty() && v.front() == 'v')
        v.erase(0, 1);
    if (!v.empty())
        name += " " + v;
    const std::string c = printableAscii(commit);
    if (!c.empty())
        name += "-" + c;
    const std::string b = printableAscii(build);
    // A build named unknown is left out just like an empty one.
    if (!b.empty() && b != "unknown")
        name += "+" + b;
    name += ":";
    // Cut to 255 characters plus a new colon, so the result is at most 256 long and still ends in
    // a colon.
    if (name.size() > 256)
        name = name.substr(0, 255) + ":";
    return name;
}

void Terminal::reportColorScheme()
{
    sendResponse(controlSequenceIntroducer(), palette.colorScheme == TerminalColorScheme::dark ? "?997;1n" : "?997;2n",
                 {});
}

// DSR
void Terminal::deviceStatus(const CsiParameters& p)
{
    const Buffer& b = *_buffer;
    const int64_t first = p.valueOr(0, 0);
    if (first == 5) {
        sendResponse(controlSequenceIntroducer(), "0n", {});
    } else if (first == 6) { // CPR
        // With origin mode on, rows count from the top of the scroll region. A cursor above it
        // would give zero or less: y = 2 with scrollTop 5 gives -2, which is raised to 1.
        const int64_t row = std::max<int64_t>(b.y() + 1 - (modes.originMode ? b.scrollTop() : 0), 1);
        // The column is capped at the last one before 1 is added: x = 80 on an 80-column screen
        // reports 80, not 81.
        const int64_t col = std::max<int64_t>(std::min(b.x(), _cols - 1) + 1 - (modes.originMode ? b.marginLeft() : 0),
                                              1);
        sendResponse(controlSequenceIntroducer(), std::to_string(row) + ";" + std::to_string(col) + "R", {});
    }
}

// DECDSR
void Terminal::privateDeviceStatus(const CsiParameters& p)
{
    const Buffer& b = *_buffer;
    const std::vector<uint8_t> csi = controlSequenceIntroducer();
    switch (p.valueOr(0, 0)) {
    case 6: { // DECXCPR
        const int64_t row = b.y() + 1 - (modes.originMode ? b.scrollTop() : 0);
        // Here the left margin is subtracted only when origin mode and margin mode are both on.
        const int64_t col = std::max<int64_t>(
            std::min(b.x(), _cols - 1) + 1 - (modes.originMode && modes.marginMode ? b.marginLeft() : 0), 1);
        sendResponse(csi, "?" + std::to_string(row) + ";" + std::to_string(col) + ";1R", {});
        break;
    }
    case 15: sendResponse(csi, "?10n", {}); break;
    case 25: sendResponse(csi, "?21n", {}); break;
    case 26: sendResponse(csi, "?27;1;0;0n", {}); break;
    case 55: sendResponse(csi, "?53n", {}); break;
    case 56: sendResponse(csi, "?57;1n", {}); break;
    case 62: sendResponse(csi, "0*{", {}); break; // DECMSR
    case 63: {                                    // DECCKSR
        // Introducer and terminator are chosen by the same flag, so both ends of the string have
        // the same width.
        const std::vector<uint8_t> dcs = cc.send8bit ? std::vector<uint8_t>{0x90} : std::vector<uint8_t>{0x1B, 'P'};
        const std::vector<uint8_t> st = cc.send8bit ? std::vector<uint8_t>{0x9C} : std::vector<uint8_t>{0x1B, '\\'};
        // The request's own number is echoed, so a program can pair the reply with its request,
        // while the checksum digits are constant. Request 63;5 is answered 5!~0000.
        sendResponse(dcs, std::to_string(p.valueOr(1, 0)) + "!~0000", st);
        break;
    }
    case 75: sendResponse(csi, "?70n", {}); break;
    case 85: sendResponse(csi, "?83n", {}); break;
    case 996: reportColorScheme(); break;
    case 998: sendVisibilityReport(); break;
    default: break;
    }
}

// Primary DA, also DECID
void Terminal::deviceAttributes(const CsiParameters& p)
{
    if (p.valueOr(0, 0) >= 1) {
        logInfo("SendDeviceAttributes got " + parameterText(p) + " and ");
        return;
    }
    const std::vector<uint8_t> csi = controlSequenceIntroducer();
    const std::string& name = _options.termName;
    // The reply depends on how the configured name starts, so xterm-256color takes the first
    // branch. The extra 4 announces sixel support. A name that matches no prefix gets no reply.
    if (startsWith(name, "xterm"))
        sendResponse(csi, _options.enableSixelReported ? "?65;4;1;2;6;21;22;17;28c" : "?65;1;2;6;21;22;17;28c", {});
    else if (startsWith(name, "screen") || startsWith(name, "rxvt-unicode"))
        sendResponse(csi, "?1;2c", {});
    else if (startsWith(name, "linux"))
        sendResponse(csi, "?6c", {});
}

// Secondary DA
void Terminal::secondaryDeviceAttributes(const CsiParameters& p)
{
    if (p.valueOr(0, 0) >= 1) {
        logInfo("SendDeviceAttributes got " + parameterText(p) + " and >");
        return;
    }
    sendResponse(controlSequenceIntroducer(), ">65;20;1c", {});
}

// XTVERSION
void Terminal::reportVersion(const CsiParameters& p)
{
    // Exactly one parameter with the value 0 is accepted; other forms are dropped without a log
    // line.
    if (!(p.count() == 1 && p[0] == 0))
        return;
    // No version is passed, so the reported name carries at most commit and build.
    const std::string name = versionName(std::nullopt, std::string(VorlithBuildInfo::commit),
                                         std::string(VorlithBuildInfo::buildIdentifier()));
    // Fixed 7-bit forms, used whatever cc.send8bit says.
    static constexpr uint8_t dcs[] = {0x1B, 'P'};
    static constexpr uint8_t st[] = {0x1B, '\\'};
    sendResponse(dcs, ">|" + name, st);
}

} // namespace vorlith
