/*
 * Loads and saves the learned command records and the blacklist as two JSON files in one folder.
 * Loads run on the caller's thread, pass the private-file check and the size limit, and turn a
 * failure into a log line and an empty result. Writes run as steps on one serial queue: record
 * saves are queued and left to finish, while blacklist changes wait for their step. Both write
 * paths prepare the folder first and then replace the file atomically.
 */
#include "app/features/learned/LearnedCommandStore.h"

#include "app/platform/AppIdentity.h"
#include "app/runtime/CorvaneLegacyCompatibility.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"
#include "common/SerialQueue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace corvane {

namespace {

// Used for both encoding and decoding the records; the two sides must agree on the date form, or
// saved files would no longer load.
const JsonCoding storeCoding{JsonDateForm::iso8601};

// For an io error the text comes from errno, so this must be called right after the failing
// operation, before another library call can overwrite errno.
std::string describe(PrivateFileError error)
{
    if (error == PrivateFileError::io)
        return std::string(toString(error)) + ": " + std::strerror(errno);
    return toString(error);
}

// lstat does not follow a symbolic link, so a dangling link counts as existing and goes on to the
// private-file check instead of passing for a missing file.
bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Reads a file that must be this user's private file; the error text when it cannot.
std::optional<std::string> readPrivate(const std::string& path, std::string& out)
{
    if (const auto error = checkPrivateFile(path); error != PrivateFileError::none)
        return describe(error);
    // The limit is 32 << 20, that is 33,554,432 bytes, and applies to both files.
    if (!readFileBounded(path, LearnedCommandStore::maximumFileBytes, out))
        return std::string("unreadable or larger than the limit: ") + std::strerror(errno);
    return std::nullopt;
}

} // namespace

LearnedCommandStore::LearnedCommandStore(std::optional<std::string> directory)
    : directory_(std::move(directory)),
      queue_(std::make_unique<SerialQueue>(std::string(AppIdentity::bundleIdentifier) + ".learned-commands.save"))
{}

// Defined here because the header only forward-declares SerialQueue, and unique_ptr needs the
// complete type to delete it.
LearnedCommandStore::~LearnedCommandStore() = default;

LearnedCommandStore& LearnedCommandStore::shared()
{
    // The language makes the first initialization of a local static thread-safe, so simultaneous
    // first callers still get one store and one queue.
    static LearnedCommandStore store;
    return store;
}

std::string LearnedCommandStore::defaultDirectory()
{
    return CorvaneLegacyCompatibility::applicationSupportDirectory("LearnedCommands");
}

std::string LearnedCommandStore::directory() const { return directory_ ? *directory_ : defaultDirectory(); }

std::vector<LearnedCommandRecord> LearnedCommandStore::retainedRecords(std::vector<LearnedCommandRecord> records)
{
    // The sort must come before the cut, since resize drops the tail: of 250 records the 10 seen
    // longest ago go. Being stable, it keeps records with equal lastSeenAt in their incoming
    // order, which also settles which of them survive at the boundary.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.lastSeenAt > b.lastSeenAt; });
    if (records.size() > maximumRetainedRecords)
        records.resize(maximumRetainedRecords);
    return records;
}

std::vector<LearnedCommandRecord> LearnedCommandStore::load() const
{
    const std::string path = directory() + "/" + learnedFileName;
    if (!fileExists(path))
        return {};
    std::string text;
    if (auto error = readPrivate(path, text)) {
        systemLog("Corvane learned command load failed: " + *error);
        return {};
    }
    try {
        // The limit is applied again here, so a file holding more than 240 records or an unsorted
        // list still gives a sorted, bounded one. An exception from a single record discards the
        // whole list, not just that record.
        return retainedRecords(codec::decode<std::vector<LearnedCommandRecord>>(parseBounded(text), storeCoding));
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane learned command load failed: ") + e.what());
        return {};
    }
}

void LearnedCommandStore::scheduleSave(std::vector<LearnedCommandRecord> records)
{
    // Trimming and the folder lookup happen on the caller's thread, so the queued step works on
    // its own snapshot and later changes to the caller's records cannot reach it. The step also
    // holds this, so the store must still exist when it runs.
    auto retained = retainedRecords(std::move(records));
    auto folder = directory();
    queue_->async(
        [this, retained = std::move(retained), folder = std::move(folder)] { writeRecords(retained, folder); });
}

