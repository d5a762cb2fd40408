// The sidebar's file-transfer commands, forwarded to the selected tab.
#include "app/model/workspace/TerminalWorkspace.h"

namespace corvane {

// Starts or cancels ZModem transfers through the controller of the selected session. Uploads and
// downloads need a running session and call startWhenReady before the transfer begins, while
// cancelling needs only a selected one. Without a suitable session no controller is called, yet
// observers are notified in each case.
void TerminalWorkspace::uploadFilesToSelectedTab(const std::vector<std::string>& files)
{
    if (auto tab = selectedSession(); tab && tab->state().running) {
        tab->controller().startWhenReady();
        tab->controller().beginZModemUpload(files);
    }
    objectWillChange.notify();
}

void TerminalWorkspace::downloadFromSelectedTab(const std::string& remotePath, const std::string& destination)
{
    if (auto tab = selectedSession(); tab && tab->state().running) {
        tab->controller().startWhenReady();
        tab->controller().beginZModemDownload(remotePath, destination);
    }
    objectWillChange.notify();
}

void TerminalWorkspace::cancelFileTransferInSelectedTab()
{
    if (auto tab = selectedSession())
        tab->controller().cancelFileTransfer();
    objectWillChange.notify();
}

} // namespace corvane
