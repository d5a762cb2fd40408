/*
 * Keeps a screen and its scrollback in one ring of lines and handles its capacity, clearing, line
 * creation, image count and tab stops. yBase_ and yDisp_ are absolute ring rows, so code that
 * trims the front of the ring has to lower them as well. The lines made here share the buffer's
 * arena and its BufferRef, through which they find the buffer again.
 */
#include "Vorlith/buffer/Buffer.h"

#include <algorithm>
#include <limits>

namespace vorlith {

namespace {

constexpr int64_t maximumRingCapacity = 2147483647;

// Gives the largest int64_t on overflow, so a huge scrollback such as that maximum plus 24 rows
// ends at maximumRingCapacity after the callers' std::min instead of wrapping negative.
int64_t saturatingAdd(int64_t a, int64_t b) noexcept
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<int64_t>::max();
    return sum;
}

} // namespace

// Sizes below 1 are raised to 1 and a negative scrollback to 0. lines_ is declared before rows_
// and so initialised first, which is why its capacity repeats the clamp on the parameter. 24 rows
// with a scrollback of 1000 give 1024 lines.
Buffer::Buffer(int64_t cols, int64_t rows, int64_t tabStopWidth, std::optional<int64_t> scrollback,
               std::shared_ptr<CellArena> cellArena, BidiPresentationState defaultBidiState_)
    : defaultBidiState(defaultBidiState_),
      lines_(std::min(scrollback ? saturatingAdd(std::max<int64_t>(rows, 1), std::max<int64_t>(*scrollback, 0))
                                 : std::max<int64_t>(rows, 1),
                      maximumRingCapacity)),
      cellArena_(cellArena ? std::move(cellArena) : CellArena::make()), selfRef_(std::make_shared<BufferRef>(this)),
      hasScrollback_(scrollback.has_value()), cols_(std::max<int64_t>(cols, 1)), rows_(std::max<int64_t>(rows, 1)),
      scrollback_(scrollback), tabStopWidth_(std::max<int64_t>(tabStopWidth, 1))
{
    scrollBottom_ = rows_ - 1;
    marginRight_ = cols_ - 1;
    lines_.setOwner(this);
    lines_.setLive(true);
    setupTabStops(-1, tabStopWidth_);
}

// Lines are shared and can outlive the buffer; the null tells them that it is gone.
Buffer::~Buffer() { selfRef_->buffer = nullptr; }

int64_t Buffer::ringCapacity(int64_t rows) const noexcept
{
    if (!hasScrollback_)
        return rows;
    return std::min(saturatingAdd(rows, scrollback_.value_or(0)), maximumRingCapacity);
}

void Buffer::fillViewport(const std::optional<Attribute>& attribute)
{
    // Acts only on an empty ring, so existing lines are not overwritten or pushed out.
    if (lines_.count() > 0)
        return;
    const PackedCell fill = blankCell(attribute.value_or(Attribute::defaultAttribute()));
    for (int64_t i = 0; i < rows_; ++i)
        lines_.push(makeLine(cols_, fill, false));
}

// Sets the cursor, scroll region, margins and semantic state back to their start values. The saved
// cursor state and the tab stops are kept.
void Buffer::clear()
{
    yDisp_ = 0;
    linesTop = 0;
    xBase = 0;
    x_ = 0;
    y_ = 0;
    yBase_ = 0;
    lines_.reset(ringCapacity(rows_));
    scrollTop_ = 0;
    scrollBottom_ = rows_ - 1;
    marginLeft_ = 0;
    marginRight_ = cols_ - 1;
    semanticContent = SemanticContent::none();
    semanticInput = SemanticInputState::idle;
    semanticClickMode = {};
    semanticUsesSpecialCursorKeys = false;
    semanticPromptStartLine_.reset();
    semanticGroupCounter = 0;
    activeSemanticGroupID_ = 0;
}

void Buffer::softReset()
{
    savedAttr = Attribute::defaultAttribute();
    savedY = 0;
    savedX = 0;
    savedCharset.reset();
    marginRight_ = cols_ - 1;
    marginLeft_ = 0;
    savedOriginMode = false;
    savedMarginMode = false;
    savedCharacterProtection = false;
}

void Buffer::lowerAfterTrim(int64_t excess) noexcept
{
    yBase_ = std::max<int64_t>(yBase_ - excess, 0);
    yDisp_ = std::max<int64_t>(yDisp_ - excess, 0);
    savedY = std::max<int64_t>(savedY - excess, 0);
}

// The new limit is stored first because ringCapacity reads it. With 24 rows, 1024 lines and a new
// scrollback of 100, the capacity is 124, so the 900 oldest lines go and a yBase_ of 1000 becomes
// 100.
void Buffer::setScrollback(std::optional<int64_t> scrollback)
{
    scrollback_ = scrollback;
    hasScrollback_ = scrollback.has_value();
    const int64_t capacity = ringCapacity(rows_);
    if (capacity == lines_.maxLength())
        return;
    if (capacity < lines_.maxLength()) {
        const int64_t excess = lines_.count() - capacity;
        // Negative while the ring is not yet full; then nothing is trimmed.
        if (excess > 0) {
            lines_.trimStart(excess);
            lowerAfterTrim(excess);
        }
    }
    lines_.setMaxLength(capacity);
}

