#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Why a read mark failed; the text is the error code clients see.
enum class TerminalAttentionMutationError { notFound, staleVersion, unavailable };

template <>
struct EnumTable<TerminalAttentionMutationError> {
    static constexpr std::array<std::pair<TerminalAttentionMutationError, std::string_view>, 3> entries{{
        {TerminalAttentionMutationError::notFound, "notFound"},
        {TerminalAttentionMutationError::staleVersion, "staleVersion"},
        {TerminalAttentionMutationError::unavailable, "unavailable"},
    }};
};

} // namespace corvane
