/*
 * Builds the Edit and View menus of the main window and adds the Quit item to a File menu. Edit
 * actions ask for the current terminal view at the moment they fire, so they follow the focus
 * without being rebuilt. Zoom actions write an offset into the preferences and leave the chosen
 * font size alone. Edit items are greyed out only while their menu is open; the rest of the time
 * they stay enabled so that their shortcuts are still caught.
 */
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

// The window is the QObject parent, so this object and its connections go away with it. The
// preferences are held by reference and must live as long.
DesktopMenus::DesktopMenus(QMainWindow& window, QMenu* before, TerminalPreferences& preferences,
                           CurrentView currentView)
    : QObject(&window), window_(window), preferences_(preferences), currentView_(std::move(currentView))
{
    QMenuBar* bar = window.menuBar();
    edit_ = new QMenu(text("menu.edit"), bar);
    edit_->setObjectName(QStringLiteral("editMenu"));
    view_ = new QMenu(text("menu.view"), bar);
    view_->setObjectName(QStringLiteral("viewMenu"));
    // Both menus are inserted before the same action, so the second lands between the first and
    // that action: Edit, View, then the given menu. Without one they go to the end.
    if (before) {
        bar->insertMenu(before->menuAction(), edit_);
        bar->insertMenu(before->menuAction(), view_);
    } else {
        bar->addMenu(edit_);
        bar->addMenu(view_);
    }

    // Wraps an action so that the terminal is looked up on each trigger. With no callback or no
    // current view, the trigger does nothing.
    const auto onView = [this](auto perform) {
        return [this, perform] {
            if (auto* view = currentView_ ? currentView_() : nullptr)
                perform(*view);
        };
    };
    // Copy without a selection does nothing: the key never reaches the program either.
    QAction* copy = add(edit_, "copy", "action.copy", onView([](auto& v) { v.copySelection(); }));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // The list pairs an action with the command and tag that validateEditMenu() asks about.
    // Commands other than the find ones use tag 0.
    validated_.push_back({copy, vorlith::TerminalViewCommand::copy, 0});
    QAction* paste = add(edit_, "paste", "action.paste", onView([](auto& v) { v.pasteClipboard(); }));
    paste->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    validated_.push_back({paste, vorlith::TerminalViewCommand::paste, 0});
    QAction* selectAll = add(edit_, "selectAll", "action.select_all", onView([](auto& v) { v.selectAll(); }));
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    validated_.push_back({selectAll, vorlith::TerminalViewCommand::selectAll, 0});
    edit_->addSeparator();
    // Ctrl+Shift+F is the command search, so Find takes G and its neighbours follow it.
    const std::pair<const char*, const char*> findItems[] = {
        {"find", "action.find"},
        {"findNext", "action.find_next"},
        {"findPrevious", "action.find_previous"},
        {"useSelectionForFind", "action.use_selection_for_find"},
    };
    // The three arrays are matched by index and must keep the same order and length: entry 0 is
    // Find, showFindInterface and G, entry 1 is Find Next, nextMatch and H.
    const int findTags[] = {vorlith::FindCommandTag::showFindInterface, vorlith::FindCommandTag::nextMatch,
                            vorlith::FindCommandTag::previousMatch, vorlith::FindCommandTag::setSearchString};
    const Qt::Key findKeys[] = {Qt::Key_G, Qt::Key_H, Qt::Key_J, Qt::Key_E};
    for (std::size_t i = 0; i < std::size(findItems); ++i) {
        QAction* item = add(edit_, findItems[i].first, findItems[i].second, {});
        // The find call receives only the action, so the tag travels with it as its data.
        item->setData(findTags[i]);
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | findKeys[i]));
        const int tag = findTags[i];
        // The check is made again here because the items stay enabled while the menu is closed, so
        // a shortcut can arrive when there is nothing to find.
        connect(item, &QAction::triggered, this, [this, item, tag] {
            auto* view = currentView_ ? currentView_() : nullptr;
            if (view
                && view->find().validateUserInterfaceItem(vorlith::TerminalViewCommand::performFindPanelAction, tag,
                                                          item->metaObject()->className()))
                view->find().performFindPanelAction(item);
        });
        validated_.push_back({item, vorlith::TerminalViewCommand::performFindPanelAction, findTags[i]});
    }
    // The open menu shows what each item can do now; closed, every key stays the application's,
    // so a key of an item that cannot act does nothing rather than reach the program.
    connect(edit_, &QMenu::aboutToShow, this, [this] { validateEditMenu(); });
    connect(edit_, &QMenu::aboutToHide, this, [this] {
        for (const auto& entry : validated_)
            entry.action->setEnabled(true);
    });

    // Ctrl+Shift+= arrives as Ctrl+Shift++ on most layouts; both are bound. The unshifted forms
    // stay with the programs.
    const auto zoomTo = [this](double size) { preferences_.fontZoom.set(size - preferences_.fontSize()); };
    // The stored zoom is the difference from the chosen size. With a chosen and shown size of
    // 12.5, zooming in gives 13 and stores 0.5. As the target is clamped first, repeated presses
    // at the limit do not pile up an offset.
    add(view_, "zoomIn", "action.zoom_in", [this, zoomTo] { zoomTo(zoomedIn(preferences_.shownFontSize())); })
        ->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)});
    add(view_, "zoomOut", "action.zoom_out", [this, zoomTo] { zoomTo(zoomedOut(preferences_.shownFontSize())); })
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore)});
    // Back to the size chosen in Settings.
    add(view_, "actualSize", "action.actual_size", [this] { preferences_.fontZoom.set(0); })
        ->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_ParenRight)});
    view_->addSeparator();
    // The exclusive or flips only the full-screen bit, so a maximized window is still maximized on
    // its way back.
    QAction* fullScreen = add(view_, "fullScreen", "action.full_screen",
                              [this] { window_.setWindowState(window_.windowState() ^ Qt::WindowFullScreen); });
    fullScreen->setCheckable(true);
    // Replaces the application-wide context set by add(), so F11 pressed in another window does
    // not switch this one.
    fullScreen->setShortcutContext(Qt::WindowShortcut);
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    // The window can enter or leave full screen without this action, so the check mark is read
    // from the window whenever the menu opens.
    connect(view_, &QMenu::aboutToShow, fullScreen,
            [this, fullScreen] { fullScreen->setChecked(window_.isFullScreen()); });
}

