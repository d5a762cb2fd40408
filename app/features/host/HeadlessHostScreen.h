#pragma once

#include "app/features/host/TerminalHostScreen.h"

#include <cstdint>
#include <memory>

namespace vorlith {
class HistoryText;
class Terminal;
class TerminalDelegate;
} // namespace vorlith

namespace corvane {

// A tab's terminal with no view: the engine's terminal fed under its lock.
class HeadlessHostScreen final : public TerminalHostScreen {
public:
    HeadlessHostScreen(std::int64_t columns, std::int64_t rows);
    ~HeadlessHostScreen() override;

    void commit(std::string_view bytes) override;
    // The terminal takes the held size, and its own again on release.
    void holdGrid(std::int64_t columns, std::int64_t rows) override;
    void releaseGrid() override;
    [[nodiscard]] std::int64_t columns();
    [[nodiscard]] std::string historyText() override;
    [[nodiscard]] HistoryTail historyTail(std::size_t minimumBytes, std::int64_t maximumRows) override;
    [[nodiscard]] std::optional<std::string> typedInput() override;

private:
    // The screen's own grid, which a released hold gives back.
    std::int64_t columns_ = 0;
    std::int64_t rows_ = 0;
    std::shared_ptr<vorlith::TerminalDelegate> delegate_;
    std::unique_ptr<vorlith::Terminal> terminal_;
    std::unique_ptr<vorlith::HistoryText> tail_;
};

} // namespace corvane
