/*
 * Turns a connection profile into an ssh client configuration file and the command line that uses
 * it. launchDescriptor drives the work: it normalizes the profile, secures the configuration and
 * socket folders, builds the text with configText, writes the file and returns the arguments.
 * Aliases derived from the profile's id tie the parts together, since the file defines them as
 * Host entries and the launch, check and cancel arguments name the target alias. ssh keeps the
 * first value it obtains for most options, so the order of lines in a block, and the key sets that
 * suppress generated lines, decide which setting takes effect.
 */
#include "app/features/ssh/SSHConfigMaterializer.h"

#include "app/features/shell/LocalShellLaunch.h"
#include "app/platform/XdgPaths.h"
#include "common/Crypto.h"
#include "common/PrivateFiles.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {

// The arguments are handed over as separate words, so nothing is quoted here; shellCommandLine is
// needed only where one line of text is wanted.
TerminalRuntimeLaunch SSHLaunchDescriptor::runtimeLaunch(std::string directory, std::int64_t columns,
                                                         std::int64_t rows) const
{
    TerminalRuntimeLaunch launch(executable, std::move(directory));
    launch.arguments = args;
    launch.environment = LocalShellLaunch::shellEnvironment(std::nullopt);
    launch.columns = columns;
    launch.rows = rows;
    return launch;
}

