/*
 * Picks the caption of a file transfer from the most specific data it carries: file name with
 * percent, file name alone, then the detail text.
 */
#include "app/ui/sidebar/SidebarSectionModels.h"

#include "app/model/L10n.h"

#include <cmath>

namespace corvane::ui {

std::optional<std::string> fileTransferProgressCaption(const TerminalFileTransferStatus& status)
{
    if (!status.progress)
        return std::nullopt;
    const auto& progress = *status.progress;
    // The fraction is rounded, halves upwards: 0.125 becomes 12.5 and shows as 13.
    if (progress.fileName && progress.percent)
        return L10n::format("file_transfer.progress.with_percent",
                            {*progress.fileName, static_cast<std::int64_t>(std::round(*progress.percent * 100))});
    if (progress.fileName)
        return progress.fileName;
    return progress.detail;
}

} // namespace corvane::ui
