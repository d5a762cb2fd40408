#include "app/ui/window/MainWindow.h"

#include "app/model/L10n.h"
#include "app/ui/about/AboutWindowOpener.h"
#include "app/ui/menus/TerminalMenuBar.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/ui/ai/AICommandAssistantController.h"
#include "app/ui/window/TerminalPaneView.h"
#include "app/ui/window/TerminalWindowCloseCoordinator.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace corvane::ui {

MainWindow::MainWindow(ContentView::Stores stores, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QString::fromStdString(L10n::string("app.name")));
    TerminalPreferences& preferences = stores.preferences;
    content_ = new ContentView(std::move(stores), this);
    setCentralWidget(content_);
    setMinimumSize(ContentView::minimumWidth, ContentView::minimumHeight);
    resize(1200, 760);
    coordinator_ = new TerminalWindowCloseCoordinator(this);
    coordinator_->attach(content_->workspace());
    coordinator_->configure(this);
    menus_ = new TerminalMenuBar(preferences, *this, menuBar());
    QMenu* help = menuBar()->addMenu(QString::fromStdString(L10n::string("menu.help")));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* about = help->addAction(QString::fromStdString(L10n::string("menu.about")));
    QObject::connect(about, &QAction::triggered, this, [&preferences] { AboutWindowOpener::open(preferences); });
}

MainWindow::~MainWindow() = default;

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

std::shared_ptr<TerminalWorkspace> MainWindow::focusedWorkspace() const { return workspace(); }

std::optional<double> MainWindow::currentEventTimestamp() const { return std::nullopt; }

void MainWindow::postNotification(std::string_view name)
{
    if (name == TerminalWindowNotification::toggleCommandInspector)
        toggleCommandInspector();
    else if (name == TerminalWindowNotification::toggleTaskPortPanel)
        toggleTaskPortPanel();
    else if (name == TerminalWindowNotification::showAICommandAssistant)
        content_->pane()->assistant().open();
    // The palette has no window of its own yet.
}

std::optional<std::size_t> MainWindow::runAlert(const TerminalCommandAlert& alert)
{
    return runModalAlert(alert, this);
}

} // namespace corvane::ui
