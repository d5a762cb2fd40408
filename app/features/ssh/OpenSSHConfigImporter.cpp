/*
 * Turns an ssh client configuration into connection profiles. The main file and the files its
 * Include lines name are first joined into one text, with limits on nesting, file count and file
 * size; a file that can't be read ends the import with an exception. The text is then cut into
 * Host blocks of parsed lines, and each plain alias in a block gives one profile. Blocks that hold
 * only patterns give no profile but lend their options to the aliases they match. No state is kept
 * between calls.
 */
#include "app/features/ssh/OpenSSHConfigImporter.h"

#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "app/platform/XdgPaths.h"
#include "common/Utf8.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

SSHConfigImportError::SSHConfigImportError(Kind kind)
    : std::runtime_error(L10n::string("ssh.import.error.missing_config")), kind_(kind)
{}

// Looks the text up anew on each call, while what() keeps the text found at construction. The kind
// does not change the message.
std::string SSHConfigImportError::errorDescription() const { return L10n::string("ssh.import.error.missing_config"); }

namespace OpenSSHConfigImporter {

namespace {

// Counts files over one whole import. It is passed by reference through the recursion, unlike the
// visited set and the depth, which belong to a single include chain.
struct Expansion {
    std::size_t files = 0;
};

// Gives each path one spelling, so the visited check in expand() can compare strings:
// "/a/./b/../c/" becomes "/a/c". This works on the text alone and does not resolve links. The root
// "/" keeps its slash.
std::string standardized(std::string_view path)
{
    auto expanded = SSHConfigMaterializer::expandTilde(path);
    auto normal = std::filesystem::path(expanded).lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// Splits at every line break character; a CR LF pair gives an extra empty line.
std::vector<std::string_view> lines(std::string_view text)
{
    // The views point into the caller's text, which must outlive them. Text that ends in a line
    // break gives a last empty entry, which parseLine() turns into nothing.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t width = 0;
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            width = 1;
        else if (text.substr(i, 2) == "\xc2\x85")
            width = 2;
        else if (text.substr(i, 3) == "\xe2\x80\xa8" || text.substr(i, 3) == "\xe2\x80\xa9")
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        out.push_back(text.substr(start, i - start));
        i += width;
        start = i;
    }
    out.push_back(text.substr(start));
    return out;
}

// Only a regular file of bounded size is read; devices and pipes are refused unopened.
std::string readConfigFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw OpenSSHConfigReadError("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw OpenSSHConfigReadError("cannot read " + path + ": not a regular file");
    // Non-blocking, so that the open doesn't wait for a writer if the path has become a pipe since
    // the check above.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw OpenSSHConfigReadError("cannot read " + path + ": " + std::strerror(errno));
    std::string text;
    // Checked again on the open descriptor, because the path may have come to name something else
    // between stat and open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > maxFileBytes) {
        ::close(fd);
        throw OpenSSHConfigReadError("cannot read " + path + ": not a regular file of at most 1 MiB");
    }
    char buffer[8192];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        // The size is tested before each append as well, since the file can grow after fstat. A
        // negative count is caught first, so it is never converted to an unsigned size.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > maxFileBytes) {
            ::close(fd);
            throw OpenSSHConfigReadError("cannot read " + path);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Done on the whole text and not per read, because a character can be split between two
    // buffers.
    if (!isValidUtf8(text))
        throw OpenSSHConfigReadError("cannot read " + path + ": not UTF-8 text");
    return text;
}

// Returns the file's text with each Include line replaced by the expanded text of the files it
// names. The visited set is taken by value, so it holds only the files on the way down to this
// one: a file may be included twice side by side, but not from within itself.
std::string expand(const std::string& file, std::set<std::string> visited, std::size_t depth, Expansion& state)
{
    const auto path = standardized(file);
    // A file that includes itself, directly or through others, adds nothing at that point, and the
    // import goes on.
    if (visited.contains(path))
        return {};
    if (depth > maxIncludeDepth)
        throw OpenSSHConfigReadError("too many nested includes at " + path);
    // Counted on every entry, the main file included, so many small includes side by side are
    // bounded even though the depth stays low.
    if (++state.files > maxIncludedFiles)
        throw OpenSSHConfigReadError("too many included files at " + path);
    visited.insert(path);
    const auto text = readConfigFile(path);
    const auto base = std::filesystem::path(path).parent_path().string();
    std::vector<std::string> pieces;
    for (const auto line : lines(text)) {
        const auto parsed = parseLine(line);
        if (!parsed || text::lowercased(parsed->key) != "include") {
            pieces.emplace_back(line);
            continue;
        }
        // One Include line may name several patterns, and their files are inserted in argument
        // order. The text takes the place of the line, so options in it fall into whichever Host
        // block is open there.
        for (const auto& argument : parsed->args)
            for (const auto& included : includeFiles(argument, base))
                if (auto inserted = expand(included, visited, depth + 1, state); !inserted.empty())
                    pieces.push_back(std::move(inserted));
    }
    // Pieces are joined with a plain line feed whatever break the source used; no break follows
    // the last piece.
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += pieces[i];
    }
    return out;
}

