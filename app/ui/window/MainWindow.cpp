#include "app/ui/window/MainWindow.h"

#include "app/model/L10n.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/ui/window/TerminalPaneView.h"
#include "app/ui/window/TerminalWindowCloseCoordinator.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>

namespace corvane::ui {

MainWindow::MainWindow(ContentView::Stores stores, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QString::fromStdString(L10n::string("app.name")));
    (void)menuBar(); // the menu commands fill it
    content_ = new ContentView(std::move(stores), this);
    setCentralWidget(content_);
    setMinimumSize(ContentView::minimumWidth, ContentView::minimumHeight);
    resize(1200, 760);
    coordinator_ = new TerminalWindowCloseCoordinator(this);
    coordinator_->attach(content_->workspace());
    coordinator_->configure(this);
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

void MainWindow::installCommandShortcuts()
{
    // Command is Ctrl+Shift here.
    auto add = [this](const QKeySequence& keys, std::function<void()> run) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
        addAction(action);
        commandActions_.push_back(action);
    };
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [this] { newTab(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] { newTab(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] { closeTab(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight), [this] { selectNextTab(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceRight), [this] { selectNextTab(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft), [this] { selectPreviousTab(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceLeft), [this] { selectPreviousTab(); });
    for (int n = 1; n <= 9; ++n)
        add(QKeySequence(Qt::CTRL | Qt::SHIFT | static_cast<Qt::Key>(Qt::Key_0 + n)), [this, n] { selectTab(n); });
}

} // namespace corvane::ui
