#include "app/features/zmodem/PendingZModemProbe.h"

namespace corvane {

PendingZModemProbe::PendingZModemProbe(TerminalFileTransferKind kind, std::string_view readyMarker,
                                       std::string_view missingMarker, StartLocalTransfer startLocalTransfer)
    : kind_(kind), startLocalTransfer_(std::move(startLocalTransfer)), readyMarker_(readyMarker),
      missingMarker_(missingMarker)
{}

std::optional<PendingZModemProbe::Result> PendingZModemProbe::consume(std::string_view bytes)
{
    buffer_.append(bytes);
    if (buffer_.size() > maxProbeBufferSize)
        buffer_.erase(0, buffer_.size() - maxProbeBufferSize);
    if (buffer_.find(missingMarker_) != std::string::npos)
        return Missing{};
    const auto ready = buffer_.find(readyMarker_);
    if (ready == std::string::npos)
        return std::nullopt;
    return Ready{buffer_.substr(ready + readyMarker_.size())};
}

} // namespace corvane
