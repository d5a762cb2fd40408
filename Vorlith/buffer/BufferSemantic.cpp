// Semantic prompt rows of a buffer: prompt groups, marks and the prompt-start lookup.
#include "Vorlith/buffer/Buffer.h"

#include <algorithm>
#include <limits>

namespace vorlith {

// Without a group, a prompt start of whichever group will do.
bool Buffer::lineHasPromptStart(const BufferLine& line, std::optional<uint64_t> group) const
{
    for (const auto& m : line.semanticMarks())
        if (isPromptStartKind(m.kind) && (!group || m.group == *group))
            return true;
    return false;
}

// Opens a new group: marks added from now on carry its number. The start is remembered as the line
// itself, since its row number changes when the ring moves; the row is kept as a hint for finding
// it again.
void Buffer::beginSemanticPromptGroup(int64_t row)
{
    if (!rowInRing(row))
        return;
    // On overflow the counter restarts at 1, because 0 stands for no group in markGroup and
    // rowInActiveGroup.
    semanticGroupCounter = semanticGroupCounter == std::numeric_limits<uint64_t>::max() ? 1 : semanticGroupCounter + 1;
    activeSemanticGroupID_ = semanticGroupCounter;
    semanticPromptStartLine_ = lines_.line(row);
    semanticPromptStartRowCache_ = row;
}

void Buffer::addSemanticMark(SemanticPromptKind kind, int64_t row, int64_t column)
{
    if (!rowInRing(row))
        return;
    BufferLine& line = lines_[row];
    // An empty line would also give the clamp below an upper bound under its lower one.
    if (line.count() < 1)
        return;
    // A column past the end is pulled back to the last cell: 80 on an 80-cell line is stored as
    // 79.
    line.addSemanticMark({kind, std::clamp<int64_t>(column, 0, line.count() - 1), activeSemanticGroupID_});
}

// Looks for the line object itself, not for equal text, moving outward from the hint: for hint 10
// it tries 10, 11, 9, 12, 8. The search is therefore short when the line has moved just a little.
// A hint outside the ring is clamped to its nearest end.
std::optional<int64_t> Buffer::rowOfLine(int64_t hint, const BufferLine* line)
{
    const int64_t n = lines_.count();
    if (n == 0 || !line)
        return std::nullopt;
    const int64_t start = std::clamp<int64_t>(hint, 0, n - 1);
    for (int64_t d = 0; start - d >= 0 || start + d < n; ++d) {
        if (start + d < n && lines_.line(start + d).get() == line)
            return start + d;
        if (d > 0 && start - d >= 0 && lines_.line(start - d).get() == line)
            return start - d;
    }
    return std::nullopt;
}

// A line that is not in the ring leaves the earlier start in place.
void Buffer::setSemanticPromptStartLine(const BufferLine* line)
{
    if (const auto row = rowOfLine(semanticPromptStartRowCache_, line)) {
        semanticPromptStartLine_ = lines_.line(*row);
        semanticPromptStartRowCache_ = *row;
    }
}

// Resolves the remembered start line to its present row in three stages: the cached row, a search
// for the line, then a scan for a mark of the active group. It updates the cache on the way, and
// may switch to another line or forget the start, so callers must read semanticPromptStartLine_
// after it and not before.
std::optional<int64_t> Buffer::semanticPromptStartRow()
{
    if (!semanticPromptStartLine_)
        return std::nullopt;
    const BufferLine* startLine = semanticPromptStartLine_.get();
    const int64_t cached = semanticPromptStartRowCache_;
    // The line must be in its cached place and still carry a prompt start, since its marks may
    // have changed while the row did not.
    if (rowInRing(cached) && lines_.line(cached).get() == startLine && lineHasPromptStart(*startLine, std::nullopt))
        return cached;
    ++semanticPromptRowScanCount_;
    if (const auto found = rowOfLine(cached, startLine); found && lineHasPromptStart(*startLine, std::nullopt)) {
        semanticPromptStartRowCache_ = *found;
        return found;
    }
    const int64_t n = lines_.count();
    if (n > 0) {
        // Reached when the line has left the ring or lost its mark. The nearest match at or above
        // the cursor wins; rows below are tried after that.
        const int64_t cursorRow = std::clamp<int64_t>(yBase_ + y_, 0, n - 1);
        const auto matches = [&](int64_t r) { return lineHasPromptStart(lines_[r], activeSemanticGroupID_); };
        std::optional<int64_t> hit;
        for (int64_t r = cursorRow; r >= 0 && !hit; --r)
            if (matches(r))
                hit = r;
        for (int64_t r = cursorRow + 1; r < n && !hit; ++r)
            if (matches(r))
                hit = r;
        if (hit) {
            semanticPromptStartLine_ = lines_.line(*hit);
            semanticPromptStartRowCache_ = *hit;
            return hit;
        }
    }
    // With the line forgotten, later calls return at once until a new start is set.
    semanticPromptStartLine_.reset();
    return std::nullopt;
}

bool Buffer::rowHasActivePromptStart(int64_t row)
{
    return rowInRing(row) && lineHasPromptStart(lines_[row], activeSemanticGroupID_);
}

// Answers just while prompt input is under way. The group is checked at the end because the first
// two stages of semanticPromptStartRow accept a prompt start of a different group.
bool Buffer::isPromptStartRow(int64_t row)
{
    if (semanticInput != SemanticInputState::prompt && semanticInput != SemanticInputState::armed)
        return false;
    if (!rowInRing(row))
        return false;
    const auto start = semanticPromptStartRow();
    if (!start || lines_.line(*start).get() != lines_.line(row).get())
        return false;
    return rowHasActivePromptStart(row);
}

std::optional<Buffer::PromptStartMark> Buffer::semanticPromptStartMark() const
{
    if (!semanticPromptStartLine_)
        return std::nullopt;
    const auto& marks = semanticPromptStartLine_->semanticMarks();
    // An initial mark is preferred over a secondary one, whatever their order on the line.
    for (const auto kind : {SemanticPromptKind::initial, SemanticPromptKind::secondary})
        for (const auto& m : marks)
            if (m.kind == kind)
                return PromptStartMark{semanticPromptStartLine_.get(), m.kind, m.column};
    return std::nullopt;
}

std::optional<Position> Buffer::semanticPromptStartPosition()
{
    // The row is resolved first: doing so may replace or clear the line that
    // semanticPromptStartMark reads next.
    const auto row = semanticPromptStartRow();
    const auto mark = semanticPromptStartMark();
    if (!row || !mark)
        return std::nullopt;
    const BufferLine& line = lines_[*row];
    if (line.count() < 1)
        return std::nullopt;
    // The line may be shorter than when the mark was set, so the column is clamped to it again.
    return Position{std::clamp<int64_t>(mark->column, 0, line.count() - 1), *row};
}

std::vector<SemanticPromptAnchor> Buffer::semanticAnchors(int64_t row)
{
    std::vector<SemanticPromptAnchor> anchors;
    if (!rowInRing(row))
        return anchors;
    const BufferLine& line = lines_[row];
    if (line.count() < 1)
        return anchors;
    for (const auto& m : line.semanticMarks())
        anchors.push_back({{std::clamp<int64_t>(m.column, 0, line.count() - 1), row}, m.kind});
    return anchors;
}

// An initial mark identifies a prompt on whichever row it stands; a secondary mark counts just on
// the start row the caller passes in.
std::optional<uint64_t> Buffer::promptGroup(int64_t row, std::optional<int64_t> startRow)
{
    if (!rowInRing(row))
        return std::nullopt;
    const auto& marks = lines_[row].semanticMarks();
    for (const auto& m : marks)
        if (m.kind == SemanticPromptKind::initial)
            return m.group;
    if (startRow && *startRow == row)
        for (const auto& m : marks)
            if (m.kind == SemanticPromptKind::secondary)
                return m.group;
    return std::nullopt;
}

// Picks its mark by the same rule as promptGroup, so the two agree for a row. The column comes
// back as stored, without a clamp to the line.
std::optional<int64_t> Buffer::promptColumn(int64_t row, std::optional<int64_t> startRow)
{
    if (!rowInRing(row))
        return std::nullopt;
    const auto& marks = lines_[row].semanticMarks();
    for (const auto& m : marks)
        if (m.kind == SemanticPromptKind::initial)
            return m.column;
    if (startRow && *startRow == row)
        for (const auto& m : marks)
            if (m.kind == SemanticPromptKind::secondary)
                return m.column;
    return std::nullopt;
}

// Initial marks are left to promptGroup, and marks made outside a group, with number 0, are passed
// over.
std::optional<uint64_t> Buffer::markGroup(int64_t row)
{
    if (!rowInRing(row))
        return std::nullopt;
    for (const auto& m : lines_[row].semanticMarks())
        if (m.kind != SemanticPromptKind::initial && m.group != 0)
            return m.group;
    return std::nullopt;
}

// A row belongs either through its hard-continuation group or through its first non-initial mark.
bool Buffer::rowInActiveGroup(int64_t row)
{
    if (!rowInRing(row) || activeSemanticGroupID_ == 0)
        return false;
    if (lines_[row].semanticHardContinuationGroup() == activeSemanticGroupID_)
        return true;
    return markGroup(row) == activeSemanticGroupID_;
}

// Classifies a row by its own marks, then by walking up to the nearest marked row. Suppose row 12
// is soft-wrapped, row 11 is a hard continuation of group 5, and row 10 has the initial mark of
// group 5. The walk remembers 5 at row 11, matches it at row 10, and calls row 12 a continuation.
SemanticContent Buffer::rowSemanticContent(int64_t row)
{
    if (!rowInRing(row))
        return SemanticContent::none();
    const auto startRow = semanticPromptStartRow();
    if (promptGroup(row, startRow))
        return SemanticContent::prompt(SemanticPromptKind::initial);
    if (markGroup(row))
        return SemanticContent::prompt(SemanticPromptKind::continuation);
    // Row 0 has nothing above it, and the loop steps up before it looks for marks.
    if (row == 0)
        return SemanticContent::none();
    bool allWrapped = true;
    std::optional<uint64_t> remembered;
    int64_t r = row;
    while (true) {
        const BufferLine& line = lines_[r];
        // A soft-wrapped row belongs to the row above without further proof. A row after a hard
        // break must name a group, and later breaks on the way up must name the same one, or the
        // walk ends with none.
        if (!line.isWrapped()) {
            const auto group = line.semanticHardContinuationGroup();
            if (!group)
                return SemanticContent::none();
            if (allWrapped)
                remembered = group;
            else if (group != remembered)
                return SemanticContent::none();
            allWrapped = false;
        }
        --r;
        const auto matches = [&](uint64_t g) {
            // If the walk crossed just soft wraps, the row is part of the marked line itself and
            // no group needs comparing.
            return allWrapped || g == remembered ? SemanticContent::prompt(SemanticPromptKind::continuation)
                                                 : SemanticContent::none();
        };
        if (const auto g = promptGroup(r, startRow))
            return matches(*g);
        if (const auto g = markGroup(r))
            return matches(*g);
        if (r == 0)
            return SemanticContent::none();
    }
}

} // namespace vorlith
