/*
 * Gathers the selection's state into one value under the asserted terminal lock, so that its end
 * points and flags belong together.
 */
#include "Vorlith/pipeline/SelectionContent.h"

#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/terminal/Terminal.h"

namespace vorlith {

SnapshotSelectionState selectionRenderSnapshot(const SelectionService* selection)
{
    if (!selection)
        return {};
    selection->terminal().selectionLock().assertHeld();
    return {selection->active(), selection->start(), selection->end(), selection->isBlock};
}

} // namespace vorlith
