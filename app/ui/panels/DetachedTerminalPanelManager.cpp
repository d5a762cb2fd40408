/*
 * Moves tabs out of a workspace into floating panels and ends each panel by closing its session,
 * detaching its viewer or giving the tab back. Opening detaches the tab, stores a controller under
 * its id and lets that controller build the window. Each way of ending a panel first takes the
 * controller out of the map, so a second request finds nothing to do. The controller is then freed
 * through deleteLater(), because the request often comes from one of its own buttons and its
 * methods are still on the stack.
 */
#include "app/ui/panels/DetachedTerminalPanelManager.h"

#include "app/model/L10n.h"
#include "app/ui/panels/DetachedTerminalPanelWindow.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr QSize panelSize(560, 380);
constexpr QSize panelMinimumSize(260, 160);
constexpr int screenInset = 24;

// The default question: a window-modal message box with a suppression box.
void askAsSheet(QWidget* panel, const DetachedPanelCloseQuestion& question,
                std::function<void(bool confirmed, bool suppress)> answer)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(question.title),
                                QString::fromStdString(question.title), QMessageBox::NoButton, panel);
    box->setInformativeText(QString::fromStdString(question.message));
    auto* confirm = box->addButton(QString::fromStdString(question.confirmButton), QMessageBox::DestructiveRole);
    // Return keeps the running job.
    box->setDefaultButton(box->addButton(QString::fromStdString(question.cancelButton), QMessageBox::RejectRole));
    auto* suppress = new QCheckBox(QString::fromStdString(question.suppressionTitle));
    box->setCheckBox(suppress);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The handler lives on the box itself. Anything but the confirm button, Escape included,
    // counts as a refusal.
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, suppress, answer = std::move(answer)](int) {
        answer(box->clickedButton() == confirm, suppress->isChecked());
    });
    // open() returns at once, so the caller gets its answer later from the event loop and must not
    // expect a decision when this function returns.
    box->open();
}

} // namespace

DetachedTerminalPanelController::DetachedTerminalPanelController(std::shared_ptr<TerminalSession> session,
                                                                 std::shared_ptr<TerminalWorkspace> workspace,
                                                                 TerminalPreferences& preferences,
                                                                 DetachedTerminalPanelManager& manager)
    : session_(std::move(session)), workspace_(std::move(workspace)), preferences_(preferences), manager_(manager)
{}

DetachedTerminalPanelController::~DetachedTerminalPanelController()
{
    *alive_ = false;
    // Covers a controller destroyed without a prior tearDown() or windowWillClose(); after either
    // of those the flag is set and nothing is left to close.
    if (window_ && !isTearingDown_)
        tearDown();
}

DetachedPanelContentView* DetachedTerminalPanelController::contentView() const
{
    return window_ ? window_->findChild<DetachedPanelContentView*>() : nullptr;
}

void DetachedTerminalPanelController::show()
{
    if (isTearingDown_)
        return;
    // The actions hold the controller weakly and do nothing once it is gone.
    const auto weak = [this, alive = std::weak_ptr<bool>(alive_)](void (DetachedTerminalPanelController::*action)()) {
        // Captures `this` raw, so the flag behind `alive` must be checked before the member call.
        // The destructor sets it to false before doing anything else.
        return [this, alive, action] {
            if (const auto a = alive.lock(); a && *a)
                (this->*action)();
        };
    };
    // Without a factory, or when it returns null, a centred label with the session's title stands
    // in for the terminal, so the panel can still be moved, reattached and closed.
    QWidget* terminal = manager_.contentFactory ? manager_.contentFactory(session_, preferences_) : nullptr;
    if (!terminal) {
        auto* placeholder = new QLabel(QString::fromStdString(session_->displayTitle()));
        placeholder->setAlignment(Qt::AlignCenter);
        terminal = placeholder;
    }
    auto* content = new DetachedPanelContentView(
        terminal, preferences_.skin(), preferences_.glassOpacity(),
        {.onClose = weak(&DetachedTerminalPanelController::onClose),
         .onReattach = weak(&DetachedTerminalPanelController::onReattach),
         .onTogglePin = weak(&DetachedTerminalPanelController::onTogglePin),
         .onHover = [this, alive = std::weak_ptr<bool>(alive_)](bool hovering) {
             if (const auto a = alive.lock(); a && *a)
                 setHovering(hovering);
         }});
    content->setPinned(chrome_.pinned);

    auto* window = new DetachedTerminalPanelWindow;
    window->layout()->addWidget(content);
    window->setWindowTitle(QString::fromStdString(session_->displayTitle()));
    window->onWillClose = weak(&DetachedTerminalPanelController::windowWillClose);
    window->resize(panelSize);
    window->setMinimumSize(panelMinimumSize);
    window_ = window;
    // Applied while the window is still hidden, so the stay-on-top flag is in place at the first
    // show and no hide and show again is needed.
    applyLevel();

    window->setWindowOpacity(preferences_.detachedPanelOpacity());
    // The connection belongs to the controller, not to the window, so its callback holds the
    // window through a QPointer that turns null when Qt deletes it. The glass callback below does
    // the same for the content.
    QPointer<DetachedTerminalPanelWindow> held(window);
    opacityCancellable_ = preferences_.detachedPanelOpacity.changes().connect([held](const double& opacity) {
        if (held)
            held->setWindowOpacity(opacity);
    });
    QPointer<DetachedPanelContentView> glass(content);
    glassChanges_ = preferences_.glassOpacity.changes().connect([glass](const double& opacity) {
        if (glass)
            glass->setGlassOpacity(opacity);
    });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Top right corner of the usable screen area. QRect::right() is the last pixel inside,
        // hence the + 1: for an area 1920 wide starting at 0, x is 1919 + 1 - 560 - 24 = 1336,
        // which leaves 24 pixels to the right of the panel.
        window->move(area.right() + 1 - panelSize.width() - screenInset, area.top() + screenInset);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void DetachedTerminalPanelController::applyLevel()
{
    if (!window_)
        return;
    const bool visible = window_->isVisible();
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, chrome_.pinned);
    if (visible)
        window_->show(); // changing the flags hides the window
}

