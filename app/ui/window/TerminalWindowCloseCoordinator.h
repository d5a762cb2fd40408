#pragma once

#include "app/model/workspace/TerminalWorkspace.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvane::ui {

// Ties a main window's closing to its workspace: a close request closes the selected tab,
// the window closes when the last tab has gone, and it closes untouched while the
// application terminates.
class TerminalWindowCloseCoordinator : public QObject {
public:
    explicit TerminalWindowCloseCoordinator(QObject* parent = nullptr) : QObject(parent) {}
    ~TerminalWindowCloseCoordinator() override;

    void attach(const std::shared_ptr<TerminalWorkspace>& workspace);
    void configure(QWidget* window);
    // Whether the window may close now; `eventTimestamp` in seconds, when known.
    [[nodiscard]] bool windowShouldClose(std::optional<double> eventTimestamp);
    void windowWillClose(QWidget* window);
    void handleAllTabsClosed();

    [[nodiscard]] QWidget* configuredWindow() const { return window_; }
    // Ends the application when no window was configured.
    std::function<void()> terminateApplication;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<TerminalWorkspace> workspace_;
    QPointer<QWidget> window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane::ui
