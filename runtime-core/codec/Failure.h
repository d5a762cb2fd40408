#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <exception>
#include <type_traits>

namespace corvane {

// Carries a component's error enumeration through a throw; callers catch it and
// turn `error` into their own wire code or localization key.
template <class E>
class Failure : public std::exception {
public:
    explicit Failure(E error) : error(error) {}
    [[nodiscard]] const char* what() const noexcept override
    {
        if constexpr (TabledEnum<E>)
            return toString(error).data();
        else
            return "failure";
    }
    E error;
};

// Throws a component's error as a Failure.
template <class E>
requires std::is_enum_v<E>
[[noreturn]] void fail(E error) { throw Failure<E>(error); }

} // namespace corvane
