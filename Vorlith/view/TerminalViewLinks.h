#pragma once

#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/pipeline/FrameTypes.h"
#include "Vorlith/terminal/input/LinkMatch.h"
#include "Vorlith/view/UntrustedLinkOpener.h"

#include <QFont>
#include <QObject>
#include <QPointF>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;

namespace vorlith {

class TerminalView;

// Which link a pointer with Ctrl held records (`explicit` is spelt explicitLinks).
enum class LinkReporting : uint8_t { none, explicitLinks, implicit };

// The link side of a terminal view: which link the pointer is over and its highlight, the
// Ctrl-held link mode with its preview label, the payload of a cell, and link clicks, which
// pass the untrusted-link policy before the view's delegate is asked to open them. Ctrl stands
// for the Command key of clicks and hovers. Main thread only; the terminal lock is taken only
// to look links and payloads up.
class TerminalViewLinks : public QObject {
public:
    using RowRanges = std::vector<LinkMatch::RowRange>;
    struct ClickResult {
        std::string text;
        std::map<std::string, std::string> params;
        bool isExplicit = false;
        friend bool operator==(const ClickResult&, const ClickResult&) = default;
    };
    struct Payload {
        std::string uri;
        std::map<std::string, std::string> params;
    };

    explicit TerminalViewLinks(TerminalView& view);
    ~TerminalViewLinks() override;

    // --- Modes and state ---
    [[nodiscard]] LinkHighlightMode linkHighlightMode() const noexcept { return linkHighlightMode_; }
    void setLinkHighlightMode(LinkHighlightMode mode);
    LinkReporting linkReporting = LinkReporting::implicit;
    [[nodiscard]] const std::optional<RowRanges>& linkHighlightRange() const noexcept { return linkHighlightRange_; }
    [[nodiscard]] bool commandActive() const noexcept { return commandActive_; }
    [[nodiscard]] bool tracking() const noexcept { return tracking_; }
    [[nodiscard]] QLabel* urlPreview() const noexcept { return urlPreview_; }
    [[nodiscard]] const std::optional<std::string>& lastReportedLink() const noexcept { return lastReportedLink_; }
    [[nodiscard]] const std::optional<std::string>& approvedLinkForDelegate() const noexcept
    {
        return approvedLinkForDelegate_;
    }
    // Shows the link alerts; hosts may present them their own way.
    LinkAlertPresenter presenter = presentLinkAlert;
    // Opens what the default opener approved (the desktop's handler unless a host says otherwise).
    LinkOpener openURL = openUrlWithSystem;

    // --- Links in the view ---
    // The raw OSC 8 payload ("params;uri") at a cell (absolute row). Takes the terminal lock.
    [[nodiscard]] std::optional<std::string> payloadString(Position cell);
    // What a click at the cell opens under the highlight mode. Takes the terminal lock.
    [[nodiscard]] std::optional<ClickResult> linkForClick(Position cell, bool hasCommandModifier);
    void invalidateLinkHighlight(const std::optional<RowRanges>& oldRanges, const std::optional<RowRanges>& newRanges);
    // "k=v:k2=v2;uri": none without a ";".
    [[nodiscard]] static std::optional<Payload> splitPayload(std::string_view payload);

    // --- Hover ---
    // The cell (column, absolute row) under a point of the view.
    [[nodiscard]] Position cellAt(QPointF point);
    void updateHoverLink(Position cell, std::optional<bool> commandOverride);
    // The payload of a cell (OSC 8 only). Takes the terminal lock.
    [[nodiscard]] std::optional<std::string> getPayload(Position cell);
    void updateUrlPreview(const std::string& payload);
    void removePreviewUrl();
    void reportLink(Position cell);
    [[nodiscard]] static QFont urlPreviewFont();

    // --- Pointer and Ctrl entry points (from the view's mouse handling, which hit-tests) ---
    // Hover upkeep for the pointer over a cell.
    void pointerMoved(Position cell);
    // A click (not a drag) at a cell: true when a link took it.
    bool clicked(Position cell, bool command);
    void commandChanged(bool commandDown);
    void pointerExited();
    void turnOffUrlPreview();

    // --- Pointer motion delivery ---
    [[nodiscard]] bool needsTrackingArea();
    void ensureTrackingArea();
    void removeTrackingAreaIfUnneeded();

    // --- Opening ---
    // Hands a link the view approved to the delegate (not when an explicit link's OSC 8
    // hyperlinks were turned off meanwhile).
    void deliverApprovedLink(const std::string& url, bool isExplicit, const std::map<std::string, std::string>& params);
    // The opener a delegate may use: the link just approved opens at once; anything else is
    // classified again.
    void openRequestedLink(const std::string& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clickLink(const ClickResult& link);
    void requestFullRedraw();
    void placePreview();
    [[nodiscard]] std::optional<LinkMatch> linkAt(Position cell, bool implicitAllowed);
    // The caller holds the terminal lock.
    [[nodiscard]] std::optional<std::string> payloadStringLocked(Position cell);
    void invalidateLinkHighlightRowLocked(int64_t row);

    TerminalView& view_;
    LinkHighlightMode linkHighlightMode_ = LinkHighlightMode::hoverWithModifier;
    std::optional<RowRanges> linkHighlightRange_;
    bool commandActive_ = false;
    bool tracking_ = false;
    QLabel* urlPreview_ = nullptr;
    std::optional<std::string> lastReportedLink_;
    std::optional<std::string> approvedLinkForDelegate_;
};

} // namespace vorlith
