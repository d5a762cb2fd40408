/*
 * Parses, stores, displays and matches keyboard shortcuts. A stored text becomes modifiers and a
 * key, a key press becomes a key name, and both are then turned into a Chord, the common form in
 * which they are compared. Shift has to be treated alike on both sides, so both pass their key
 * through chordKey. The two matching functions work out the pressed chord once and compare it with
 * each candidate in turn, taking parsed bindings from a per-thread cache.
 */
#include "app/model/preferences/TerminalKeyBinding.h"

#include "app/model/EnumCases.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

namespace {

constexpr std::string_view charPrefix = "char:";

// The order here fixes the order of modifiers in storageText, and displayText picks its symbols by
// the same index. The texts in isReserved have to follow this order too, or they would not be
// found.
constexpr std::array<std::pair<TerminalKeyBinding::Modifier, std::string_view>, 4> modifierNames{{
    {TerminalKeyBinding::control, "control"},
    {TerminalKeyBinding::option, "option"},
    {TerminalKeyBinding::shift, "shift"},
    {TerminalKeyBinding::command, "command"},
}};

// Plus needs a name of its own because "+" separates the pieces of a stored binding.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> namedKeys{{
    {"left", "\u2190"},
    {"right", "\u2192"},
    {"up", "\u2191"},
    {"down", "\u2193"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page Up"},
    {"pagedown", "Page Down"},
    {"plus", "+"},
}};

std::optional<std::string_view> namedKeyDisplay(std::string_view key)
{
    for (const auto& [name, display] : namedKeys)
        if (name == key)
            return display;
    return std::nullopt;
}

// The root locale keeps the result independent of the user's language: "i" becomes "I" even where
// Turkish rules would give a dotted capital.
std::string upperCased(std::string_view text)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// Whether `text` is exactly one grapheme cluster.
bool isOneCharacter(std::string_view text) { return text::graphemeCount(text) == 1; }

bool needsModifier(std::string_view key) { return key != "home" && key != "end"; }

// Shift is left out because Shift with a letter is ordinary typing, so it does not count as the
// modifier a key needs.
constexpr std::uint8_t nonShift = TerminalKeyBinding::control | TerminalKeyBinding::option
                                  | TerminalKeyBinding::command;

// The unshifted symbol of a shifted one on a US keyboard.
std::string_view unshifted(std::string_view c)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> table{{
        {"!", "1"}, {"@", "2"},  {"#", "3"}, {"$", "4"}, {"%", "5"}, {"^", "6"},  {"&", "7"},
        {"*", "8"}, {"(", "9"},  {")", "0"}, {"{", "["}, {"}", "]"}, {"_", "-"},  {"+", "="},
        {":", ";"}, {"\"", "'"}, {"<", ","}, {">", "."}, {"?", "/"}, {"|", "\\"}, {"~", "`"},
    }};
    for (const auto& [from, to] : table)
        if (from == c)
            return to;
    return c;
}

// Gives the key in the form used for comparing. With Shift, "plus" becomes "char:=" and "char:!"
// becomes "char:1", while named keys and symbols outside the table stay as they are. Without Shift
// nothing changes, so "plus" stays "plus".
std::string chordKey(const std::string& key, bool shift)
{
    if (!shift)
        return key;
    if (key == "plus")
        return "char:=";
    if (key.starts_with(charPrefix))
        return std::string(charPrefix) + std::string(unshifted(std::string_view(key).substr(charPrefix.size())));
    return key;
}

} // namespace

std::optional<TerminalKeyBinding> TerminalKeyBinding::parse(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // start may equal the size: a text ending in "+" then yields one last, empty piece, which is
    // dropped.
    while (start <= text.size()) {
        const auto end = text.find('+', start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty())
            pieces.push_back(text::lowercased(piece));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (pieces.empty())
        return std::nullopt;

    TerminalKeyBinding binding;
    binding.key = pieces.back();
    if (!namedKeyDisplay(binding.key)) {
        // 5 is the length of "char:". The text "char:+" is refused here, because splitting at "+"
        // leaves nothing after the prefix.
        if (!binding.key.starts_with(charPrefix) || !isOneCharacter(std::string_view(binding.key).substr(5)))
            return std::nullopt;
    }
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        bool known = false;
        for (const auto& [flag, name] : modifierNames) {
            if (pieces[i] == name) {
                binding.modifiers |= flag;
                known = true;
            }
        }
        // One unknown modifier rejects the whole text, while a repeated one changes nothing
        // because the flags are or-ed.
        if (!known)
            return std::nullopt;
    }
    if (needsModifier(binding.key) && (binding.modifiers & nonShift) == 0)
        return std::nullopt;
    return binding;
}

