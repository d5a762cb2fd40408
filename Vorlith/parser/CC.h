#pragma once

namespace vorlith {

// Control-character settings of replies: with send8bit, replies start with the
// single-byte C1 introducers (CSI as 0x9B) instead of the ESC pairs.
struct CC {
    bool send8bit = false;

    friend bool operator==(const CC&, const CC&) = default;
};

} // namespace vorlith
