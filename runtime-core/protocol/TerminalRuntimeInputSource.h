#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Who produced the bytes of an input request.
enum class TerminalRuntimeInputSource { human, ai, protocolReply };

template <>
struct EnumTable<TerminalRuntimeInputSource> {
    static constexpr std::array<std::pair<TerminalRuntimeInputSource, std::string_view>, 3> entries{{
        {TerminalRuntimeInputSource::human, "human"},
        {TerminalRuntimeInputSource::ai, "ai"},
        {TerminalRuntimeInputSource::protocolReply, "protocolReply"},
    }};
};

} // namespace corvane
