/*
 * Assembles replies into one byte sequence and hands them to the host. The overloads that join
 * parts copy them into a single buffer and end in the byte-span overload, which checks for replay
 * and calls the host. The four introducer getters read cc.send8bit at the time of the call, so a
 * changed setting affects the next reply.
 */
#include "Vorlith/terminal/Terminal.h"

// The reply path beside sendResponse(prefix, text, suffix): whole byte arrays, texts, joined
// values, and the C1 introducers in the form cc selects.

namespace vorlith {

namespace {

constexpr uint8_t csi7[] = {0x1B, '['};
constexpr uint8_t osc7[] = {0x1B, ']'};
constexpr uint8_t dcs7[] = {0x1B, 'P'};
constexpr uint8_t st7[] = {0x1B, '\\'};
constexpr uint8_t csi8[] = {0x9B};
constexpr uint8_t osc8[] = {0x9D};
constexpr uint8_t dcs8[] = {0x90};
constexpr uint8_t st8[] = {0x9C};

// The result borrows the text's memory and is valid only as long as that text.
std::span<const uint8_t> asBytes(std::string_view text) noexcept
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

// The span points at a constant array, so it stays valid after the call and after the setting
// changes.
std::span<const uint8_t> Terminal::csiBytes() const noexcept
{
    return cc.send8bit ? std::span<const uint8_t>(csi8) : std::span<const uint8_t>(csi7);
}
std::span<const uint8_t> Terminal::oscBytes() const noexcept
{
    return cc.send8bit ? std::span<const uint8_t>(osc8) : std::span<const uint8_t>(osc7);
}
std::span<const uint8_t> Terminal::dcsBytes() const noexcept
{
    return cc.send8bit ? std::span<const uint8_t>(dcs8) : std::span<const uint8_t>(dcs7);
}
std::span<const uint8_t> Terminal::stBytes() const noexcept
{
    return cc.send8bit ? std::span<const uint8_t>(st8) : std::span<const uint8_t>(st7);
}

void Terminal::sendResponse(std::span<const uint8_t> bytes)
{
    // Replayed output can contain old queries; answering them would send the program replies it
    // did not ask for.
    if (replayingHistory)
        return;
    // lock keeps the host alive during send. Without a host the reply is dropped.
    if (const auto host = tdel.lock())
        host->send(*this, bytes);
}

void Terminal::sendResponse(std::string_view text) { sendResponse(asBytes(text)); }

void Terminal::sendResponse(std::span<const uint8_t> prefix, std::span<const uint8_t> bytes)
{
    // Joined first so that the host receives the reply in one send, not in two pieces.
    std::vector<uint8_t> reply(prefix.begin(), prefix.end());
    reply.insert(reply.end(), bytes.begin(), bytes.end());
    sendResponse(std::span<const uint8_t>(reply));
}

void Terminal::sendResponse(std::span<const uint8_t> prefix, std::string_view text) { sendResponse(prefix, text, {}); }

void Terminal::sendResponse(std::initializer_list<ResponseValue> values)
{
    std::vector<uint8_t> reply;
    for (const auto& value : values) {
        // The last branch treats whatever is neither bytes nor text as uint8_t; another
        // alternative in ResponseValue would make std::get throw there.
        if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value))
            reply.insert(reply.end(), bytes->begin(), bytes->end());
        else if (const auto* text = std::get_if<std::string>(&value))
            reply.insert(reply.end(), text->begin(), text->end());
        else
            reply.push_back(std::get<uint8_t>(value));
    }
    sendResponse(std::span<const uint8_t>(reply));
}

} // namespace vorlith
