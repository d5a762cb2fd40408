#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorlith {

// Value types of semantic prompt tracking and bidirectional presentation that buffers and
// lines store. The services that act on them (selection, prompt clicks, bidi layout) live
// with their own subsystems.

struct Position {
    int64_t col = 0;
    int64_t row = 0;

    friend bool operator==(const Position&, const Position&) = default;
    friend bool operator<(const Position& a, const Position& b)
    {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    }
};

enum class BidiSupportMode : uint8_t { implicit, explicit_ };
enum class BidiDirection : uint8_t { leftToRight, rightToLeft };

// A summary of a presentation state; layout reads the state itself.
enum class BidiPresentationMode : uint8_t {
    implicitLeftToRight,
    implicitRightToLeft,
    implicitAutoLeftToRight,
    implicitAutoRightToLeft,
    explicitLeftToRight,
    explicitRightToLeft,
};

struct BidiPresentationState {
    BidiSupportMode supportMode = BidiSupportMode::implicit;
    bool autodetectDirection = false;
    BidiDirection fallbackDirection = BidiDirection::leftToRight;
    bool boxMirroring = false;

    // Implicit support, autodetection on, left-to-right fallback, no box mirroring.
    static constexpr BidiPresentationState defaultState() noexcept
    {
        return {BidiSupportMode::implicit, true, BidiDirection::leftToRight, false};
    }

    // Box mirroring plays no part; autodetection only counts under implicit support.
    [[nodiscard]] constexpr BidiPresentationMode presentationMode() const noexcept
    {
        const bool rtl = fallbackDirection == BidiDirection::rightToLeft;
        if (supportMode == BidiSupportMode::explicit_)
            return rtl ? BidiPresentationMode::explicitRightToLeft : BidiPresentationMode::explicitLeftToRight;
        if (autodetectDirection)
            return rtl ? BidiPresentationMode::implicitAutoRightToLeft : BidiPresentationMode::implicitAutoLeftToRight;
        return rtl ? BidiPresentationMode::implicitRightToLeft : BidiPresentationMode::implicitLeftToRight;
    }

    friend bool operator==(const BidiPresentationState&, const BidiPresentationState&) = default;
};

enum class SemanticPromptKind : uint8_t { initial, right, continuation, secondary };

// "initial", "right", "continuation", "secondary".
[[nodiscard]] constexpr std::string_view description(SemanticPromptKind kind) noexcept
{
    constexpr std::string_view names[] = {"initial", "right", "continuation", "secondary"};
    return names[static_cast<uint8_t>(kind) & 3];
}

// The OSC 133 "k" option value: "i", "r", "c", "s".
[[nodiscard]] constexpr std::string_view protocolLetter(SemanticPromptKind kind) noexcept
{
    constexpr std::string_view letters[] = {"i", "r", "c", "s"};
    return letters[static_cast<uint8_t>(kind) & 3];
}

[[nodiscard]] constexpr bool isPromptStartKind(SemanticPromptKind kind) noexcept
{
    return kind == SemanticPromptKind::initial || kind == SemanticPromptKind::secondary;
}

// prompt(kind), none, input or output; stored in cells as a 3-bit code.
struct SemanticContent {
    enum class Kind : uint8_t { prompt, none, input, output };

    Kind kind = Kind::none;
    SemanticPromptKind promptKind = SemanticPromptKind::initial; // only for prompt

    static constexpr SemanticContent prompt(SemanticPromptKind k) noexcept { return {Kind::prompt, k}; }
    static constexpr SemanticContent none() noexcept { return {Kind::none, SemanticPromptKind::initial}; }
    static constexpr SemanticContent input() noexcept { return {Kind::input, SemanticPromptKind::initial}; }
    static constexpr SemanticContent output() noexcept { return {Kind::output, SemanticPromptKind::initial}; }

    // 0 none, 1-4 prompt initial/right/continuation/secondary, 5 input, 6 output.
    [[nodiscard]] constexpr uint8_t code() const noexcept
    {
        switch (kind) {
        case Kind::prompt: return static_cast<uint8_t>(1 + static_cast<uint8_t>(promptKind));
        case Kind::none: return 0;
        case Kind::input: return 5;
        case Kind::output: return 6;
        }
        return 0;
    }

    // Any code outside 0-6 reads as none.
    static constexpr SemanticContent fromCode(uint8_t code) noexcept
    {
        if (code >= 1 && code <= 4)
            return prompt(static_cast<SemanticPromptKind>(code - 1));
        if (code == 5)
            return input();
        if (code == 6)
            return output();
        return none();
    }

    friend constexpr bool operator==(const SemanticContent& a, const SemanticContent& b) noexcept
    {
        return a.code() == b.code();
    }
};

// "prompt(<kind>)", "none", "input", "output".
[[nodiscard]] inline std::string description(const SemanticContent& content)
{
    switch (content.kind) {
    case SemanticContent::Kind::prompt: return "prompt(" + std::string(description(content.promptKind)) + ")";
    case SemanticContent::Kind::none: return "none";
    case SemanticContent::Kind::input: return "input";
    case SemanticContent::Kind::output: return "output";
    }
    return "none";
}

enum class SemanticInputState : uint8_t { idle, prompt, armed, submitted };

enum class SemanticPromptCursorClickMode : uint8_t { line, multiple, conservativeVertical, smartVertical };

struct SemanticPromptClickMode {
    enum class Kind : uint8_t { cursorKeys, none, clickEventsAbsolute, clickEventsRelative };

    Kind kind = Kind::none;
    SemanticPromptCursorClickMode cursorMode = SemanticPromptCursorClickMode::line; // only for cursorKeys

    friend bool operator==(const SemanticPromptClickMode& a, const SemanticPromptClickMode& b) noexcept
    {
        return a.kind == b.kind && (a.kind != Kind::cursorKeys || a.cursorMode == b.cursorMode);
    }
};

struct SemanticMark {
    SemanticPromptKind kind = SemanticPromptKind::initial;
    int64_t column = 0;
    uint64_t group = 0; // 0: no group

    friend bool operator==(const SemanticMark&, const SemanticMark&) = default;
};

struct SemanticPromptAnchor {
    Position position;
    SemanticPromptKind kind = SemanticPromptKind::initial;

    friend bool operator==(const SemanticPromptAnchor&, const SemanticPromptAnchor&) = default;
};

} // namespace vorlith

// Combines the four fields in order: the enumerations by case position, the flags as 0 or 1.
template <>
struct std::hash<vorlith::BidiPresentationState> {
    size_t operator()(const vorlith::BidiPresentationState& s) const noexcept
    {
        size_t h = 0;
        for (const size_t v : {static_cast<size_t>(s.supportMode), static_cast<size_t>(s.autodetectDirection),
                               static_cast<size_t>(s.fallbackDirection), static_cast<size_t>(s.boxMirroring)})
            h = h * 31 + v;
        return h;
    }
};
