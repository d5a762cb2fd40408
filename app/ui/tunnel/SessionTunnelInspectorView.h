#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace corvane::ui {

// The right-hand panel of one tab's session tunnel: phase and name, the route from the local
// endpoint through the tab to the remote endpoint, uptime and traffic, the open connections, a
// failure's text, and Stop or, for a failed tunnel, Close. Everything comes from the tab's
// published status; when that goes away the panel asks its presenter to close.
class SessionTunnelInspectorView final : public QWidget {
public:
    SessionTunnelInspectorView(std::shared_ptr<TerminalSession> tab, TerminalPreferences& preferences,
                               std::function<void()> onDismiss, QWidget* parent = nullptr);

    static constexpr int panelWidth = 324;

    [[nodiscard]] const std::shared_ptr<TerminalSession>& tab() const { return tab_; }
    // The uptime row's value for a start time, at `now`: an em dash before the listener is ready.
    [[nodiscard]] static QString uptimeValue(const std::optional<Date>& startedAt, Date now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void statusChanged(const std::optional<SessionTunnelStatus>& status);
    // The sections for the shown status, made afresh.
    void rebuild();
    // Counters, traffic and uptime of the shown status, in place.
    void refreshValues();
    [[nodiscard]] static bool sameLayout(const std::optional<SessionTunnelStatus>& a,
                                         const std::optional<SessionTunnelStatus>& b);

    std::shared_ptr<TerminalSession> tab_;
    TerminalPreferences& preferences_;
    std::function<void()> onDismiss_;
    std::optional<SessionTunnelStatus> shown_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* uptime_ = nullptr;
    QLabel* transferred_ = nullptr;
    QLabel* connectionCount_ = nullptr;
    std::map<std::uint32_t, QLabel*> traffic_;
    QTimer* uptimeTimer_ = nullptr;
    Signal<const std::optional<SessionTunnelStatus>&>::Connection statusChanges_;
    Signal<>::Connection preferenceChanges_;
};

} // namespace corvane::ui