// Matches the whole text, not a part of it; "*" stands for any run, even an empty one, and "?" for
// a single char. After a mismatch the last star takes one char more and matching resumes behind
// it. With "web*1" and "web21" the star first takes nothing, "1" fails against "2", the star then
// takes "2", and "1" matches.
bool globMatches(std::string_view pattern, std::string_view text)
{
    // Iterative wildcard match with one back-track point.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars, which can match nothing, may be left in the pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Options that add up over several lines. In makeProfile() a block's own value does not displace
// an inherited one for these keys. Expects a lowercased key, as does the check for "no" values
// below.
bool isListKeyword(std::string_view key)
{
    return key == "identityfile" || key == "localforward" || key == "remoteforward" || key == "dynamicforward";
}

bool isOff(std::string_view lowered) { return lowered == "no" || lowered == "false" || lowered == "0"; }

} // namespace

std::vector<SSHConnectionProfile> importProfiles(const std::string& path)
{
    return parseProfiles(expandedConfigText(path));
}

// Starts each import with an empty visited set and a file count of zero, so one import can't use
// up another's limits.
std::string expandedConfigText(const std::string& path)
{
    Expansion state;
    return expand(path, {}, 0, state);
}

// Orders names without regard to letter case and compares runs of digits as numbers, so "conf2"
// comes before "conf10". Used as a sort comparison, so equal names must give false in both
// directions.
bool naturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9')
                ++ei;
            while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9')
                ++ej;
            auto ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
            // With leading zeros gone, the longer run is the larger number and equal lengths
            // compare digit by digit. No conversion takes place, so a long run can't overflow. One
            // digit is always left, so "000" compares as "0".
            while (ra.size() > 1 && ra.front() == '0')
                ra.remove_prefix(1);
            while (rb.size() > 1 && rb.front() == '0')
                rb.remove_prefix(1);
            if (ra.size() != rb.size())
                return ra.size() < rb.size();
            if (ra != rb)
                return ra < rb;
            i = ei;
            j = ej;
            continue;
        }
        const auto ca = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
        const auto cb = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[j])));
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // One name has run out here; the one with less left over comes first, and two fully used names
    // count as equal.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> includeFiles(std::string_view argument, const std::string& baseFolder)
{
    std::string path(text::trimmed(argument));
    if (path.empty())
        return {};
    if (path.front() == '~')
        path = SSHConfigMaterializer::expandTilde(path);
    if (path.front() != '/')
        path = baseFolder + "/" + path;
    std::vector<std::string> files;
    for (const auto& candidate : expandGlob(standardized(path))) {
        struct stat st {};
        // Regular files only: a device or a pipe would never end.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back(candidate);
    }
    // The order decides where each file's text lands in the result. Names that compare equal, such
    // as "a1" and "a01", keep the order in which they were found.
    std::stable_sort(files.begin(), files.end(),
                     [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    return files;
}

// Walks the path one component at a time and keeps the list of folders reached so far. A component
// without wildcards is appended unchecked, so the result can name paths that don't exist;
// includeFiles() filters those out. Wildcards work in folder names too, not just in the last part.
std::vector<std::string> expandGlob(const std::string& absolutePath)
{
    if (absolutePath.find_first_of("*?") == std::string::npos)
        return {absolutePath};
    std::vector<std::string> components;
    // Starts behind the leading slash, so the path must be absolute.
    for (std::size_t start = 1; start <= absolutePath.size();) {
        const auto slash = absolutePath.find('/', start);
        const auto end = slash == std::string::npos ? absolutePath.size() : slash;
        if (end > start)
            components.push_back(absolutePath.substr(start, end - start));
        start = end + 1;
    }
    // The empty string stands for the root, so that adding "/" and a name gives "/etc" and not
    // "//etc".
    std::vector<std::string> folders{""};
    for (const auto& component : components) {
        std::vector<std::string> next;
        if (component.find_first_of("*?") == std::string::npos) {
            for (const auto& folder : folders)
                next.push_back(folder + "/" + component);
        } else {
            for (const auto& folder : folders) {
                const auto listed = folder.empty() ? std::string("/") : folder;
                DIR* dir = ::opendir(listed.c_str());
                // A folder that can't be opened, or a file in the middle of the path, simply gives
                // no matches.
                if (!dir)
                    continue;
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string_view name = entry->d_name;
                    if (name == "." || name == "..")
                        continue;
                    if (fileNameMatches(component, name))
                        next.push_back(folder + "/" + std::string(name));
                    // Stops reading a huge folder once the list has passed the file limit.
                    if (next.size() > maxIncludedFiles)
                        break;
                }
                ::closedir(dir);
            }
        }
        folders = std::move(next);
    }
    return folders;
}

bool fileNameMatches(std::string_view pattern, std::string_view name) { return globMatches(pattern, name); }

// Splits a line into a keyword and its arguments, or gives nothing for a blank or comment line.
// Accepts "Port 22", "Port=22", "Port = 22" and "Port =22", all with key "Port" and argument "22".
// The key keeps its letter case, so callers lowercase it before comparing.
std::optional<ParsedLine> parseLine(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool escaped = false;
    bool touched = false; // the word has content, possibly from an empty quote
    char quote = 0;
    for (const char c : line) {
        if (escaped) {
            word += c;
            escaped = false;
            continue;
        }
        if (c == '\\') {
            escaped = true;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            touched = true;
        } else if (c == '#') {
            break;
        } else if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no defined content, so it is cleared before the next word is
            // built.
            word.clear();
            touched = false;
        } else {
            word += c;
        }
    }
    (void)touched;
    if (!word.empty())
        words.push_back(std::move(word));
    if (words.empty())
        return std::nullopt;
    std::string key = words.front();
    std::vector<std::string> args(words.begin() + 1, words.end());
    // The first word holds the sign in the "Port=22" form. With "Port= 22" nothing follows the
    // sign, and the argument already stands in the next word.
    if (const auto eq = key.find('='); eq != std::string::npos) {
        auto after = key.substr(eq + 1);
        key = key.substr(0, eq);
        if (!after.empty())
            args.insert(args.begin(), after);
    } else if (!args.empty() && args.front() == "=") {
        args.erase(args.begin());
    } else if (!args.empty() && args.front().starts_with('=')) {
        args.front().erase(0, 1);
        if (args.front().empty())
            args.erase(args.begin());
    }
    key = std::string(text::trimmed(key));
    if (key.empty())
        return std::nullopt;
    // The option text is rebuilt from the split words with single spaces, so "Compression=yes" is
    // passed on as "Compression yes".
    ParsedLine parsed{key, args, key};
    for (const auto& a : args)
        parsed.originalOption += " " + a;
    return parsed;
}

