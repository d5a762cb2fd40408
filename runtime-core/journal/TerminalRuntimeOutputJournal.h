#pragma once

#include "runtime-core/codec/Failure.h"
#include "runtime-core/journal/TerminalRuntimeOutputBatch.h"
#include "runtime-core/journal/TerminalRuntimeOutputError.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

// A fixed-size byte ring in which every byte also has an absolute offset in the session's
// output stream. Failures throw Failure<TerminalRuntimeOutputError> and change nothing.
// The ring's memory grows with the output until it reaches the capacity, so a quiet session
// costs only what it wrote.
class TerminalRuntimeOutputJournal {
public:
    static constexpr std::int64_t defaultCapacity = 1048576;
    static constexpr std::int64_t maximumCapacity = 16777216;

    explicit TerminalRuntimeOutputJournal(std::int64_t capacity = defaultCapacity, Uuid generation = Uuid::random());

    [[nodiscard]] const Uuid& generation() const { return generation_; }
    // The position after the newest byte.
    [[nodiscard]] TerminalRuntimeOutputCursor cursor() const { return {generation_, endOffset_}; }
    [[nodiscard]] std::int64_t retainedBytes() const { return retained_; }
    [[nodiscard]] std::int64_t capacity() const { return capacity_; }
    // The bytes of memory the ring holds so far.
    [[nodiscard]] std::int64_t storageBytes() const { return static_cast<std::int64_t>(storage_.size()); }

    void append(std::string_view bytes);
    // Takes over what `earlier` still holds, at the same offsets, so that this journal's stream
    // goes on where that one ended. Only an empty journal does; false leaves it as it was.
    bool continueFrom(const TerminalRuntimeOutputJournal& earlier);
    [[nodiscard]] TerminalRuntimeOutputBatch read(const std::optional<TerminalRuntimeOutputCursor>& after,
                                                  std::int64_t limit) const;

private:
    Uuid generation_{};
    std::int64_t capacity_ = 0;
    std::vector<char> storage_{};  // grows to capacity_; until then the bytes lie from index 0 on
    std::uint64_t baseOffset_ = 0; // the offset of the byte at index 0 while the ring grows
    std::uint64_t endOffset_ = 0;
    std::int64_t retained_ = 0;
    std::int64_t nextIndex_ = 0;
};

} // namespace corvane
