/*
 * Keeps the list of selections that must follow the text, and passes scrolls and edits on to them.
 * Slots hold plain pointers, so a selection has to unregister before it is destroyed.
 * activeSelectionCount lets both walks return early.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// The selections registered with a terminal, counted while active so that editing can skip
// them when none is shown.

namespace vorlith {

void Terminal::registerSelection(RegisteredSelection& selection)
{
    const bool known = std::any_of(selections.begin(), selections.end(),
                                   [&](const SelectionSlot& slot) { return slot.service == &selection; });
    if (known)
        return;
    selections.push_back({&selection});
    // active() is sampled only here and on unregistering; a change in between has to be reported
    // through selectionActivityChanged, or the count drifts.
    if (selection.active())
        ++activeSelectionCount;
}

void Terminal::unregisterSelection(RegisteredSelection& selection)
{
    const auto it = std::find_if(selections.begin(), selections.end(),
                                 [&](const SelectionSlot& slot) { return slot.service == &selection; });
    if (it == selections.end())
        return;
    selections.erase(it);
    if (selection.active())
        --activeSelectionCount;
}

void Terminal::reportSelectionChanged()
{
    if (const auto host = tdel.lock())
        host->selectionChanged(*this);
}

void Terminal::clearSelectionsIntersecting(int64_t startRow, int64_t endRow, int64_t startColumn, int64_t endColumn)
{
    if (activeSelectionCount <= 0)
        return;
    // Clearing reports to the host, which may not change the registry; walk a copy anyway.
    const std::vector<SelectionSlot> slots = selections;
    for (const SelectionSlot& slot : slots) {
        RegisteredSelection& s = *slot.service;
        if (!s.active())
            continue;
        // start may lie after end, so the two are put in order first.
        const Position first = std::min(s.start(), s.end());
        const Position last = std::max(s.start(), s.end());
        bool touches = first.row <= endRow && last.row >= startRow;
        // Columns matter only for a selection within one row: columns 10 to 20 miss an edit of
        // columns 30 to 40. A selection over several rows counts as touched by any row overlap.
        if (touches && first.row == last.row)
            touches = last.col >= startColumn && first.col <= endColumn;
        if (touches)
            s.clearSelection();
    }
}

void Terminal::adjustSelectionsForScroll(int64_t top, int64_t bottom, int64_t lines)
{
    if (activeSelectionCount <= 0 || _rows <= 0)
        return;
    const std::vector<SelectionSlot> slots = selections;
    // Once one selection is active, inactive ones are told of the scroll too.
    for (const SelectionSlot& slot : slots)
        slot.service->adjustForScroll(top, bottom, lines);
}

} // namespace vorlith
