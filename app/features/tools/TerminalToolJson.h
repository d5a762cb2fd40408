#pragma once

#include "runtime-core/codec/JsonCodec.h"

#include <string>

namespace corvane {

// The coding of every tool file: ISO-8601 dates in UTC to the whole second.
inline constexpr JsonCoding toolJsonCoding{.dates = JsonDateForm::iso8601};

// Pretty-printed with the keys of every object sorted, as the tool files are written.
// Throws JsonEncodeError for text that is not UTF-8.
[[nodiscard]] std::string encodeToolJson(const Json& value);

} // namespace corvane
