#include "Vorlith/protocols/KittyClipboardProtocol.h"

#include "Vorlith/terminal/Terminal.h"
#include "common/Base64.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vorlith {

namespace {

constexpr int64_t pasteEventsMode = 5522;

uint8_t readBit(KittyClipboardLocation location) noexcept
{
    return location == KittyClipboardLocation::primary ? KittyClipboardCapabilities::readPrimary
                                                       : KittyClipboardCapabilities::readStandard;
}

uint8_t writeBit(KittyClipboardLocation location) noexcept
{
    return location == KittyClipboardLocation::primary ? KittyClipboardCapabilities::writePrimary
                                                       : KittyClipboardCapabilities::writeStandard;
}

// One OSC 5522 message: ESC ] 5522;body ESC \ (always 7-bit, never BEL).
void appendMessage(std::vector<uint8_t>& out, std::string_view body)
{
    static constexpr std::string_view prefix = "\x1b]5522;";
    static constexpr std::string_view terminator = "\x1b\\";
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), terminator.begin(), terminator.end());
}

// The list of available MIME types; a paste event names the primary clipboard and carries
// its token.
std::vector<uint8_t> listReply(const std::vector<std::string>& mimeTypes, KittyClipboardLocation location,
                               const std::optional<std::string>& token)
{
    std::string ok = "type=read:status=OK";
    if (location == KittyClipboardLocation::primary)
        ok += ":loc=primary";
    if (token && !token->empty())
        ok += ":pw=" + corvane::base64Encode(*token);
    std::string data = "type=read:status=DATA:mime=Lg==;"; // "." in base64
    if (!mimeTypes.empty()) {
        std::string list;
        for (size_t i = 0; i < mimeTypes.size(); ++i)
            list += (i ? " " : "") + mimeTypes[i];
        data += corvane::base64Encode(list + "\n");
    }
    std::vector<uint8_t> out;
    appendMessage(out, ok);
    appendMessage(out, data);
    appendMessage(out, "type=read:status=DONE");
    return out;
}

uint64_t tokenLifetime(const std::optional<double>& expiresAfter)
{
    constexpr uint64_t maximum = KittyClipboardProtocol::maximumPasteTokenLifetimeNanoseconds;
    if (!expiresAfter || std::isnan(*expiresAfter))
        return maximum;
    const double seconds = std::clamp(*expiresAfter, 0.0, 30.0);
    return std::min(maximum, static_cast<uint64_t>(seconds * 1e9));
}

} // namespace

KittyClipboardProtocol::KittyClipboardProtocol(Terminal& terminal) : terminal_(&terminal)
{
    if (const auto host = terminal.delegate())
        lastCapabilities_ = host->kittyClipboardCapabilities(terminal);
}

void KittyClipboardProtocol::capabilitiesChanged()
{
    if (!terminal_)
        return;
    const auto host = terminal_->delegate();
    const KittyClipboardCapabilities capabilities = host ? host->kittyClipboardCapabilities(*terminal_)
                                                         : KittyClipboardCapabilities{};
    if (capabilities == lastCapabilities_)
        return;
    const bool hadStandard = lastCapabilities_.contains(KittyClipboardCapabilities::standard);
    lastCapabilities_ = capabilities;
    std::erase_if(tokens_, [&](const PasteToken& t) { return !capabilities.contains(readBit(t.location)); });
    const bool hasStandard = capabilities.contains(KittyClipboardCapabilities::standard);
    if (hadStandard == hasStandard)
        return;
    if (!hasStandard)
        reset();
    terminal_->setSavableMode(pasteEventsMode, false);
    terminal_->savedPrivateModes.erase(pasteEventsMode);
}

bool KittyClipboardProtocol::isAllowed(KittyClipboardPermissionDirection direction, KittyClipboardLocation location)
{
    if (!terminal_)
        return false;
    const KittyClipboardPolicy policy = terminal_->options().kittyClipboardPolicy;
    const bool reading = direction == KittyClipboardPermissionDirection::read;
    if (!policy.contains(reading ? KittyClipboardPolicy::read : KittyClipboardPolicy::write))
        return false;
    capabilitiesChanged();
    return lastCapabilities_.contains(reading ? readBit(location) : writeBit(location));
}

bool KittyClipboardProtocol::pasteEventsPossible(KittyClipboardLocation location)
{
    if (!terminal_ || !terminal_->kittyPasteEventsEnabled)
        return false;
    if (!terminal_->options().kittyClipboardPolicy.contains(KittyClipboardPolicy::all))
        return false;
    capabilitiesChanged();
    // The refresh may have turned paste events off.
    if (!terminal_->kittyPasteEventsEnabled || !lastCapabilities_.contains(KittyClipboardCapabilities::standard))
        return false;
    return isAllowed(KittyClipboardPermissionDirection::read, location);
}

bool KittyClipboardProtocol::sendPasteEventIfPossible(const TerminalClipboardSnapshot& snapshot)
{
    return terminal_ && pasteEventsPossible(snapshot.location) && sendPasteEvent(snapshot);
}

bool KittyClipboardProtocol::sendPasteEvent(const TerminalClipboardSnapshot& snapshot)
{
    if (!terminal_)
        return false;
    const auto& generator = terminal_->kittyClipboardTokenGenerator;
    const std::optional<std::string> token = generator ? generator() : std::nullopt;
    const std::vector<uint8_t> message = listReply(snapshot.mimeTypes, snapshot.location, token);
    const auto host = terminal_->delegate();
    if (!host || !host->sendKittyPaste(*terminal_, message))
        return false;
    if (terminal_->scanSentInput(message) && terminal_->buffer().semanticInput == SemanticInputState::armed)
        terminal_->buffer().semanticInput = SemanticInputState::submitted;
    if (token)
        registerToken(*token, snapshot);
    return true;
}

void KittyClipboardProtocol::reset()
{
    tokens_.clear();
}

void KittyClipboardProtocol::detach() noexcept
{
    terminal_ = nullptr;
    tokens_.clear();
}

void KittyClipboardProtocol::registerToken(const std::string& token, const TerminalClipboardSnapshot& snapshot)
{
    const uint64_t current = now();
    expireTokens(current);
    while (tokens_.size() >= maximumPasteTokens)
        tokens_.erase(tokens_.begin());
    PasteToken entry;
    entry.token.assign(token.begin(), token.end());
    entry.location = snapshot.location;
    entry.snapshot = snapshot;
    entry.deadline = current + tokenLifetime(snapshot.expiresAfter);
    tokens_.push_back(std::move(entry));
}

void KittyClipboardProtocol::expireTokens(uint64_t current)
{
    std::erase_if(tokens_, [&](const PasteToken& t) { return t.deadline <= current; });
}

uint64_t KittyClipboardProtocol::now() const
{
    const auto& clock = terminal_->kittyClipboardClock;
    return clock ? clock() : Terminal::defaultClipboardClock();
}

} // namespace vorlith
