/*
 * Gathers the project directories that several tools have noted in their settings and session
 * logs. scan() runs one reader after another; each locates its files and passes the paths found in
 * them to addRecord(), which resolves them and merges them by directory in records_. File access
 * goes through readJSONObject(), listFiles() and readSessionLog(), which limit how much they read
 * and count what they could not use in result_.skippedRecords. The order of the readers matters,
 * because the first record of a directory settles its name. Sorting comes last, once the records
 * are complete.
 */
#include "app/model/layout/TerminalProjectImportScanner.h"

#include "app/model/L10n.h"
#include "app/model/LocalizedCompare.h"
#include "app/platform/XdgPaths.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace corvane {

namespace {

using Source = TerminalProjectImportSource;

// Deeper documents are refused before they are built, like any file that does not parse.
constexpr std::size_t maximumJSONNesting = 512;

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string_view fileName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Looks at the last path component only, so a dot in a folder's name does not count: "/a.b/c" has
// no extension, "/a/b.meta.json" has "json".
std::string_view extension(std::string_view path)
{
    const auto name = fileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::string_view parentName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : fileName(path.substr(0, slash));
}

// The pointer leads into the document and is valid only as long as that document lives unchanged.
// A value that is no object gives nullptr, so callers need not check the type first.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member that is an object, or none.
const Json* objectMember(const Json& object, const char* key)
{
    const auto* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

// A list of texts, taken only whole.
std::vector<const Json*> texts(const Json* list)
{
    if (!list || !list->is_array())
        return {};
    std::vector<const Json*> out;
    for (const auto& element : *list) {
        if (!element.is_string())
            return {};
        out.push_back(&element);
    }
    return out;
}

// An object whose members are all objects, taken only whole.
std::vector<const Json*> objects(const Json* collection)
{
    if (!collection || !collection->is_object())
        return {};
    std::vector<const Json*> out;
    for (const auto& element : *collection) {
        if (!element.is_object())
            return {};
        out.push_back(&element);
    }
    return out;
}

std::optional<Json> parseDocument(std::string_view text)
{
    if (!nestingWithin(text, maximumJSONNesting))
        return std::nullopt;
    auto value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace

std::string title(TerminalProjectImportSource source)
{
    return L10n::string("project.import.source." + std::string(toString(source)));
}

// The cast matters: where char is signed, the bytes of "é" would be negative and pass for control
// characters.
bool containsControlCharacter(std::string_view text)
{
    // Every byte of a multi-byte UTF-8 sequence is 0x80 or above.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// An argument left out is replaced by the process's own home or environment. An environment that
// is given but empty is used as it is.
TerminalProjectImportScanner::TerminalProjectImportScanner(std::optional<std::string> home,
                                                           std::optional<Environment> environment)
    : home_(home ? std::move(*home) : xdg::homeDirectory()),
      environment_(environment ? std::move(*environment) : processEnvironment())
{}

TerminalProjectImportScanner::Environment TerminalProjectImportScanner::processEnvironment()
{
    Environment out;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Splits at the first '=' only, so "A=b=c" gives the name "A" and the value "b=c". Entries
        // without one are left out.
        const auto equals = text.find('=');
        if (equals != std::string_view::npos)
            out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return out;
}

// Gives one spelling for each directory, which addRecord() relies on as its key: two links to the
// same folder resolve to the same path and become one candidate. Relative paths are refused, since
// their meaning would depend on the working directory. A directory that no longer exists gives
// nothing.
std::optional<std::string> TerminalProjectImportScanner::normalizedDirectory(std::string_view path)
{
    const std::string expanded = xdg::expandingTilde(std::string(path));
    if (!expanded.starts_with('/') || containsControlCharacter(expanded))
        return std::nullopt;
    struct stat info {};
    if (::stat(expanded.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    char resolved[PATH_MAX];
    if (!::realpath(expanded.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

// Neither records_ nor result_ is cleared here, so a second call on the same scanner would add to
// the earlier counts; use a new scanner for each scan.
TerminalProjectImportResult TerminalProjectImportScanner::scan()
{
    readClaude();
    readCodex();
    readFenmoor();
    scanProjectsFolder(configurationDirectory("PLOVIS_CONFIG_DIR", ".plovis") + "/projects", Source::plovis);
    scanProjectsFolder(home_ + "/.workbuddy/projects", Source::workbuddy);
    readDsh();

    std::vector<TerminalProjectImportCandidate> candidates;
    candidates.reserve(records_.size());
    for (const auto& [directory, candidate] : records_)
        candidates.push_back(candidate);
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (const int c = localizedStandardCompare(a.name, b.name); c != 0)
            return c < 0;
        // Names may compare equal, for instance when they differ only in case. Directories are
        // unique, so this tie-break makes the order the same on every run.
        return a.directory < b.directory;
    });
    result_.candidates = std::move(candidates);
    return result_;
}

void TerminalProjectImportScanner::addRecord(const Json* value, const Json* title, Source source)
{
    if (!value || !value->is_string())
        return;
    const auto directory = normalizedDirectory(value->get_ref<const std::string&>());
    if (!directory)
        return;
    // A directory seen before only gains a source. Its name stays as first recorded, even if this
    // record has a title and the first had none.
    if (const auto found = records_.find(*directory); found != records_.end()) {
        found->second.sources.insert(source);
        return;
    }
    std::string name;
    if (title && title->is_string()) {
        const auto trimmed = text::trimmed(title->get_ref<const std::string&>());
        // The prefix is as long as the title only if the title has at most 120 graphemes. A longer
        // one is not shortened but dropped, as is one with control characters, and the folder's
        // name is used instead.
        if (!trimmed.empty() && text::graphemePrefix(trimmed, 120).size() == trimmed.size()
            && !containsControlCharacter(trimmed))
            name = std::string(trimmed);
    }
    if (name.empty())
        name = std::string(text::lastPathComponent(*directory));
    records_.emplace(*directory, TerminalProjectImportCandidate{*directory, std::move(name), {source}});
}

std::string TerminalProjectImportScanner::configurationDirectory(const std::string& key,
                                                                 std::string_view defaultPath) const
{
    // A relative or empty value is ignored like an unset one: CODEX_HOME=work still leads to
    // ".codex" under the home directory.
    if (const auto it = environment_.find(key); it != environment_.end() && it->second.starts_with('/'))
        return it->second;
    return home_ + "/" + std::string(defaultPath);
}

// Returns an array as readily as an object, so callers check which they got. A file that does not
// exist gives nothing and is not counted; each other failure adds one to the skipped records.
std::optional<Json> TerminalProjectImportScanner::readJSONObject(const std::string& path)
{
    struct stat info {};
    // stat() follows links, so a link whose target is gone counts as absent. A link to something
    // that exists passes here and is then refused and counted by the lstat() below.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            ++result_.skippedRecords; // there may be something, but it cannot be looked at
        return std::nullopt;
    }
    // Regular files only: a link, a folder or a device is counted and never opened.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumJSONBytes) {
        ++result_.skippedRecords;
        return std::nullopt;
    }
    // The path may have been replaced since the lstat(). O_NOFOLLOW refuses a link put in its
    // place, and O_NONBLOCK keeps the open from waiting for a writer on a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ++result_.skippedRecords;
        return std::nullopt;
    }
    std::string bytes;
    // Repeats the checks on the opened file itself, which a change of the path can no longer
    // affect.
    bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maximumJSONBytes;
    if (readable) {
        // One byte more than allowed shows a file that grew since it was looked at.
        bytes.resize(static_cast<std::size_t>(maximumJSONBytes) + 1);
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const auto n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Zero is the end of the file and a good result; a negative count is an error and
                // discards what was read. If the buffer fills up instead, the loop ends by its
                // condition and the size check below refuses the file.
                readable = n == 0;
                break;
            }
            filled += static_cast<std::size_t>(n);
        }
        bytes.resize(filled);
        readable = readable && filled <= static_cast<std::size_t>(maximumJSONBytes);
    }
    ::close(fd);
    std::optional<Json> value = readable ? parseDocument(bytes) : std::nullopt;
    // The top level must be an object or an array.
    if (!value || !(value->is_object() || value->is_array())) {
        ++result_.skippedRecords;
        return std::nullopt;
    }
    return value;
}

// Returns the paths below root in sorted order, or only the files directly in it if descend is
// false. A missing root gives an empty list and is not counted, while one that exists but cannot
// be opened is. The limit on entries applies to each call separately.
std::vector<std::string> TerminalProjectImportScanner::listFiles(const std::string& root, bool descend)
{
    static constexpr std::array<std::string_view, 5> skippedFolders{"node_modules", "subagents", "logs", "cache",
                                                                    "blobs"};
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0)
        return {};
    DIR* top = ::opendir(root.c_str());
    if (!top) {
        ++result_.skippedRecords;
        return {};
    }

    std::vector<std::string> files;
    std::size_t entries = 0;
    // Depth first, each folder's entries in name order: one folder's listing at a time.
    struct Pending {
        std::string path;
        std::size_t level; // of the folder's entries
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    // Takes over the open directory and closes it. readdir() returns null both at the end and on
    // an error, and only errno tells them apart, so it is cleared before each call.
    const auto listing = [](DIR* dir, bool& failed) {
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') // hidden entries, "." and ".." included
                names.emplace_back(entry->d_name);
            errno = 0;
        }
        failed = errno != 0;
        ::closedir(dir);
        // readdir() has no fixed order. Sorting here decides which entries are reached before the
        // limit, so a truncated walk of an unchanged tree gives the same files again.
        std::sort(names.begin(), names.end());
        return names;
    };
    bool failed = false;
    std::vector<Pending> stack;
    stack.push_back({root, 1, listing(top, failed)});
    while (!failed && !stack.empty()) {
        // Valid only until the push_back below, which may move the stack's storage.
        auto& folder = stack.back();
        if (folder.next == folder.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string path = folder.path + "/" + folder.names[folder.next++];
        const std::size_t level = folder.level;
        // Folders and links use up the limit as files do. Reaching it exactly is not a truncation;
        // only one entry more is.
        if (++entries > maximumWalkEntries) {
            result_.truncated = true;
            break;
        }
        if (::lstat(path.c_str(), &info) != 0) {
            // Kept in the list although it cannot be examined, so that a reader which tries to
            // open it counts the failure.
            files.push_back(path);
            continue;
        }
        // Not following links also means that the walk cannot run in a circle.
        if (S_ISLNK(info.st_mode))
            continue;
        if (!S_ISDIR(info.st_mode)) {
            files.push_back(path);
            continue;
        }
        const auto name = fileName(path);
        // The root's own entries are at level 1. A folder exactly at the deepest level is still
        // entered, so files can come from one level below it.
        if (!descend || level > deepestEnteredLevel
            || std::find(skippedFolders.begin(), skippedFolders.end(), name) != skippedFolders.end())
            continue;
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            break; // an error ends the walk; what was listed stays
        auto names = listing(dir, failed);
        stack.push_back({path, level + 1, std::move(names)});
    }
    // The walk's order is not that of whole paths: it visits "a/x" before "a-b", but '-' sorts
    // before '/'. Callers add records in this order, so it also affects which record comes first.
    std::sort(files.begin(), files.end());
    return files;
}

// Reads only the head of the log and stops at the first line that names a working directory, so
// one log adds at most one record.
void TerminalProjectImportScanner::readSessionLog(const std::string& path, Source source)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ++result_.skippedRecords;
        return;
    }
    // Regular files only: a pipe or a device in a history folder is counted, never read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        ++result_.skippedRecords;
        return;
    }
    std::string bytes(sessionLogHeadBytes, '\0');
    ssize_t n = 0;
    do {
        n = ::read(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0) {
        ++result_.skippedRecords;
        return;
    }
    // The head may end in the middle of a line. That piece normally fails to parse and is passed
    // over like any other line that is not JSON.
    bytes.resize(static_cast<std::size_t>(n));

    // Separates a log that holds no directory from one that cannot be read as JSON objects at all.
    // Only the second is counted as skipped; an empty log is not.
    bool understood = false;
    std::size_t examined = 0;
    std::size_t start = 0;
    while (start < bytes.size() && examined < sessionLogLines) {
        auto end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // Counted after the check for empty lines, so those do not use up the allowance, whereas
        // lines that fail to parse do.
        ++examined;
        const auto value = parseDocument(line);
        if (!value || !value->is_object())
            continue;
        understood = true;
        if (source == Source::codex) {
            const auto* type = member(*value, "type");
            const auto* payload = objectMember(*value, "payload");
            // Here the directory is inside the payload of the "session_meta" line. That line ends
            // the search even if it has no usable "cwd".
            if (type && *type == "session_meta" && payload) {
                addRecord(member(*payload, "cwd"), nullptr, source);
                return;
            }
        } else if (const auto* cwd = member(*value, "cwd"); cwd && cwd->is_string()) {
            addRecord(cwd, nullptr, source);
            return;
        }
    }
    if (!understood && !bytes.empty())
        ++result_.skippedRecords;
}

