#include "app/ui/window/MainWindow.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/about/AboutWindowOpener.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/menus/DesktopMenus.h"
#include "app/ui/menus/TerminalMenuBar.h"
#include "app/ui/palette/CommandPaletteHost.h"
#include "app/ui/palette/CommandPaletteView.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/ui/shortcuts/TerminalShortcutBridge.h"
#include "app/ui/ai/AICommandAssistantController.h"
#include "app/ui/window/TerminalPaneView.h"
#include "app/ui/window/TerminalWindowCloseCoordinator.h"
#include "app/ui/window/WindowSizeMemory.h"
#include "app/ui/window/WindowTranslucency.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace corvane::ui {

MainWindow::MainWindow(ContentView::Stores stores, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QString::fromStdString(L10n::string("app.name")));
    // Window managers and tests find the main window by its role; its title follows the tab.
    setWindowRole(QStringLiteral("corvane-main-window"));
    TerminalPreferences& preferences = stores.preferences;
    sshHosts_ = stores.sshHosts;
    content_ = new ContentView(std::move(stores), this);
    setCentralWidget(content_);
    // With a compositing manager the desktop shows through the window's opacities.
    const auto followCompositor = [this] {
        setWindowShowsDesktop(this, translucency_->isActive());
        content_->setWindowTranslucent(translucency_->isActive());
    };
    translucency_ = new WindowTranslucency(this, followCompositor);
    followCompositor();
    // The assistant opens in place of the palette and the right-hand panel.
    content_->pane()->assistant().willOpen = [this] {
        if (palette_)
            palette_->dismiss();
        content_->closeRightPanel();
    };
    content_->dismissCommandPalette = [this] {
        if (palette_)
            palette_->dismiss();
    };
    // No minimum of its own: the layout's is the content view's plus the menu bar above it.
    // A first start opens at this size; later ones as the window was left.
    resize(1200, 760);
    new WindowSizeMemory(*this, preferences.defaults());
    coordinator_ = new TerminalWindowCloseCoordinator(this);
    coordinator_->attach(content_->workspace());
    coordinator_->configure(this);
    menus_ = new TerminalMenuBar(preferences, *this, menuBar());
    desktopMenus_ = new DesktopMenus(*this, menus_->tabMenu(), preferences, [this] { return currentTerminalView(); });
    QMenu* help = menuBar()->addMenu(QString::fromStdString(L10n::string("menu.help")));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* about = help->addAction(QString::fromStdString(L10n::string("menu.about")));
    QObject::connect(about, &QAction::triggered, this, [&preferences] { AboutWindowOpener::open(preferences); });
    // The assistant's controller reads its own double tap and Escape in this window.
    new TerminalShortcutBridge(*this, content_->workspace(), preferences,
                               {.isCommandPaletteActive = [this] { return palette_ && palette_->isVisible(); },
                                .commandPaletteKeyboardAction =
                                    [this](CommandPaletteKeyboardAction action) {
                                        if (palette_)
                                            palette_->perform(action);
                                    },
                                .showCommandPalette = [this] { showCommandPalette(); },
                                .toggleCommandInspector = [this] { toggleCommandInspector(); }});
    followSelectedTabTitle();
}

MainWindow::~MainWindow() = default;

FocusableLocalProcessTerminalView* MainWindow::currentTerminalView() const
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* view = dynamic_cast<FocusableLocalProcessTerminalView*>(w))
            return view; // also a detached panel's
    const auto session = workspace()->selectedSession();
    if (!session || !session->didCreateController())
        return nullptr;
    auto* controller = dynamic_cast<TerminalHostController*>(&session->controller());
    return controller ? controller->terminalView() : nullptr;
}

QString MainWindow::titleForSelectedTab() const
{
    const QString name = QString::fromStdString(L10n::string("app.name"));
    const auto session = workspace()->selectedSession();
    if (!session)
        return name;
    const QString title = QString::fromStdString(session->displayTitle()).trimmed();
    return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
}

void MainWindow::followSelectedTabTitle()
{
    // The workspace announces selection and tab changes; the selected tab its own title changes.
    titleSources_.clear();
    titleSources_.push_back(workspace()->objectWillChange.connect([this] { scheduleTitleUpdate(); }));
    if (const auto session = workspace()->selectedSession())
        titleSources_.push_back(session->objectWillChange.connect([this] { scheduleTitleUpdate(); }));
    setWindowTitle(titleForSelectedTab());
}

void MainWindow::scheduleTitleUpdate()
{
    // Announced before the change: read the new values on the next turn.
    if (titleUpdatePending_)
        return;
    titleUpdatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        titleUpdatePending_ = false;
        followSelectedTabTitle();
    });
}

QWidget* MainWindow::recoveryBannerSlot() const { return content_->pane()->canvas()->recoveryBannerSlot(); }

void MainWindow::newTab(std::optional<double> eventTimestamp) { workspace()->handleNewTabShortcut(eventTimestamp); }

void MainWindow::closeTab(std::optional<double> eventTimestamp)
{
    (void)workspace()->handleCloseTabShortcut(eventTimestamp);
}

void MainWindow::selectNextTab() { workspace()->selectNextTab(); }

void MainWindow::selectPreviousTab() { workspace()->selectPreviousTab(); }

void MainWindow::selectTab(int number)
{
    if (number >= 1 && static_cast<std::size_t>(number) <= workspace()->tabs().size())
        workspace()->selectTab(number - 1);
}

void MainWindow::toggleCommandInspector() { content_->togglePanel(TerminalRightPanel::commandInspector); }

void MainWindow::toggleTaskPortPanel() { content_->togglePanel(TerminalRightPanel::tasks); }

void MainWindow::showCommandPalette()
{
    content_->pane()->assistant().giveWay();
    if (!palette_)
        palette_ = makeMainWindowPalette(*this, sshHosts_);
    presentMainWindowPalette(*this, *palette_);
}

std::shared_ptr<TerminalWorkspace> MainWindow::focusedWorkspace() const { return workspace(); }

std::optional<double> MainWindow::currentEventTimestamp() const { return std::nullopt; }

void MainWindow::postNotification(std::string_view name)
{
    if (name == TerminalWindowNotification::toggleCommandInspector)
        toggleCommandInspector();
    else if (name == TerminalWindowNotification::toggleTaskPortPanel)
        toggleTaskPortPanel();
    else if (name == TerminalWindowNotification::showCommandPalette)
        showCommandPalette();
    else if (name == TerminalWindowNotification::showAICommandAssistant)
        content_->pane()->assistant().open();
}

std::optional<std::size_t> MainWindow::runAlert(const TerminalCommandAlert& alert)
{
    return runModalAlert(alert, this);
}

} // namespace corvane::ui
