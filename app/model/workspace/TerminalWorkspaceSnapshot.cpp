/*
 * Defines the JSON form of a workspace snapshot and stores the last one in the user's data folder.
 * save() encodes a snapshot and writes it as a private file; load() checks the file's type and
 * owner, reads it up to a size limit and passes the text to decode(), which parses with a nesting
 * limit before fromJson builds the value. Reading is strict for the fields a snapshot cannot do
 * without and lenient for recovery details of a tab, where unreadable items are left out.
 * workspaceLayoutReconciliation reads the layout part alone, for checking a record.
 */
#include "app/model/workspace/TerminalWorkspaceSnapshot.h"

#include "app/model/L10n.h"
#include "app/platform/XdgPaths.h"
#include "common/PrivateFiles.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {

namespace {

// A layout tab of 64 panes nests a few hundred levels deep at most.
constexpr std::size_t maximumNesting = 512;

// Takes the reason from errno, so call it right after the failed call. An errno of 0 becomes EIO,
// since an exception with code 0 would read as success.
[[noreturn]] void throwSystemError(const std::string& what)
{
    throw std::system_error(errno ? errno : EIO, std::generic_category(), what);
}

// Turns the refusals of the private-file helpers into system errors with a matching code. The
// remaining kinds are treated as failed system calls and take their code from errno.
[[noreturn]] void throwFileError(PrivateFileError error, const std::string& what)
{
    switch (error) {
    case PrivateFileError::symlink:
    case PrivateFileError::wrongOwner:
    case PrivateFileError::wrongMode:
        throw std::system_error(EACCES, std::generic_category(), what + ": " + toString(error));
    case PrivateFileError::notDirectory: throw std::system_error(ENOTDIR, std::generic_category(), what);
    case PrivateFileError::notRegularFile: throw std::system_error(EINVAL, std::generic_category(), what);
    default: throwSystemError(what);
    }
}

// The private folder the snapshot lives in. A folder of this user left with wider modes by an
// earlier version is narrowed; a link, a file or another user's folder is refused.
void ensureWorkspacesFolder(const std::string& folder)
{
    auto error = ensurePrivateDirectory(folder);
    // Only a wrong mode is corrected. The folder is then checked a second time, so the result of
    // that check decides and not the success of chmod.
    if (error == PrivateFileError::wrongMode) {
        if (::chmod(folder.c_str(), 0700) != 0)
            throwSystemError("cannot make " + folder + " private");
        error = ensurePrivateDirectory(folder);
    }
    if (error != PrivateFileError::none)
        throwFileError(error, folder);
}

// The items of the list under `key` that read, in journal order when they have an offset; none
// when no item reads.
template <class Item>
std::optional<std::vector<Item>> readableItems(const Json& j, const char* key, const JsonCoding& coding)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_array())
        return std::nullopt;
    std::vector<Item> items;
    for (const auto& item : *it) {
        // Only decoding errors skip an item; any other exception still ends the read.
        try {
            items.push_back(Item::fromJson(item, coding));
        } catch (const JsonDecodeError&) {
        }
    }
    // Item types without an offset keep the order in which they were written, and equal offsets
    // keep theirs too.
    if constexpr (requires(const Item& item) { item.offset; })
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    if (items.empty())
        return std::nullopt;
    return items;
}

} // namespace

std::string_view localizationKey(TerminalWorkspaceSnapshotError error)
{
    switch (error) {
    case TerminalWorkspaceSnapshotError::emptyWorkspace: return "workspace.error.empty";
    case TerminalWorkspaceSnapshotError::missingSnapshot: return "workspace.error.missing";
    case TerminalWorkspaceSnapshotError::unsupportedTab: return "workspace.error.unsupported_tab";
    }
    // Reached only by a value outside the enum, as the switch covers its named ones without a
    // default.
    return "workspace.error.missing";
}

std::string localizedDescription(TerminalWorkspaceSnapshotError error) { return L10n::string(localizationKey(error)); }

// MARK: records

TerminalWorkspaceSnapshot::Tab TerminalWorkspaceSnapshot::Tab::local(std::optional<std::string> directory,
                                                                     const std::optional<TerminalProfile>& profile)
{
    Tab tab;
    tab.kind = Kind::local;
    tab.localDirectory = std::move(directory);
    if (profile)
        tab.localProfile = profile->normalized();
    return tab;
}