void TerminalProjectImportScanner::scanProjectsFolder(const std::string& folder, Source source)
{
    for (const auto& file : listFiles(folder, true)) {
        // Compares the whole ending, because extension() would give just "json" and let other JSON
        // files in.
        if (endsWith(fileName(file), ".meta.json")) {
            if (const auto value = readJSONObject(file); value && value->is_object())
                addRecord(member(*value, "cwd"), nullptr, source);
        } else if (extension(file) == "jsonl") {
            readSessionLog(file, source);
        }
    }
}

void TerminalProjectImportScanner::readClaude()
{
    if (const auto value = readJSONObject(home_ + "/.claude.json")) {
        if (const auto* projects = objectMember(*value, "projects"))
            for (auto it = projects->begin(); it != projects->end(); ++it) {
                // The directories are the member names, not the values. addRecord() takes a Json
                // value, so the key is wrapped in one that lives for the length of the call.
                const Json path = it.key();
                addRecord(&path, nullptr, Source::claude);
            }
    }
    scanProjectsFolder(configurationDirectory("CLAUDE_CONFIG_DIR", ".claude") + "/projects", Source::claude);
}

void TerminalProjectImportScanner::readCodex()
{
    const auto codexHome = configurationDirectory("CODEX_HOME", ".codex");
    if (const auto state = readJSONObject(codexHome + "/.codex-global-state.json"); state && state->is_object()) {
        for (const char* key : {"electron-saved-workspace-roots", "active-workspace-roots"})
            for (const auto* path : texts(member(*state, key)))
                addRecord(path, nullptr, Source::codex);
        for (const auto* project : objects(member(*state, "local-projects"))) {
            const auto* name = member(*project, "name");
            // A project with two root paths becomes two candidates with the same name, told apart
            // by their directories.
            for (const auto* path : texts(member(*project, "rootPaths")))
                addRecord(path, name, Source::codex);
        }
    }
    for (const auto& file : listFiles(codexHome + "/sessions", true))
        if (extension(file) == "jsonl")
            readSessionLog(file, Source::codex);
}