namespace SSHConfigMaterializer {

namespace {

[[noreturn]] void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Both hostAliases and controlSocketName build on this spelling of the id, so changing it renames
// the aliases and the sockets together.
std::string lowercaseId(const Uuid& id) { return text::lowercased(id.toString()); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The limit counts cuts, not pieces, and a dropped empty piece uses up no cut. What follows the
// last cut is kept whole, separators included: "Port  22" with limit 1 and dropEmpty gives "Port"
// and " 22". Without dropEmpty, "a  b" gives "a", an empty piece and "b".
std::vector<std::string> split(std::string_view text, std::size_t limit, bool dropEmpty, bool equalsSeparates)
{
    std::vector<std::string> pieces;
    // A limit of 0 returns the whole text as one piece; empty text gives one empty piece, or none
    // with dropEmpty.
    if (text.empty() || limit == 0) {
        if (!(text.empty() && dropEmpty))
            pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < text.size() && cut < limit; ++i) {
        const char c = text[i];
        if (!(isBlank(c) || (equalsSeparates && c == '=')))
            continue;
        const auto piece = text.substr(start, i - start);
        if (!(piece.empty() && dropEmpty)) {
            pieces.emplace_back(piece);
            ++cut;
        }
        // Moves on even when an empty piece was dropped, which is how leading separators and runs
        // of them are skipped.
        start = i + 1;
    }
    const auto rest = text.substr(std::min(start, text.size()));
    if (!(rest.empty() && dropEmpty))
        pieces.emplace_back(rest);
    return pieces;
}

// Inside double quotes: backslashes and quotes escaped.
std::string doubleQuoted(std::string_view path)
{
    std::string out = "\"";
    for (const char c : path) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Lowercased option names of the lines; blank lines and # comments add nothing because optionKey
// returns an empty string for them.
std::set<std::string> keysOf(const std::vector<std::string>& lines)
{
    std::set<std::string> keys;
    for (const auto& line : lines)
        if (auto key = optionKey(line); !key.empty())
            keys.insert(std::move(key));
    return keys;
}

// Host name, port and user come before the options, so ssh takes them over an equal key in the
// options. An empty user writes no User line, which leaves room for one among the options.
void appendHostBlock(std::vector<std::string>& lines, const std::string& alias, const std::string& host,
                     const std::string& user, std::int64_t port, const std::vector<std::string>& identityFiles,
                     const std::string& proxyJump, const std::vector<std::string>& options)
{
    lines.emplace_back();
    lines.push_back("Host " + alias);
    lines.push_back("  HostName " + host);
    lines.push_back("  Port " + std::to_string(port));
    if (!user.empty())
        lines.push_back("  User " + user);
    // The tilde is expanded before quoting, so the file holds the resolved path; quoting keeps a
    // path with spaces as one value.
    for (const auto& file : identityFiles)
        lines.push_back("  IdentityFile " + doubleQuoted(expandTilde(text::trimmed(file))));
    // Limits ssh to the configured identities; otherwise it would also offer other keys held by an
    // agent.
    if (!identityFiles.empty())
        lines.emplace_back("  IdentitiesOnly yes");
    if (!proxyJump.empty())
        lines.push_back("  ProxyJump " + proxyJump);
    for (const auto& option : options)
        lines.push_back("  " + option);
}

// A key already among the extra options suppresses its generated line. configText puts the
// generated lines ahead of the extra ones, so without this check the generated value would win
// over the one the profile spells out.
std::vector<std::string> keepAliveLines(const SSHConnectionProfile& p, const std::set<std::string>& keys)
{
    std::vector<std::string> lines;
    if (!p.keepAliveEnabled)
        return lines;
    if (!keys.contains("serveraliveinterval"))
        lines.push_back("ServerAliveInterval " + std::to_string(p.keepAliveIntervalSeconds));
    if (!keys.contains("serveralivecountmax"))
        lines.push_back("ServerAliveCountMax " + std::to_string(p.keepAliveCountMax));
    return lines;
}

// Jump hosts take over only the two keep-alive options from the extra lines; forwards, control
// sockets and other extras stay with the target. Explicit lines are copied even when the profile's
// keep-alive is off, and keepAliveLines then fills in just the missing keys.
std::vector<std::string> jumpKeepAliveLines(const SSHConnectionProfile& p, const std::vector<std::string>& extra)
{
    std::vector<std::string> own;
    for (const auto& line : extra) {
        const auto key = optionKey(line);
        if (key == "serveraliveinterval" || key == "serveralivecountmax")
            own.push_back(line);
    }
    auto generated = keepAliveLines(p, keysOf(own));
    own.insert(own.end(), generated.begin(), generated.end());
    return own;
}

// Each line gives way separately: with an explicit ControlPath, ControlMaster and ControlPersist
// are still generated. Persistence is written in minutes, so 10 becomes "10m".
std::vector<std::string> connectionReuseLines(const SSHConnectionProfile& p, const std::set<std::string>& keys,
                                              std::string_view controlPath)
{
    std::vector<std::string> lines;
    if (!p.connectionReuseEnabled)
        return lines;
    if (!keys.contains("controlmaster"))
        lines.emplace_back("ControlMaster auto");
    if (!keys.contains("controlpersist"))
        lines.push_back("ControlPersist " + std::to_string(p.connectionReusePersistMinutes) + "m");
    if (!keys.contains("controlpath"))
        lines.push_back("ControlPath " + doubleQuoted(controlPath));
    return lines;
}

// Unusable forwards are skipped before anything is written, so a profile with none left gets no
// ExitOnForwardFailure line either.
std::vector<std::string> portForwardLines(const SSHConnectionProfile& p, const std::set<std::string>& keys)
{
    std::vector<SSHPortForward> usable;
    for (const auto& forward : p.portForwards)
        if (forward.isUsable())
            usable.push_back(forward.normalized());
    std::vector<std::string> lines;
    if (usable.empty())
        return lines;
    if (!keys.contains("exitonforwardfailure"))
        lines.emplace_back("ExitOnForwardFailure yes");
    for (const auto& f : usable) {
        // Without a bind host only the port is written and ssh picks the bind address. Local port
        // 8080 to db port 5432 becomes "LocalForward 8080 db:5432"; with bind host ::1 it starts
        // "LocalForward [::1]:8080".
        const auto bind = f.bindHost.empty() ? std::to_string(f.bindPort) : endpointText(f.bindHost, f.bindPort);
        switch (f.kind) {
        case SSHPortForwardKind::local:
            lines.push_back("LocalForward " + bind + " " + endpointText(f.destinationHost, f.destinationPort));
            break;
        case SSHPortForwardKind::remote:
            lines.push_back("RemoteForward " + bind + " " + endpointText(f.destinationHost, f.destinationPort));
            break;
        case SSHPortForwardKind::dynamic: lines.push_back("DynamicForward " + bind); break;
        }
    }
    return lines;
}

// The folder exists as a real folder of this user with mode 0700 afterwards (the mode is
// repaired through a descriptor of the folder itself, never through a link).
void securePrivateFolder(const std::string& path, bool ownerErrorIsControlPath)
{
    // An existing entry is accepted here and judged below, once it is open.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throwErrno("cannot create " + path);
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_DIRECTORY on anything but a folder.
    // The checks and the mode change then work on this descriptor, so swapping the path in between
    // cannot redirect them.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throwErrno("cannot open " + path);
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        if (ownerErrorIsControlPath)
            throw SSHConfigError("Corvane.SSHControlPath", 1,
                                 "SSH control socket directory is not owned by the current user: " + path);
        throw SSHConfigError("Corvane.SSHConfig", 1,
                             "SSH configuration folder is not owned by the current user: " + path);
    }
    // The mask includes the setuid, setgid and sticky bits, so those are cleared as well. A folder
    // just made can also need this, because the umask may have removed bits from 0700.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        // close may overwrite errno, which throwErrno reads.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        throwErrno("cannot set the permissions of " + path);
    }
    ::close(fd);
}

// Creates each prefix that ends before a slash and leaves the last component to
// securePrivateFolder: for "/a/b/c" it makes "/a" and "/a/b". The search starts at 1 to step over
// the leading slash, so an absolute path is expected. Existing parents keep their mode and owner.
void makeParents(const std::string& path)
{
    std::string partial;
    std::size_t from = 1;
    while (true) {
        const auto slash = path.find('/', from);
        if (slash == std::string::npos)
            return;
        partial = path.substr(0, slash);
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            throwErrno("cannot create " + partial);
        from = slash + 1;
    }
}

} // namespace

// Handles "~", "~/x" and "~name/x"; a tilde anywhere but in front is left alone. An unknown user
// name returns the path unchanged instead of failing.
std::string expandTilde(std::string_view path)
{
    if (path.empty() || path.front() != '~')
        return std::string(path);
    const auto slash = path.find('/');
    const auto name = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    std::string home;
    if (name.empty()) {
        home = xdg::homeDirectory();
    } else {
        const std::string user(name);
        const struct passwd* pw = ::getpwnam(user.c_str());
        if (!pw || !pw->pw_dir)
            return std::string(path);
        // Copied at once, because getpwnam returns storage that a later lookup may overwrite.
        home = pw->pw_dir;
    }
    // The remainder begins with its own slash, so "/home/u/" plus "/.ssh" would otherwise give a
    // double slash.
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return slash == std::string_view::npos ? home : home + std::string(path.substr(slash));
}

std::vector<std::string> splitAtBlanks(std::string_view text, std::size_t limit, bool dropEmpty)
{
    return split(text, limit, dropEmpty, false);
}

std::vector<std::string> splitAtBlanksOrEquals(std::string_view text, std::size_t limit, bool dropEmpty)
{
    return split(text, limit, dropEmpty, true);
}

// The first word in lowercase, ended by a blank or an equals sign: "Port=22" and "  PORT 22" both
// give "port". Callers compare it with lowercase literals, since ssh ignores case in option names.
// Blank lines and comments give an empty string.
std::string optionKey(std::string_view line)
{
    const auto t = text::trimmed(line);
    if (t.empty() || t.front() == '#')
        return {};
    const auto words = splitAtBlanksOrEquals(t, 1, true);
    return words.empty() ? std::string() : text::lowercased(words.front());
}

// Everything after the first separator, with one equals sign allowed after blanks: "ControlPath =
// /a" is cut at the blank, leaving "= /a", and then loses the sign to give "/a". Quotes stay;
// unquotedOptionValue removes them. A line with a name alone gives an empty string.
std::string optionValue(std::string_view line)
{
    const auto t = text::trimmed(line);
    const auto at = t.find_first_of(" \t=");
    if (at == std::string_view::npos)
        return {};
    auto value = text::trimmed(t.substr(at + 1));
    if (!value.empty() && value.front() == '=')
        value = text::trimmed(value.substr(1));
    return std::string(value);
}

// Only a matching pair is removed; a lone quote or mixed quotes stay as they are.
std::string unquotedOptionValue(std::string_view value)
{
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(text::trimmed(value));
}

// Drops ControlPath lines that point at a "cm-" socket inside the configuration folder. Their key
// is then missing from the set configText builds, so connectionReuseLines can write the current
// socket path. A ControlPath anywhere else is kept and suppresses the generated one.
std::vector<std::string> effectiveExtraOptions(const SSHConnectionProfile& p)
{
    const auto ownPrefix = configDirectory() + "/cm-";
    std::vector<std::string> out;
    for (const auto& line : p.extraOptions) {
        if (optionKey(line) == "controlpath") {
            const auto value = optionValue(line);
            if (!value.empty() && expandTilde(unquotedOptionValue(value)).starts_with(ownPrefix))
                continue;
        }
        out.push_back(line);
    }
    return out;
}

// A host containing a colon is taken as an IPv6 address and bracketed, so the port stays
// distinguishable: ::1 with port 22 gives "[::1]:22". Brackets already present are not doubled.
std::string endpointText(std::string_view host, std::int64_t port)
{
    const auto h = text::trimmed(host);
    const auto p = std::to_string(port);
    if (h.find(':') != std::string_view::npos && !h.starts_with('[') && !h.ends_with(']'))
        return "[" + std::string(h) + "]:" + p;
    return std::string(h) + ":" + p;
}

bool needsShellQuoting(std::string_view word)
{
    // A leading "~" would be expanded by the shell.
    if (!word.empty() && word.front() == '~')
        return true;
    // Works from a list of allowed characters, so spaces, quotes, dollar signs and non-ASCII bytes
    // all call for quoting. An empty word returns false here; shellCommandLine deals with it
    // itself.
    return std::any_of(word.begin(), word.end(), [](char c) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return !alnum && std::string_view("%+,-./:=@_~").find(c) == std::string_view::npos;
    });
}