void DetachedTerminalPanelController::tearDown()
{
    if (isTearingDown_)
        return;
    isTearingDown_ = true;
    opacityCancellable_.reset();
    glassChanges_.reset();
    if (window_) {
        // The hook is cleared before close(), since close() raises the same close event as the
        // window manager does. Reported back, it would lead to windowWillClose(), which ends the
        // session, and a reattached tab would lose its shell.
        window_->onWillClose = nullptr;
        window_->close();
    }
    window_ = nullptr;
}

void DetachedTerminalPanelController::windowWillClose()
{
    if (isTearingDown_)
        return;
    // Set before anything else, so a later tearDown(), the destructor's included, does not close a
    // window that Qt is already closing.
    isTearingDown_ = true;
    opacityCancellable_.reset();
    glassChanges_.reset();
    if (window_)
        window_->onWillClose = nullptr;
    window_ = nullptr;
    // Own copy of the pointer, used for the map lookup and for the session call that follows.
    const auto session = session_;
    const bool terminating = manager_.isTerminating && manager_.isTerminating();
    auto self = manager_.take(session->id); // may hold this controller: freed on a later turn
    if (terminating)
        session->detachViewer();
    else
        session->close();
    if (self)
        self.release()->deleteLater();
}

void DetachedTerminalPanelController::onTogglePin()
{
    chrome_.pinned = !chrome_.pinned;
    if (auto* content = contentView())
        content->setPinned(chrome_.pinned);
    applyLevel();
}

void DetachedTerminalPanelController::setHovering(bool hovering)
{
    // Repeated reports of the same state stop here, so they do not restart the fade.
    if (chrome_.isHovering == hovering)
        return;
    chrome_.isHovering = hovering;
    if (auto* content = contentView())
        content->setHovering(hovering);
}

void DetachedTerminalPanelController::onReattach() { manager_.reattach(session_); }

void DetachedTerminalPanelController::onClose()
{
    const auto session = session_;
    auto& manager = manager_;
    const bool skip =
        preferences_.defaults().boolValue(DetachedTerminalPanelManager::skipConfirmationKey).value_or(false);
    // The question is asked only if a foreground process runs, the user has not turned it off and
    // there is a window to attach it to. Otherwise the panel closes at once.
    if (!session->hasForegroundProcess() || skip || !window_) {
        manager.closePanel(session);
        return;
    }
    DetachedPanelCloseQuestion question{
        L10n::string("detached_panel.close_confirm.title"),
        L10n::format("detached_panel.close_confirm.message", {session->displayTitle()}),
        L10n::string("detached_panel.close_confirm.confirm"),
        L10n::string("action.cancel"),
        L10n::string("tab.close_running.do_not_ask_again"),
    };
    auto& defaults = preferences_.defaults();
    const auto ask = manager.closeConfirmation ? manager.closeConfirmation
                                               : DetachedTerminalPanelManager::CloseConfirmation(askAsSheet);
    // The panel may be reattached or closed while the question is open. `manager` and `defaults`
    // are held by reference, so the alive flag is checked before either is used; once the
    // controller is gone, the answer and the tick are both dropped.
    ask(window_, question,
        [alive = std::weak_ptr<bool>(alive_), session, &manager, &defaults](bool confirmed, bool suppress) {
            const auto a = alive.lock();
            if (!a || !*a)
                return;
            // The tick is stored whichever button was pressed: ticking it and then cancelling
            // keeps this panel, but the next close goes ahead without asking.
            if (suppress)
                defaults.setBool(DetachedTerminalPanelManager::skipConfirmationKey, true);
            if (confirmed)
                manager.closePanel(session);
        });
}

