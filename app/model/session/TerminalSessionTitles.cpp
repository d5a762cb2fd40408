// What a tab shows: its title, second line and state label.
#include "app/model/L10n.h"
#include "app/model/session/LocalMachine.h"
#include "app/model/session/TerminalSession.h"
#include "app/platform/http/Url.h"
#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cctype>

namespace corvane {

namespace {

const IcuRegex& userAtHostPattern()
{
    static const IcuRegex pattern(u"(?:^|[\\s:/])([A-Za-z0-9._-]+)@([A-Za-z0-9._-]+)");
    return pattern;
}

const std::vector<std::string>& localHostNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& candidate : localMachine::hostNameCandidates()) {
            auto name = shortHostName(candidate);
            if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end())
                out.push_back(std::move(name));
        }
        return out;
    }();
    return names;
}

bool isUserOrHostCharacter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_'
           || c == u'-';
}

// The path of a "file:" address (authority, query and fragment left out), or none for other text.
std::optional<std::string> fileURLPath(std::string_view text)
{
    if (text.size() < 5)
        return std::nullopt;
    std::string scheme(text.substr(0, 5));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "file:")
        return std::nullopt;
    std::string_view rest = text.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    return percentDecoded(rest);
}

} // namespace

std::string shortHostName(std::string_view host)
{
    std::string lower = text::lowercased(host);
    std::string stripped;
    for (std::size_t i = 0; i < lower.size();) {
        if (lower.compare(i, 6, ".local") == 0) {
            i += 6;
        } else {
            stripped.push_back(lower[i]);
            ++i;
        }
    }
    std::size_t start = 0;
    while (start < stripped.size()) {
        const auto dot = stripped.find('.', start);
        const auto label = stripped.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!label.empty())
            return label;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return lower;
}

std::optional<std::string> userAtHost(std::string_view text)
{
    const auto utf16 = text::toUtf16(text);
    const auto matches = userAtHostPattern().findAll(utf16);
    if (matches.empty())
        return std::nullopt;
    auto [begin, end] = matches.front();
    if (begin < end && !isUserOrHostCharacter(utf16[begin]))
        ++begin; // the separator before the user
    auto found = text::toUtf8(std::u16string_view(utf16).substr(begin, end - begin));
    if (found.find('@') == std::string::npos)
        return std::nullopt;
    return found;
}

bool isLocalUserAtHost(std::string_view value, std::string_view loginName,
                       const std::vector<std::string>& localHostNames)
{
    const auto at = value.find('@');
    if (at == std::string_view::npos)
        return false;
    const auto user = value.substr(0, at);
    const auto host = value.substr(at + 1);
    if (user.empty() || host.empty())
        return false;
    if (user != loginName)
        return false;
    // A local name equal to the short host, beginning with it or being its beginning: titles
    // often carry a shortened or a longer form of this machine's name.
    const auto shortHost = shortHostName(host);
    return std::any_of(localHostNames.begin(), localHostNames.end(), [&](const std::string& name) {
        return name.starts_with(shortHost) || shortHost.starts_with(name);
    });
}

bool isLocalUserAtHost(std::string_view value)
{
    return isLocalUserAtHost(value, localMachine::loginName(), localHostNames());
}

std::string TerminalSession::defaultTitle() const
{
    return L10n::format("tab.default_title", {static_cast<std::int64_t>(sequence)});
}

std::string TerminalSession::directoryDisplayName() const
{
    const auto& directory = currentDirectory.get();
    if (!directory || directory->empty())
        return "~";
    if (const auto path = fileURLPath(*directory)) {
        auto last = std::string(text::lastPathComponent(*path));
        return last.empty() ? *path : last;
    }
    auto last = std::string(text::lastPathComponent(*directory));
    return last.empty() ? *directory : last;
}

namespace {

// The last path component of the first word of a tab's command; none for a shell tab.
std::optional<std::string> commandProgramName(const TerminalLaunchConfiguration& launch)
{
    if (!launch.isLocalShell())
        return std::nullopt;
    const auto command = launch.command();
    if (command.empty())
        return std::nullopt;
    auto name = std::string(text::lastPathComponent(command.front()));
    if (name.empty())
        return std::nullopt;
    return name;
}

} // namespace

std::string TerminalSession::displayTitle() const
{
    if (const auto name = launchConfiguration.sshDisplayName())
        return *name;
    if (const auto remote = userAtHost(title.get()); remote && !isLocalUserAtHost(*remote))
        return *remote;
    // A tab started with a command is named after its program.
    if (const auto program = commandProgramName(launchConfiguration))
        return *program;
    auto directory = directoryDisplayName();
    if (directory != "~")
        return directory;
    return defaultTitle();
}

std::optional<std::string> TerminalSession::displaySubtitle() const
{
    if (launchConfiguration.isSSH())
        return launchConfiguration.sshSubtitle();
    if (const auto remote = userAtHost(title.get()); remote && !isLocalUserAtHost(*remote))
        return directoryDisplayName();
    if (commandProgramName(launchConfiguration) || displayTitle() == defaultTitle())
        return directoryDisplayName();
    return std::nullopt;
}

std::string TerminalSession::stateLabel() const
{
    const auto& s = state.get();
    if (s.running)
        return "running";
    if (!s.exitCode)
        return "exited";
    return "exited(" + std::to_string(*s.exitCode) + ")";
}

std::string TerminalSession::resolvedTitle() const
{
    const auto& t = title.get();
    return text::trimmed(t).empty() ? defaultTitle() : t;
}

} // namespace corvane
