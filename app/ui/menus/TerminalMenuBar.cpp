/*
 * Builds a File and a Tab menu once on a window's menu bar, then keeps the Tab menu current by
 * refreshing its existing actions from the command table. Preference changes, focus-window changes
 * and changes in the focused workspace all meet in one zero-delay timer, so a burst of them costs
 * a single rebuild, while opening the Tab menu rebuilds at once. Actions and items are paired by
 * index, and a trigger performs whichever item the last rebuild put at that index. A separate
 * function shows a command alert as a modal box and reports the button pressed.
 */
#include "app/ui/menus/TerminalMenuBar.h"

#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/shortcuts/KeyEventTranslation.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

TerminalMenuBar::TerminalMenuBar(TerminalPreferences& preferences, MainWindowCommands& window, QMenuBar* bar)
    : QObject(bar), commands_(preferences), window_(window)
{
    fileMenu_ = bar->addMenu(text("menu.file"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));

    tabMenu_ = bar->addMenu(QString());
    tabMenu_->setObjectName(QStringLiteral("tabMenu"));
    // Only the length and the places of the separators are used from this first list, made without
    // a workspace. Later lists are laid over these actions by index, so a separator has to stay
    // where it is here.
    const auto layout = commands_.menus(nullptr).tabMenu;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i].isSeparator) {
            tabActions_.push_back(tabMenu_->addSeparator());
            continue;
        }
        auto* a = tabMenu_->addAction(QString());
        // Captures the index instead of the item, so the action performs the item as last rebuilt,
        // not as it was at construction.
        connect(a, &QAction::triggered, this, [this, i] {
            if (i < items_.size())
                commands_.perform(items_[i], window_);
        });
        tabActions_.push_back(a);
    }
    connect(tabMenu_, &QMenu::aboutToShow, this, [this] { rebuild(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { scheduleRebuild(); });
    // Announced before the new value is stored: rebuild on the next turn.
    preferenceChanges_ = preferences.objectWillChange.connect([this] { scheduleRebuild(); });
    rebuild();
}

TerminalMenuBar::~TerminalMenuBar() = default;

void TerminalMenuBar::scheduleRebuild()
{
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    // The flag is cleared before the rebuild, so a change announced while rebuilding can still
    // schedule another one.
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        rebuild();
    });
}

void TerminalMenuBar::follow(const std::shared_ptr<TerminalWorkspace>& workspace)
{
    // rebuild() calls this each time; without the early return the same workspace would be
    // connected again on every rebuild.
    if (workspace == followed_.lock() && (workspace || followed_.expired()))
        return;
    workspaceChanges_.clear();
    // Held weakly, so the menu bar never keeps a closed workspace alive.
    followed_ = workspace;
    if (workspace)
        workspaceChanges_.push_back(workspace->objectWillChange.connect([this] { scheduleRebuild(); }));
}

void TerminalMenuBar::rebuild()
{
    const auto workspace = window_.focusedWorkspace();
    follow(workspace);
    const auto menus = commands_.menus(workspace.get());
    tabMenu_->setTitle(QString::fromStdString(menus.tabMenuTitle));
    items_ = menus.tabMenu;
    for (std::size_t i = 0; i < items_.size() && i < tabActions_.size(); ++i)
        if (!items_[i].isSeparator)
            apply(tabActions_[i], items_[i]);
}

void TerminalMenuBar::apply(QAction* action, const TerminalMenuItem& item)
{
    action->setText(QString::fromStdString(item.title));
    QList<QKeySequence> keys;
    if (item.shortcut)
        keys.push_back(keySequence(*item.shortcut));
    if (item.alternateShortcut)
        keys.push_back(keySequence(*item.alternateShortcut));
    // Empty sequences are dropped so that the first one left becomes the primary shortcut, the one
    // QAction::shortcut() returns.
    keys.removeAll(QKeySequence());
    action->setShortcuts(keys);
    action->setEnabled(item.enabled);
    action->setProperty("storageShortcut", item.shortcut ? QString::fromStdString(*item.shortcut) : QString());
}

// Searches the items of the last rebuild and returns the action at the same index, or nullptr when
// no item has both the command and the tab number.
QAction* TerminalMenuBar::action(TerminalCommandAction command, int tabNumber) const
{
    for (std::size_t i = 0; i < items_.size() && i < tabActions_.size(); ++i)
        if (!items_[i].isSeparator && items_[i].action == command && items_[i].tabNumber == tabNumber)
            return tabActions_[i];
    return nullptr;
}

std::optional<std::size_t> runModalAlert(const TerminalCommandAlert& alert, QWidget* parent)
{
    QMessageBox box(parent);
    box.setIcon(alert.style == TerminalCommandAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QPushButton*> buttons;
    // Only the first button carries the alert's own action; later ones get the reject role.
    const auto firstRole = alert.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i)
        buttons.push_back(
            box.addButton(QString::fromStdString(alert.buttons[i]), i == 0 ? firstRole : QMessageBox::RejectRole));
    // As on Linux desktops, Return never ends running jobs: a destructive first button is no default.
    if (!buttons.empty())
        box.setDefaultButton(alert.destructive ? buttons.back() : buttons.front());
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return i;
    // The clicked button is none of those added from the alert, so there is no index to report.
    return std::nullopt;
}

} // namespace corvane::ui