TerminalWorkspaceSnapshot::Tab TerminalWorkspaceSnapshot::Tab::ssh(const SSHConnectionProfile& profile)
{
    Tab tab;
    tab.kind = Kind::ssh;
    tab.sshProfile = profile.normalized();
    return tab;
}

// Writes the keys that fromJson reads back; a new field needs its line in both. The command blocks
// get a coding of their own, see commandBlockCoding.
Json TerminalWorkspaceSnapshot::Tab::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "kind", kind, coding);
    put(j, "localDirectory", localDirectory, coding);
    put(j, "sshProfile", sshProfile, coding);
    put(j, "localProfile", localProfile, coding);
    put(j, "terminalID", terminalID, coding);
    put(j, "runtimeGeneration", runtimeGeneration, coding);
    put(j, "runtimeRequiresExisting", runtimeRequiresExisting, coding);
    put(j, "runtimePendingCreationEpoch", runtimePendingCreationEpoch, coding);
    put(j, "runtimeRenderedCursor", runtimeRenderedCursor, coding);
    put(j, "runtimeAttachOnly", runtimeAttachOnly, coding);
    put(j, "runtimeHiddenOutput", runtimeHiddenOutput, coding);
    put(j, "runtimeOutputGrids", runtimeOutputGrids, coding);
    put(j, "runtimeRestarts", runtimeRestarts, coding);
    put(j, "commandBlocks", commandBlocks, commandBlockCoding(coding));
    return j;
}

// kind is the one required field, so a tab may lack a profile, an ID or any runtime state. Callers
// have to check for these, as sessionFromSnapshotTab does for the SSH profile.
TerminalWorkspaceSnapshot::Tab TerminalWorkspaceSnapshot::Tab::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    Tab tab;
    tab.kind = required<Kind>(j, "kind", coding);
    tab.localDirectory = optional<std::string>(j, "localDirectory", coding);
    tab.sshProfile = optional<SSHConnectionProfile>(j, "sshProfile", coding);
    tab.localProfile = optional<TerminalProfile>(j, "localProfile", coding);
    tab.terminalID = optional<Uuid>(j, "terminalID", coding);
    tab.runtimeGeneration = optional<Uuid>(j, "runtimeGeneration", coding);
    tab.runtimeRequiresExisting = optional<bool>(j, "runtimeRequiresExisting", coding);
    tab.runtimePendingCreationEpoch = optional<Uuid>(j, "runtimePendingCreationEpoch", coding);
    tab.runtimeRenderedCursor = optional<TerminalRuntimeOutputCursor>(j, "runtimeRenderedCursor", coding);
    tab.runtimeAttachOnly = optional<bool>(j, "runtimeAttachOnly", coding);
    // Spans that do not read are left out; the rest still hide what they cover.
    tab.runtimeHiddenOutput = readableItems<TerminalHiddenOutputSpan>(j, "runtimeHiddenOutput", coding);
    // Grids that do not read are left out: their stretches replay at a neighbour's size.
    tab.runtimeOutputGrids = readableItems<TerminalOutputGrid>(j, "runtimeOutputGrids", coding);
    // Restarts that do not read are left out: the output around them replays as one stream.
    tab.runtimeRestarts = readableItems<TerminalRuntimeOutputCursor>(j, "runtimeRestarts", coding);
    // Blocks are a convenience of the record: ones that do not read leave the tab without.
    if (const auto it = j.find("commandBlocks"); it != j.end() && it->is_array()) {
        std::vector<TerminalCommandBlock> blocks;
        // Here any standard exception drops the block. Unlike readableItems, a list in which
        // nothing reads stays as an empty list, so commandBlocks is set whenever the key holds an
        // array.
        for (const auto& block : *it) {
            try {
                blocks.push_back(TerminalCommandBlock::fromJson(block, commandBlockCoding(coding)));
            } catch (const std::exception&) {
            }
        }
        tab.commandBlocks = std::move(blocks);
    }
    return tab;
}

// Where the surrounding record writes whole seconds, command blocks keep their fractions. Reading
// and writing must both go through this, and recoveryCommandBlocks too, so that it measures the
// form that is written.
JsonCoding TerminalWorkspaceSnapshot::Tab::commandBlockCoding(const JsonCoding& coding)
{
    if (coding.dates == JsonDateForm::iso8601)
        return {.dates = JsonDateForm::iso8601Fractional};
    return coding;
}

