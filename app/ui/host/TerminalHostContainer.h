#pragma once

#include <QWidget>

#include <functional>

namespace corvane {
struct TerminalPreferenceSignature;
}

namespace corvane::ui {

class GlassView;

// The root of a tab's views, bottom to top: the glass, a tint over it, a margin strip at either
// side and the terminal view between them. Whoever shows the tab shows this; focus given to it
// goes to the terminal. Main thread only.
class TerminalHostContainer final : public QWidget {
public:
    explicit TerminalHostContainer(QWidget* terminalView);

    [[nodiscard]] QWidget* visualEffectView() const;
    [[nodiscard]] QWidget* tintView() const { return tintView_; }
    [[nodiscard]] QWidget* leadingMarginView() const { return leadingMarginView_; }
    [[nodiscard]] QWidget* trailingMarginView() const { return trailingMarginView_; }
    [[nodiscard]] QWidget* terminalView() const { return terminalView_; }

    // The margin for a container of this width (set by the host; none: no margin).
    std::function<double(double width)> marginForWidth{};

    // Places the views for the current size; frames change only when they differ.
    void layoutViews();
    // Glass shown or hidden with its alpha, the tint in the caret colour, the margins in the
    // terminal's background.
    void applyAppearance(const TerminalPreferenceSignature& signature);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GlassView* glass_ = nullptr;
    QWidget* tintView_ = nullptr;
    QWidget* leadingMarginView_ = nullptr;
    QWidget* trailingMarginView_ = nullptr;
    QWidget* terminalView_ = nullptr;
};

} // namespace corvane::ui
