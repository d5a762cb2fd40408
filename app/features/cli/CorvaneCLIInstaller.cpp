/*
 * Composes the bridge script from its text fragments and installs it in the user's home folder.
 * The main fragment is split at its marker, and the dispatcher and the other fragments go in
 * between. The paths and both texts are function-local statics, built on first use and constant
 * for the rest of the process. install() writes to a temporary file beside the target and renames
 * it into place, so a failed write leaves an earlier script untouched.
 */
#include "app/features/cli/CorvaneCLIInstaller.h"

#include "app/features/cli/CorvaneCLIFragments.h"
#include "app/features/tools/TerminalToolPaths.h"
#include "runtime-core/protocol/AppVersion.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// A relative or empty HOME is passed over, since the install path would then depend on the working
// directory; the user database comes next, and the root folder last.
std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// The text around the one placeholder, with the version in its place.
std::string withVersion(std::string_view text)
{
    const auto at = text.find(CorvaneCLIFragments::versionPlaceholder);
    if (at == std::string_view::npos)
        throw std::logic_error("bridge script fragment without its version placeholder");
    std::string out(text.substr(0, at));
    out += AppVersion::value;
    out += text.substr(at + CorvaneCLIFragments::versionPlaceholder.size());
    return out;
}

std::string compose()
{
    // The version goes in before the marker is searched, because it shifts the text; the position
    // found is valid only in this expanded copy, which supplies both the head and the tail.
    const std::string main = withVersion(CorvaneCLIFragments::main);
    const auto marker = main.find(CorvaneCLIFragments::fragmentsMarker);
    if (marker == std::string::npos)
        throw std::logic_error("bridge script without its fragments marker");
    std::string out = main.substr(0, marker);
    out += TerminalMCPDispatcher::source();
    out += "\n\n";
    out += CorvaneCLIFragments::agent;
    out += "\n";
    out += CorvaneCLIFragments::runtime;
    out += "\n";
    out += CorvaneCLIFragments::wait;
    out += "\n";
    out += CorvaneCLIFragments::project;
    out += "\n";
    out += CorvaneCLIFragments::preview;
    out += main.substr(marker + CorvaneCLIFragments::fragmentsMarker.size());
    return out;
}

// Reads errno, so callers must restore it after any cleanup call that may have changed it.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

} // namespace

const std::string& CorvaneCLIInstaller::installDirectory()
{
    static const std::string folder = homeDirectory() + "/.local/bin";
    return folder;
}

const std::string& CorvaneCLIInstaller::executablePath()
{
    static const std::string path = installDirectory() + "/corvane";
    return path;
}

std::string CorvaneCLIInstaller::toolsDirectoryPath() { return TerminalToolPaths::toolsDirectory(); }

bool CorvaneCLIInstaller::isInstalled()
{
    // The regular file check matters because a directory can pass X_OK as well.
    struct stat info {};
    return ::stat(executablePath().c_str(), &info) == 0 && S_ISREG(info.st_mode)
           && ::access(executablePath().c_str(), X_OK) == 0;
}

const std::string& CorvaneCLIInstaller::script()
{
    static const std::string text = compose();
    return text;
}

void CorvaneCLIInstaller::install()
{
    std::error_code error;
    std::filesystem::create_directories(installDirectory(), error);
    if (error)
        throw std::system_error(error, installDirectory());
    const std::string& text = script();
    // Kept in the target folder because rename() cannot cross file systems. mkstemp() replaces the
    // X's in this string, which afterwards holds the real name.
    std::string temporary = installDirectory() + "/.corvane.XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail(installDirectory());
    std::size_t written = 0;
    // write() may take only part of the text, so each round continues after the bytes already
    // written; an interrupted call is simply repeated.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // close() and unlink() can overwrite errno, and the exception should carry the reason
            // of the failed write.
            const int saved = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            errno = saved;
            fail(temporary);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail(temporary);
    }
    if (::rename(temporary.c_str(), executablePath().c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail(executablePath());
    }
    // mkstemp() creates the file readable and writable by its owner only, so the execute bits have
    // to be added.
    if (::chmod(executablePath().c_str(), 0755) != 0)
        fail(executablePath());
}

bool CorvaneCLIInstaller::isScriptCommand(std::string_view argument)
{
    // Matched whole and case-sensitively: "tab" and "tabs" are separate entries, and "--help" is
    // not a command.
    static constexpr std::string_view commands[] = {
        "tabs",      "screen",   "history",   "commands", "input", "key",     "tab",     "ssh", "tunnels", "tunnel",
        "shortcuts", "shortcut", "attention", "wait",     "agent", "project", "preview", "mcp", "help"};
    for (const auto command : commands)
        if (argument == command)
            return true;
    return false;
}

const std::string& TerminalMCPDispatcher::source()
{
    static const std::string text = withVersion(CorvaneCLIFragments::mcp);
    return text;
}

} // namespace corvane
