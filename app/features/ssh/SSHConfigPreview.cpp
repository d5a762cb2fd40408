/*
 * Shows what a launch would write and run, using the same text, alias and socket name builders as
 * the launch. preview only computes the result, while writePreview also creates the folders and
 * writes the file. Both normalize the profile first and pass it to build, which expects it that
 * way.
 */
#include "app/features/ssh/SSHConfigPreview.h"

#include "app/features/ssh/SSHConfigMaterializer.h"
#include "common/PrivateFiles.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane::SSHConfigMaterializer {

namespace {

// Where the launch would put its sockets, without making the folder.
std::string plannedControlSocketDirectory()
{
    // Must choose as controlSocketDirectory does, or the previewed ControlPath would differ from
    // the launched one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(runtime) + "/cvssh";
    return "/tmp/cvssh-" + std::to_string(::getuid());
}

std::size_t nonEmptyLineCount(std::string_view text)
{
    std::size_t count = 0;
    std::size_t start = 0;
    // Runs one step past the end so that a last line without a newline is counted. In "a\r\nb" the
    // gap between \r and \n is empty and adds nothing, giving 2. Lines of blanks alone do count.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            count += i > start;
            start = i + 1;
        }
    return count;
}

SSHConfigPreview build(const SSHConnectionProfile& p, const std::string& socketFolder)
{
    const auto aliases = hostAliases(p);
    SSHConfigPreview preview;
    preview.config = configText(p, aliases, socketFolder + "/" + controlSocketName(p));
    preview.configURL = p.configURL();
    preview.targetAlias = aliases.target;
    // One block for each jump host plus the target's.
    preview.hostBlockCount = p.jumpHosts.size() + 1;
    preview.lineCount = nonEmptyLineCount(preview.config);
    preview.commands = previewCommands(p);
    return preview;
}

} // namespace

// The name and port checks aim at the first hop, the one this machine contacts directly; a target
// behind jump hosts may not be reachable from here. The verbose login still names the target and
// takes its route from the configuration file.
std::vector<SSHConfigPreviewCommand> previewCommands(const SSHConnectionProfile& p)
{
    const auto aliases = hostAliases(p);
    SSHRouteDiagnosticStepKind kind;
    std::string host, alias;
    std::int64_t port = 22;
    if (!p.jumpHosts.empty()) {
        // Jumps are numbered from 1, as in the aliases.
        kind = SSHRouteDiagnosticStepKind::jump(1);
        host = p.jumpHosts.front().host;
        port = p.jumpHosts.front().port;
        alias = aliases.jumps.front();
    } else if (!p.host.empty()) {
        kind = SSHRouteDiagnosticStepKind::target();
        host = p.host;
        port = p.port;
        alias = aliases.target;
    } else {
        return {};
    }
    std::vector<SSHConfigPreviewCommand> commands;
    for (const auto& step :
         {SSHRouteProbeGuideBuilder::dnsStep(kind, host, alias),
          SSHRouteProbeGuideBuilder::portStep(kind, host, port, alias), SSHRouteProbeGuideBuilder::configStep(p),
          SSHRouteProbeGuideBuilder::verboseStep(SSHRouteDiagnosticStepKind::target(), p.displayName(), p.host, p.port,
                                                 aliases.target, p.configURL())})
        commands.push_back({step.title, step.command, step});
    return commands;
}

SSHConfigPreview preview(const SSHConnectionProfile& profile)
{
    return build(profile.normalized(), plannedControlSocketDirectory());
}

SSHConfigPreview writePreview(const SSHConnectionProfile& profile)
{
    const auto p = profile.normalized();
    // The text is built before the folders exist, which works because the planned socket folder
    // follows the same rule as the created one.
    const auto result = build(p, plannedControlSocketDirectory());
    (void)ensureConfigDirectory();
    (void)controlSocketDirectory();
    // Writes the very text that is returned, so the caller shows what is on disk.
    if (const auto error = writePrivateFileAtomically(result.configURL, result.config);
        error != PrivateFileError::none) {
        if (error == PrivateFileError::io)
            throw std::system_error(errno, std::generic_category(), "cannot write " + result.configURL);
        throw SSHConfigError("Corvane.SSHConfig", 2, "cannot write " + result.configURL + ": " + toString(error));
    }
    return result;
}

} // namespace corvane::SSHConfigMaterializer
