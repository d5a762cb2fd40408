#pragma once

#include "app/features/agents/TerminalAgentBrand.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

namespace corvane::ui {

// The images of the agent brands, drawn rather than loaded: "AgentBrandCodex",
// "AgentBrandClaude" and "AboutAppFenmoorIcon". None for any other name.
[[nodiscard]] std::optional<QImage> agentBrandImage(std::string_view assetName, int size);

// How an agent's brand is drawn: its logo, or its name (the identifier itself when no brand is
// known) where there is no logo. The command-line surface puts a small chevron before the logo
// on a faint rounded plate.
class TerminalAgentBrandLook {
public:
    // Replaces the image catalogue (tests).
    using ImageLookup = std::optional<QImage> (*)(std::string_view assetName, int size);

    TerminalAgentBrandLook(std::string identifier, TerminalAgentSurface surface, double size,
                           ImageLookup lookup = &agentBrandImage);

    [[nodiscard]] QSize size() const;
    // The text drawn in place of a logo; empty when the logo is drawn.
    [[nodiscard]] const QString& fallbackText() const { return fallback_; }
    [[nodiscard]] const QFont& fallbackFont() const { return font_; }
    [[nodiscard]] bool rendersAsTemplate() const { return template_; }
    [[nodiscard]] double logoSize() const { return size_; }
    // `foreground` tints a template logo and the text; a dimmed mark is grey at 45 %.
    void paint(QPainter& painter, QPointF origin, const QColor& foreground, bool dimmed) const;

private:
    [[nodiscard]] QImage logo(qreal scale) const;

    std::string identifier_;
    TerminalAgentSurface surface_;
    double size_;
    ImageLookup lookup_;
    std::optional<TerminalAgentBrand> brand_;
    QString fallback_;
    QFont font_;
    bool template_ = false;
};

class TerminalAgentBrandMark : public QWidget {
public:
    explicit TerminalAgentBrandMark(std::string identifier, TerminalAgentSurface surface = TerminalAgentSurface::cli,
                                    double size = 16, QWidget* parent = nullptr,
                                    TerminalAgentBrandLook::ImageLookup lookup = &agentBrandImage);

    [[nodiscard]] const TerminalAgentBrandLook& look() const { return look_; }
    [[nodiscard]] QSize sizeHint() const override { return look_.size(); }
    [[nodiscard]] QSize minimumSizeHint() const override { return look_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalAgentBrandLook look_;
};

// A tab's agent: its brand mark with a dot for its activity, and the evidence in its tooltip
// and accessibility label. One accessibility element named "agent-state-" and the run's
// instance id.
class TerminalAgentBadge : public QWidget {
public:
    explicit TerminalAgentBadge(const TerminalAgentSnapshot& status, bool compact = false, QWidget* parent = nullptr);

    // Shows another snapshot of the same tab.
    void setStatus(const TerminalAgentSnapshot& status);
    [[nodiscard]] const TerminalAgentSnapshot& status() const { return status_; }
    [[nodiscard]] const TerminalAgentBrandLook& look() const { return look_; }
    [[nodiscard]] bool isDimmed() const { return status_.activity == TerminalAgentActivity::exited; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    TerminalAgentSnapshot status_;
    bool compact_;
    TerminalAgentBrandLook look_;
};

} // namespace corvane::ui
