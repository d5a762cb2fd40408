#include "app/features/shell/TerminalGraphicsPolicy.h"

#include <algorithm>

namespace corvane::TerminalGraphicsPolicy {

const std::vector<std::string>& supportedProtocols()
{
    static const std::vector<std::string> protocols{"kitty", "iterm2", "sixel"};
    return protocols;
}

std::map<std::string, std::string> environment(std::string_view version)
{
    std::string protocols;
    for (const auto& p : supportedProtocols())
        protocols += (protocols.empty() ? "" : ",") + p;
    const std::string v(version);
    return {{"COLORTERM", "truecolor"},  {"LC_TERMINAL", "Corvane"},
            {"LC_TERMINAL_VERSION", v},  {"CORVANE_GRAPHICS_PROTOCOLS", protocols},
            {"TERM_PROGRAM", "Corvane"}, {"TERM_PROGRAM_VERSION", v}};
}

std::int64_t clampImageCacheMegabytes(std::int64_t megabytes)
{
    return std::clamp(megabytes, minimumImageCacheMegabytes, maximumImageCacheMegabytes);
}

vorlith::TerminalOptions terminalOptions(std::int64_t imageCacheMegabytes)
{
    vorlith::TerminalOptions options;
    options.enableSixelReported = true;
    options.kittyGraphics.storageLimitBytesPerScreen = static_cast<std::uint32_t>(
        clampImageCacheMegabytes(imageCacheMegabytes) * 1048576);
    return options;
}

} // namespace corvane::TerminalGraphicsPolicy
