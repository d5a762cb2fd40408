/*
 * Translates a preview request to and from a JSON object under the same seven keys, so a member
 * added to one direction needs the other as well.
 */
#include "app/features/preview/TerminalPreviewRequest.h"

namespace corvane {

Json TerminalPreviewRequest::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "uiEpoch", uiEpoch, c);
    put(j, "deadlineMonotonic", deadlineMonotonic, c);
    put(j, "path", path, c);
    put(j, "markdown", markdown, c);
    put(j, "close", close, c);
    put(j, "image", image, c);
    put(j, "title", title, c);
    return j;
}

TerminalPreviewRequest TerminalPreviewRequest::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    // Which members may occur together is not checked here: a request with both a path and an
    // image decodes, and handle refuses it.
    return {.uiEpoch = optional<Uuid>(j, "uiEpoch", c),
            .deadlineMonotonic = optional<double>(j, "deadlineMonotonic", c),
            .path = optional<std::string>(j, "path", c),
            .markdown = optional<std::string>(j, "markdown", c),
            .close = optional<bool>(j, "close", c),
            .image = optional<std::string>(j, "image", c),
            .title = optional<std::string>(j, "title", c)};
}

} // namespace corvane
