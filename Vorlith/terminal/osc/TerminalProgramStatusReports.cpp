/*
 * Feeds OSC 7501 reports into programStatusStore and keeps the host informed. After a change the
 * host gets the complete ordered list, not the difference. Clears and the process exit stay silent
 * when the store says nothing changed, whereas a stored record is announced each time.
 */
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/osc/ProgramStatusReport.h"

namespace vorlith {

void Terminal::handleProgramStatusReport(std::span<const uint8_t> payload, uint8_t terminator)
{
    if (payload.size() > ProgramStatusReport::payloadLimit)
        return;
    // The reply repeats the query and ends with the terminator the program used, BEL or ST.
    // Replayed history must not cause a new reply.
    if (payload.size() == 1 && payload[0] == '?') {
        if (replayingHistory)
            return;
        static constexpr uint8_t withBel[] = {0x1B, ']', '7', '5', '0', '1', ';', '?', 0x07};
        static constexpr uint8_t withSt[] = {0x1B, ']', '7', '5', '0', '1', ';', '?', 0x1B, '\\'};
        if (const auto host = tdel.lock()) {
            if (terminator == 0x07)
                host->send(*this, withBel);
            else
                host->send(*this, withSt);
        }
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    auto report = ProgramStatusReport::parse(text);
    if (!report)
        return;
    if (report->clear) {
        clearProgramStatus(report->id);
        return;
    }
    // The dereference relies on parse filling record whenever clear is false.
    programStatusStore.update(*report->record);
    if (const auto host = tdel.lock())
        host->programStatusChanged(*this, programStatusStore.orderedStatuses());
}

void Terminal::clearProgramStatus(std::string_view id)
{
    if (!programStatusStore.clear(id))
        return;
    if (const auto host = tdel.lock())
        host->programStatusChanged(*this, programStatusStore.orderedStatuses());
}

// Also reached from an OSC 133 A mark that opens a new prompt group, not only from a real exit.
void Terminal::programStatusProcessExited()
{
    if (!programStatusStore.processExited())
        return;
    if (const auto host = tdel.lock())
        host->programStatusChanged(*this, programStatusStore.orderedStatuses());
}

std::vector<TerminalProgramStatus> Terminal::programStatuses() const { return programStatusStore.orderedStatuses(); }

std::optional<TerminalProgramStatus> Terminal::programStatus(std::string_view id) const
{
    return programStatusStore.status(id);
}

} // namespace vorlith