std::string shellCommandLine(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& word : words) {
        if (!out.empty())
            out += ' ';
        // An empty word has to become '' or it would vanish from the command line.
        if (!word.empty() && !needsShellQuoting(word)) {
            out += word;
            continue;
        }
        out += '\'';
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string reopened: it's becomes 'it'\''s'.
        for (const char c : word)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += '\'';
    }
    return out;
}

// The jump at index i gets the suffix i + 1, so the jumps list runs parallel to the profile's jump
// hosts. The names depend only on the id and the position, which lets separate calls arrive at the
// same aliases.
HostAliases hostAliases(const SSHConnectionProfile& p)
{
    const auto base = "corvane-" + lowercaseId(p.id);
    HostAliases aliases{base + "-target", {}};
    for (std::size_t i = 0; i < p.jumpHosts.size(); ++i)
        aliases.jumps.push_back(base + "-jump-" + std::to_string(i + 1));
    return aliases;
}

// Expects a normalized profile and the aliases made from that same profile, since it indexes both
// jump lists together.
std::string configText(const SSHConnectionProfile& p, const HostAliases& aliases, std::string_view controlPath)
{
    const auto extra = effectiveExtraOptions(p);
    const auto keys = keysOf(extra);
    const auto jumpOptions = jumpKeepAliveLines(p, extra);
    std::vector<std::string> lines{std::string(header)};
    for (std::size_t i = 0; i < p.jumpHosts.size(); ++i) {
        const auto& hop = p.jumpHosts[i];
        // The first jump is reached directly and each later one through the one before; the target
        // goes through the last. With two jumps, jump-2 has ProxyJump jump-1 and the target has
        // ProxyJump jump-2.
        appendHostBlock(lines, aliases.jumps[i], hop.host, hop.user, hop.port, hop.identityFiles,
                        i == 0 ? std::string() : aliases.jumps[i - 1], jumpOptions);
    }
    std::vector<std::string> options = connectionReuseLines(p, keys, controlPath);
    // The extra options come last, after the generated lines that have already made way for their
    // keys.
    for (const auto& part : {keepAliveLines(p, keys), portForwardLines(p, keys), extra})
        options.insert(options.end(), part.begin(), part.end());
    appendHostBlock(lines, aliases.target, p.host, p.user, p.port, p.identityFiles,
                    aliases.jumps.empty() ? std::string() : aliases.jumps.back(), options);
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}

