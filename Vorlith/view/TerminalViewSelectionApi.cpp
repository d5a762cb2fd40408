// The selection as hosts read and change it, each under the terminal lock.
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/selection/SelectionService.h"

namespace vorlith {

// False also when there is no selection service. The terminal itself must exist, here and in the
// methods below.
bool TerminalView::selectionActive()
{
    return terminal_->terminalLock.withLock([&] { return selection_ && selection_->active(); });
}

// An empty optional means no active selection, as opposed to an active one whose text is empty.
// The check and the text share one lock hold, so output cannot change the selection between them.
std::optional<std::string> TerminalView::getSelection()
{
    return terminal_->terminalLock.withLock([&]() -> std::optional<std::string> {
        if (!selection_ || !selection_->active())
            return std::nullopt;
        return selection_->selectedText();
    });
}

void TerminalView::selectAll()
{
    terminal_->terminalLock.withLock([&] {
        if (selection_)
            selection_->selectAll();
    });
}

void TerminalView::selectNone()
{
    terminal_->terminalLock.withLock([&] {
        // An inactive selection is left alone, so clearSelection runs only when there is something
        // to clear.
        if (selection_ && selection_->active())
            selection_->clearSelection();
    });
}

SemanticPromptClickBehavior TerminalView::semanticPromptClickBehavior()
{
    return terminal_->terminalLock.withLock([&] { return terminal_->mouse.semanticPromptClickBehavior; });
}

void TerminalView::setSemanticPromptClickBehavior(SemanticPromptClickBehavior behavior)
{
    terminal_->terminalLock.withLock([&] { terminal_->mouse.semanticPromptClickBehavior = behavior; });
}

} // namespace vorlith
