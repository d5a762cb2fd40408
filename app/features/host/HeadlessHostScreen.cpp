/*
 * Runs a tab's terminal without a view: bytes are fed to the engine, its grid is changed for a
 * hold and set back, and its text is read out. Calls on the running terminal are made inside
 * terminalLock. A hold resizes only the engine's terminal, so columns() reports the held width
 * while columns_ and rows_ keep the size to return to.
 */
#include "app/features/host/HeadlessHostScreen.h"

#include "Vorlith/pipeline/HistoryText.h"
#include "Vorlith/terminal/Terminal.h"
#include "app/features/host/TerminalTypedInput.h"

namespace corvane {

namespace {

// Replies and notifications have nowhere to go without a process of its own.
class QuietDelegate final : public vorlith::TerminalDelegate {};

} // namespace

HeadlessHostScreen::HeadlessHostScreen(std::int64_t columns, std::int64_t rows)
    : delegate_(std::make_shared<QuietDelegate>()), tail_(std::make_unique<vorlith::HistoryText>())
{
    columns_ = columns;
    rows_ = rows;
    vorlith::TerminalOptions options;
    options.cols = columns;
    options.rows = rows;
    terminal_ = std::make_unique<vorlith::Terminal>(delegate_, options);
}

// Defined here because the header only forward-declares the engine's types, and unique_ptr needs
// them complete to delete them.
HeadlessHostScreen::~HeadlessHostScreen() = default;

void HeadlessHostScreen::commit(std::string_view bytes)
{
    terminal_->terminalLock.withLock([&] {
        terminal_->feedBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    });
}

void HeadlessHostScreen::holdGrid(std::int64_t columns, std::int64_t rows)
{
    terminal_->terminalLock.withLock([&] { terminal_->resize(columns, rows); });
}

void HeadlessHostScreen::releaseGrid()
{
    terminal_->terminalLock.withLock([&] { terminal_->resize(columns_, rows_); });
}

std::int64_t HeadlessHostScreen::columns()
{
    return terminal_->terminalLock.withLock([&] { return terminal_->cols(); });
}

std::string HeadlessHostScreen::historyText()
{
    const auto data = terminal_->terminalLock.withLock(
        [&] { return terminal_->bufferData(vorlith::Terminal::BufferKind::active, vorlith::TextEncoding::utf8); });
    return std::string(data.begin(), data.end());
}

TerminalHostScreen::HistoryTail HeadlessHostScreen::historyTail(std::size_t minimumBytes, std::int64_t maximumRows)
{
    // The tail reader walks the terminal's buffer, so it runs under the lock too; only its result
    // is unpacked outside.
    auto tail = terminal_->terminalLock.withLock(
        [&] { return tail_->tail(*terminal_, vorlith::Terminal::BufferKind::active, minimumBytes, maximumRows); });
    return {std::move(tail.text), tail.atTop, tail.bytesBeforeShared};
}

std::optional<std::string> HeadlessHostScreen::typedInput()
{
    return terminal_->terminalLock.withLock([&] { return typedInputOnScreen(*terminal_); });
}

} // namespace corvane
