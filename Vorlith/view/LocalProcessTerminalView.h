#pragma once

#include "Vorlith/io/LocalProcess.h"
#include "Vorlith/view/TerminalView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

// A terminal view running its own child process on a pseudo-terminal: output is fed into the
// view on the reader thread, typed bytes and replies go to the child, the grid size follows
// the view.
class LocalProcessTerminalView : public TerminalView {
public:
    explicit LocalProcessTerminalView(QWidget* parent = nullptr, std::optional<QFont> font = std::nullopt,
                                      std::optional<TerminalOptions> options = std::nullopt,
                                      std::shared_ptr<corvane::MainQueue> mainQueue = nullptr);
    ~LocalProcessTerminalView() override;

    // None on success; the error otherwise (also shown in the view).
    std::optional<LocalProcessError> startProcess(const std::string& executable,
                                                  const std::vector<std::string>& arguments = {},
                                                  std::optional<std::vector<std::string>> environment = std::nullopt,
                                                  std::optional<std::string> startDirectory = std::nullopt);
    void terminate();
    [[nodiscard]] const std::shared_ptr<LocalProcess>& process() const noexcept { return process_; }

    // Main thread; the exit code when the child exited normally.
    std::function<void(std::optional<int32_t>)> processTerminated;

private:
    class Adapter;
    [[nodiscard]] winsize windowSize();

    std::shared_ptr<Adapter> adapter_;
    std::shared_ptr<LocalProcess> process_;
};

} // namespace vorlith