std::string TerminalKeyBinding::storageText(const TerminalKeyBinding& binding)
{
    std::string out;
    for (const auto& [flag, name] : modifierNames) {
        if (binding.has(flag)) {
            out += name;
            out += '+';
        }
    }
    return out + binding.key;
}

std::string TerminalKeyBinding::displayText(const TerminalKeyBinding& binding)
{
    static constexpr std::array<std::string_view, 4> symbols{"\u2303", "\u2325", "\u21E7", "\u2318"};
    std::string out;
    for (std::size_t i = 0; i < modifierNames.size(); ++i)
        if (binding.has(modifierNames[i].first))
            out += symbols[i];
    if (const auto named = namedKeyDisplay(binding.key))
        return out + std::string(*named);
    // The size test keeps substr from throwing on a key shorter than the prefix, which a binding
    // not made by parse can hold.
    return out + upperCased(binding.key.size() > 5 ? std::string_view(binding.key).substr(5) : std::string_view{});
}

std::optional<std::string> TerminalKeyBinding::keyEquivalent(const TerminalKeyBinding& binding)
{
    // Has to come before the table lookup, which would return the word "plus".
    if (binding.key == "plus")
        return "+";
    if (namedKeyDisplay(binding.key))
        return binding.key;
    if (binding.key.starts_with(charPrefix) && binding.key.size() > charPrefix.size())
        return binding.key.substr(charPrefix.size());
    return std::nullopt;
}

bool TerminalKeyBinding::isReserved(const TerminalKeyBinding& binding)
{
    // storageText writes the modifiers in one fixed order, so a single spelling of each
    // combination is enough.
    static const std::set<std::string> reserved = [] {
        std::set<std::string> set{
            "command+char:q", "command+char:h",       "option+command+char:h", "command+char:m",
            "command+char:,", "command+char:n",       "option+command+char:s", "option+command+char:o",
            "command+char:c", "command+char:v",       "command+char:x",        "command+char:a",
            "command+char:z", "shift+command+char:z",
        };
        for (char digit = '1'; digit <= '9'; ++digit)
            set.insert(std::string("command+char:") + digit);
        return set;
    }();
    return reserved.contains(storageText(binding));
}

// "command+char:1" becomes ctrl, shift and "char:1". The key is worked out last because it depends
// on c.shift, which Command sets even when the binding has no shift flag.
TerminalKeyBinding::Chord TerminalKeyBinding::chord(const TerminalKeyBinding& binding)
{
    Chord c;
    c.ctrl = binding.has(command) || binding.has(control);
    c.shift = binding.has(command) || binding.has(shift);
    c.alt = binding.has(option);
    c.key = chordKey(binding.key, c.shift);
    return c;
}

std::optional<std::string> TerminalKeyBinding::keyName(const TerminalKeyEvent& event)
{
    // A named key outside the table gives no name at all; its characters are not tried instead.
    if (event.namedKey)
        return namedKeyDisplay(*event.namedKey) ? event.namedKey : std::nullopt;
    const std::string c = text::lowercased(event.characters);
    // Empty text ends here as well, so the code below has a first code point to read.
    if (!isOneCharacter(c))
        return std::nullopt;
    const auto u = icu::UnicodeString::fromUTF8(c);
    // Refuses ASCII control characters, DEL and whatever starts with a code point above 0xF6FF.
    if (u.char32At(0) > 0xF6FF || u.char32At(0) < 0x20 || u.char32At(0) == 0x7F)
        return std::nullopt;
    if (c == "+")
        return std::string("plus");
    return std::string(charPrefix) + c;
}

std::optional<TerminalKeyBinding::Chord> TerminalKeyBinding::chord(const TerminalKeyEvent& event)
{
    // A binding has no modifier for meta, so a press with it held can match none.
    if (event.meta)
        return std::nullopt;
    const auto name = keyName(event);
    if (!name)
        return std::nullopt;
    return Chord{event.ctrl, event.shift, event.alt, chordKey(*name, event.shift)};
}