std::string configDirectory() { return sshConfigDirectoryPath(); }

std::string ensureConfigDirectory()
{
    const auto folder = configDirectory();
    makeParents(folder);
    securePrivateFolder(folder, false);
    return folder;
}

// Prefers the session's runtime folder if the variable holds an absolute path to an existing
// folder, else uses a folder in /tmp that carries the user id. Socket paths have a small system
// limit, about 108 bytes on Linux, so these short names matter. SSHConfigPreview.cpp repeats the
// choice without creating anything; keep the two alike.
std::string controlSocketDirectory()
{
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        folder = std::string(runtime) + "/cvssh";
    else
        folder = "/tmp/cvssh-" + std::to_string(::getuid());
    securePrivateFolder(folder, true);
    return folder;
}

// The id and the expanded identity paths, in order, are hashed and four digest bytes go into the
// name. Changing or reordering the identity files therefore leads to a different socket, and ssh
// does not reuse a master opened with the earlier set. ssh itself replaces %C with a hash of the
// connection's parameters.
std::string controlSocketName(const SSHConnectionProfile& p)
{
    std::string identity = lowercaseId(p.id);
    for (const auto& file : p.identityFiles)
        identity += "\n" + expandTilde(text::trimmed(file));
    const auto digest = sha256(identity);
    return "cm-" + toHex(digest.data(), 4) + "-%C";
}

