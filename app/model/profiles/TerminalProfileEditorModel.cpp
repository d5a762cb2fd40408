/*
 * Holds one profile as editable fields while its editor is open and builds a profile back from
 * them. The constructor flattens the normalized environment and commands into line-based text;
 * makeProfile() parses both texts again and normalizes the result, which save() passes to the save
 * callback. The fields are public and may change between these calls, so blank lines and
 * unfinished entries can stand in the texts until makeProfile() drops them.
 */
#include "app/model/profiles/TerminalProfileEditorModel.h"

#include "runtime-core/text/UnicodeText.h"

namespace corvane {

namespace {

// Tabs and spaces only.
std::string_view trimmedBlanks(std::string_view text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// The views point into text, so its storage must outlive the result. For "a\n\nb" the ends found
// are 1, 2 and 4: the first gives "a", the second is an empty line and is skipped, the third is
// the end of the text and gives "b".
std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

} // namespace

TerminalProfileEditorModel::TerminalProfileEditorModel(const TerminalProfile& profile, CancelHandler onCancel,
                                                       SaveHandler onSave)
    : wasDefault(profile.isDefault), onCancel_(std::move(onCancel)), onSave_(std::move(onSave))
{
    const auto n = profile.normalized();
    id = n.id;
    name = n.name;
    shell = n.shell;
    customShellPath = n.customShellPath;
    promptStyle = n.promptStyle;
    customPrompt = n.customPrompt;
    workingDirectory = n.workingDirectory;
    environmentText = formatEnvironment(n.environment);
    // The line break goes before each command but the first, so the text has no trailing empty
    // line.
    for (std::size_t i = 0; i < n.startupCommands.size(); ++i)
        startupText += (i ? "\n" : "") + n.startupCommands[i];
    makeDefault = n.isDefault;
}

// Repair and trim work on a copy; the name field stays as typed.
bool TerminalProfileEditorModel::canSave() const { return !text::trimmed(text::repairedUtf8(name)).empty(); }

TerminalProfile TerminalProfileEditorModel::makeProfile() const
{
    TerminalProfile profile;
    profile.id = id;
    profile.name = name;
    profile.shell = shell;
    profile.customShellPath = customShellPath;
    profile.promptStyle = promptStyle;
    profile.customPrompt = customPrompt;
    profile.workingDirectory = workingDirectory;
    profile.environment = parseEnvironment(environmentText);
    profile.startupCommands = parseStartupCommands(startupText);
    // A profile that was the default when the editor opened stays so whatever makeDefault says;
    // the default moves only by marking another profile.
    profile.isDefault = wasDefault ? true : makeDefault;
    profile.isFavorite = false;
    profile.sortIndex = 0;
    // The parsers leave some white space in place, such as the blanks around a command;
    // normalizing removes it here.
    return profile.normalized();
}

void TerminalProfileEditorModel::save() const
{
    // The handler may be empty, and calling an empty std::function throws.
    if (canSave() && onSave_)
        onSave_(makeProfile());
}

void TerminalProfileEditorModel::cancel() const
{
    if (onCancel_)
        onCancel_();
}

std::string TerminalProfileEditorModel::formatEnvironment(const std::map<std::string, std::string>& environment)
{
    // std::map orders keys byte by byte, which for UTF-8 is code-point order.
    std::string text;
    for (const auto& [key, value] : environment) {
        if (!text.empty())
            text += '\n';
        text += key + "=" + value;
    }
    return text;
}

std::map<std::string, std::string> TerminalProfileEditorModel::parseEnvironment(std::string_view text)
{
    std::map<std::string, std::string> environment;
    for (const auto rawLine : nonEmptyLines(text)) {
        const auto line = trimmedBlanks(rawLine);
        const auto equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos)
            continue;
        const auto key = trimmedBlanks(line.substr(0, equals));
        if (key.empty())
            continue;
        // Only the first "=" splits, and blanks after it belong to the value: "A = 1=2" gives the
        // name "A" and the value " 1=2". Assigning through the index lets a later line replace an
        // earlier one, unlike emplace() in normalized().
        environment[std::string(key)] = std::string(line.substr(equals + 1));
    }
    return environment;
}

std::vector<std::string> TerminalProfileEditorModel::parseStartupCommands(std::string_view text)
{
    std::vector<std::string> commands;
    for (const auto line : nonEmptyLines(text))
        commands.emplace_back(line);
    return commands;
}

} // namespace corvane
