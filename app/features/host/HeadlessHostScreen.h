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
    [[nodiscard]] std::string historyText() override;
    [[nodiscard]] HistoryTail historyTail(std::size_t minimumBytes, std::int64_t maximumRows) override;
    [[nodiscard]] std::optional<std::string> typedInput() override;

private:
    std::shared_ptr<vorlith::TerminalDelegate> delegate_;
    std::unique_ptr<vorlith::Terminal> terminal_;
    std::unique_ptr<vorlith::HistoryText> tail_;
};

} // namespace corvane
