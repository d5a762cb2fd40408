/*
 * Runs text search for a terminal view: it shows and places the find bar, carries out and
 * validates the menu commands, and shares the search term through a find pasteboard. Bar callbacks
 * and menu commands end in findNextFromFindPanel or applyFindTerm, which store the term and then
 * search through a newly built search object. Selection state is read under the terminal's lock.
 * The bar is created on first need, so code that touches it either calls ensureFindBar or checks
 * for null.
 */
#include "Vorlith/view/TerminalViewFind.h"

#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/view/TerminalFindBar.h"
#include "Vorlith/view/TerminalView.h"
#include "common/Log.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>

namespace vorlith {

namespace {

// Find bar placement: 8 points from the top and trailing edges, at least 8 from the leading
// edge, at most 520 wide.
constexpr int findBarInset = 8;
constexpr int findBarMaximumWidth = 520;

// A function-local static, so all views in the process see the same string. Disengaged means
// nothing has been stored, which differs from an empty term.
std::optional<std::string>& sharedFindString()
{
    static std::optional<std::string> text;
    return text;
}

// Null when there is no clipboard or the platform has no find buffer; callers then use the shared
// string.
QClipboard* findBuffer()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && clipboard->supportsFindBuffer() ? clipboard : nullptr;
}

} // namespace

// The view is the QObject parent and deletes this object with itself. The event filter is how the
// bar learns that the view was resized.
TerminalViewFind::TerminalViewFind(TerminalView& view) : QObject(&view), view_(view) { view_.installEventFilter(this); }

TerminalViewFind::~TerminalViewFind() = default;

// Built anew on each call from the view's current terminal, selection and search service, so it is
// meant to be used at once and not kept. The scroll callback holds the view weakly and does
// nothing once it is gone.
TerminalViewSearch TerminalViewFind::search()
{
    QPointer<TerminalView> weak(&view_);
    return TerminalViewSearch(view_.terminal(), view_.selection_.get(), view_.search_.get(),
                              [weak](int64_t row, bool notify) {
                                  if (weak)
                                      weak->scrollTo(row, notify);
                              });
}

// ---------------------------------------------------------------- find pasteboard

std::optional<std::string> TerminalViewFind::findPasteboardString()
{
    if (QClipboard* clipboard = findBuffer()) {
        const QString text = clipboard->text(QClipboard::FindBuffer);
        // A null string means the buffer holds no text; an empty but non-null one is returned as
        // an empty term.
        if (text.isNull())
            return std::nullopt;
        return text.toStdString();
    }
    return sharedFindString();
}

void TerminalViewFind::setFindPasteboardString(const std::string& text)
{
    // Clears both stores first, so no older term is left behind in the one not written below.
    clearFindPasteboard();
    if (QClipboard* clipboard = findBuffer())
        clipboard->setText(QString::fromStdString(text), QClipboard::FindBuffer);
    else
        sharedFindString() = text;
}

void TerminalViewFind::clearFindPasteboard()
{
    if (QClipboard* clipboard = findBuffer())
        clipboard->clear(QClipboard::FindBuffer);
    sharedFindString().reset();
}

// ---------------------------------------------------------------- validation and commands

bool TerminalViewFind::selectionActive()
{
    Terminal& terminal = view_.terminal();
    return terminal.terminalLock.withLock([&] { return view_.selection_ && view_.selection_->active(); });
}

// Takes the text out under the terminal's lock and returns it as a string. Empty stands for no
// selection object as well as for no selected text.
std::string TerminalViewFind::selectedText()
{
    Terminal& terminal = view_.terminal();
    return terminal.terminalLock.withLock(
        [&] { return view_.selection_ ? view_.selection_->selectedText() : std::string(); });
}

// Tells whether a menu item should be enabled. Taking the search string from the selection, like
// copying, needs an active selection; the other known tags don't depend on state.
bool TerminalViewFind::validateUserInterfaceItem(std::optional<TerminalViewCommand> action, int tag,
                                                 std::string_view itemTypeName)
{
    if (action) {
        switch (*action) {
        case TerminalViewCommand::performFindPanelAction:
            if (tag == FindCommandTag::setSearchString)
                return selectionActive();
            return tag == FindCommandTag::showFindInterface || tag == FindCommandTag::nextMatch
                   || tag == FindCommandTag::previousMatch;
        case TerminalViewCommand::performTextFinderAction:
            if (tag == FindCommandTag::setSearchString)
                return selectionActive();
            return tag == FindCommandTag::showFindInterface || tag == FindCommandTag::nextMatch
                   || tag == FindCommandTag::previousMatch || tag == FindCommandTag::hideFindInterface
                   || tag == FindCommandTag::showReplaceInterface || tag == FindCommandTag::hideReplaceInterface;
        case TerminalViewCommand::paste:
        case TerminalViewCommand::selectAll: return true;
        case TerminalViewCommand::copy: return selectionActive();
        }
    }
    // Every known command has returned by now, so this is reached by items without an action.
    corvane::systemLog("Validating User Interface Item: " + std::string(itemTypeName));
    return false;
}

void TerminalViewFind::performFindPanelAction(QObject* sender) { performFindCommand(sender, false); }

void TerminalViewFind::performTextFinderAction(QObject* sender) { performFindCommand(sender, true); }

