/*
 * Keeps visited directories and a blacklist of paths in two JSON files, and ranks the records for
 * display. Records pass through one normalization on loading, saving and listing, which merges
 * spellings of a path, sorts by last visit and caps the list. Writes go through one serial queue,
 * so they don't overlap, while the load methods read on the calling thread. Failures to read or
 * write are logged and not passed on: a failed load gives an empty result.
 */
#include "app/features/learned/TerminalQuickPathFiles.h"

#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/platform/AppIdentity.h"
#include "app/platform/XdgPaths.h"
#include "app/runtime/CorvaneLegacyCompatibility.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"
#include "common/SerialQueue.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/coll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace corvane {

namespace {

// A file browser's order: case-insensitive, runs of digits by value.
bool browserOrderLess(const std::string& a, const std::string& b)
{
    // One collator serves all callers, so the lock is held for the whole comparison.
    static std::mutex lock;
    static std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (c) {
            // Secondary strength ignores case but still tells accents apart; numeric collation
            // puts "run2" before "run10".
            c->setStrength(icu::Collator::SECONDARY);
            c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        }
        return c;
    }();
    std::lock_guard guard(lock);
    if (!collator)
        return a < b;
    UErrorCode status = U_ZERO_ERROR;
    const auto result = collator->compareUTF8(a, b, status);
    // Names the collator finds equal, such as "Src" and "src", fall back to byte order, so the
    // sort result does not depend on the input order.
    if (U_FAILURE(status) || result == UCOL_EQUAL)
        return a < b;
    return result == UCOL_LESS;
}

// Call it straight after the failing operation: for io errors it reads errno, which a later call
// may overwrite.
std::string describe(PrivateFileError error)
{
    if (error == PrivateFileError::io)
        return std::string(toString(error)) + ": " + std::strerror(errno);
    return toString(error);
}

// Reads this user's private file: the text, none when missing; the error text in `problem`.
std::optional<std::string> readPrivate(const std::string& path, std::string& problem)
{
    struct stat st {};
    // A failing lstat counts as a missing file, so a first start loads nothing and logs nothing.
    // lstat does not follow links, so a dangling symlink still reaches the check below.
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (const auto error = checkPrivateFile(path); error != PrivateFileError::none) {
        problem = describe(error);
        // Empty text, not nullopt, marks a file that exists but was refused; callers must look at
        // `problem` before parsing.
        return std::string();
    }
    std::string text;
    if (!readFileBounded(path, TerminalQuickPathFiles::maximumFileBytes, text))
        problem = std::string("unreadable or larger than the limit: ") + std::strerror(errno);
    return text;
}

const JsonCoding storeCoding{JsonDateForm::iso8601};

} // namespace

namespace TerminalQuickPathStore {

// With resolveDirectories, a record without a usable directory is dropped; otherwise the path is
// handled as text alone. Duplicates are removed before sorting, so the first record in the input
// wins and visit counts are not added up: "/srv" with 3 visits followed by "/srv" with 5 keeps 3.
std::vector<TerminalQuickPathRecord> normalized(std::vector<TerminalQuickPathRecord> records, bool resolveDirectories)
{
    std::vector<TerminalQuickPathRecord> kept;
    std::set<std::string> seen;
    for (auto& record : records) {
        std::string key;
        if (resolveDirectories) {
            const auto directory = TerminalWorkingDirectory::normalized(record.path);
            if (!directory)
                continue;
            key = *directory;
        } else {
            const std::string valid = text::isValidUtf8(record.path) ? record.path : text::repairedUtf8(record.path);
            const std::string trimmed(text::trimmed(valid));
            if (trimmed.empty())
                continue;
            key = xdg::expandingTilde(trimmed);
        }
        // Composed and decomposed forms of the same accented letter become one key, and this form
        // is also the path that is kept.
        key = text::nfc(key);
        if (!seen.insert(key).second)
            continue;
        // A stored count of 0 or less is raised to 1.
        kept.push_back({key, record.lastVisitedAt, std::max<std::int64_t>(record.visitCount, 1)});
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a.lastVisitedAt != b.lastVisitedAt)
            return a.lastVisitedAt > b.lastVisitedAt;
        return browserOrderLess(a.path, b.path);
    });
    // Cutting after the sort drops the records visited longest ago.
    if (kept.size() > maximumRecords)
        kept.resize(maximumRecords);
    return kept;
}

std::vector<TerminalQuickPathRecord> recentRecords(std::vector<TerminalQuickPathRecord> records, int n)
{
    // Zero and negative limits must stop here, since the cast below would turn -1 into a huge
    // size.
    if (n <= 0)
        return {};
    auto list = normalized(std::move(records), false);
    if (list.size() > static_cast<std::size_t>(n))
        list.resize(static_cast<std::size_t>(n));
    return list;
}

