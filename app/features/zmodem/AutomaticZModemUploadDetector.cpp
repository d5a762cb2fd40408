#include "app/features/zmodem/AutomaticZModemUploadDetector.h"

namespace corvane {

std::optional<std::string> AutomaticZModemUploadDetector::consume(std::string_view bytes)
{
    buffer_.append(bytes);
    if (buffer_.size() > maxBufferSize)
        buffer_.erase(0, buffer_.size() - maxBufferSize);
    // The header with its ZDLE wins even where the other form comes earlier.
    for (const auto pattern : {receiveRequest, receiveRequestWithoutZDLE})
        if (const auto at = buffer_.find(pattern); at != std::string::npos)
            return buffer_.substr(at);
    return std::nullopt;
}

} // namespace corvane
