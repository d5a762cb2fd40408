/*
 * Cleans, displays and serializes a launch profile. normalized() is the centre: it rebuilds the
 * texts in a copy, and usesDefaultShellSettings() judges that copy and not the raw fields.
 * toJson() and fromJson() carry the fields as they stand, so a caller that wants clean data
 * normalizes before writing and after reading. Two trims are used: one spares line breaks and
 * serves environment names and commands, the other serves the single-value texts.
 */
#include "app/model/profiles/TerminalProfile.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane {

namespace {

// Horizontal white space: general category Zs and the tab, no line breaks.
bool isHorizontalSpace(UChar32 c) { return c == 0x09 || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

// Walks whole code points inward from both ends, so a multi-byte space such as U+00A0 is dropped
// whole. Line breaks stop it: for "\t ls \n" the front loop stops at "l" and the back loop stops
// at once at the line break, which leaves "ls \n".
std::string trimmedHorizontal(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // Ill-formed UTF-8 gives a negative c, which does not count as a space, so trimming stops
        // there and the bytes stay.
        if (!isHorizontalSpace(c))
            break;
        begin = next;
    }
    int32_t end = length;
    // Bounded by begin, so text of spaces alone, where the first loop has already reached the end,
    // gives an empty string and not a negative count.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (!isHorizontalSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string trimmedAll(std::string_view text) { return std::string(text::trimmed(text)); }

} // namespace

std::string titleKey(ProfileShellKind shell) { return "profile.shell." + std::string(toString(shell)); }

std::string titleKey(PromptStyle style) { return "profile.prompt." + std::string(toString(style)); }

std::string TerminalProfile::displayName() const
{
    auto trimmed = trimmedAll(name);
    // The fallback is for display only: name itself stays blank, so the localized text does not
    // get into the stored profile.
    return trimmed.empty() ? L10n::string("profile.untitled") : trimmed;
}

TerminalProfile TerminalProfile::normalized() const
{
    // Starting from a copy carries the id, the enum choices, the flags and sortIndex over
    // unchanged; only the texts are rebuilt below.
    TerminalProfile out = *this;
    out.environment.clear();
    for (const auto& [key, value] : environment) {
        auto trimmed = trimmedHorizontal(key);
        // A name holding "=" could not survive the editor's text form: name "A=B" with value "c"
        // becomes the line "A=B=c", which reads back as "A" with value "B=c".
        if (trimmed.empty() || trimmed.find('=') != std::string::npos)
            continue;
        // Trimming can make two names equal. With " A" set to 1 and "A" set to 2, the space sorts
        // before the letter, so " A" comes first and 1 stays.
        out.environment.emplace(std::move(trimmed), value); // the first of two equal names stays
    }
    out.name = trimmedAll(name);
    out.customShellPath = trimmedAll(customShellPath);
    out.customPrompt = trimmedAll(customPrompt);
    out.workingDirectory = trimmedAll(workingDirectory);
    out.startupCommands.clear();
    for (const auto& command : startupCommands) {
        // Commands keep their order and their duplicates, since they run as a sequence and not as
        // a set.
        auto trimmed = trimmedHorizontal(command);
        if (!trimmed.empty())
            out.startupCommands.push_back(std::move(trimmed));
    }
    return out;
}

bool TerminalProfile::usesDefaultShellSettings() const
{
    // Judged after cleaning, so an environment of blank names or a list of blank commands still
    // counts as default.
    const auto n = normalized();
    return n.shell == ProfileShellKind::login && n.promptStyle == PromptStyle::system && n.environment.empty()
           && n.startupCommands.empty() && n.workingDirectory.empty();
}

TerminalProfile TerminalProfile::builtInDefault()
{
    TerminalProfile profile;
    // Each call makes a new id, so two built-in defaults do not compare equal.
    profile.id = Uuid::random();
    profile.name = L10n::string("profile.default.name");
    profile.isDefault = true;
    return profile;
}

Json TerminalProfile::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    // The keys must match those fromJson() reads. Since a missing key is accepted there, a key
    // renamed on one side only would silently read back as its fallback.
    put(j, "id", id, coding);
    put(j, "name", name, coding);
    put(j, "shell", shell, coding);
    put(j, "customShellPath", customShellPath, coding);
    put(j, "promptStyle", promptStyle, coding);
    put(j, "customPrompt", customPrompt, coding);
    put(j, "environment", environment, coding);
    put(j, "startupCommands", startupCommands, coding);
    put(j, "workingDirectory", workingDirectory, coding);
    put(j, "isDefault", isDefault, coding);
    put(j, "isFavorite", isFavorite, coding);
    put(j, "sortIndex", sortIndex, coding);
    return j;
}

TerminalProfile TerminalProfile::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    TerminalProfile p;
    // A profile stored without an id gets a random one, so reading the same JSON twice gives two
    // different ids until the profile is written back.
    p.id = optional<Uuid>(j, "id", coding).value_or(Uuid::random());
    p.name = optional<std::string>(j, "name", coding).value_or("");
    p.shell = optional<ProfileShellKind>(j, "shell", coding).value_or(ProfileShellKind::login);
    p.customShellPath = optional<std::string>(j, "customShellPath", coding).value_or("");
    p.promptStyle = optional<PromptStyle>(j, "promptStyle", coding).value_or(PromptStyle::system);
    p.customPrompt = optional<std::string>(j, "customPrompt", coding).value_or("");
    p.environment = optional<std::map<std::string, std::string>>(j, "environment", coding)
                        .value_or(std::map<std::string, std::string>{});
    p.startupCommands =
        optional<std::vector<std::string>>(j, "startupCommands", coding).value_or(std::vector<std::string>{});
    p.workingDirectory = optional<std::string>(j, "workingDirectory", coding).value_or("");
    p.isDefault = optional<bool>(j, "isDefault", coding).value_or(false);
    p.isFavorite = optional<bool>(j, "isFavorite", coding).value_or(false);
    p.sortIndex = optional<std::int64_t>(j, "sortIndex", coding).value_or(0);
    return p;
}

} // namespace corvane
