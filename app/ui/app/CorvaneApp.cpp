/*
 * Assembles the application and opens its windows. The constructor installs the process-wide
 * clients, loads the preferences, and builds the services and a lifecycle whose factory makes the
 * workspaces. openMainWindow() asks that lifecycle to restore, picks up the workspace the factory
 * left in lastMade_, and wraps it in a window; attachWindowServices() then points the shared
 * services at the workspace a window shows. Quit requests from a window or its menu go to the
 * delegate, so they pass through the same flow. Launch requests reuse the first window or open
 * one.
 */
#include "app/ui/app/CorvaneApp.h"

#include "Vorlith/view/QtMainQueue.h"
#include "app/features/agents/TerminalAIArchive.h"
#include "app/features/agents/TerminalAgentToolServices.h"
#include "app/features/agents/TerminalNotificationCoordinator.h"
#include "app/features/learned/LearnedCommandLibrary.h"
#include "app/ui/scripting/CorvaneScriptingDBusService.h"
#include "app/features/scripting/CorvaneScriptingRegistry.h"
#include "app/features/shortcuts/TerminalPolkitAuthenticator.h"
#include "app/features/projects/TerminalProjectToolService.h"
#include "app/features/learned/WorkspaceQuickPaths.h"
#include "app/features/shortcuts/TerminalShortcutStore.h"
#include "app/features/ssh/SSHConnectionStore.h"
#include "app/features/preview/TerminalPreviewToolService.h"
#include "app/features/tools/TerminalToolBridge.h"
#include "app/features/tunnel/SessionTunnelWorkspace.h"
#include "app/ui/preview/TerminalPreviewSidebar.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalTabCloseConfirmer.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/images/QtImageCodec.h"
#include "app/platform/network/QtHttpClient.h"
#include "app/platform/notifications/FreedesktopNotificationCenter.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/app/AppDelegate.h"
#include "app/ui/app/WindowServices.h"
#include "app/ui/host/TerminalHostContainer.h"
#include "app/ui/icons/AppIconArt.h"
#include "app/ui/menus/DesktopMenus.h"
#include "app/ui/menus/TerminalMenuBar.h"
#include "app/ui/panels/DetachedTerminalPanelManager.h"
#include "app/ui/panels/DetachedTerminalPanelWindow.h"
#include "app/ui/settings/SettingsWindowOpener.h"
#include "app/ui/sidebar/ShortcutSectionSource.h"
#include "app/ui/tablist/SidebarSectionList.h"
#include "app/ui/update/OstrelUpdateController.h"
#include "app/ui/window/MainWindow.h"
#include "app/ui/window/TerminalWindowCloseCoordinator.h"

#include <QApplication>
#include <QToolTip>
#include <QGuiApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <cstdlib>