// Groups option lines under the Host line above them. Lines before the first Host are dropped, and
// so is everything from a Match line up to the next Host, because Match conditions are not
// evaluated here.
std::vector<HostBlock> hostBlocks(std::string_view text)
{
    std::vector<HostBlock> blocks;
    std::optional<HostBlock> open;
    bool matchMode = false;
    for (const auto line : lines(text)) {
        auto parsed = parseLine(line);
        if (!parsed)
            continue;
        const auto key = text::lowercased(parsed->key);
        if (key == "host") {
            // A block is stored only when the next one starts or the text ends, so each place that
            // closes a block has to push it.
            if (open)
                blocks.push_back(std::move(*open));
            open = HostBlock{parsed->args, {}};
            matchMode = false;
        } else if (key == "match") {
            if (open)
                blocks.push_back(std::move(*open));
            open.reset();
            matchMode = true;
        } else if (!matchMode && open) {
            open->options.push_back(std::move(*parsed));
        }
    }
    if (open)
        blocks.push_back(std::move(*open));
    return blocks;
}

// An alias is concrete when it names one host: no wildcard and no leading "!". Only such names can
// become profiles.
bool isConcreteAlias(std::string_view alias)
{
    const auto t = text::trimmed(alias);
    return !t.empty() && t.find_first_of("*?") == std::string_view::npos && t.front() != '!';
}

