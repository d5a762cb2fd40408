#pragma once

#include <cstdint>
#include <span>

#include "Vorlith/parser/CsiParameters.h"

namespace vorlith {

// Receives one device control string: hook with its header, put for each run
// of data bytes (a string may span many parse calls), unhook at its end.
class DcsHandler {
public:
    virtual ~DcsHandler() = default;

    virtual void hook(std::span<const std::uint8_t> intermediates, CsiParameters parameters,
                      std::uint8_t finalByte) = 0;
    virtual void put(std::span<const std::uint8_t> data) = 0;
    virtual void unhook() = 0;
};

} // namespace vorlith
