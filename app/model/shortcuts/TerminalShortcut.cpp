#include "app/model/shortcuts/TerminalShortcut.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace corvane {

namespace {

constexpr std::string_view referencePrefix = "terminal-shortcut/";

// The text's grapheme clusters, in order.
std::vector<std::string> graphemes(std::string_view text)
{
    std::vector<std::string> out;
    if (text.empty())
        return out;
    const std::u16string units = text::toUtf16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", units.data(), static_cast<int32_t>(units.size()), &status), &ubrk_close);
    if (U_FAILURE(status)) {
        out.emplace_back(text);
        return out;
    }
    std::int32_t start = ubrk_first(breaks.get());
    for (std::int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get())) {
        out.push_back(text::toUtf8(
            std::u16string_view(units).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
        start = end;
    }
    return out;
}

std::optional<int> hexValue(const std::string& character)
{
    if (character.size() != 1)
        return std::nullopt;
    const char c = character[0];
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// "bytes" holds either the escaped text or an array of byte values.
std::string decodeFlexibleBytes(const Json& value)
{
    if (value.is_string())
        return TerminalShortcutTextCodec::decode(value.get<std::string>());
    if (!value.is_array())
        codec::fail(std::string("expected text or an array of byte values, found ") + codec::typeName(value));
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            out.push_back(static_cast<char>(codec::decodeSigned(value[i], 0, 255)));
        } catch (const JsonDecodeError& e) {
            throw e.under("[" + std::to_string(i) + "]");
        }
    }
    return out;
}

} // namespace

TerminalShortcutEvent::TerminalShortcutEvent(Uuid id, std::int64_t delayMilliseconds, std::string bytes,
                                             bool requiresEchoOff, std::optional<std::string> protectedBytesReference,
                                             std::string transientProtectedBytes)
    : id(id), delayMilliseconds(std::max<std::int64_t>(0, delayMilliseconds)),
      bytes(requiresEchoOff ? std::string() : std::move(bytes)), requiresEchoOff(requiresEchoOff),
      protectedBytesReference(std::move(protectedBytesReference)),
      transientProtectedBytes(requiresEchoOff ? std::move(transientProtectedBytes) : std::string())
{}

TerminalShortcutSecretLookup::Lookup& TerminalShortcutSecretLookup::installed()
{
    static Lookup lookup;
    return lookup;
}

std::string TerminalShortcutEvent::playbackBytes(TerminalShortcutPlaybackCache& cache) const
{
    if (!requiresEchoOff)
        return bytes;
    if (!transientProtectedBytes.empty())
        return transientProtectedBytes;
    if (!protectedBytesReference || protectedBytesReference->empty())
        return {};
    const auto& reference = *protectedBytesReference;
    if (const auto cached = cache.find(reference); cached != cache.end())
        return cached->second;
    const auto& lookup = TerminalShortcutSecretLookup::installed();
    auto secret = lookup ? lookup(reference) : std::nullopt;
    if (!secret)
        return {};
    return cache.emplace(reference, std::move(*secret)).first->second;
}

bool TerminalShortcutEvent::hasContent() const
{
    if (requiresEchoOff)
        return !transientProtectedBytes.empty() || (protectedBytesReference && !protectedBytesReference->empty());
    return !bytes.empty();
}

std::string TerminalShortcutEvent::normalizedLineEndings(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out.push_back('\r');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out.push_back('\r');
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

Json TerminalShortcutEvent::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "id", id, c);
    put(j, "delayMilliseconds", delayMilliseconds, c);
    put(j, "requiresEchoOff", requiresEchoOff, c);
    if (requiresEchoOff) {
        j["bytes"] = Json::array();
    } else {
        const auto text = TerminalShortcutTextCodec::encode(bytes);
        j["text"] = text;
        j["bytes"] = text;
    }
    put(j, "protectedBytesReference", protectedBytesReference, c);
    return j;
}

TerminalShortcutEvent TerminalShortcutEvent::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    TerminalShortcutEvent event;
    event.id = required<Uuid>(j, "id", c);
    event.delayMilliseconds = required<std::int64_t>(j, "delayMilliseconds", c);
    event.requiresEchoOff = optional<bool>(j, "requiresEchoOff", c).value_or(false);
    event.protectedBytesReference = optional<std::string>(j, "protectedBytesReference", c);
    if (event.requiresEchoOff)
        return event;
    if (const auto text = optional<std::string>(j, "text", c)) {
        event.bytes = TerminalShortcutTextCodec::decode(*text);
    } else if (const auto it = j.find("bytes"); it != j.end() && !it->is_null()) {
        try {
            event.bytes = decodeFlexibleBytes(*it);
        } catch (const JsonDecodeError& e) {
            throw e.under("bytes");
        }
    }
    return event;
}

std::optional<TerminalShortcutAutomationDenial> TerminalShortcut::automationDenial() const
{
    if (!isPlayable())
        return TerminalShortcutAutomationDenial::notPlayable;
    if (hasProtectedInput)
        return TerminalShortcutAutomationDenial::protectedInput;
    if (!allowsAutomationPlayback)
        return TerminalShortcutAutomationDenial::automationDisabled;
    return std::nullopt;
}

TerminalShortcut TerminalShortcut::normalized() const
{
    TerminalShortcut out = *this;
    const auto trimmedTitle = text::trimmed(title);
    out.title = trimmedTitle.empty() ? L10n::string("shortcut.default_title")
                                     : std::string(text::graphemePrefix(trimmedTitle, maxTitleCharacters));
    out.durationMilliseconds = std::max<std::int64_t>(0, durationMilliseconds);
    std::erase_if(out.events, [](const TerminalShortcutEvent& event) { return !event.hasContent(); });
    out.hasProtectedInput = std::any_of(out.events.begin(), out.events.end(),
                                        [](const TerminalShortcutEvent& event) { return event.requiresEchoOff; });
    return out;
}