std::vector<std::string> concreteAliases(const std::vector<std::string>& aliases)
{
    std::vector<std::string> out;
    for (const auto& alias : aliases) {
        std::string t(text::trimmed(alias));
        // Repeated names are dropped by exact spelling and the first position is kept, so "Host a
        // b a" gives two profiles.
        if (isConcreteAlias(t) && std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(std::move(t));
    }
    return out;
}

// Compares without regard to case or outer spaces. An empty pattern or alias matches nothing. The
// caller must strip a leading "!" first.
bool hostPatternMatches(std::string_view pattern, std::string_view alias)
{
    const auto p = text::lowercased(text::trimmed(pattern));
    const auto a = text::lowercased(text::trimmed(alias));
    return !p.empty() && !a.empty() && globMatches(p, a);
}

// Builds one profile for each concrete alias of the block. The full block list is needed because
// pattern blocks count wherever they stand in the text, before or after this one.
std::vector<SSHConnectionProfile> profilesForBlock(const HostBlock& block, const std::vector<HostBlock>& all)
{
    std::vector<SSHConnectionProfile> out;
    for (const auto& alias : concreteAliases(block.aliases)) {
        std::vector<ParsedLine> inherited;
        for (const auto& other : all) {
            // A block with at least one concrete alias describes its own hosts and lends nothing,
            // even if it also lists a pattern.
            if (!concreteAliases(other.aliases).empty())
                continue;
            // A block applies when some pattern matches and no negated one does. With "Host *
            // !db", alias "web" inherits the options, while "db" matches the star but is ruled out
            // by the negation.
            bool negated = false, positive = false;
            for (const auto& pattern : other.aliases) {
                const auto t = text::trimmed(pattern);
                if (t.starts_with('!'))
                    negated = negated || hostPatternMatches(t.substr(1), alias);
                else
                    positive = positive || hostPatternMatches(t, alias);
            }
            if (!negated && positive)
                inherited.insert(inherited.end(), other.options.begin(), other.options.end());
        }
        if (auto profile = makeProfile(block.options, alias, inherited))
            out.push_back(std::move(*profile));
    }
    return out;
}

std::vector<SSHConnectionProfile> parseProfiles(std::string_view text)
{
    const auto blocks = hostBlocks(text);
    std::vector<SSHConnectionProfile> out;
    for (const auto& block : blocks)
        for (auto& profile : profilesForBlock(block, blocks))
            out.push_back(std::move(profile));
    return out;
}

// Merges inherited and own lines and maps the known keys to profile fields; lines with other keys
// are kept as extra options. Gives nothing when the alias is empty or a pattern.
std::optional<SSHConnectionProfile> makeProfile(const std::vector<ParsedLine>& own, std::string_view aliasText,
                                                const std::vector<ParsedLine>& inherited)
{
    if (!isConcreteAlias(aliasText))
        return std::nullopt;
    const std::string alias(text::trimmed(aliasText));
    // The keys this block sets itself, unknown ones included. An inherited line with such a key is
    // left out, unless it is a list key, whose values add up.
    std::set<std::string> ownSingle;
    for (const auto& line : own)
        if (auto key = text::lowercased(line.key); !isListKeyword(key))
            ownSingle.insert(std::move(key));
    // Inherited lines come first, so their identity files and forwards precede the block's own.
    // The pointers refer to both input lists, which outlive this call.
    std::vector<const ParsedLine*> merged;
    for (const auto& line : inherited)
        if (const auto key = text::lowercased(line.key); isListKeyword(key) || !ownSingle.contains(key))
            merged.push_back(&line);
    for (const auto& line : own)
        merged.push_back(&line);

    std::string hostName, user;
    std::int64_t port = 22;
    std::vector<std::string> identities;
    SSHConnectionProfile p;
    p.id = Uuid::random();
    p.name = alias;
    for (const auto* line : merged) {
        const auto key = text::lowercased(line->key);
        const auto& args = line->args;
        // Handled before the check for missing arguments: each ProxyJump line replaces the whole
        // list, and one without a value or with "none" clears it.
        if (key == "proxyjump") {
            p.jumpHosts = jumpHosts(args.empty() ? std::nullopt : std::optional<std::string>(args.front()));
            continue;
        }
        const bool known = key == "hostname" || key == "user" || key == "port" || key == "identityfile"
                           || key == "localforward" || key == "remoteforward" || key == "dynamicforward"
                           || key == "serveraliveinterval" || key == "serveralivecountmax" || key == "controlmaster"
                           || key == "controlpersist";
        if (!known) {
            p.extraOptions.push_back(line->originalOption);
            continue;
        }
        if (args.empty())
            continue;
        const auto& first = args.front();
        if (key == "hostname") {
            // The real host isn't known yet, so %h stands for the alias here: "node-%h" with alias
            // "web" gives "node-web".
            hostName = expandTokens(first, alias, alias, "");
        } else if (key == "user") {
            user = first;
        } else if (key == "port") {
            // A value that isn't a number leaves the port as it was.
            port = sshInteger(first).value_or(port);
        } else if (key == "identityfile") {
            identities.insert(identities.end(), args.begin(), args.end());
        } else if (key == "localforward" || key == "remoteforward") {
            if (args.size() < 2)
                continue;
            // The listening side may be a bare port; the destination needs a host. If either side
            // can't be parsed, the whole forward is dropped.
            const auto bind = parseForwardEndpoint(args[0], true);
            const auto destination = parseForwardEndpoint(args[1], false);
            if (bind && destination)
                p.portForwards.push_back(SSHPortForward{
                    Uuid::random(), key == "localforward" ? SSHPortForwardKind::local : SSHPortForwardKind::remote,
                    bind->host, bind->port, destination->host, destination->port});
        } else if (key == "dynamicforward") {
            if (const auto bind = parseForwardEndpoint(first, true))
                p.portForwards.push_back(
                    SSHPortForward{Uuid::random(), SSHPortForwardKind::dynamic, bind->host, bind->port, "", 0});
        } else if (key == "serveraliveinterval") {
            if (const auto n = sshInteger(first)) {
                p.keepAliveEnabled = *n > 0;
                // Values below 6 become 5, so 3 gives 5 and 30 stays 30. Zero turns keep-alive off
                // but still leaves a usable interval of 5 behind.
                p.keepAliveIntervalSeconds = *n < 6 ? 5 : *n;
            }
        } else if (key == "serveralivecountmax") {
            if (const auto n = sshInteger(first))
                p.keepAliveCountMax = *n < 2 ? 1 : *n;
        } else if (key == "controlmaster") {
            // Anything but an "off" word switches reuse on, so "auto" and "yes" have the same
            // effect.
            p.connectionReuseEnabled = !isOff(text::lowercased(first));
        } else if (key == "controlpersist") {
            const auto lowered = text::lowercased(first);
            if (isOff(lowered))
                p.connectionReuseEnabled = false;
            else if (const auto minutes = persistMinutes(lowered))
                p.connectionReusePersistMinutes = *minutes;
        }
    }
    p.host = hostName.empty() ? alias : hostName;
    p.user = user;
    p.port = port;
    // Expanded only after the loop, because HostName and User may stand below the IdentityFile
    // line and %h and %r need their final values.
    for (const auto& identity : identities)
        p.identityFiles.push_back(expandTokens(identity, alias, p.host, user));
    p.safetyPolicy = SSHSafetyConfirmationPolicy::inherit;
    return p.normalized();
}

// Replaces percent tokens in one pass, so inserted text is not expanded again. "%%h" gives a plain
// "%h", a token not listed here is kept as written, and a lone percent sign at the end stays.
std::string expandTokens(std::string_view textIn, std::string_view aliasIn, std::string_view hostIn,
                         std::string_view userIn)
{
    const auto alias = text::trimmed(aliasIn), host = text::trimmed(hostIn), user = text::trimmed(userIn);
    std::string out;
    for (std::size_t i = 0; i < textIn.size(); ++i) {
        const char c = textIn[i];
        if (c != '%' || i + 1 == textIn.size()) {
            out += c;
            continue;
        }
        const char next = textIn[++i];
        switch (next) {
        case '%': out += '%'; break;
        case 'h': out += host; break;
        case 'n': out += alias; break;
        case 'r': out += user; break;
        case 'd': out += xdg::homeDirectory(); break;
        default: out += '%'; out += next;
        }
    }
    return out;
}

// Splits one hop of the form user@host:port. An empty host in the result marks a hop that can't be
// used, and jumpHosts() drops it. "amy@gate:2222" gives user "amy", host "gate" and port 2222.
JumpDestination parseJumpDestination(std::string_view piece)
{
    const auto t = text::trimmed(piece);
    JumpDestination d;
    std::string_view rest = t;
    if (const auto at = t.find('@'); at != std::string_view::npos) {
        d.user = std::string(t.substr(0, at));
        rest = t.substr(at + 1);
    }
    // Brackets separate an IPv6 address from the port: "[::1]:2200" gives host "::1" and port
    // 2200. Empty brackets, a missing closing one, or other text behind it make the hop unusable.
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close == 1)
            return {d.user, "", 22};
        const auto after = rest.substr(close + 1);
        d.host = std::string(rest.substr(1, close - 1));
        if (after.empty())
            return d;
        const auto n = after.front() == ':' ? sshInteger(after.substr(1)) : std::nullopt;
        if (!n)
            return {d.user, "", 22};
        d.port = *n;
        return d;
    }
    // Only a single colon can introduce a port. Two or more mean an IPv6 address without brackets,
    // so "::1" is taken whole as the host.
    if (std::count(rest.begin(), rest.end(), ':') == 1) {
        const auto colon = rest.find(':');
        if (const auto n = sshInteger(rest.substr(colon + 1))) {
            d.host = std::string(rest.substr(0, colon));
            d.port = *n;
            return d;
        }
    }
    d.host = std::string(rest);
    return d;
}

