#pragma once

#include "common/Signal.h"

#include <functional>
#include <utility>

namespace corvane {

// One published setting of an observable model. An assignment fires the owner's will-change
// signal, emits the new value on `changes`, stores it, then runs the owner's write rule with
// the previous value at hand. Every assignment does all of this, also when nothing changed.
template <class T>
class Setting {
public:
    using WriteRule = std::function<void(const T& previous)>;
    using Guard = std::function<bool(const T& proposed)>;

    Setting(Signal<>& ownerWillChange, T initial) : willChange_(ownerWillChange), value_(std::move(initial)) {}
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    [[nodiscard]] const T& get() const { return value_; }
    [[nodiscard]] const T& operator()() const { return value_; }

    // False, with nothing announced or stored, when the owner's guard refuses the value.
    bool set(T value)
    {
        if (guard_ && !guard_(value))
            return false;
        willChange_.notify();
        changes_.notify(value);
        T previous = std::exchange(value_, std::move(value));
        if (write_)
            write_(previous);
        return true;
    }

    // An in-place edit counts as one assignment at its end.
    template <class Edit>
    bool modify(Edit&& edit)
    {
        T copy = value_;
        std::forward<Edit>(edit)(copy);
        return set(std::move(copy));
    }

    // Emits every assigned value before it is stored.
    [[nodiscard]] Signal<const T&>& changes() { return changes_; }

    // For the owner: a value read from storage (no announcement, no write), and the rules.
    void load(T value) { value_ = std::move(value); }
    void bind(WriteRule write, Guard guard = {})
    {
        write_ = std::move(write);
        guard_ = std::move(guard);
    }

private:
    Signal<>& willChange_;
    T value_;
    Signal<const T&> changes_;
    WriteRule write_;
    Guard guard_;
};

} // namespace corvane
