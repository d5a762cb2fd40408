// The engine in the feed comparison: a vorlith::Terminal fed under its lock, as a host does.
#include "bench/feed/FeedTarget.h"

#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/terminal/Terminal.h"

namespace corvane::bench {

namespace {

// The least a host does: replies and notifications are dropped.
class QuietDelegate : public vorlith::TerminalDelegate {};

class VorlithTarget : public FeedTarget {
public:
    explicit VorlithTarget(int scrollback) : scrollback_(scrollback) {}

    void reset(int cols, int rows) override
    {
        terminal_.reset();
        vorlith::TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
        options.scrollback = scrollback_;
        terminal_ = std::make_unique<vorlith::Terminal>(delegate_, options);
        terminal_->setProtocols(vorlith::standardTerminalProtocols());
    }

    void feed(std::span<const char> bytes) override
    {
        terminal_->terminalLock.lock();
        terminal_->feedBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        terminal_->terminalLock.unlock();
    }

private:
    int scrollback_;
    std::shared_ptr<QuietDelegate> delegate_ = std::make_shared<QuietDelegate>();
    std::unique_ptr<vorlith::Terminal> terminal_;
};

} // namespace

std::unique_ptr<FeedTarget> makeVorlithTarget(int scrollback) { return std::make_unique<VorlithTarget>(scrollback); }

} // namespace corvane::bench
