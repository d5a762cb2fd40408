#pragma once

#include "app/runtime/TerminalProjectLayoutError.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The recovery record of one main window. The snapshot is the workspace's own record in
// its file coding (sorted keys, ISO-8601 dates); this record reads only the members it checks.
struct TerminalRuntimeWorkspaceRecord {
    std::int64_t schemaVersion = 1;
    Uuid workspaceID{};
    Json snapshot = Json::object();
    std::vector<Uuid> detachedIDs{};

    bool operator==(const TerminalRuntimeWorkspaceRecord&) const = default;

    // Throws Failure<TerminalProjectLayoutError>; the reconciler's own error passes unchanged.
    static void validate(const TerminalRuntimeWorkspaceRecord& record,
                         const TerminalProjectLayoutReconciler& reconcile = basicLayoutReconciliation);
    [[nodiscard]] static bool isValidTab(const Json& tab);

    // Compact JSON with sorted keys. Throws JsonEncodeError.
    [[nodiscard]] std::string encoded() const;
    // Throws JsonDecodeError: malformed, a missing required member or one of the wrong form.
    [[nodiscard]] static TerminalRuntimeWorkspaceRecord decode(std::string_view text);
};

} // namespace corvane