std::optional<TerminalKeyBinding> TerminalKeyBinding::fromEvent(const TerminalKeyEvent& event)
{
    if (event.meta)
        return std::nullopt;
    const auto name = keyName(event);
    if (!name)
        return std::nullopt;
    TerminalKeyBinding binding;
    // Ctrl with Shift is tested first and sets command alone, so a recorded binding does not carry
    // control or shift beside command.
    if (event.ctrl && event.shift)
        binding.modifiers |= command;
    else if (event.ctrl)
        binding.modifiers |= control;
    else if (event.shift)
        binding.modifiers |= shift;
    if (event.alt)
        binding.modifiers |= option;
    // With Command the key is the unshifted one: Ctrl+Shift+1 records "command+char:1".
    binding.key = chordKey(*name, event.shift);
    // Shift+Home is kept as "shift+home", whereas Shift+Left is refused.
    if (needsModifier(binding.key) && (binding.modifiers & nonShift) == 0)
        return std::nullopt;
    return binding;
}

bool TerminalKeyBinding::matches(const TerminalKeyBinding& binding, const TerminalKeyEvent& event)
{
    const auto pressed = chord(event);
    return pressed && *pressed == chord(binding);
}

const TerminalKeyBinding& TerminalKeyBinding::defaultLineStart()
{
    // Parsed on the first call and kept. The default text has to be one that parse accepts, since
    // the result is dereferenced without a check.
    static const TerminalKeyBinding binding = *parse(defaultLineStartShortcut);
    return binding;
}

const TerminalKeyBinding& TerminalKeyBinding::defaultLineEnd()
{
    static const TerminalKeyBinding binding = *parse(defaultLineEndShortcut);
    return binding;
}

std::string_view titleKey(TerminalAppShortcutAction action)
{
    switch (action) {
    case TerminalAppShortcutAction::newTab: return "action.new_tab";
    case TerminalAppShortcutAction::closeTab: return "action.close_tab";
    case TerminalAppShortcutAction::commandPalette: return "command_palette.title";
    case TerminalAppShortcutAction::searchCommands: return "action.search_commands";
    case TerminalAppShortcutAction::previousTab: return "action.previous_tab";
    case TerminalAppShortcutAction::nextTab: return "action.next_tab";
    }
    return "";
}

namespace {

// The bindings are looked at on every key press: each text is parsed once (the parse asks ICU
// whether the key is one character).
std::optional<TerminalKeyBinding> parsedOnce(const std::string& text)
{
    // Texts that fail to parse are remembered too, so they are not parsed again on every press.
    // Each thread has its own map and needs no lock. Callers get a copy, which a later clear
    // cannot invalidate.
    thread_local std::unordered_map<std::string, std::optional<TerminalKeyBinding>> parsed;
    if (const auto found = parsed.find(text); found != parsed.end())
        return found->second;
    if (parsed.size() >= 256)
        parsed.clear(); // texts typed into the settings one by one
    return parsed.emplace(text, TerminalKeyBinding::parse(text)).first->second;
}

} // namespace

std::optional<TerminalAppShortcutAction>
matchingAppShortcut(const TerminalKeyEvent& event,
                    const std::function<std::string(TerminalAppShortcutAction)>& currentText)
{
    // The pressed chord once (its key name asks ICU), not once per binding.
    const auto pressed = TerminalKeyBinding::chord(event);
    if (!pressed)
        return std::nullopt;
    // When two actions share a chord, the earlier case wins. The texts are asked for on each call,
    // so a changed shortcut works from the next press.
    for (const auto action : allCasesOf<TerminalAppShortcutAction>()) {
        const auto binding = parsedOnce(currentText(action));
        if (binding && TerminalKeyBinding::chord(*binding) == *pressed)
            return action;
    }
    return std::nullopt;
}

std::string_view lineNavigationBytes(TerminalLineNavigationAction action)
{
    return action == TerminalLineNavigationAction::lineStart ? std::string_view("\x01", 1)
                                                             : std::string_view("\x05", 1);
}

std::optional<TerminalLineNavigationAction>
matchingLineNavigation(const TerminalKeyEvent& event, std::string_view lineStartText, std::string_view lineEndText)
{
    const auto pressed = TerminalKeyBinding::chord(event);
    if (!pressed)
        return std::nullopt;
    // The line start is tested first and wins when both texts give the same chord; a text that
    // does not parse matches nothing.
    if (const auto b = parsedOnce(std::string(lineStartText)); b && TerminalKeyBinding::chord(*b) == *pressed)
        return TerminalLineNavigationAction::lineStart;
    if (const auto b = parsedOnce(std::string(lineEndText)); b && TerminalKeyBinding::chord(*b) == *pressed)
        return TerminalLineNavigationAction::lineEnd;
    return std::nullopt;
}

} // namespace corvane
