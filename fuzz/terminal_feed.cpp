// Arbitrary program output fed to a terminal in arbitrary chunks, with arbitrary resizes
// between them. The host answers what a real one would (cell size, clipboard, trust) and
// records replies and window commands: after every chunk the replies stay within a fixed
// multiple of the bytes fed, and no window command asks for more than the terminal's bounds.
// fuzz-seeds: bench-payloads
#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/terminal/Terminal.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

using fuzzing::check;
using vorlith::WindowManipulationCommand;

class RecordingHost : public vorlith::TerminalDelegate {
public:
    std::size_t sentBytes = 0;
    bool trusted = true;
    std::optional<vorlith::CellPixelSize> cell;
    std::optional<std::vector<uint8_t>> clipboard;

    void send(vorlith::Terminal&, Bytes data) override { sentBytes += data.size(); }
    bool isChildTrusted(vorlith::Terminal&) override { return trusted; }
    std::optional<vorlith::CellPixelSize> cellPixelSize(vorlith::Terminal&) override { return cell; }
    std::optional<std::vector<uint8_t>> clipboardRead(vorlith::Terminal&) override { return clipboard; }

    std::optional<std::vector<uint8_t>> windowManipulation(vorlith::Terminal&,
                                                           const WindowManipulationCommand& command) override
    {
        using K = WindowManipulationCommand::Kind;
        if (command.kind == K::resizeTerminal) {
            check(command.first <= WindowManipulationCommand::maximumCells);
            check(command.second <= WindowManipulationCommand::maximumCells);
        } else if (command.kind == K::resizeWindowTo) {
            check(command.first <= WindowManipulationCommand::maximumPixels);
            check(command.second <= WindowManipulationCommand::maximumPixels);
        }
        return std::nullopt;
    }
};

// Takes one control byte from the front of the input; 0 when it is used up.
uint8_t take(const uint8_t*& data, std::size_t& size)
{
    if (size == 0)
        return 0;
    const uint8_t b = *data++;
    --size;
    return b;
}

// The most reply bytes the input so far may cause: the longest answers (capability strings in
// hex, colour reports, checksums) are a few dozen bytes for every few bytes of query. Counted
// over the whole feed, since a query cut across chunks is answered by the chunk that ends it.
constexpr std::size_t replyAllowance(std::size_t fed) { return 4096 + 64 * fed; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    auto host = std::make_shared<RecordingHost>();
    vorlith::TerminalOptions options;
    options.cols = 1 + take(data, size) % 132;
    options.rows = 1 + take(data, size) % 60;
    options.scrollback = take(data, size) % 200;
    // The host's answers: trust, a cell size (up to absurd ones) and a clipboard.
    const uint8_t hostByte = take(data, size);
    host->trusted = (hostByte & 1) == 0;
    if (hostByte & 2) {
        const int scale = hostByte >> 4 & 7;
        host->cell = vorlith::CellPixelSize{scale == 7 ? INT64_MAX : int64_t{1} << scale * 9,
                                            1 + (hostByte >> 2 & 3) * 8};
    }
    if (hostByte & 0x80)
        host->clipboard = std::vector<uint8_t>{'c', 'l', 'i', 'p'};
    vorlith::Terminal terminal(host, options);
    terminal.setProtocols(vorlith::standardTerminalProtocols());

    std::size_t fed = 0;
    terminal.terminalLock.lock();
    while (size > 0) {
        // A chunk header: its length, and now and then a resize before it.
        const uint8_t header = take(data, size);
        if (header >= 0xF0) {
            const int64_t cols = 1 + take(data, size) % 200;
            const int64_t rows = 1 + take(data, size) % 80;
            terminal.resize(cols, rows);
        }
        const std::size_t length = std::min<std::size_t>(size, 1 + (header & 0x7F) * 37);
        terminal.feedBytes({data, length});
        fed += length;
        check(host->sentBytes <= replyAllowance(fed));
        data += length;
        size -= length;
    }
    terminal.terminalLock.unlock();
    return 0;
}