// normalized has already cut the list by last visit, so an old record beyond maximumRecords is not
// considered, however often it was visited. Excluded paths are compared exactly and must be in
// normalized form, with "~" expanded.
std::vector<TerminalQuickPathRecord> frequentRecords(std::vector<TerminalQuickPathRecord> records, int n,
                                                     const std::set<std::string>& excluded)
{
    if (n <= 0)
        return {};
    auto list = normalized(std::move(records), false);
    // A count equal to the threshold is not enough; it has to be higher.
    std::erase_if(list,
                  [&](const auto& r) { return r.visitCount <= frequentVisitThreshold || excluded.contains(r.path); });
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (a.visitCount != b.visitCount)
            return a.visitCount > b.visitCount;
        if (a.lastVisitedAt != b.lastVisitedAt)
            return a.lastVisitedAt > b.lastVisitedAt;
        return browserOrderLess(a.path, b.path);
    });
    if (list.size() > static_cast<std::size_t>(n))
        list.resize(static_cast<std::size_t>(n));
    return list;
}

// Resolves "." and ".." by text, without touching the disk, and names the last component.
// "/home/al/src/../Documents" leaves home, al, Documents and gives "al / Documents"; "/srv/app/"
// gives "app". Where no component is left, as for "/", the stored path is returned unchanged.
std::string displayName(const TerminalQuickPathRecord& record)
{
    const std::string valid = text::isValidUtf8(record.path) ? record.path : text::repairedUtf8(record.path);
    const std::string trimmed(text::trimmed(valid));
    std::vector<std::string> components;
    if (!trimmed.empty()) {
        const std::string expanded = xdg::expandingTilde(trimmed);
        std::size_t start = 0;
        while (start <= expanded.size()) {
            const auto slash = expanded.find('/', start);
            const std::string part = expanded.substr(start,
                                                     slash == std::string::npos ? std::string::npos : slash - start);
            if (part == "..") {
                // ".." at the root has nothing to remove and is ignored.
                if (!components.empty())
                    components.pop_back();
            } else if (!part.empty() && part != ".") {
                components.push_back(part);
            }
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
    }
    if (components.empty())
        return record.path;
    const std::string& folder = components.back();
    // These folder names say little alone, so the parent is shown too. The names here must be
    // lowercase, because the folder is lowercased before the lookup.
    static const std::set<std::string> withParent{"desktop", "documents", "downloads", "library"};
    if (components.size() >= 2 && withParent.contains(text::lowercased(folder)))
        return components[components.size() - 2] + " / " + folder;
    return folder;
}

} // namespace TerminalQuickPathStore

TerminalQuickPathFiles::TerminalQuickPathFiles(std::optional<std::string> directory)
    : directory_(std::move(directory)),
      queue_(std::make_unique<SerialQueue>(std::string(AppIdentity::bundleIdentifier) + ".quick-paths.save"))
{}

// Defined where SerialQueue is a complete type, which unique_ptr needs to delete it.
TerminalQuickPathFiles::~TerminalQuickPathFiles() = default;

TerminalQuickPathFiles& TerminalQuickPathFiles::shared()
{
    static TerminalQuickPathFiles files;
    return files;
}

std::string TerminalQuickPathFiles::directory() const
{
    return directory_ ? *directory_ : CorvaneLegacyCompatibility::applicationSupportBase() + "/Corvane/QuickPaths";
}

// All or nothing: one malformed record throws and the whole list comes back empty. The read does
// not go through the queue, so call waitForPendingWrites first if a preceding save must be
// visible.
std::vector<TerminalQuickPathRecord> TerminalQuickPathFiles::load() const
{
    std::string problem;
    const auto text = readPrivate(directory() + "/local-paths.json", problem);
    if (!text)
        return {};
    try {
        // Thrown so that a refused file takes the same logging path as malformed JSON.
        if (!problem.empty())
            throw std::runtime_error(problem);
        const Json json = parseBounded(*text);
        if (!json.is_array())
            throw JsonDecodeError("", "expected an array");
        std::vector<TerminalQuickPathRecord> records;
        for (const auto& item : json) {
            const Json& j = codec::requireObject(item);
            // "2025-01-31T09:15:02Z" passes this check, "2025-01-31T09:15:02.5Z" does not. A
            // missing or non-string date is left to the required call below.
            const auto date = j.find("lastVisitedAt");
            if (date != j.end() && date->is_string()
                && date->get_ref<const std::string&>().find('.') != std::string::npos)
                throw JsonDecodeError("lastVisitedAt", "fractional seconds are not accepted");
            records.push_back({required<std::string>(j, "path"), required<Date>(j, "lastVisitedAt", storeCoding),
                               required<std::int64_t>(j, "visitCount")});
        }
        return TerminalQuickPathStore::normalized(std::move(records), true);
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane quick path load failed: ") + e.what());
        return {};
    }
}

