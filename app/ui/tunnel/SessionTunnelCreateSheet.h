#pragma once

#include "app/model/session/TerminalSession.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

// The modal form that asks for a session tunnel on one tab: its presets, the remote target, the
// local port on 127.0.0.1 and a name. It checks nothing itself: Start hands the fields as they
// stand to `onStart`, whose error is shown here while the sheet stays open.
class SessionTunnelCreateSheet final : public QDialog {
public:
    // Throws what the start refuses with.
    using StartHandler = std::function<void(const SessionTunnelConfiguration& configuration)>;
    // The presenter's flag; the sheet sets it to false to close.
    using Presented = std::function<void(bool)>;

    SessionTunnelCreateSheet(std::shared_ptr<TerminalSession> tab, std::vector<SessionTunnelPreset> presets,
                             Presented isPresented, StartHandler onStart, QWidget* parent = nullptr);

    static constexpr int sheetWidth = 580;

    // The fields as they stand.
    [[nodiscard]] SessionTunnelConfiguration configuration() const;
    [[nodiscard]] const std::string& errorMessage() const { return errorMessage_; }
    // The start button's action (Return).
    void start();
    // Escape and the cancel button.
    void cancel();
    void applyPreset(const SessionTunnelPreset& preset);

    void reject() override;

private:
    void showError();
    void fitHeight();

    std::shared_ptr<TerminalSession> tab_;
    Presented isPresented_;
    StartHandler onStart_;
    std::string name_ = "MySQL";
    std::string targetHost_ = "127.0.0.1";
    std::int64_t targetPort_ = 3306;
    std::int64_t localPort_ = 13306;
    std::string errorMessage_;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* hostField_ = nullptr;
    QLineEdit* targetPortField_ = nullptr;
    QLineEdit* localPortField_ = nullptr;
    QLabel* errorLine_ = nullptr;
};

} // namespace corvane::ui
