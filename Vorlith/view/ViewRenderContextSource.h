#pragma once

#include "Vorlith/render/text/SnapshotRenderContext.h"
#include "Vorlith/view/TerminalViewDrawer.h"

#include <QFont>

#include <array>
#include <optional>

namespace vorlith {

class FontLookup;

// Makes the render context of one draw from a snapshot and the view's draw context: the engine
// faces of the view's Qt fonts (kept while the fonts stay), the colours, the selection and the
// frame's options. One per drawing path; main thread only, but for the variant given faces.
class ViewRenderContextSource {
public:
    explicit ViewRenderContextSource(FontLookup& lookup) : lookup_(lookup) {}

    [[nodiscard]] std::array<FontPtr, 4> engineFonts(const std::array<QFont, 4>& fonts);
    [[nodiscard]] SnapshotRenderContext renderContext(const TerminalSnapshot& snapshot,
                                                      const TerminalDrawContext& context);
    // With faces looked up beforehand on the main thread: usable on any thread.
    [[nodiscard]] SnapshotRenderContext renderContext(const TerminalSnapshot& snapshot,
                                                      const TerminalDrawContext& context,
                                                      const std::array<FontPtr, 4>& fonts);
    [[nodiscard]] FontLookup& lookup() noexcept { return lookup_; }

private:
    FontLookup& lookup_;
    std::optional<std::array<QFont, 4>> sourceFonts_;
    std::array<FontPtr, 4> fonts_;
};

// The face of a Qt font (family and style) at its point size, drawing what it lacks from the
// font's further families (QFont::families) first; none when no installed face carries the
// family.
[[nodiscard]] FontPtr engineFontFor(FontLookup& lookup, const QFont& font);

} // namespace vorlith