std::set<std::string> LearnedCommandStore::loadBlacklist() const
{
    const std::string path = directory() + "/" + blacklistFileName;
    if (!fileExists(path))
        return {};
    std::string text;
    if (auto error = readPrivate(path, text)) {
        systemLog("Corvane learned command blacklist load failed: " + *error);
        return {};
    }
    try {
        const auto list = codec::decode<std::vector<std::string>>(parseBounded(text));
        return {list.begin(), list.end()};
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane learned command blacklist load failed: ") + e.what());
        return {};
    }
}

std::set<std::string> LearnedCommandStore::saveBlacklist(const std::set<std::string>& commands)
{
    const auto folder = directory();
    // Capturing by reference is sound because sync does not return before the step has run.
    queue_->sync([&] { writeBlacklist(commands, folder); });
    return commands;
}

std::set<std::string> LearnedCommandStore::insertBlacklisted(const std::string& command)
{
    std::set<std::string> result;
    const auto folder = directory();
    // The read belongs inside the step: if two callers add x and y, the second reads the file
    // after the first has written x and stores both. Reading before the step could bring back a
    // set without x.
    queue_->sync([&] {
        result = loadBlacklist();
        result.insert(command);
        writeBlacklist(result, folder);
    });
    return result;
}

std::set<std::string> LearnedCommandStore::removeBlacklisted(const std::string& command)
{
    std::set<std::string> result;
    const auto folder = directory();
    queue_->sync([&] {
        result = loadBlacklist();
        // Erasing a command that is not in the set changes nothing, but the file is still written
        // again.
        result.erase(command);
        writeBlacklist(result, folder);
    });
    return result;
}

void LearnedCommandStore::waitForPendingWrites()
{
    // An empty step is enough, because the serial queue reaches it only after the steps queued
    // earlier.
    queue_->sync([] {});
}

// The loop stops at each slash after the leading one, so for "/a/b/c" it makes "/a" and "/a/b";
// the last component is left to ensurePrivateDirectory, which also checks it. EEXIST is the normal
// case for a parent. A failure is logged here with the caller's prefix, so callers just return.
bool LearnedCommandStore::prepareDirectory(const std::string& folder, const char* failurePrefix) const
{
    // Missing parents are made private too; existing ones are left as they are.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            systemLog(std::string(failurePrefix) + "cannot create " + parent + ": " + std::strerror(errno));
            return false;
        }
    }
    if (const auto error = ensurePrivateDirectory(folder); error != PrivateFileError::none) {
        systemLog(std::string(failurePrefix) + folder + ": " + describe(error));
        return false;
    }
    return true;
}

void LearnedCommandStore::writeRecords(const std::vector<LearnedCommandRecord>& records,
                                       const std::string& folder) const
{
    static constexpr const char* prefix = "Corvane learned command save failed: ";
    if (!prepareDirectory(folder, prefix))
        return;
    try {
        // The whole text is built before the file is touched, so an exception during encoding
        // leaves the previous file in place. It is caught and logged here, as the caller of
        // scheduleSave has long moved on.
        const std::string text = codec::encode(records, storeCoding).dump(2);
        if (const auto error = writePrivateFileAtomically(folder + "/" + learnedFileName, text);
            error != PrivateFileError::none)
            systemLog(prefix + describe(error));
    } catch (const std::exception& e) {
        systemLog(std::string(prefix) + e.what());
    }
}

void LearnedCommandStore::writeBlacklist(const std::set<std::string>& commands, const std::string& folder) const
{
    static constexpr const char* prefix = "Corvane learned command blacklist save failed: ";
    if (!prepareDirectory(folder, prefix))
        return;
    try {
        // std::set orders by bytes, which for UTF-8 is code-point order.
        const std::string text = Json(std::vector<std::string>(commands.begin(), commands.end())).dump(2);
        if (const auto error = writePrivateFileAtomically(folder + "/" + blacklistFileName, text);
            error != PrivateFileError::none)
            systemLog(prefix + describe(error));
    } catch (const std::exception& e) {
        systemLog(std::string(prefix) + e.what());
    }
}

} // namespace corvane
