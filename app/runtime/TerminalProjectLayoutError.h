#pragma once

#include "runtime-core/codec/EnumTable.h"
#include "runtime-core/codec/JsonCodec.h"

#include <functional>
#include <string>
#include <vector>

namespace corvane {

// The projects' errors, thrown as Failure<TerminalProjectLayoutError>.
enum class TerminalProjectLayoutError { invalidLayout, missingTarget, duplicateTerminal, invalidName };

template <>
struct EnumTable<TerminalProjectLayoutError> {
    using E = TerminalProjectLayoutError;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::invalidLayout, "invalidLayout"},
        {E::missingTarget, "missingTarget"},
        {E::duplicateTerminal, "duplicateTerminal"},
        {E::invalidName, "invalidName"},
    }};
};

// Rebuilds a snapshot's project layout for the given terminal ids (in tab order) and a default
// project name, throwing the layout's error when it cannot. The projects model supplies the
// full rules; `basicLayoutReconciliation` holds those that need no layout model.
using TerminalProjectLayoutReconciler = std::function<void(
    const std::vector<Uuid>& terminalIDs, const std::string& defaultProjectName, const Json& snapshot)>;

// Schema version 1 or 2, one id per tab, no id twice.
void basicLayoutReconciliation(const std::vector<Uuid>& terminalIDs, const std::string& defaultProjectName,
                               const Json& snapshot);

} // namespace corvane