void Buffer::clearScrollback()
{
    const int64_t n = yBase_;
    if (n <= 0)
        return;
    // Drops the rows above the screen, so that screen row 0 becomes absolute row 0.
    lines_.trimStart(n);
    yBase_ = 0;
    yDisp_ = 0;
    savedY = std::max<int64_t>(savedY - n, 0);
}

BufferLinePtr Buffer::makeLine(std::optional<int64_t> cols, PackedCell fill, bool isWrapped,
                               std::optional<BidiPresentationState> bidiState)
{
    auto line = std::make_shared<BufferLine>(cols.value_or(cols_), fill, isWrapped,
                                             bidiState.value_or(defaultBidiState), cellArena_);
    // Through this reference BufferLine::copyCells can move the prompt start along with its mark.
    line->setOwningBufferRef(selfRef_);
    return line;
}

BufferLinePtr Buffer::makeBlankLine(const Attribute& attribute, bool isWrapped)
{
    return makeLine(cols_, blankCell(attribute), isWrapped);
}

// Uses the zero cell, which needs no lookup in the arena.
BufferLinePtr Buffer::makeLazyLine() { return makeLine(cols_, PackedCell{}, false); }

PackedCell Buffer::blankCell(const Attribute& attribute) { return cellArena_->blankCell(attribute); }

CharData Buffer::cell(int64_t col, int64_t row)
{
    if (!rowInRing(row))
        return CharData::blank();
    BufferLine& line = lines_[row];
    // BufferLine::cell would give the last cell for a column past the end, so the range is tested
    // here.
    if (col < 0 || col >= line.count())
        return CharData::blank();
    return line.cell(col);
}

void Buffer::clearLineImages(int64_t row)
{
    if (!rowInRing(row))
        return;
    BufferLine& line = lines_[row];
    if (!line.hasImages())
        return;
    line.setImages(std::nullopt);
    // The counter counts lines, not images, so it changes only when a line loses its last image or
    // gains its first.
    --linesWithImagesCount_;
}

void Buffer::attachImage(std::shared_ptr<TerminalImage> image, int64_t line)
{
    if (!rowInRing(line) || !image)
        return;
    BufferLine& target = lines_[line];
    // Tested before the append, after which the line has images in either case.
    if (!target.hasImages())
        ++linesWithImagesCount_;
    target.appendImage(std::move(image));
}

void Buffer::recountLinesWithImages()
{
    int64_t n = 0;
    for (int64_t i = 0; i < lines_.count(); ++i)
        if (lines_[i].hasImages())
            ++n;
    linesWithImagesCount_ = n;
}

// Index -1 discards all stops and starts from column 0; another index keeps them and continues the
// pattern. Growing from 80 to 100 columns with index 80 and width 8 finds the stop at 72 and sets
// 72, 80, 88 and 96.
void Buffer::setupTabStops(int64_t index, int64_t width)
{
    width = std::max<int64_t>(width, 1);
    tabStopWidth_ = width;
    int64_t start = 0;
    if (index == -1) {
        tabStops.assign(static_cast<size_t>(cols_), false);
    } else {
        tabStops.resize(static_cast<size_t>(cols_), false);
        const int64_t probe = std::clamp<int64_t>(std::min(index, cols_ - 1), 0, cols_ - 1);
        start = tabStops[static_cast<size_t>(probe)] ? index : previousTabStop(probe);
    }
    for (int64_t c = std::max<int64_t>(start, 0); c < cols_; c += width)
        tabStops[static_cast<size_t>(c)] = true;
}

// Searches to the left of `from`, where -1 stands for the cursor and other negative values come
// back unchanged. Column 0 ends the search even without a stop: with stops every 8 columns, 10
// gives 8 and 8 gives 0.
int64_t Buffer::previousTabStop(int64_t from) const
{
    if (from == -1)
        from = x_;
    else if (from < 0)
        return from;
    int64_t c = std::min<int64_t>(from, static_cast<int64_t>(tabStops.size())) - 1;
    while (c > 0 && !tabStops[static_cast<size_t>(c)])
        --c;
    c = std::max<int64_t>(c, 0);
    return c >= cols_ ? cols_ - 1 : c;
}

int64_t Buffer::nextTabStop(bool respectingMargin, int64_t from) const
{
    if (from == -1)
        from = x_;
    const int64_t limit = respectingMargin ? marginRight_ : cols_ - 1;
    if (from >= limit)
        return limit;
    const auto stops = static_cast<int64_t>(tabStops.size());
    for (int64_t c = std::max<int64_t>(from + 1, 0); c < limit && c < stops; ++c)
        if (tabStops[static_cast<size_t>(c)])
            return c;
    // With no stop before it the limit is the result: column 75 of 80 gives 79.
    return limit;
}

} // namespace vorlith