void TerminalProjectImportScanner::readFenmoor()
{
    // Where the desktop tool keeps its settings on Linux: its folder in the configuration home.
    std::string configHome = home_ + "/.config";
    if (const auto it = environment_.find("XDG_CONFIG_HOME"); it != environment_.end() && it->second.starts_with('/'))
        configHome = it->second;
    if (const auto list = readJSONObject(configHome + "/Fenmoor/projects.json"); list && list->is_array()) {
        // A single element that is not an object rules out the whole list, in keeping with texts()
        // and objects().
        const bool allObjects = std::all_of(list->begin(), list->end(), [](const Json& e) { return e.is_object(); });
        if (allObjects)
            for (const auto& project : *list) {
                const auto* name = member(project, "displayName");
                for (const auto* path : texts(member(project, "folderPaths")))
                    addRecord(path, name, Source::fenmoor);
            }
    }
    // Only the files directly in this folder are read; its subfolders are not entered.
    for (const auto& file : listFiles(home_ + "/.fenmoor/sessions", false))
        if (extension(file) == "json")
            if (const auto value = readJSONObject(file); value && value->is_object())
                addRecord(member(*value, "workspace"), nullptr, Source::fenmoor);
}

void TerminalProjectImportScanner::readDsh()
{
    for (const auto& file : listFiles(configurationDirectory("DSH_HOME", ".dsh"), true)) {
        // Accepts "workspace.json" in any folder and any other .json file whose immediate parent
        // is "workspaces". Files left out here are not opened and so never count as skipped.
        if (extension(file) != "json" || (fileName(file) != "workspace.json" && parentName(file) != "workspaces"))
            continue;
        const auto value = readJSONObject(file);
        if (!value || !value->is_object())
            continue;
        const auto* unit = objectMember(*value, "unit");
        const auto* unitName = unit ? member(*unit, "name") : nullptr;
        const auto* tables = objectMember(*value, "tables");
        const auto* workspaces = tables ? objectMember(*tables, "workspaces") : nullptr;
        // The null test comes first and guards the dereference. An empty table passes as well and
        // simply adds no records.
        const bool allObjects = workspaces && std::all_of(workspaces->begin(), workspaces->end(), [](const Json& e) {
                                    return e.is_object();
                                });
        // Two layouts are understood. This one holds many workspaces in a table; a document that
        // does not match it is tried below as a single record.
        if (unitName && *unitName == "workspace" && allObjects) {
            for (const auto& workspace : *workspaces)
                addRecord(member(workspace, "path"), member(workspace, "title"), Source::dsh);
            continue;
        }
        const auto* version = member(*value, "version");
        const auto* record = objectMember(*value, "record");
        // is_number() has to come before get<double>(), which throws for other types. Both 2 and
        // 2.0 pass, the text "2" does not.
        if (version && version->is_number() && version->get<double>() == 2 && record)
            addRecord(member(*record, "path"), member(*record, "title"), Source::dsh);
    }
}

} // namespace corvane
