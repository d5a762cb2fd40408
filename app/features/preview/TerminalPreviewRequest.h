#pragma once

#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"

#include <optional>
#include <string>

namespace corvane {

// What a bridge client asks the preview of its source tab to show: a local file, Markdown
// text, base64 image bytes with a title, or to close. Every member optional; keys are the
// member names.
struct TerminalPreviewRequest {
    std::optional<Uuid> uiEpoch{};
    std::optional<double> deadlineMonotonic{};
    std::optional<std::string> path{};
    std::optional<std::string> markdown{};
    std::optional<bool> close{};
    std::optional<std::string> image{};
    std::optional<std::string> title{};

    friend bool operator==(const TerminalPreviewRequest&, const TerminalPreviewRequest&) = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    // Throws JsonDecodeError for a member of the wrong type.
    [[nodiscard]] static TerminalPreviewRequest fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