// ssh prefers command-line options to the file, so adding the report would override a LocalCommand
// or PermitLocalCommand of the profile. Naming either one, with whatever value, turns the report
// off.
bool reportsConnection(const SSHConnectionProfile& profile)
{
    const auto keys = keysOf(profile.normalized().extraOptions);
    return !keys.contains("localcommand") && !keys.contains("permitlocalcommand");
}

// Arguments without the executable. They read the file an earlier launch wrote, through which ssh
// finds the same ControlPath.
std::vector<std::string> masterCheckArguments(const SSHConnectionProfile& profile)
{
    const auto p = profile.normalized();
    return {"-F", p.configURL(), "-O", "check", hostAliases(p).target};
}

// An empty list means there is nothing to cancel. Forwards written as extra options count as well
// as the profile's own, and connection reuse must be on, because the request goes to a shared
// master.
std::vector<std::string> forwardCancelArguments(const SSHConnectionProfile& profile)
{
    const auto p = profile.normalized();
    const auto keys = keysOf(p.extraOptions);
    const bool forwards = std::any_of(p.portForwards.begin(), p.portForwards.end(),
                                      [](const SSHPortForward& f) { return f.isUsable(); })
                          || keys.contains("localforward") || keys.contains("remoteforward")
                          || keys.contains("dynamicforward");
    if (!forwards || !p.connectionReuseEnabled)
        return {};
    return {"-F", p.configURL(), "-O", "cancel", hostAliases(p).target};
}

// The folders must exist before the file is written and before ssh creates its socket. A failure
// throws, so no descriptor is returned for a configuration that was not written.
SSHLaunchDescriptor launchDescriptor(const SSHConnectionProfile& profile)
{
    const auto p = profile.normalized();
    (void)ensureConfigDirectory();
    const auto sockets = controlSocketDirectory();
    const auto file = p.configURL();
    const auto aliases = hostAliases(p);
    const auto text = configText(p, aliases, sockets + "/" + controlSocketName(p));
    if (const auto error = writePrivateFileAtomically(file, text); error != PrivateFileError::none) {
        if (error == PrivateFileError::io)
            throwErrno("cannot write " + file);
        throw SSHConfigError("Corvane.SSHConfig", 2, std::string("cannot write ") + file + ": " + toString(error));
    }
    std::vector<std::string> args{"-tt"};
    // After connecting, ssh runs the local printf, which sends an escape sequence to the terminal
    // as the sign of success.
    if (reportsConnection(p)) {
        // Options given on the command line, so the written configuration stays the profile's.
        args.insert(args.end(), {"-o", "PermitLocalCommand=yes", "-o",
                                 "LocalCommand=printf '\\033]777;Corvane;ssh=connected\\007'"});
    }
    // The alias must stay the last argument; commandText reads it with args.back().
    args.insert(args.end(), {"-F", file, aliases.target});
    return {std::string(sshExecutable), std::move(args), file, p.startupCommands};
}

// Goes through launchDescriptor, so it also writes the configuration file that the returned
// command names.
std::string commandText(const SSHConnectionProfile& profile)
{
    // Without the connection report, which only the tab reads.
    const auto descriptor = launchDescriptor(profile);
    const auto& args = descriptor.args;
    return shellCommandLine({descriptor.executable, "-tt", "-F", descriptor.configURL, args.back()});
}

// Uses a fixed control path, so no socket folder is chosen or created and nothing is written.
std::string copyableConfigText(const SSHConnectionProfile& profile)
{
    const auto p = profile.normalized();
    return configText(p, hostAliases(p), copyableControlPath);
}

// A file that is already gone counts as deleted; any other failure returns false.
bool deleteConfigFile(const SSHConnectionProfile& profile)
{
    const auto file = profile.configURL();
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

} // namespace SSHConfigMaterializer

} // namespace corvane
