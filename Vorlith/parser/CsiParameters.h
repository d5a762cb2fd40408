#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlith {

// Read-only view of the numeric parameters of the sequence being dispatched. It points
// into the parser's store and is valid only for the duration of the handler call; a
// handler that keeps the values copies them (toVector).
class CsiParameters {
public:
    using value_type = int64_t;
    using const_iterator = const int64_t*;
    using iterator = const_iterator;

    CsiParameters(const int64_t* base, int64_t count) noexcept : base_(base), count_(count < 0 ? 0 : count) {}

    // A view of no values, for handlers reached without a control sequence (ESC 7, ESC 8).
    static CsiParameters empty() noexcept;

    [[nodiscard]] int64_t count() const noexcept { return count_; }
    [[nodiscard]] size_t size() const noexcept { return static_cast<size_t>(count_); }
    [[nodiscard]] bool isEmpty() const noexcept { return count_ == 0; }
    [[nodiscard]] const int64_t* base() const noexcept { return base_; }

    [[nodiscard]] int64_t startIndex() const noexcept { return 0; }
    [[nodiscard]] int64_t endIndex() const noexcept { return count_; }

    // Element i for 0 <= i < count; any other index stops the program (never reads outside).
    [[nodiscard]] int64_t operator[](int64_t i) const
    {
        if (static_cast<uint64_t>(i) >= static_cast<uint64_t>(count_)) [[unlikely]]
            outOfRange("index", i, count_);
        return base_[i];
    }

    // Value i, or fallback when the sequence has fewer values (a value given as 0 stays 0).
    [[nodiscard]] int64_t valueOr(int64_t i, int64_t fallback) const noexcept
    {
        return static_cast<uint64_t>(i) < static_cast<uint64_t>(count_) ? base_[i] : fallback;
    }

    [[nodiscard]] const_iterator begin() const noexcept { return base_; }
    [[nodiscard]] const_iterator end() const noexcept { return base_ + count_; }

    // The values of [from, to); the range must lie within 0...count.
    [[nodiscard]] CsiParameters slice(int64_t from, int64_t to) const;

    [[nodiscard]] std::vector<int64_t> toVector() const { return {begin(), end()}; }

private:
    [[noreturn]] static void outOfRange(const char* what, int64_t index, int64_t count);

    const int64_t* base_;
    int64_t count_;
};

// The parser's fixed store of parameters: collecting never allocates.
struct CsiParameterStorage {
    static constexpr int64_t capacity = 24;
    static constexpr int64_t maximumValue = 65535;

    std::array<int64_t, capacity> storage{};
    int64_t count = 1;

    // Start of a sequence: one value, 0.
    void reset() noexcept
    {
        storage[0] = 0;
        count = 1;
    }

    // Adds decimal digit d (0-9) to the last value, clamping at 65535.
    void addDigit(int64_t d) noexcept
    {
        // Same as v <= (65535 - d) / 10 ? 10 v + d : 65535, since v never exceeds 65535.
        int64_t& v = storage[static_cast<size_t>(count - 1)];
        v = std::min(v * 10 + d, maximumValue);
    }

    // A separator: appends a new value 0. False, with nothing changed, when the store is full.
    [[nodiscard]] bool appendParameter() noexcept
    {
        if (count >= capacity)
            return false;
        storage[static_cast<size_t>(count)] = 0;
        ++count;
        return true;
    }

    [[nodiscard]] CsiParameters view() const noexcept { return {storage.data(), count}; }
};

} // namespace vorlith
