#pragma once

#include "app/features/ssh/SSHRouteDiagnostics.h"
#include "app/model/ssh/SSHConnectionProfile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace corvane {

struct SSHConfigPreviewCommand {
    std::string title{};
    std::string command{};
    SSHRouteDiagnosticPlanStep diagnosticStep{};

    [[nodiscard]] std::string id() const { return title + "-" + command; }
    bool operator==(const SSHConfigPreviewCommand&) const = default;
};

// The configuration an SSH tab would run with, its counts and four probe commands.
struct SSHConfigPreview {
    std::string config{};
    std::string configURL{};
    std::string targetAlias{};
    std::size_t hostBlockCount = 1;
    std::size_t lineCount = 0;
    std::vector<SSHConfigPreviewCommand> commands{};
    bool operator==(const SSHConfigPreview&) const = default;
};

namespace SSHConfigMaterializer {
// Touches no file and creates no folder.
[[nodiscard]] SSHConfigPreview preview(const SSHConnectionProfile& profile);
// The preview, after writing its configuration as a launch would; throws what the launch throws.
[[nodiscard]] SSHConfigPreview writePreview(const SSHConnectionProfile& profile);
// Name lookup and port check of the first hop, the effective configuration and a verbose login
// to the target; empty without a host to probe.
[[nodiscard]] std::vector<SSHConfigPreviewCommand> previewCommands(const SSHConnectionProfile& normalizedProfile);
} // namespace SSHConfigMaterializer

} // namespace corvane
