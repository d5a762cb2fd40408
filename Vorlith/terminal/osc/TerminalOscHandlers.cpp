#include "Vorlith/terminal/Terminal.h"

// OSC 7, OSC 6, OSC 52, OSC 777 and OSC 9: each only parses and hands the request to the host,
// which decides what to do.

namespace vorlith {

namespace {

// The selection letters of OSC 52 (clipboard, primary, secondary, select, cut buffers 0-7).
// The selection is echoed in query replies, which go to the program's input: anything else
// could smuggle text into that input, so it falls back to "c".
bool isSelectionText(std::string_view text) noexcept
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (std::string_view("cpqs01234567").find(c) == std::string_view::npos)
            return false;
    return true;
}

} // namespace

void Terminal::sendOscReply(std::string_view text)
{
    static constexpr uint8_t osc7[] = {0x1B, ']'}, st7[] = {0x1B, '\\'}, osc8[] = {0x9D}, st8[] = {0x9C};
    if (cc.send8bit)
        sendResponse(osc8, text, st8);
    else
        sendResponse(osc7, text, st7);
}

// OSC 7 and OSC 6: a trusted child's UTF-8 text is stored in field and announced.
void Terminal::storeTrustedOscText(std::span<const uint8_t> payload, std::optional<std::string>& field,
                                   void (TerminalDelegate::*updated)(Terminal&))
{
    const auto host = tdel.lock();
    if (!host || !host->isChildTrusted(*this))
        return;
    auto text = osc::utf8Text(payload);
    if (!text)
        return;
    field = std::move(*text);
    ((*host).*updated)(*this);
}

void Terminal::handleCurrentDirectory(std::span<const uint8_t> payload)
{
    storeTrustedOscText(payload, hostCurrentDirectory, &TerminalDelegate::hostCurrentDirectoryUpdated);
}

void Terminal::handleCurrentDocument(std::span<const uint8_t> payload)
{
    storeTrustedOscText(payload, hostCurrentDocument, &TerminalDelegate::hostCurrentDocumentUpdated);
}

void Terminal::handleClipboard(std::span<const uint8_t> payload)
{
    const auto host = tdel.lock();
    if (!host || replayingHistory)
        return;
    const std::string_view text = osc::textOf(payload);
    const size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos)
        return;
    const std::string_view requested = text.substr(0, semicolon);
    const std::string selection = isSelectionText(requested) ? std::string(requested) : std::string("c");
    const std::string_view data = text.substr(semicolon + 1);

    if (data == "?") {
        // The clipboard reaches the program only when the host hands it over.
        if (host->handleClipboardRead(*this, selection))
            return;
        const auto contents = host->clipboardRead(*this);
        if (!contents)
            return;
        sendOscReply("52;" + selection + ";" + osc::encodeBase64(*contents));
        return;
    }
    if (const auto decoded = osc::decodeBase64(osc::bytesOf(data)))
        host->clipboardCopy(*this, *decoded);
}

// OSC 777 ; notify ; title ; body (the body may hold further ";")
void Terminal::handleNotify(std::span<const uint8_t> payload)
{
    const auto text = osc::utf8Text(payload);
    if (!text)
        return;
    const auto items = osc::split(*text, ';');
    if (items.size() < 3 || items[0] != "notify")
        return;
    const auto host = tdel.lock();
    if (!host)
        return;
    const size_t bodyStart = static_cast<size_t>(items[2].data() - text->data());
    host->notify(*this, std::string(items[1]), text->substr(bodyStart));
}

bool Terminal::handleProgressReport(std::span<const uint8_t> payload)
{
    const auto report = parseProgressReport(payload);
    if (!report)
        return false;
    if (const auto host = tdel.lock())
        host->progressReport(*this, *report);
    return true;
}

} // namespace vorlith