std::vector<TerminalShortcut> TerminalShortcut::normalizedList(const std::vector<TerminalShortcut>& shortcuts)
{
    std::vector<TerminalShortcut> out;
    out.reserve(shortcuts.size());
    for (const auto& shortcut : shortcuts) {
        auto clean = shortcut.normalized();
        if (!clean.events.empty())
            out.push_back(std::move(clean));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TerminalShortcut& a, const TerminalShortcut& b) { return a.updatedAt > b.updatedAt; });
    return out;
}

std::string TerminalShortcut::defaultProtectedReference(const Uuid& shortcutID, const Uuid& eventID)
{
    return std::string(referencePrefix) + shortcutID.toString() + "/" + eventID.toString();
}

Json TerminalShortcut::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "id", id, c);
    put(j, "title", title, c);
    put(j, "createdAt", createdAt, c);
    put(j, "updatedAt", updatedAt, c);
    put(j, "durationMilliseconds", durationMilliseconds, c);
    put(j, "events", events, c);
    put(j, "hasProtectedInput", hasProtectedInput, c);
    put(j, "executionContext", executionContext, c);
    put(j, "requiresUserAuthentication", requiresUserAuthentication, c);
    put(j, "allowsAutomationPlayback", allowsAutomationPlayback, c);
    return j;
}

TerminalShortcut TerminalShortcut::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {.id = required<Uuid>(j, "id", c),
            .title = required<std::string>(j, "title", c),
            .createdAt = required<Date>(j, "createdAt", c),
            .updatedAt = required<Date>(j, "updatedAt", c),
            .durationMilliseconds = required<std::int64_t>(j, "durationMilliseconds", c),
            .events = required<std::vector<TerminalShortcutEvent>>(j, "events", c),
            .hasProtectedInput = required<bool>(j, "hasProtectedInput", c),
            .executionContext = optional<TerminalExecutionContext>(j, "executionContext", c),
            .requiresUserAuthentication = optional<bool>(j, "requiresUserAuthentication", c).value_or(false),
            .allowsAutomationPlayback = optional<bool>(j, "allowsAutomationPlayback", c).value_or(true)};
}

std::string TerminalShortcutProtectedInput::id() const
{
    return shortcutID.toString() + ":" + eventID.toString() + ":" + account;
}

bool TerminalShortcutProtectedInput::accountBelongsToShortcut() const
{
    const std::string prefix = std::string(referencePrefix) + shortcutID.toString() + "/";
    return account.starts_with(prefix);
}

std::vector<TerminalShortcutProtectedInput>
TerminalShortcutProtectedInput::list(const std::vector<TerminalShortcut>& shortcuts)
{
    std::vector<TerminalShortcutProtectedInput> out;
    for (const auto& shortcut : TerminalShortcut::normalizedList(shortcuts)) {
        for (std::size_t index = 0; index < shortcut.events.size(); ++index) {
            const auto& event = shortcut.events[index];
            if (!event.requiresEchoOff)
                continue;
            const auto reference = std::string(text::trimmed(event.protectedBytesReference.value_or("")));
            out.push_back({.shortcutID = shortcut.id,
                           .shortcutTitle = shortcut.title,
                           .eventID = event.id,
                           .eventIndex = static_cast<std::int64_t>(index),
                           .account = reference.empty()
                                          ? TerminalShortcut::defaultProtectedReference(shortcut.id, event.id)
                                          : reference});
        }
    }
    return out;
}

namespace TerminalShortcutTextCodec {

std::string encode(std::string_view bytes)
{
    std::string out;
    std::string run;
    const auto flush = [&] {
        out += text::repairedUtf8(run);
        run.clear();
    };
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 32 && byte != 92 && byte != 127) {
            run.push_back(ch);
            continue;
        }
        flush();
        switch (byte) {
        case 9: out += "\\t"; break;
        case 10: out += "\\n"; break;
        case 13: out += "\\r"; break;
        case 27: out += "\\e"; break;
        case 92: out += "\\\\"; break;
        case 127: out += "\\b"; break;
        default: {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        }
        }
    }
    flush();
    return out;
}

std::string decode(std::string_view text)
{
    const auto characters = graphemes(text);
    std::string out;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const auto& character = characters[i];
        if (character == "\x08") {
            out.push_back('\x7f');
            continue;
        }
        if (character != "\\") {
            out += character;
            continue;
        }
        if (i + 1 == characters.size()) {
            out.push_back('\\');
            continue;
        }
        const auto& next = characters[++i];
        if (next == "\\")
            out.push_back('\\');
        else if (next == "n")
            out.push_back('\n');
        else if (next == "r")
            out.push_back('\r');
        else if (next == "t")
            out.push_back('\t');
        else if (next == "e" || next == "E")
            out.push_back('\x1b');
        else if (next == "b")
            out.push_back('\x7f');
        else if (next == "x") {
            const auto high = i + 2 < characters.size() ? hexValue(characters[i + 1]) : std::nullopt;
            const auto low = i + 2 < characters.size() ? hexValue(characters[i + 2]) : std::nullopt;
            if (high && low) {
                out.push_back(static_cast<char>(*high * 16 + *low));
                i += 2;
            } else {
                out += "\\x";
            }
        } else {
            out.push_back('\\');
            out += next;
        }
    }
    return out;
}

} // namespace TerminalShortcutTextCodec

} // namespace corvane
