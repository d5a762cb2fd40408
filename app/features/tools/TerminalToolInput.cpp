#include "app/features/tools/TerminalToolInput.h"

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <array>

namespace corvane::TerminalToolInput {

namespace {

struct NamedKey {
    std::string_view name;
    std::string_view bytes;
};

constexpr std::array<NamedKey, 30> namedKeys{{
    {"enter", "\r"},       {"return", "\r"},      {"linefeed", "\n"}, {"newline", "\n"},     {"lf", "\n"},
    {"tab", "\t"},         {"escape", "\x1b"},    {"esc", "\x1b"},    {"backspace", "\x7f"}, {"delete", "\x7f"},
    {"ctrl-c", "\x03"},    {"control-c", "\x03"}, {"ctl-c", "\x03"},  {"c-c", "\x03"},       {"ctrl-d", "\x04"},
    {"control-d", "\x04"}, {"ctl-d", "\x04"},     {"c-d", "\x04"},    {"ctrl-z", "\x1a"},    {"control-z", "\x1a"},
    {"ctl-z", "\x1a"},     {"c-z", "\x1a"},       {"ctrl-l", "\x0c"}, {"control-l", "\x0c"}, {"ctl-l", "\x0c"},
    {"c-l", "\x0c"},       {"up", "\x1b[A"},      {"down", "\x1b[B"}, {"right", "\x1b[C"},   {"left", "\x1b[D"},
}};

} // namespace

std::optional<Bytes> namedKeyBytes(std::string_view name)
{
    // Names are matched only as valid UTF-8; anything else names no key.
    if (!text::isValidUtf8(name))
        return std::nullopt;
    std::string normalized = text::lowercased(text::trimmed(name));
    std::replace(normalized.begin(), normalized.end(), '_', '-');
    for (const auto& key : namedKeys)
        if (key.name == normalized)
            return Bytes(key.bytes.begin(), key.bytes.end());
    return std::nullopt;
}

std::string namedKeyList()
{
    std::string list;
    for (const auto& key : namedKeys)
        list += (list.empty() ? "" : ", ") + std::string(key.name);
    return list;
}

std::optional<Bytes> inputBytes(const std::optional<std::string>& text, const std::optional<std::string>& key,
                                const std::optional<Bytes>& bytes)
{
    if (bytes && !bytes->empty())
        return bytes;
    if (key && !key->empty())
        return namedKeyBytes(*key);
    if (!text)
        return std::nullopt;
    return Bytes(text->begin(), text->end());
}

std::optional<TerminalToolMouseButton> mouseButton(std::string_view text)
{
    for (const auto button :
         {TerminalToolMouseButton::left, TerminalToolMouseButton::middle, TerminalToolMouseButton::right})
        if (mouseButtonText(button) == text)
            return button;
    return std::nullopt;
}

std::string_view mouseButtonText(TerminalToolMouseButton button)
{
    switch (button) {
    case TerminalToolMouseButton::left: return "left";
    case TerminalToolMouseButton::middle: return "middle";
    case TerminalToolMouseButton::right: return "right";
    }
    return "left";
}

} // namespace corvane::TerminalToolInput