namespace corvane::ui {

namespace {

// Seconds on the steady clock, which does not jump when the wall clock is set. Its zero point is
// arbitrary, so only differences between two readings mean something.
double uptime() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

TerminalTabCloseAnswer askToCloseTab(const TerminalTabCloseAlert& alert)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    auto* confirm = box.addButton(QString::fromStdString(alert.confirmButton), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(QString::fromStdString(alert.cancelButton), QMessageBox::RejectRole);
    // Return keeps the running job: closing takes a click or the button's own key.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    auto* suppress = new QCheckBox(QString::fromStdString(alert.suppressionTitle), &box);
    box.setCheckBox(suppress);
    box.exec();
    // The checkbox is reported with either answer. Escape counts as the cancel button, so it
    // yields false for closing.
    return {box.clickedButton() == confirm, suppress->isChecked()};
}

// Before a project operation ends running jobs: the action first, Cancel second.
bool askToCloseProjectSessions(const TerminalProjectCloseAlert& alert)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    auto* action = box.addButton(QString::fromStdString(alert.actionButton), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(QString::fromStdString(alert.cancelButton), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Cancel, Escape and Return on the default button give false, so agreeing takes a deliberate
    // choice of the action.
    return box.clickedButton() == action;
}

// Brings forward the window that shows a tab's terminal.
void raiseWindowOfTab(TerminalSession& tab)
{
    // Controller and container can both be missing; the null is carried down to one check, and
    // nothing is raised.
    auto* host = hostController(tab);
    QWidget* shown = host ? host->container() : nullptr;
    QWidget* window = shown ? shown->window() : nullptr;
    if (!window || !window->isVisible())
        return;
    // Qt counts a minimized window as visible, so it gets past the check above and must be
    // restored before raising has an effect.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

bool CorvaneApp::hasDisplay()
{
    // A platform such as offscreen needs no display server, so it passes at once. xcb and wayland,
    // with variants such as wayland-egl matched by their prefix, go on to the display variables.
    // Just the environment is read, so this can run before a QApplication exists.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string_view(platform).substr(0, 3) != "xcb"
        && std::string_view(platform).substr(0, 7) != "wayland")
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

CorvaneApp::CorvaneApp(Options options)
{
    // Created first because objects built below take references to it.
    main_ = std::make_shared<vorlith::QtMainQueue>();
    // The AI client and the link downloads reach the network through this one client.
    HttpClient::install(std::make_shared<QtHttpClient>());
    // Pictures below the application are decoded and encoded through this one codec.
    ImageCodec::install(std::make_shared<QtImageCodec>());
    installAppIconHandler(); // before the preferences, whose icon choice it follows
    preferences_ = std::make_shared<TerminalPreferences>(UserDefaults::standard());
    const auto applySkin = [](const TerminalVisualSkin& skin) {
        QApplication::setPalette(skinPalette(skin));
        QToolTip::setPalette(skinPalette(skin));
    };
    // The connection reports later changes, so the saved skin is applied once by hand.
    applySkin(preferences_->skin());
    skinChanges_ = preferences_->skin.changes().connect(applySkin);
    // The process-wide store lives as long as the process; the workspaces hold it weakly.
    profileStore_ = std::shared_ptr<TerminalProfileStore>(&TerminalProfileStore::shared(),
                                                          [](TerminalProfileStore*) {});
    hostEnvironment_ = std::make_unique<TerminalHostEnvironment>(
        TerminalHostEnvironment{*main_, options.runtimeRoot, options.helperExecutable, preferences_.get(),
                                [](const Uuid& id) -> std::optional<SSHConnectionProfile> {
                                    // Searched at the time of the call, so edits to the store are
                                    // seen. The profile is returned as a copy, and an id that is
                                    // no longer stored gives an empty result.
                                    for (const auto& p : SSHConnectionStore::shared().profiles())
                                        if (p.id == id)
                                            return p;
                                    return std::nullopt;
                                }});
    closeConfirmer_ = std::make_shared<SystemTerminalTabCloseConfirmer>(UserDefaults::standard(), askToCloseTab);
    notifications_ = TerminalNotificationCoordinator::make(
        {.main = *main_,
         .center = std::make_shared<FreedesktopNotificationCenter>(L10n::string("app.name"),
                                                                   L10n::string("notification.action.open")),
         .appIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }});
    SettingsWindowOpener::setNotificationCoordinator(notifications_);
    (void)TerminalAIArchive::prune(TerminalAIArchive::directory(), Date::now());
    learnedCommands_ = LearnedCommandLibrary::make(*main_, LearnedCommandStore::shared());

    // The factory below runs whenever the lifecycle makes a workspace, and its controllers are
    // made later still. Both reach back through bare pointers, so this object and the environment
    // must outlive them.
    TerminalHostEnvironment* environment = hostEnvironment_.get();
    lifecycle_ = TerminalRuntimeWorkspaceLifecycle::make(
        *main_, options.runtimeRoot,
        [this, environment](bool automaticallyStartProcesses, std::optional<TerminalRuntimeWorkspaceRecord> record,
                            bool deferInitialTab) {
            TerminalWorkspace::Dependencies dependencies{
                .main = *main_,
                .makeController =
                    [environment](std::weak_ptr<TerminalSession> session) {
                        return std::make_unique<TerminalHostController>(*environment, std::move(session));
                    },
                .uptime = uptime,
                .tabCloseConfirmer = closeConfirmer_,
                .sshProfiles = [] { return SSHConnectionStore::shared().profiles(); },
                .aiArchives = TerminalAIArchive::factory(),
            };
            auto workspace = TerminalWorkspace::make(std::move(dependencies), automaticallyStartProcesses,
                                                     profileStore_, std::move(record), deferInitialTab);
            // The hooks are set inside the factory, so a restored workspace gets the same ones as
            // a new workspace.
            workspace->confirmProjectClose = askToCloseProjectSessions;
            learnedCommands_->attach(*workspace);
            TerminalShortcutStore::attach(*workspace);
            SessionTunnelWorkspace::loadPresets(*workspace, preferences_->defaults());
            // Owned by the workspace's own hook, as install does; the window's sidebar reaches it.
            auto quickPaths = WorkspaceQuickPaths::attach(workspace, *main_, TerminalQuickPathFiles::shared());
            // The hook's copy is a strong reference that keeps the quick paths alive as long as
            // the workspace holds the hook; the member has to be locked before use.
            workspace->onQuickPathsChanged = [quickPaths] { quickPaths->scheduleQuickPathSave(); };
            lastQuickPaths_ = quickPaths;
            // The lifecycle gets just the recoverable side of the workspace, so the full object is
            // left here for openMainWindow() to pick up.
            lastMade_ = workspace;
            return workspace->recoverable();
        });
    TerminalProjectToolService::install(*TerminalToolBridge::shared(*main_));
    SessionTunnelWorkspace::install(*TerminalToolBridge::shared(*main_), preferences_->defaults());
    installAgentToolServices(*TerminalToolBridge::shared(*main_));
    // Shortcuts that ask for it are played only after polkit confirmed the user.
    TerminalShortcutPlayback::authenticator() = std::make_shared<TerminalPolkitAuthenticator>();
    // The result of start() is dropped, so a scripting service that reports a failure does not
    // stop the launch.
    scripting_ = std::make_unique<CorvaneScriptingDBusService>(*main_);
    (void)scripting_->start();
    // Owned by qApp as its parent, so the QApplication must exist before this constructor runs.
    // The lifecycle comes first because the quit flow asks it.
    delegate_ = new AppDelegate(lifecycle_, AppDelegate::tellWithMessageBox, qApp);
    delegate_->watchTerminationSignals();
    installDetachedPanels(DetachedTerminalPanelManager::shared());
    installPreviewWindows(TerminalPreviewCenter::shared());
    OstrelUpdateController::shared().start();
}

CorvaneApp::~CorvaneApp()
{
    // Windows do not delete themselves on close, so they are deleted here, before the workspace
    // and scripting references are dropped.
    for (auto* window : windows_)
        delete window;
    windows_.clear();
    lastMade_.reset();
    scripting_.reset();
}

MainWindow* CorvaneApp::openMainWindow()
{
    // Emptied first so that a restore which makes nothing cannot hand back an earlier workspace.
    lastMade_.reset();
    (void)lifecycle_->restoreWorkspace(true);
    // Moved out rather than copied, so lastMade_ does not keep the workspace alive after this
    // call.
    auto workspace = std::exchange(lastMade_, nullptr);
    if (!workspace)
        return nullptr;
    auto* window = new MainWindow(
        ContentView::Stores{workspace,
                            *profileStore_,
                            profileStore_,
                            *preferences_,
                            [] { return SSHConnectionStore::shared().profiles(); },
                            learnedCommands_,
                            {.quickPaths = lastQuickPaths_.lock(),
                             .shortcuts =
                                 [weak = std::weak_ptr<TerminalWorkspace>(workspace)] {
                                     // Held weakly, so the sidebar's callback does not extend the
                                     // workspace's life; once it is gone the section is empty.
                                     const auto w = weak.lock();
                                     return w ? shortcutSectionModel(w) : ShortcutSectionModel{};
                                 },
                             .fileTransfer = [weak = std::weak_ptr<TerminalWorkspace>(
                                                  workspace)] { return FileTransferSectionModel::forWorkspace(weak); },
                             .sshStore = &SSHConnectionStore::shared()},
                            [this](const std::shared_ptr<TerminalWorkspace>& shown) { attachWindowServices(shown); }});
    // windows_ holds bare pointers, so a closed window must stay allocated until the destructor
    // deletes it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->closeCoordinator()->terminateApplication = [this] { delegate_->requestTermination(); };
    connectDetachedPanels(*window, DetachedTerminalPanelManager::shared(), *preferences_);
    addApplicationItems(*window, *preferences_, OstrelUpdateController::shared());
    addQuitItem(window->menus()->fileMenu(), [this] { delegate_->requestTermination(); });
    windows_.push_back(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void CorvaneApp::attachWindowServices(const std::shared_ptr<TerminalWorkspace>& shown)
{
    const auto& bridge = TerminalToolBridge::shared(*main_);
    // The bridge has one preview slot, so the workspace passed last takes it over from the one
    // before.
    bridge->services.preview = TerminalPreviewToolService::service(shown);
    bridge->attach(shown, preferences_);
    shown->raiseWindowOfTab = raiseWindowOfTab;
    notifications_->configure(shown, preferences_);
    CorvaneScriptingRegistry::configure(shown, preferences_, [] { return SSHConnectionStore::shared().profiles(); });
}

void CorvaneApp::open(const CorvaneLaunchRequest& request)
{
    // The first window takes later requests; one is opened when none exists, and the request is
    // dropped if that fails.
    MainWindow* window = windows_.empty() ? openMainWindow() : windows_.front();
    if (!window)
        return;
    // A command wins over a plain tab: top with /srv opens a command tab given /srv, /srv alone
    // opens a new tab there, and a request with neither just brings the window forward.
    if (!request.command.empty())
        window->workspace()->openCommandTab(request.command, request.workingDirectory);
    else if (request.workingDirectory)
        window->workspace()->openNewTab(request.workingDirectory);
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace corvane::ui
