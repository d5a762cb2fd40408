#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QWidget;

namespace corvane::ui {

class DetachedTerminalPanelManager;
class DetachedTerminalPanelWindow;
class DetachedPanelContentView;

// The panel's chrome: pinned above other windows, and whether the pointer is over it.
struct DetachedPanelChromeState {
    bool pinned = true;
    bool isHovering = false;
};

// The question before a panel whose shell runs a job is closed.
struct DetachedPanelCloseQuestion {
    std::string title;
    std::string message;
    std::string confirmButton;
    std::string cancelButton;
    std::string suppressionTitle;
};

// One detached tab: its panel window, the chrome state and the actions of the panel's
// controls. Made by the manager only.
class DetachedTerminalPanelController : public QObject {
public:
    DetachedTerminalPanelController(std::shared_ptr<TerminalSession> session,
                                    std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                                    DetachedTerminalPanelManager& manager);
    ~DetachedTerminalPanelController() override;

    // Builds, places and shows the panel.
    void show();
    // Closes the window without the window-closing path; once only.
    void tearDown();
    // The window is closing by other means (the window manager, a close event).
    void windowWillClose();

    void onClose();
    void onReattach();
    void onTogglePin();

    [[nodiscard]] const std::shared_ptr<TerminalSession>& session() const { return session_; }
    [[nodiscard]] const std::shared_ptr<TerminalWorkspace>& workspace() const { return workspace_; }
    [[nodiscard]] const DetachedPanelChromeState& chrome() const { return chrome_; }
    [[nodiscard]] DetachedTerminalPanelWindow* window() const { return window_; }
    [[nodiscard]] DetachedPanelContentView* contentView() const;
    [[nodiscard]] bool isTearingDown() const { return isTearingDown_; }
    void setHovering(bool hovering);

private:
    void applyLevel();

    std::shared_ptr<TerminalSession> session_;
    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalPreferences& preferences_;
    DetachedTerminalPanelManager& manager_;
    DetachedPanelChromeState chrome_{};
    QPointer<DetachedTerminalPanelWindow> window_{};
    Signal<const double&>::Connection opacityCancellable_;
    Signal<const double&>::Connection glassChanges_;
    bool isTearingDown_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The one owner of detached panels, keyed by tab id. Main thread only.
class DetachedTerminalPanelManager {
public:
    static constexpr std::string_view skipConfirmationKey = "terminal.skipRunningTabCloseConfirmation";

    // The terminal area a panel shows for a session (the tab's runtime issue view, terminal
    // view and control mask); the main window supplies it.
    using ContentFactory = std::function<QWidget*(const std::shared_ptr<TerminalSession>&, TerminalPreferences&)>;
    // Asks the close question as a sheet on `panel`; `answer` gets whether the first button
    // was pressed and whether the suppression box was ticked.
    using CloseConfirmation = std::function<void(QWidget* panel, const DetachedPanelCloseQuestion& question,
                                                 std::function<void(bool confirmed, bool suppress)> answer)>;

    [[nodiscard]] static DetachedTerminalPanelManager& shared();

    DetachedTerminalPanelManager();
    ~DetachedTerminalPanelManager();
    DetachedTerminalPanelManager(const DetachedTerminalPanelManager&) = delete;
    DetachedTerminalPanelManager& operator=(const DetachedTerminalPanelManager&) = delete;

    ContentFactory contentFactory{};
    CloseConfirmation closeConfirmation;
    // Whether the application is quitting: a panel that closes then keeps its shell.
    std::function<bool()> isTerminating = [] { return false; };

    void openPanel(const std::shared_ptr<TerminalSession>& session, const std::shared_ptr<TerminalWorkspace>& workspace,
                   TerminalPreferences& preferences);
    bool focusPanel(const Uuid& tabID);
    [[nodiscard]] bool isDetached(const Uuid& tabID) const { return controllers_.contains(tabID); }
    void reattach(const std::shared_ptr<TerminalSession>& session);
    void closePanel(const std::shared_ptr<TerminalSession>& session);

    // Points the workspace's panel hooks (close a detached tab's panel, bring it forward) here.
    void install(TerminalWorkspace& workspace);

    [[nodiscard]] DetachedTerminalPanelController* controller(const Uuid& tabID) const;
    [[nodiscard]] std::size_t count() const { return controllers_.size(); }

private:
    friend class DetachedTerminalPanelController;
    // Removes and returns the controller (for deletion on the next turn).
    std::unique_ptr<DetachedTerminalPanelController> take(const Uuid& tabID);

    std::map<Uuid, std::unique_ptr<DetachedTerminalPanelController>> controllers_;
};

} // namespace corvane::ui
