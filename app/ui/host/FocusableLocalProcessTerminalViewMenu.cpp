// The view's right-click menu and the commands the Edit menu and the menu share.

#include "app/ui/host/FocusableLocalProcessTerminalView.h"

#include "Vorlith/view/TerminalViewPasteboard.h"
#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "app/model/L10n.h"
#include "app/ui/preview/FileManagerReveal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace corvane::ui {

namespace {

QString title(const std::string& key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

// Builds a new menu on each call from the current selection. The view is its parent, so the menu
// is deleted with the view at the latest, unless the caller deletes it sooner.
QMenu* FocusableLocalProcessTerminalView::makeContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("terminal-context-menu"));
    const auto selection = selectionActive() ? getSelection() : std::nullopt;
    // Items act on copies taken now; a later change of the selection does not reach them.
    const std::function<void(QMenu*, const std::vector<TerminalContextMenuItem>&)> fill =
        [this, &fill, &selection](QMenu* into, const std::vector<TerminalContextMenuItem>& items) {
            for (const auto& item : items) {
                using Kind = TerminalContextMenuItem::Kind;
                if (item.kind == Kind::separator) {
                    into->addSeparator();
                } else if (item.kind == Kind::submenu) {
                    QMenu* sub = into->addMenu(title(item.titleKey));
                    // Submenus are filled by the same function, to whatever depth the items nest.
                    // Its captured references to itself and to the selection are valid because it
                    // runs only before makeContextMenu returns.
                    fill(sub, item.children);
                } else {
                    QAction* action = into->addAction(title(item.titleKey));
                    // Keeps the untranslated key on the action, so an entry can be identified
                    // whatever language its title is in.
                    action->setProperty("titleKey", QString::fromStdString(item.titleKey));
                    // What acts on the selection is there to see, and greyed while nothing is selected.
                    if (item.kind == Kind::copy || item.kind == Kind::typeEscapedSelection)
                        action->setEnabled(selection.has_value() && !selection->empty());
                    QPointer<FocusableLocalProcessTerminalView> guard(this);
                    // The item is captured by value, since the list it came from is gone by the
                    // time an entry is chosen.
                    connect(action, &QAction::triggered, this, [guard, item] {
                        if (guard)
                            guard->performContextMenuItem(item);
                    });
                }
            }
        };
    fill(menu, TerminalContextMenu::makeContextMenu(selection));
    return menu;
}

// Carries out a chosen entry. Copying and typing the escaped selection read the selection again at
// this moment, while copyText, openURL, typeCommand, revealFile and previewMarkdown use the
// payload stored in the item.
void FocusableLocalProcessTerminalView::performContextMenuItem(const TerminalContextMenuItem& item)
{
    using Kind = TerminalContextMenuItem::Kind;
    switch (item.kind) {
    case Kind::separator:
    case Kind::submenu: break;
    case Kind::typeEscapedSelection: typeShellEscapedSelection(); break;
    case Kind::copy: copySelection(); break;
    case Kind::paste: pasteClipboard(); break;
    case Kind::selectAll: selectAll(); break;
    case Kind::copyText:
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(QString::fromStdString(item.payload));
        break;
    case Kind::openURL: QDesktopServices::openUrl(QUrl(QString::fromStdString(item.payload))); break;
    // The payload is sent exactly as stored; no line ending is added here, so whether the command
    // runs at once depends on the payload.
    case Kind::typeCommand: sendText(item.payload); break;
    case Kind::revealFile:
        if (revealItem)
            revealItem(item.payload);
        else
            revealInFileManager(item.payload);
        break;
    case Kind::previewMarkdown:
        // Without a callback the entry does nothing; there is no desktop fallback as there is for
        // revealing.
        if (onPreviewMarkdown)
            onPreviewMarkdown(item.payload);
        break;
    }
}

void FocusableLocalProcessTerminalView::copySelection()
{
    const auto selection = selectionActive() ? getSelection() : std::nullopt;
    // Returning early keeps the clipboard's present contents when there is nothing to copy.
    if (!selection || selection->empty())
        return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(*selection), QClipboard::Clipboard);
}

void FocusableLocalProcessTerminalView::pasteClipboard() { pasteboard().pasteFromClipboard(); }

// Types the selection into the terminal in the form the escaper returns, without touching the
// clipboard.
void FocusableLocalProcessTerminalView::typeShellEscapedSelection()
{
    const auto selection = selectionActive() ? getSelection() : std::nullopt;
    const auto text = selection ? TerminalShellArgumentEscaper::spacePrefixedArguments(std::string_view(*selection))
                                : std::nullopt;
    // Reached both when nothing is selected and when the escaper returns no result; either way
    // nothing is sent.
    if (!text) {
        QApplication::beep();
        return;
    }
    sendText(*text);
}

} // namespace corvane::ui
