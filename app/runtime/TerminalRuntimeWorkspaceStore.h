#pragma once

#include "app/runtime/TerminalRuntimeWorkspaceRecord.h"

#include <string>
#include <vector>

namespace corvane {

// The store's own failures: the platform's no-permission, corrupt-file and write errors.
enum class TerminalRuntimeWorkspaceStoreError { noPermission, corruptFile, writeFailed };

template <>
struct EnumTable<TerminalRuntimeWorkspaceStoreError> {
    using E = TerminalRuntimeWorkspaceStoreError;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::noPermission, "noPermission"},
        {E::corruptFile, "corruptFile"},
        {E::writeFailed, "writeFailed"},
    }};
};

// One recovery record per main window in the runtime root's "workspaces" folder: compact JSON,
// 0600 files written through a private temporary file and a rename, in a 0700 folder.
// A record that cannot be read is never deleted or rewritten here.
// Throws Failure<TerminalRuntimeWorkspaceStoreError>, Failure<TerminalProjectLayoutError>,
// JsonDecodeError or std::system_error.
class TerminalRuntimeWorkspaceStore {
public:
    static constexpr std::size_t maximumRecordBytes = 1048576;

    explicit TerminalRuntimeWorkspaceStore(const std::string& root) : directory_(root + "/workspaces") {}

    [[nodiscard]] const std::string& directory() const { return directory_; }
    [[nodiscard]] std::string pathOf(const Uuid& workspaceID) const
    {
        return directory_ + "/" + workspaceID.toString() + ".json";
    }

    void write(const TerminalRuntimeWorkspaceRecord& record) const;
    [[nodiscard]] TerminalRuntimeWorkspaceRecord read(const Uuid& workspaceID) const;
    [[nodiscard]] std::vector<Uuid> list() const;
    void remove(const Uuid& workspaceID) const;
    void ensureDirectory() const;

private:
    std::string directory_;
};

} // namespace corvane
