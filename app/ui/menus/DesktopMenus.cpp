#include "app/ui/menus/DesktopMenus.h"

#include "Vorlith/view/TerminalViewFind.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

QString text(const char* key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

DesktopMenus::DesktopMenus(QMainWindow& window, QMenu* before, TerminalPreferences& preferences,
                           CurrentView currentView)
    : QObject(&window), window_(window), preferences_(preferences), currentView_(std::move(currentView))
{
    QMenuBar* bar = window.menuBar();
    edit_ = new QMenu(text("menu.edit"), bar);
    edit_->setObjectName(QStringLiteral("editMenu"));
    view_ = new QMenu(text("menu.view"), bar);
    view_->setObjectName(QStringLiteral("viewMenu"));
    if (before) {
        bar->insertMenu(before->menuAction(), edit_);
        bar->insertMenu(before->menuAction(), view_);
    } else {
        bar->addMenu(edit_);
        bar->addMenu(view_);
    }

    const auto onView = [this](auto perform) {
        return [this, perform] {
            if (auto* view = currentView_ ? currentView_() : nullptr)
                perform(*view);
        };
    };
    // Copy without a selection does nothing: the key never reaches the program either.
    add(edit_, "copy", "action.copy", onView([](auto& v) { v.copySelection(); }))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    add(edit_, "paste", "action.paste", onView([](auto& v) { v.pasteClipboard(); }))
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    add(edit_, "selectAll", "action.select_all", onView([](auto& v) { v.selectAll(); }))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    edit_->addSeparator();
    add(edit_, "find", "action.find", onView([](auto& v) { v.find().showFindBar(false); }))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));

    // Ctrl+Shift+= arrives as Ctrl+Shift++ on most layouts; both are bound. The unshifted forms
    // stay with the programs.
    add(view_, "zoomIn", "action.zoom_in", [this] { preferences_.fontSize.set(zoomedIn(preferences_.fontSize())); })
        ->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)});
    add(view_, "zoomOut", "action.zoom_out", [this] { preferences_.fontSize.set(zoomedOut(preferences_.fontSize())); })
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore)});
    add(view_, "actualSize", "action.actual_size",
        [this] { preferences_.fontSize.set(TerminalPreferences::defaultFontSize); })
        ->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_ParenRight)});
    view_->addSeparator();
    QAction* fullScreen = add(view_, "fullScreen", "action.full_screen",
                              [this] { window_.setWindowState(window_.windowState() ^ Qt::WindowFullScreen); });
    fullScreen->setCheckable(true);
    fullScreen->setShortcutContext(Qt::WindowShortcut);
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    connect(view_, &QMenu::aboutToShow, fullScreen,
            [this, fullScreen] { fullScreen->setChecked(window_.isFullScreen()); });
}

QAction* DesktopMenus::add(QMenu* menu, const char* name, const char* titleKey, std::function<void()> perform)
{
    QAction* action = menu->addAction(text(titleKey));
    action->setObjectName(QString::fromLatin1(name));
    // Detached panels have no menu bar: their terminals answer the same keys.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [perform = std::move(perform)] { perform(); });
    return action;
}

double DesktopMenus::zoomedIn(double size)
{
    return std::clamp(std::floor(size) + 1, minimumFontSize, maximumFontSize);
}

double DesktopMenus::zoomedOut(double size)
{
    return std::clamp(std::ceil(size) - 1, minimumFontSize, maximumFontSize);
}

QAction* addQuitItem(QMenu* file, std::function<void()> quit)
{
    file->addSeparator();
    QAction* action = file->addAction(text("action.quit"));
    action->setObjectName(QStringLiteral("quit"));
    action->setMenuRole(QAction::QuitRole);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    QObject::connect(action, &QAction::triggered, file, [quit = std::move(quit)] { quit(); });
    return action;
}

} // namespace corvane::ui
