#pragma once

#include "app/features/preview/TerminalPreviewCenter.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QPalette>
#include <QStringList>

#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace corvane::ui {

class TerminalPreviewPanel;

// The resizable column at the right of the main window that shows the selected tab's
// preview: a handle to drag, then the panel. It takes no room while that tab has no preview
// or its preview shows in a window of its own. Its width lives as long as the sidebar.
class TerminalPreviewSidebar final : public QWidget {
public:
    static constexpr double initialWidth = 410;
    static constexpr double minimumWidth = 280;
    static constexpr double maximumWidth = 720;
    static constexpr int handleWidth = 5;
    static constexpr int dragThreshold = 10;

    explicit TerminalPreviewSidebar(std::optional<Uuid> sourceID,
                                    TerminalPreviewCenter& center = TerminalPreviewCenter::shared(),
                                    QWidget* parent = nullptr);

    void setSourceID(std::optional<Uuid> sourceID);
    [[nodiscard]] const std::optional<Uuid>& sourceID() const { return sourceID_; }
    [[nodiscard]] double panelWidth() const { return width_; }
    [[nodiscard]] TerminalPreviewPanel* panel() const { return panel_; }
    [[nodiscard]] QWidget* handle() const { return handle_; }
    // Whether a preview shows here.
    [[nodiscard]] bool isShowingPreview() const { return panel_ != nullptr; }

    // The handle's drag: the horizontal translation since it began; leftwards widens.
    void dragChanged(double translation);
    void dragEnded();

private:
    void rebuild();

    TerminalPreviewCenter& center_;
    std::optional<Uuid> sourceID_;
    double width_ = initialWidth;
    std::optional<double> dragWidth_;
    QHBoxLayout* row_ = nullptr;
    QWidget* handle_ = nullptr;
    TerminalPreviewPanel* panel_ = nullptr;
    std::shared_ptr<TerminalPreviewDocument> shown_;
    Signal<>::Connection changes_;
};

// Detached preview windows and the file chooser of the centre, as Qt widgets.
void installPreviewWindows(TerminalPreviewCenter& center);
// The file dialog's filters: every file the preview opens first, then Markdown, then images.
[[nodiscard]] QStringList previewFileFilters();
// The colours detached preview windows made from now on take (the main window's previews').
void setDetachedPreviewPalette(const QPalette& palette);

} // namespace corvane::ui
