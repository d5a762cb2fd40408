#pragma once

#include "app/model/session/TerminalSession.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QWidget>

#include <memory>

class QPushButton;

namespace corvane::ui {

// Whether an SSH tab whose connection ended waits for the user to reconnect it: never for a
// local tab, nor when the runtime reports the session ended, nor while it runs; else when
// its host controller is not made yet or its process is gone.
[[nodiscard]] bool needsManualSSHReconnect(TerminalSession& tab);
// Reconnects when the tab still needs it; otherwise nothing happens.
void reconnectSSHManually(TerminalSession& tab);

// The card at the bottom of an SSH pane whose connection will not come back on its own.
class SSHReconnectOverlay : public QWidget {
public:
    SSHReconnectOverlay(std::shared_ptr<TerminalSession> tab, TerminalVisualSkin skin, QWidget* parent = nullptr);
    [[nodiscard]] QPushButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<TerminalSession> tab_;
    TerminalVisualSkin skin_;
    QWidget* card_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace corvane::ui
