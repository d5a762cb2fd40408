#pragma once

#include "app/features/diagnostics/CommandBlockDiagnostics.h"
#include "app/features/diagnostics/FailureDiagnostics.h"
#include "app/features/tools/TerminalToolDiagnosticsSnapshots.h"

namespace corvane {

[[nodiscard]] TerminalToolRepeatedFailureSnapshot toolSnapshot(const RepeatedFailureDiagnostic& diagnostic);
[[nodiscard]] TerminalToolDiagnosticActionSnapshot toolSnapshot(const CommandDiagnosticAction& action);
[[nodiscard]] TerminalToolCommandDiagnosticsSnapshot toolSnapshot(const CommandBlockDiagnostics& diagnostics,
                                                                  std::int64_t schemaVersion = 1);

} // namespace corvane
