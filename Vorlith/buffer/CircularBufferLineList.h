#pragma once

#include "Vorlith/buffer/BufferLine.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlith {

class Buffer;
class BufferTerminal;

// The ring of one buffer's lines, scrollback first: logical line i lives in slot
// (startIndex + i) mod slots. Empty slots become blank lines when first read. A live list
// adopts every line stored into it (arena and back-reference of its owner).
// Indices wrap within the slot array, so no index reads outside it; counts are kept within
// 0...maxLength.
class CircularBufferLineList {
public:
    explicit CircularBufferLineList(int64_t maxLength, Buffer* owner = nullptr, bool isLive = false);
    CircularBufferLineList(const CircularBufferLineList&) = delete;
    CircularBufferLineList& operator=(const CircularBufferLineList&) = delete;

    [[nodiscard]] int64_t count() const noexcept { return count_; }
    void setCount(int64_t count);
    [[nodiscard]] int64_t maxLength() const noexcept { return maxLength_; }
    void setMaxLength(int64_t maxLength);
    [[nodiscard]] int64_t startIndex() const noexcept { return startIndex_; }
    [[nodiscard]] Buffer* owner() const noexcept { return owner_; }
    void setOwner(Buffer* owner) noexcept { owner_ = owner; }
    [[nodiscard]] bool isLive() const noexcept { return isLive_; }
    void setLive(bool live) noexcept { isLive_ = live; }
    [[nodiscard]] int64_t slotCount() const noexcept { return static_cast<int64_t>(array_.size()); }

    // The line at a logical index, made blank through the owner when its slot is empty.
    BufferLine& operator[](int64_t index) { return *line(index); }
    const BufferLinePtr& line(int64_t index)
    {
        BufferLinePtr& entry = array_[slot(index)];
        if (!entry && owner_) [[unlikely]]
            makeLazyLine(entry);
        return entry;
    }
    // The slot's line without making one (null for an empty slot).
    [[nodiscard]] const BufferLinePtr& peek(int64_t index) const noexcept { return array_[slot(index)]; }
    void set(int64_t index, BufferLinePtr line);
    // set(index, peek(from)) that leaves the slot at from empty: no reference count traffic.
    void moveLine(int64_t from, int64_t index);

    void push(BufferLinePtr line);
    void trimStart(int64_t n) noexcept;
    // The scroll fast path: the full ring's oldest line becomes its newest, reset in place.
    void recycleOldest(PackedCell fill, bool isWrapped, BidiPresentationState bidiState);
    void reset(int64_t maxLength);
    void splice(int64_t start, int64_t deleteCount, std::span<const BufferLinePtr> items, BufferTerminal* terminal);
    bool shiftElements(int64_t start, int64_t count, int64_t offset);

    // "Assertion at start=… count=… offset=…: message" on standard output.
    static void reportAssertion(int64_t start, int64_t count, int64_t offset, const std::string& message);
    // "Assertion at top=… bottom=…: message"; returns false.
    static bool reportScrollAssertion(int64_t top, int64_t bottom, const std::string& message);

private:
    [[nodiscard]] size_t slot(int64_t index) const noexcept
    {
        const int64_t n = static_cast<int64_t>(array_.size());
        int64_t s = startIndex_ + index;
        if (static_cast<uint64_t>(s) < static_cast<uint64_t>(n))
            return static_cast<size_t>(s);
        if (s >= n && s - n < n)
            return static_cast<size_t>(s - n);
        s %= n;
        if (s < 0)
            s += n;
        return static_cast<size_t>(s);
    }
    void makeLazyLine(BufferLinePtr& entry);
    void adopt(BufferLine& line);

    std::vector<BufferLinePtr> array_;
    int64_t startIndex_ = 0;
    int64_t count_ = 0;
    int64_t maxLength_ = 1;
    Buffer* owner_ = nullptr;
    bool isLive_ = false;
};

} // namespace vorlith
