#pragma once

namespace vorlith {

// An image anchored in a row (Kitty graphics, sixel, inline images). Lines only store and
// drop these; the protocol implementations subclass it.
class TerminalImage {
public:
    virtual ~TerminalImage() = default;
};

} // namespace vorlith
