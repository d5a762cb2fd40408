#pragma once

#include "Vorlith/base/TerminalLock.h"
#include "Vorlith/buffer/SemanticTypes.h"

#include <cstdint>

// The narrow meeting point of a terminal and the selections shown over it (selection/): the
// terminal moves or drops registered selections when the text under them moves or changes,
// and a selection reaches its terminal through SelectionHost alone.

namespace vorlith {

// A selection as the terminal sees it: two cell positions in buffer rows of the active buffer.
class RegisteredSelection {
public:
    [[nodiscard]] virtual bool active() const noexcept = 0;
    [[nodiscard]] virtual Position start() const noexcept = 0;
    [[nodiscard]] virtual Position end() const noexcept = 0;
    // Inactive, then the plain reset; start and end stay.
    virtual void clearSelection() = 0;
    // Lines of the region [top, bottom] moved up by n rows (down when n < 0).
    virtual void adjustForScroll(int64_t top, int64_t bottom, int64_t n) = 0;

protected:
    ~RegisteredSelection() = default;
};

// What a selection sees of its terminal. Every call but selectionLock is made with that lock held.
class SelectionHost {
public:
    [[nodiscard]] virtual TerminalLock& selectionLock() noexcept = 0;
    // Registering twice, or unregistering an unknown selection, does nothing.
    virtual void registerSelection(RegisteredSelection& selection) = 0;
    virtual void unregisterSelection(RegisteredSelection& selection) = 0;
    // A registered selection became active (true) or inactive (false).
    virtual void selectionActivityChanged(bool active) = 0;
    // Tells the host's delegate that a selection changed.
    virtual void reportSelectionChanged() = 0;

protected:
    ~SelectionHost() = default;
};

} // namespace vorlith
