#pragma once

#include "common/Signal.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class UserDefaultsError {
    none,
    unreadable,   // the file exists but could not be read (not a plain file of ours, I/O error, too large)
    malformed,    // the file is not a JSON object
    unsafeFolder, // the folder is a link, another user's, or cannot be made private
    writeFailed,  // the temporary file could not be written or moved into place
    backupFailed, // a damaged file could not be moved aside, so it was left alone
    notEncodable, // the value cannot be written as JSON (non-finite number, text that is not UTF-8)
};

[[nodiscard]] const char* toString(UserDefaultsError error);

// The application's user defaults: one JSON object of keys to values in one file, by default
// $XDG_CONFIG_HOME/Corvane/defaults.json. Every change rewrites the whole file at once through
// an exclusively created 0600 temporary file in the same 0700 folder, flushed and renamed, so
// the file is always complete. The file is written pretty-printed with sorted keys.
//
// Values are JSON values. Data values that hold JSON (the profile list, custom skins) are kept
// as that JSON value itself, so the file stays readable.
//
// A damaged or unreadable file gives empty defaults and one log line; before the first write
// it is moved aside to "defaults.json.damaged-<date>" so nothing is lost. Values are never
// logged (profile environments often hold tokens).
//
// Main thread only, like the preferences that sit on it.
class UserDefaults {
public:
    using Json = nlohmann::json;

    // Reads `path` once; a missing file is an empty set of defaults.
    explicit UserDefaults(std::string path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide defaults over xdg::defaultsFilePath(), made on first use.
    [[nodiscard]] static UserDefaults& standard();

    [[nodiscard]] const std::string& path() const { return path_; }
    // Why the file could not be read at start (none when it was read or absent).
    [[nodiscard]] UserDefaultsError loadError() const { return loadError_; }
    // The outcome of the last write.
    [[nodiscard]] UserDefaultsError lastWriteError() const { return lastWriteError_; }

    // The stored value, or nullptr when the key is absent.
    [[nodiscard]] const Json* object(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const { return object(key) != nullptr; }

    // Typed reads: absent when the key is missing or holds a value that does not convert
    // exactly (a Boolean only from true/false; an integer from an integral number in range;
    // a double from any number).
    [[nodiscard]] std::optional<bool> boolValue(std::string_view key) const;
    [[nodiscard]] std::optional<double> doubleValue(std::string_view key) const;
    [[nodiscard]] std::optional<std::int64_t> integerValue(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> stringValue(std::string_view key) const;
    // Absent unless the value is an array whose elements are all texts.
    [[nodiscard]] std::optional<std::vector<std::string>> stringArray(std::string_view key) const;

    // Stores and writes at once; false (nothing changed) for a value JSON cannot hold.
    bool set(std::string_view key, Json value);
    void setBool(std::string_view key, bool value) { set(key, Json(value)); }
    void setDouble(std::string_view key, double value) { set(key, Json(value)); }
    void setInteger(std::string_view key, std::int64_t value) { set(key, Json(value)); }
    void setString(std::string_view key, std::string_view value) { set(key, Json(std::string(value))); }
    void setStringArray(std::string_view key, const std::vector<std::string>& value) { set(key, Json(value)); }
    void setStringMap(std::string_view key, const std::map<std::string, std::string>& value) { set(key, Json(value)); }
    // Removes the key and writes; nothing happens when it is absent.
    void remove(std::string_view key);

    // Emitted with the key after every change has been stored and written.
    Signal<const std::string&>& changed() { return changed_; }

private:
    void load();
    void persist();
    [[nodiscard]] bool moveDamagedFileAside();

    std::string path_;
    Json values_ = Json::object();
    UserDefaultsError loadError_ = UserDefaultsError::none;
    UserDefaultsError lastWriteError_ = UserDefaultsError::none;
    bool damagedFileInPlace_ = false;
    Signal<const std::string&> changed_;
};

} // namespace corvane