// Keeps the newest blocks that fit the budget. With 100 bytes and sizes of 30, 50 and 40 from
// oldest to newest, 40 and 50 are kept at 90 bytes; 30 more would make 120, so the oldest is left
// out.
std::vector<TerminalCommandBlock>
TerminalWorkspaceSnapshot::Tab::recoveryCommandBlocks(const std::vector<TerminalCommandBlock>& blocks,
                                                      std::size_t budgetBytes, const JsonCoding& tabCoding)
{
    const auto coding = commandBlockCoding(tabCoding);
    std::vector<TerminalCommandBlock> kept;
    std::size_t used = 0;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        auto block = *it;
        // The tail is shortened before the block is measured, so one with long output can still
        // fit. Cutting by graphemes never splits a visible character.
        block.outputTail = std::string(text::graphemeSuffix(block.outputTail, recoveryTailCharacters));
        const auto size = block.toJson(coding).dump().size() + 1;
        // Stops at the first block that is too big instead of trying smaller ones further back, so
        // the kept blocks are an unbroken run up to the newest.
        if (used + size > budgetBytes)
            break;
        used += size;
        kept.push_back(std::move(block));
    }
    // The blocks were gathered from the newest back; this returns them to the order they came in.
    std::reverse(kept.begin(), kept.end());
    return kept;
}

TerminalWorkspaceSnapshot TerminalWorkspaceSnapshot::make(std::int64_t schemaVersion, std::string appVersion,
                                                          Date savedAt, std::int64_t selectedIndex,
                                                          std::vector<Tab> tabs,
                                                          std::optional<TerminalProjectLayout> projectLayout)
{
    TerminalWorkspaceSnapshot s;
    // A layout always makes it version 2, whatever the caller passes; the argument counts only
    // without one.
    s.schemaVersion = projectLayout ? 2 : schemaVersion;
    s.appVersion = std::move(appVersion);
    s.savedAt = savedAt;
    s.selectedIndex = selectedIndex;
    s.tabs = std::move(tabs);
    s.projectLayout = std::move(projectLayout);
    return s;
}

TerminalLayoutSnapshot TerminalWorkspaceSnapshot::layoutSnapshot() const
{
    TerminalLayoutSnapshot s{
        .schemaVersion = schemaVersion, .selectedIndex = selectedIndex, .projectLayout = projectLayout};
    // Each tab adds an entry, an empty one if it has no ID, so positions here match those in tabs.
    for (const auto& tab : tabs)
        s.tabTerminalIDs.push_back(tab.terminalID);
    return s;
}

Json TerminalWorkspaceSnapshot::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "schemaVersion", schemaVersion, coding);
    put(j, "appVersion", appVersion, coding);
    put(j, "savedAt", savedAt, coding);
    put(j, "selectedIndex", selectedIndex, coding);
    put(j, "tabs", tabs, coding);
    put(j, "projectLayout", projectLayout, coding);
    return j;
}

TerminalWorkspaceSnapshot TerminalWorkspaceSnapshot::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    TerminalWorkspaceSnapshot s;
    s.schemaVersion = required<std::int64_t>(j, "schemaVersion", coding);
    s.appVersion = required<std::string>(j, "appVersion", coding);
    // Whole seconds only, as written.
    if (const auto it = j.find("savedAt");
        it != j.end() && it->is_string() && it->get_ref<const std::string&>().find('.') != std::string::npos)
        throw JsonDecodeError("savedAt", "fractional seconds are not accepted");
    // The check above runs on the raw text because the fraction could no longer be told from the
    // decoded value. \"12:00:05.5Z\" is refused, \"12:00:05Z\" goes on to the decoder.
    s.savedAt = required<Date>(j, "savedAt", coding);
    s.selectedIndex = required<std::int64_t>(j, "selectedIndex", coding);
    s.tabs = required<std::vector<Tab>>(j, "tabs", coding);
    s.projectLayout = optional<TerminalProjectLayout>(j, "projectLayout", coding);
    return s;
}

std::string TerminalWorkspaceSnapshot::encoded() const
{
    // dump() throws a type_error for a string that is not valid UTF-8, for example from a
    // directory name. It becomes a JsonEncodeError, so callers need not know the JSON library.
    try {
        // nlohmann's objects keep their keys sorted, nested ones included.
        return toJson().dump(2) + "\n";
    } catch (const Json::type_error& e) {
        throw JsonEncodeError(e.what());
    }
}

