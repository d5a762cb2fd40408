// Arbitrary program output fed to a terminal in arbitrary chunks, with arbitrary resizes
// between them. Replies and host notifications go to a delegate that keeps only their size.
// fuzz-seeds: bench-payloads
#include "Vorlith/terminal/Terminal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class CountingDelegate : public vorlith::TerminalDelegate {
public:
    std::size_t sentBytes = 0;
    void send(vorlith::Terminal&, Bytes data) override { sentBytes += data.size(); }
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    auto delegate = std::make_shared<CountingDelegate>();
    vorlith::TerminalOptions options;
    options.cols = 1 + take(data, size) % 132;
    options.rows = 1 + take(data, size) % 60;
    options.scrollback = take(data, size) % 200;
    vorlith::Terminal terminal(delegate, options);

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
        data += length;
        size -= length;
    }
    terminal.terminalLock.unlock();
    return 0;
}