DetachedTerminalPanelManager& DetachedTerminalPanelManager::shared()
{
    // Allocated once and not deleted, so no panel is torn down during static destruction, when the
    // Qt application object may already be gone.
    static auto* manager = new DetachedTerminalPanelManager;
    return *manager;
}

DetachedTerminalPanelManager::DetachedTerminalPanelManager() : closeConfirmation(askAsSheet) {}

DetachedTerminalPanelManager::~DetachedTerminalPanelManager()
{
    // Closes the windows but not the sessions. The map then frees the controllers, whose
    // destructors see the flag set and do not tear down again.
    for (auto& [id, controller] : controllers_)
        controller->tearDown();
}

void DetachedTerminalPanelManager::openPanel(const std::shared_ptr<TerminalSession>& session,
                                             const std::shared_ptr<TerminalWorkspace>& workspace,
                                             TerminalPreferences& preferences)
{
    if (!session || !workspace)
        return;
    // A tab has at most one panel: asking again brings the existing one forward and leaves the
    // workspace untouched.
    if (focusPanel(session->id))
        return;
    // From here on the workspace has let go of the tab. A null result means it released nothing,
    // so no panel is made.
    auto released = workspace->detachTab(session);
    if (!released)
        return;
    auto controller = std::make_unique<DetachedTerminalPanelController>(released, workspace, preferences, *this);
    auto* shown = controller.get();
    // Stored before show(), so isDetached() and focusPanel() already know the tab while its window
    // is being built.
    controllers_[released->id] = std::move(controller);
    shown->show();
}

bool DetachedTerminalPanelManager::focusPanel(const Uuid& tabID)
{
    const auto* controller = this->controller(tabID);
    if (!controller)
        return false;
    if (auto* window = controller->window()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    // True means that the tab has a controller, even if its window is gone, so openPanel() does
    // not detach it twice.
    return true;
}

std::unique_ptr<DetachedTerminalPanelController> DetachedTerminalPanelManager::take(const Uuid& tabID)
{
    const auto it = controllers_.find(tabID);
    if (it == controllers_.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the controller on the spot.
    auto controller = std::move(it->second);
    controllers_.erase(it);
    return controller;
}

void DetachedTerminalPanelManager::reattach(const std::shared_ptr<TerminalSession>& session)
{
    auto controller = take(session->id);
    if (!controller)
        return;
    // The window closes first, but Qt deletes it only on a later turn. By then the workspace may
    // have put the terminal view into a pane, which is why DetachedPanelTerminal checks the parent
    // before letting go of it.
    controller->tearDown();
    if (const auto& workspace = controller->workspace())
        workspace->reattachTab(controller->session());
    controller.release()->deleteLater();
}

void DetachedTerminalPanelManager::closePanel(const std::shared_ptr<TerminalSession>& session)
{
    auto controller = take(session->id);
    if (!controller)
        return;
    controller->tearDown();
    const auto closing = controller->session();
    controller.release()->deleteLater();
    // The session ends last, with the controller already out of the map: if close() led back to
    // closeDetachedPanel, that hook would find no panel and return false.
    closing->close();
}

void DetachedTerminalPanelManager::install(TerminalWorkspace& workspace)
{
    // The hooks capture this manager raw, so it must outlive their use by the workspace. This one
    // closes without the confirmation question, which belongs to the panel's own close button, and
    // returns false if the tab has no panel.
    workspace.closeDetachedPanel = [this](const Uuid& tabID) {
        const auto* found = controller(tabID);
        if (!found)
            return false;
        closePanel(found->session());
        return true;
    };
    workspace.showDetachedPanel = [this](const Uuid& tabID) { (void)focusPanel(tabID); };
    workspace.focusDetachedPanel = [this](const Uuid& tabID) { return focusPanel(tabID); };
}

DetachedTerminalPanelController* DetachedTerminalPanelManager::controller(const Uuid& tabID) const
{
    const auto it = controllers_.find(tabID);
    return it == controllers_.end() ? nullptr : it->second.get();
}

} // namespace corvane::ui
