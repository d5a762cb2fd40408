#pragma once

#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlith::testing {

// A host that records replies and window commands, and can answer reports and cell sizes.
class ReplyDelegate : public RecordingDelegate {
public:
    std::vector<WindowManipulationCommand> commands;
    std::optional<std::vector<uint8_t>> windowAnswer;
    std::optional<CellPixelSize> cellSize;
    bool trusted = true;
    int sendCalls = 0;

    void send(Terminal& t, Bytes data) override
    {
        ++sendCalls;
        RecordingDelegate::send(t, data);
    }
    std::optional<std::vector<uint8_t>> windowManipulation(Terminal&, const WindowManipulationCommand& c) override
    {
        commands.push_back(c);
        return windowAnswer;
    }
    std::optional<CellPixelSize> cellPixelSize(Terminal&) override { return cellSize; }
    bool isChildTrusted(Terminal&) override { return trusted; }
    void setTerminalIconTitle(Terminal&, const std::string& title) override { events.push_back("icon " + title); }
};

// A terminal with a recording host; reply() returns and clears what was sent.
class ReplyFixture {
public:
    explicit ReplyFixture(TerminalOptions options = smallOptions(80, 24))
        : host(std::make_shared<ReplyDelegate>()), terminal(host, std::move(options))
    {
    }

    void in(std::string_view bytes) { feed(terminal, bytes); }

    std::string reply()
    {
        std::string text(host->sent.begin(), host->sent.end());
        host->sent.clear();
        return text;
    }

    // Feeds bytes and returns the reply they caused.
    std::string ask(std::string_view bytes)
    {
        host->sent.clear();
        in(bytes);
        return reply();
    }

    std::shared_ptr<ReplyDelegate> host;
    Terminal terminal;
};

} // namespace vorlith::testing