// Creates an item and returns it, so the caller can add shortcuts. An empty perform leaves the
// action unconnected, which the find items use to connect their own handler.
QAction* DesktopMenus::add(QMenu* menu, const char* name, const char* titleKey, std::function<void()> perform)
{
    QAction* action = menu->addAction(text(titleKey));
    action->setObjectName(QString::fromLatin1(name));
    // Detached panels have no menu bar: their terminals answer the same keys.
    action->setShortcutContext(Qt::ApplicationShortcut);
    if (perform)
        connect(action, &QAction::triggered, this, [perform = std::move(perform)] { perform(); });
    return action;
}

// Without a current view every listed item is disabled. Otherwise the view's find object answers
// for them, Copy, Paste and Select All included.
void DesktopMenus::validateEditMenu()
{
    auto* view = currentView_ ? currentView_() : nullptr;
    for (const auto& entry : validated_)
        entry.action->setEnabled(view
                                 && view->find().validateUserInterfaceItem(entry.command, entry.tag,
                                                                           entry.action->metaObject()->className()));
}

// Steps to the next whole size: 12.5 becomes 13 and 13 becomes 14, held within the shown-size
// limits.
double DesktopMenus::zoomedIn(double size)
{
    return std::clamp(std::floor(size) + 1, TerminalPreferences::minimumShownFontSize,
                      TerminalPreferences::maximumShownFontSize);
}

// Mirrors zoomedIn() by rounding up before the step: 12.5 becomes 12 and 13 becomes 12. Rounding
// down first would skip from 12.5 to 11.
double DesktopMenus::zoomedOut(double size)
{
    return std::clamp(std::ceil(size) - 1, TerminalPreferences::minimumShownFontSize,
                      TerminalPreferences::maximumShownFontSize);
}

QAction* addQuitItem(QMenu* file, std::function<void()> quit)
{
    file->addSeparator();
    QAction* action = file->addAction(text("action.quit"));
    action->setObjectName(QStringLiteral("quit"));
    // The role lets Qt move the item to the application menu on macOS.
    action->setMenuRole(QAction::QuitRole);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    // The menu is the context object, so the connection ends with it. The callback is called
    // without a check and must not be empty.
    QObject::connect(action, &QAction::triggered, file, [quit = std::move(quit)] { quit(); });
    return action;
}

} // namespace corvane::ui