// Both menu actions end here. textFinder matters only for the hide command, which the find panel
// action ignores. An item without data reads as tag 0, which matches no case.
void TerminalViewFind::performFindCommand(QObject* sender, bool textFinder)
{
    const auto* item = qobject_cast<QAction*>(sender);
    if (!item)
        return;
    switch (item->data().toInt()) {
    case FindCommandTag::showFindInterface: showFindBar(true); break;
    case FindCommandTag::nextMatch: findNextFromFindPanel(true); break;
    case FindCommandTag::previousMatch: findNextFromFindPanel(false); break;
    case FindCommandTag::setSearchString:
        // Stored before the bar opens, so the bar can pick the term up from the pasteboard too.
        // With nothing selected the old term stays.
        setFindPasteboardFromSelection();
        showFindBar(true);
        break;
    case FindCommandTag::hideFindInterface:
        if (textFinder)
            hideFindBar();
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- the bar

TerminalFindBarView& TerminalViewFind::ensureFindBar()
{
    if (findBar_)
        return *findBar_;
    // The view owns the bar as its child widget, so findBar_ is a plain pointer and must not be
    // deleted here.
    auto* bar = new TerminalFindBarView(&view_);
    bar->setCursor(Qt::ArrowCursor); // not the view's I-beam; its field keeps its own
    bar->hide();
    // The bar belongs to the view, not to this object, so its callbacks hold this object weakly.
    QPointer<TerminalViewFind> weak(this);
    bar->onSearchChanged = [weak](const std::string& text) {
        if (weak)
            weak->applyFindTerm(text);
    };
    bar->onFindNext = [weak] {
        if (weak)
            weak->findNextFromFindPanel(true);
    };
    bar->onFindPrevious = [weak] {
        if (weak)
            weak->findNextFromFindPanel(false);
    };
    bar->onClose = [weak] {
        if (weak)
            weak->hideFindBar();
    };
    bar->onOptionsChanged = [weak](const SearchOptions& options) {
        if (!weak)
            return;
        // Kept even when there is no term yet, because applyFindTerm searches with these options
        // later. With a term, the search is repeated at once under the new ones.
        weak->findBarOptions_ = options;
        if (!weak->findBarTerm_.empty())
            weak->search().findNext(weak->findBarTerm_, options, true);
    };
    findBar_ = bar;
    placeFindBar();
    return *bar;
}

void TerminalViewFind::placeFindBar()
{
    if (!findBar_)
        return;
    // A view 1000 wide gives the bar 520 at x 472; one 400 wide gives it 384 at x 8. Below 16 the
    // width stops at 0 and doesn't go negative.
    const int available = std::max(0, view_.width() - 2 * findBarInset);
    const int width = std::min(findBarMaximumWidth, available);
    const int height = findBar_->sizeHint().height();
    findBar_->setGeometry(view_.width() - findBarInset - width, findBarInset, width, height);
}

// The term comes from the selection if wanted and not empty, else from the find pasteboard. If
// neither has one, the field keeps its text and no search starts.
void TerminalViewFind::showFindBar(bool prefillSelection)
{
    TerminalFindBarView& bar = ensureFindBar();
    placeFindBar();
    bar.show();
    bar.raise();
    std::optional<std::string> text;
    if (prefillSelection) {
        if (std::string selected = selectedText(); !selected.empty())
            text = std::move(selected);
    }
    if (!text)
        text = findPasteboardString();
    if (text) {
        bar.searchField()->setText(QString::fromStdString(*text));
        applyFindTerm(*text);
    }
    if (bar.window())
        bar.searchField()->setFocus(Qt::OtherFocusReason);
}

void TerminalViewFind::hideFindBar()
{
    if (findBar_)
        findBar_->hide();
    // Focus goes back to the view even if no bar was ever made, so typing reaches the terminal
    // again.
    view_.setFocus(Qt::OtherFocusReason);
}

void TerminalViewFind::setFindPasteboardFromSelection()
{
    if (std::string selected = selectedText(); !selected.empty())
        setFindPasteboardString(selected);
}

// A bar that is showing supplies the term from its field; otherwise the find pasteboard does, so
// stepping through matches works with the bar closed. No term or an empty one does nothing.
void TerminalViewFind::findNextFromFindPanel(bool forward)
{
    std::optional<std::string> text;
    // isVisibleTo asks whether the bar itself is hidden within the view, whether or not the view
    // is on screen.
    if (findBar_ && findBar_->isVisibleTo(&view_))
        text = findBar_->searchField()->text().toStdString();
    else
        text = findPasteboardString();
    if (!text || text->empty())
        return;
    setFindPasteboardString(*text);
    // A hidden bar's options still apply; the defaults serve only until a bar exists.
    const SearchOptions options = findBar_ ? findBar_->options() : SearchOptions{};
    if (forward)
        search().findNext(*text, options, true);
    else
        search().findPrevious(*text, options, true);
}

// Remembers the term for later option changes and searches forward. An empty term clears the
// search but returns before the pasteboard is written, so emptying the field doesn't erase the
// shared term.
void TerminalViewFind::applyFindTerm(const std::string& text)
{
    findBarTerm_ = text;
    if (text.empty()) {
        search().clearSearch();
        return;
    }
    setFindPasteboardString(text);
    search().findNext(text, findBarOptions_, true);
}

bool TerminalViewFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &view_ && event->type() == QEvent::Resize)
        placeFindBar();
    // False lets the view handle the event as usual; the filter only watches.
    return false;
}

} // namespace vorlith
