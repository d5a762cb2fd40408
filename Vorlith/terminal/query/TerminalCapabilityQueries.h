#pragma once

#include "Vorlith/terminal/Terminal.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vorlith {

// XTGETTCAP (DCS + q Pt ST): hex-encoded terminfo names separated by ";", one reply per known
// name, always in 7-bit form. A payload over maximumPayloadBytes is dropped whole.
class Terminal::XTGETTCAP : public DcsHandler {
public:
    static constexpr size_t maximumPayloadBytes = 1048576;

    explicit XTGETTCAP(Terminal& terminal) : terminal(&terminal) {}

    void hook(std::span<const uint8_t> intermediates, CsiParameters parameters, uint8_t finalByte) override;
    void put(std::span<const uint8_t> bytes) override;
    void unhook() override;

    std::vector<uint8_t> data;
    bool isDiscarded = false;
    Terminal* terminal; // not owned; the parser drops the handler before the terminal goes

private:
    void answer(std::span<const uint8_t> name);
};

// DECRQSS (DCS $ q Pt ST): the current value of one setting. Known requests are one or two
// characters, so a payload over maximumPayloadBytes is answered as unknown and not kept.
class Terminal::DECRQSS : public DcsHandler {
public:
    static constexpr size_t maximumPayloadBytes = 256;

    explicit DECRQSS(Terminal& terminal) : terminal(&terminal) {}

    void hook(std::span<const uint8_t> intermediates, CsiParameters parameters, uint8_t finalByte) override;
    void put(std::span<const uint8_t> bytes) override;
    void unhook() override;

    std::vector<uint8_t> data;
    bool isOverlong = false;
    Terminal* terminal; // not owned
};

} // namespace vorlith