namespace {

std::string recordsText(const std::vector<TerminalQuickPathRecord>& records)
{
    Json array = Json::array();
    for (const auto& r : records)
        array.push_back({{"lastVisitedAt", r.lastVisitedAt.iso8601()}, {"path", r.path}, {"visitCount", r.visitCount}});
    std::string text = array.dump(2);
    // Slashes escaped, as the files have always been written; "/" occurs only inside strings.
    std::string escaped;
    escaped.reserve(text.size() + 16);
    // "/srv/app" is written as "\/srv\/app"; JSON parsers read "\/" back as "/", so load needs no
    // reverse step.
    for (const char c : text) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

void TerminalQuickPathFiles::save(const std::vector<TerminalQuickPathRecord>& records)
{
    try {
        // The text is built on the calling thread, so the queued job holds its own finished copy
        // and later changes to the records don't reach it. The job also captures `this`, so the
        // object must still exist when it runs.
        auto text = recordsText(TerminalQuickPathStore::normalized(records, false));
        queue_->async(
            [this, text = std::move(text)] { write("local-paths.json", text, "Corvane quick path save failed: "); });
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane quick path save failed: ") + e.what());
    }
}

void TerminalQuickPathFiles::saveNow(const std::vector<TerminalQuickPathRecord>& records)
{
    try {
        const auto text = recordsText(TerminalQuickPathStore::normalized(records, false));
        // Waits its turn behind saves already queued, so an older one cannot overwrite this text
        // afterwards. Capturing by reference works because sync returns after the job has run.
        queue_->sync([&] { write("local-paths.json", text, "Corvane quick path save failed: "); });
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane quick path save failed: ") + e.what());
    }
}

std::set<std::string> TerminalQuickPathFiles::loadBlacklist() const
{
    std::string problem;
    const auto text = readPrivate(directory() + "/blacklisted-paths.json", problem);
    if (!text)
        return {};
    try {
        if (!problem.empty())
            throw std::runtime_error(problem);
        std::set<std::string> paths;
        // Entries are tilde-expanded but not otherwise normalized, so two spellings of one
        // directory can stay as separate entries.
        for (const auto& entry : codec::decode<std::vector<std::string>>(parseBounded(*text)))
            paths.insert(xdg::expandingTilde(entry));
        return paths;
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane quick path blacklist load failed: ") + e.what());
        return {};
    }
}

// Does not enter the queue itself; the methods that use it call it from a queue job.
void TerminalQuickPathFiles::writeBlacklist(const std::set<std::string>& paths) const
{
    try {
        write("blacklisted-paths.json", Json(std::vector<std::string>(paths.begin(), paths.end())).dump(2),
              "Corvane quick path blacklist save failed: ");
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane quick path blacklist save failed: ") + e.what());
    }
}

void TerminalQuickPathFiles::saveBlacklist(const std::set<std::string>& paths)
{
    queue_->sync([&] { writeBlacklist(paths); });
}

std::set<std::string> TerminalQuickPathFiles::insertBlacklisted(const std::string& path)
{
    std::set<std::string> paths;
    // Loading, changing and writing form one queue job, so two threads adding paths at once don't
    // lose each other's entry. The set is returned even if the write failed, which is just logged.
    queue_->sync([&] {
        paths = loadBlacklist();
        paths.insert(path);
        writeBlacklist(paths);
    });
    return paths;
}

std::set<std::string> TerminalQuickPathFiles::removeBlacklisted(const std::string& path)
{
    std::set<std::string> paths;
    queue_->sync([&] {
        paths = loadBlacklist();
        // The loaded entries have "~" expanded, so the path must be given expanded too: "~/src"
        // would match nothing.
        paths.erase(path);
        writeBlacklist(paths);
    });
    return paths;
}

void TerminalQuickPathFiles::waitForPendingWrites()
{
    // An empty job on the serial queue returns once the jobs queued before it have finished.
    queue_->sync([] {});
}

void TerminalQuickPathFiles::write(const std::string& name, const std::string& text, const char* failurePrefix) const
{
    const std::string folder = directory();
    // Creates the parents one by one, starting past the leading slash: for "/a/b/c" that is "/a",
    // then "/a/b". The last folder is left to ensurePrivateDirectory. Parents that exist already
    // are accepted as they are; mode 0700 applies to new ones.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            systemLog(std::string(failurePrefix) + "cannot create " + parent + ": " + std::strerror(errno));
            return;
        }
    }
    if (const auto error = ensurePrivateDirectory(folder); error != PrivateFileError::none) {
        systemLog(std::string(failurePrefix) + folder + ": " + describe(error));
        return;
    }
    // The folder has to exist by now, which is why the failures above return early.
    if (const auto error = writePrivateFileAtomically(folder + "/" + name, text); error != PrivateFileError::none)
        systemLog(failurePrefix + describe(error));
}

} // namespace corvane