// Splits a comma-separated list into hops, in the order given. Empty pieces are skipped, so "a,,b"
// gives two hops; no value, a blank one or "none" gives an empty list.
std::vector<SSHJumpHost> jumpHosts(const std::optional<std::string>& value)
{
    if (!value)
        return {};
    const auto t = text::trimmed(*value);
    if (t.empty() || text::lowercased(t) == "none")
        return {};
    std::vector<SSHJumpHost> hops;
    for (std::size_t start = 0; start <= t.size();) {
        const auto comma = t.find(',', start);
        const auto piece = t.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!piece.empty()) {
            auto d = parseJumpDestination(piece);
            if (!d.host.empty())
                hops.push_back(SSHJumpHost{Uuid::random(), "", d.host, d.user, d.port, {}});
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return hops;
}

// Parses one side of a forward into host and port. Only the bind side may leave out the host:
// "8080" and ":8080" then give an empty host, while the same text as a destination is refused.
std::optional<ForwardEndpoint> parseForwardEndpoint(std::string_view textIn, bool bindSide)
{
    const auto t = text::trimmed(textIn);
    if (t.empty())
        return std::nullopt;
    if (t.starts_with('[')) {
        const auto close = t.find(']');
        // The part behind the bracket must begin with a colon; taking one character there is valid
        // even when the bracket ends the text.
        if (close == std::string_view::npos || close == 1 || t.substr(close + 1, 1) != ":")
            return std::nullopt;
        const auto n = sshInteger(t.substr(close + 2));
        if (!n)
            return std::nullopt;
        return ForwardEndpoint{std::string(t.substr(1, close - 1)), *n};
    }
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto colon = t.find(':', start);
        pieces.push_back(t.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (pieces.size() == 1) {
        if (bindSide)
            if (const auto n = sshInteger(pieces[0]))
                return ForwardEndpoint{"", *n};
        return std::nullopt;
    }
    // The last piece is the port and the rest is joined again with colons, so an IPv6 address
    // without brackets survives: "::1:80" splits into two empty pieces, "1" and "80", and gives
    // host "::1" with port 80.
    const auto n = sshInteger(pieces.back());
    if (!n)
        return std::nullopt;
    std::string host;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0)
            host += ':';
        host += pieces[i];
    }
    if (host.empty() && !bindSide)
        return std::nullopt;
    return ForwardEndpoint{host, *n};
}

// Converts a lowercased ControlPersist value to minutes. No result means the caller keeps the
// profile's present setting, as with "yes", which names no duration.
std::optional<std::int64_t> persistMinutes(std::string_view value)
{
    if (value == "yes")
        return std::nullopt;
    std::size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9')
        ++digits;
    const auto n = sshInteger(value.substr(0, digits));
    if (!n || *n <= 0)
        return std::nullopt;
    const auto unit = value.substr(digits);
    // The largest value is returned when the product would overflow; otherwise "2h" gives 120.
    if (unit == "h")
        return *n > std::numeric_limits<std::int64_t>::max() / 60 ? std::numeric_limits<std::int64_t>::max() : *n * 60;
    if (unit == "m")
        return *n;
    // Seconds are rounded up so that a short time doesn't become zero: "90" gives (90 + 59) / 60 =
    // 2, and "30" gives 1.
    return std::max<std::int64_t>(1, (*n + 59) / 60);
}

} // namespace OpenSSHConfigImporter

} // namespace corvane