TerminalWorkspaceSnapshot TerminalWorkspaceSnapshot::decode(std::string_view text)
{
    Json j;
    // Whatever goes wrong in parsing leaves here as a JsonDecodeError. The nesting limit keeps a
    // deeply nested file from exhausting the stack.
    try {
        j = parseBounded(text, maximumNesting);
    } catch (const JsonDecodeError&) {
        throw;
    } catch (const std::exception&) {
        throw JsonDecodeError("", "malformed JSON");
    }
    return fromJson(j);
}

void workspaceLayoutReconciliation(const std::vector<Uuid>& terminalIDs, const std::string& defaultProjectName,
                                   const Json& snapshot)
{
    // Reads the version, the selection, the terminal IDs and the layout, and nothing else of the
    // tabs, so an unreadable profile does not fail this check.
    TerminalLayoutSnapshot s;
    try {
        const Json& j = codec::requireObject(snapshot);
        s.schemaVersion = required<std::int64_t>(j, "schemaVersion");
        s.selectedIndex = required<std::int64_t>(j, "selectedIndex");
        const auto tabs = j.find("tabs");
        if (tabs == j.end() || !tabs->is_array())
            throw JsonDecodeError("tabs", "required array is missing");
        // A tab without an ID still adds an empty entry, which keeps the later tabs at their
        // positions.
        for (const Json& tab : *tabs)
            s.tabTerminalIDs.push_back(optional<Uuid>(codec::requireObject(tab), "terminalID"));
        s.projectLayout = optional<TerminalProjectLayout>(j, "projectLayout");
    } catch (const JsonDecodeError&) {
        // Decoding errors are reported as an invalid layout, the same kind of failure the layout's
        // own errors use. The reconciled layout is thrown away: the function answers by throwing
        // or by returning.
        throw Failure<TerminalProjectLayoutError>(TerminalProjectLayoutError::invalidLayout);
    }
    (void)TerminalProjectLayout::reconcile(s, terminalIDs, L10n::string(defaultProjectName));
}

// MARK: store

std::string TerminalWorkspaceSnapshotStore::fileURL()
{
    // Creates the data folder if needed, but not the two folders below it, which are left to
    // save(). load() therefore finds no file on a first start and reports a missing snapshot.
    const std::string support = xdg::dataHome();
    std::error_code error;
    std::filesystem::create_directories(support, error);
    if (error)
        throw std::system_error(error, "cannot create " + support);
    return support + "/Corvane/Workspaces/last-workspace.json";
}

void TerminalWorkspaceSnapshotStore::save(const TerminalWorkspaceSnapshot& snapshot)
{
    const std::string path = fileURL();
    const std::string workspaces = std::filesystem::path(path).parent_path().string();
    const std::string application = std::filesystem::path(workspaces).parent_path().string();
    // A folder that already exists is no error. The parent must come first, since mkdir makes one
    // level at a time.
    if (::mkdir(application.c_str(), 0700) != 0 && errno != EEXIST)
        throwSystemError("cannot create " + application);
    ensureWorkspacesFolder(workspaces);
    // Encoding is finished before the file is touched, so a snapshot that cannot be encoded leaves
    // the previous file in place.
    const std::string bytes = snapshot.encoded();
    if (const auto error = writePrivateFileAtomically(path, bytes); error != PrivateFileError::none)
        throwFileError(error, "cannot write " + path);
}

TerminalWorkspaceSnapshot TerminalWorkspaceSnapshotStore::load()
{
    const std::string path = fileURL();
    struct stat st {};
    // lstat does not follow a link, so a link at this path is seen as one. A file that does not
    // exist gets its own error, which tells a first start from a failed read.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            throw Failure<TerminalWorkspaceSnapshotError>(TerminalWorkspaceSnapshotError::missingSnapshot);
        throwSystemError("cannot read " + path);
    }
    // Names the first reason that applies: a link, then a regular file of another user, and
    // otherwise something that is no regular file.
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        throwFileError(S_ISLNK(st.st_mode)   ? PrivateFileError::symlink
                       : S_ISREG(st.st_mode) ? PrivateFileError::wrongOwner
                                             : PrivateFileError::notRegularFile,
                       path);
    std::string text;
    // Cleared so that a failure which sets no errno can be told apart. Such a failure is taken as
    // a file over maximumFileBytes and reported as EFBIG; without the reset, an old errno would be
    // reported in its place.
    errno = 0;
    if (!readFileBounded(path, maximumFileBytes, text)) {
        if (errno == 0)
            errno = EFBIG;
        throwSystemError("cannot read " + path);
    }
    return TerminalWorkspaceSnapshot::decode(text);
}

} // namespace corvane
