#pragma once

#include <optional>
#include <string>

namespace corvane {

enum class TerminalFileTransferKind { upload, download };
enum class TerminalFileTransferPhase { checkingRemote, transferring, completed, failed };

// The latest progress report: the fraction done (0 to 1), the last file name and the last
// progress line of the local tool.
struct TerminalFileTransferProgress {
    std::optional<double> percent{};
    std::optional<std::string> fileName{};
    std::optional<std::string> detail{};

    // A present fraction is kept within 0 to 1 (not a number counts as 0).
    [[nodiscard]] static TerminalFileTransferProgress make(std::optional<double> percent,
                                                           std::optional<std::string> fileName = std::nullopt,
                                                           std::optional<std::string> detail = std::nullopt);
    bool operator==(const TerminalFileTransferProgress&) const = default;
};

// Where a tab's ZModem transfer stands, as the tab publishes it.
struct TerminalFileTransferStatus {
    TerminalFileTransferKind kind = TerminalFileTransferKind::upload;
    TerminalFileTransferPhase phase = TerminalFileTransferPhase::checkingRemote;
    // A localized failure text; set only for a failed transfer.
    std::optional<std::string> reason{};
    std::optional<TerminalFileTransferProgress> progress{};

    [[nodiscard]] static TerminalFileTransferStatus checkingRemote(TerminalFileTransferKind kind);
    [[nodiscard]] static TerminalFileTransferStatus
    transferring(TerminalFileTransferKind kind, std::optional<TerminalFileTransferProgress> progress = std::nullopt);
    // Carries a full progress, so a bar fed from the final status is full.
    [[nodiscard]] static TerminalFileTransferStatus completed(TerminalFileTransferKind kind);
    [[nodiscard]] static TerminalFileTransferStatus failed(TerminalFileTransferKind kind, std::string reason);

    [[nodiscard]] bool isActive() const
    {
        return phase == TerminalFileTransferPhase::checkingRemote || phase == TerminalFileTransferPhase::transferring;
    }
    // A failed status's reason, else the localized text of its kind and phase.
    [[nodiscard]] std::string title() const;
    bool operator==(const TerminalFileTransferStatus&) const = default;
};

} // namespace corvane
