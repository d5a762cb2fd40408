#include "app/model/session/TerminalFileTransferStatus.h"

#include "app/model/L10n.h"

#include <algorithm>
#include <string_view>

namespace corvane {

TerminalFileTransferProgress TerminalFileTransferProgress::make(std::optional<double> percent,
                                                                std::optional<std::string> fileName,
                                                                std::optional<std::string> detail)
{
    if (percent)
        percent = !(*percent >= 0) ? 0.0 : std::min(*percent, 1.0);
    return {.percent = percent, .fileName = std::move(fileName), .detail = std::move(detail)};
}

TerminalFileTransferStatus TerminalFileTransferStatus::checkingRemote(TerminalFileTransferKind kind)
{
    return {.kind = kind, .phase = TerminalFileTransferPhase::checkingRemote};
}

TerminalFileTransferStatus
TerminalFileTransferStatus::transferring(TerminalFileTransferKind kind,
                                         std::optional<TerminalFileTransferProgress> progress)
{
    return {.kind = kind, .phase = TerminalFileTransferPhase::transferring, .progress = std::move(progress)};
}

TerminalFileTransferStatus TerminalFileTransferStatus::completed(TerminalFileTransferKind kind)
{
    return {.kind = kind,
            .phase = TerminalFileTransferPhase::completed,
            .progress = TerminalFileTransferProgress::make(1.0)};
}

TerminalFileTransferStatus TerminalFileTransferStatus::failed(TerminalFileTransferKind kind, std::string reason)
{
    return {.kind = kind, .phase = TerminalFileTransferPhase::failed, .reason = std::move(reason)};
}

std::string TerminalFileTransferStatus::title() const
{
    if (phase == TerminalFileTransferPhase::failed && reason)
        return *reason;
    static constexpr std::string_view keys[2][4] = {
        {"file_transfer.upload.checking", "file_transfer.upload.running", "file_transfer.upload.completed",
         "file_transfer.upload.failed"},
        {"file_transfer.download.checking", "file_transfer.download.running", "file_transfer.download.completed",
         "file_transfer.download.failed"},
    };
    return L10n::string(keys[static_cast<int>(kind)][static_cast<int>(phase)]);
}

} // namespace corvane
