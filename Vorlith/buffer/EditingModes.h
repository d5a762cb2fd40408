#pragma once

namespace vorlith {

// The modes printing into a buffer follows. The terminal owns the one copy and both of its
// buffers read it; a buffer on its own reads the defaults until it is given one.
struct EditingModes {
    bool insertMode = false;          // IRM
    bool marginMode = false;          // DECLRMM
    bool wraparound = false;          // DECAWM
    bool characterProtection = false; // DECSCA, SPA/EPA

    // Bulk printing writes cells without shifting or protecting them.
    [[nodiscard]] bool bulkInsertBlocked() const noexcept { return insertMode || characterProtection; }
};

} // namespace vorlith
