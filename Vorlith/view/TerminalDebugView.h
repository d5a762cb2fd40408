#pragma once

#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

class TerminalView;

// A diagnostic overlay of the active buffer's bookkeeping: cursor, display and base offsets, and
// every slot of the line ring beside the logical line that maps to it. Registers itself as the
// view's debug view; every frame's effects refresh it.
class TerminalDebugView final : public QWidget {
public:
    struct DebugRow {
        int64_t logicalIndex = 0;
        int64_t cyclicIndex = 0;
        bool isDisplayRow = false;
        bool isBaseRow = false;
        std::string physicalText;
        std::string logicalText;
    };
    struct DebugSnapshot {
        std::string status;
        std::vector<DebugRow> rows;
    };

    TerminalDebugView(const QRect& frame, TerminalView* terminalView);

    void refresh();
    [[nodiscard]] DebugSnapshot copyDebugSnapshot();
    [[nodiscard]] const std::optional<DebugSnapshot>& latestSnapshot() const noexcept { return latestSnapshot_; }
    [[nodiscard]] QString statusText() const { return dbg_->text(); }
    // One drawn line: "[LLL:CCC]DB physical" for the ring slot, "[LLL]DB logical" for the line.
    [[nodiscard]] static std::string physicalLine(const DebugRow& row);
    [[nodiscard]] static std::string logicalLine(const DebugRow& row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TerminalView> terminalView_;
    QFont font_;
    double height_ = 0;
    QLabel* dbg_ = nullptr;
    std::optional<DebugSnapshot> latestSnapshot_;
};

} // namespace vorlith
