/*
 * Connects link lookups in the terminal buffer with the pointer, the Ctrl key and the view's
 * widgets. Pointer motion enters through pointerMoved and key events through the event filter,
 * which calls commandChanged; both refresh the preview label, the reported link and the
 * highlighted range. A click runs from linkForClick to clickLink, whose policy decision leads to
 * delivery, a confirmation or a blocked-link alert. Buffer reads happen under the terminal lock,
 * while labels, frames and alerts are handled after it is released. The highlighted range links
 * the two paths: hovering sets it, and a click in a hover mode must match it.
 */
#include "Vorlith/view/TerminalViewLinks.h"

#include "Vorlith/view/TerminalView.h"
#include "Vorlith/view/TerminalViewMouse.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"

#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>

namespace vorlith {

namespace {

// A cell that shows something (a code point other than 0 or a cluster not starting with 0).
bool holdsCharacter(PackedCell cell, const CellArena& arena)
{
    if (cell.kind() == PackedCell::codePoint)
        return cell.value() != 0;
    if (cell.kind() == PackedCell::grapheme) {
        const auto* cluster = arena.grapheme(cell.value());
        return cluster && !cluster->empty() && cluster->front() != 0;
    }
    // Cells of other kinds count as showing nothing.
    return false;
}

// Keeps empty pieces, so n separators give n + 1 pieces: "a;;b" gives "a", "" and "b", and an
// empty text gives one empty piece. The pieces are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return pieces;
        start = at + 1;
    }
}

} // namespace

TerminalViewLinks::TerminalViewLinks(TerminalView& view) : QObject(&view), view_(view)
{
    // The filter sees the view's key, leave and resize events before the view does. The view is
    // also the QObject parent, so it owns this object.
    view_.installEventFilter(this);
}

TerminalViewLinks::~TerminalViewLinks() = default;

// ---------------------------------------------------------------- modes

void TerminalViewLinks::setLinkHighlightMode(LinkHighlightMode mode)
{
    linkHighlightMode_ = mode;
    // The old range can be dropped without marking its rows, because the full redraw below covers
    // the whole screen.
    linkHighlightRange_.reset();
    // needsTrackingArea reads the mode, so the new one has to be stored before this test.
    if (needsTrackingArea())
        ensureTrackingArea();
    else
        removeTrackingAreaIfUnneeded();
    requestFullRedraw();
}

void TerminalViewLinks::requestFullRedraw()
{
    Terminal& terminal = view_.terminal();
    // Marking needs the lock; the frame is requested once it is free again.
    terminal.terminalLock.withLock([&] { terminal.markScreenDirty(); });
    view_.requestFrame();
}

// ---------------------------------------------------------------- links in the view

std::optional<TerminalViewLinks::Payload> TerminalViewLinks::splitPayload(std::string_view payload)
{
    const auto pieces = split(payload, ';');
    if (pieces.size() < 2)
        return std::nullopt;
    Payload out;
    out.uri = std::string(pieces[1]);
    for (const std::string_view entry : split(pieces[0], ':')) {
        if (entry.empty())
            continue;
        const auto keyValue = split(entry, '=');
        // An entry without exactly one "=" is dropped, and a repeated key keeps its last value.
        if (keyValue.size() == 2)
            out.params[std::string(keyValue[0])] = std::string(keyValue[1]);
    }
    return out;
}

std::optional<std::string> TerminalViewLinks::payloadStringLocked(Position cell)
{
    Terminal& terminal = view_.terminal();
    // Without the lock the answer is "no payload" rather than an unguarded read of the buffer.
    if (!terminal.terminalLock.isHeldByCurrentThread())
        return std::nullopt;
    Buffer& buffer = terminal.buffer();
    if (!terminal.options().enableOsc8Hyperlinks || cell.row < 0 || cell.row >= buffer.lines().count())
        return std::nullopt;
    BufferLine& line = buffer.lines()[cell.row];
    // The last usable column is limited by both the line's cells and the terminal width: 80 cells
    // in a 60 column terminal give 59. An empty line gives -1; the clamp below then uses 0 as its
    // upper limit so that its bounds stay in order, and the check after it returns before any cell
    // is read.
    const int64_t bound = std::min(line.count(), terminal.cols()) - 1;
    const int64_t col = std::clamp<int64_t>(cell.col, 0, std::max<int64_t>(bound, 0));
    if (bound < 0)
        return std::nullopt;
    const PackedCell packed = line.packedCell(col);
    if (packed.payload() != 0)
        return Terminal::cellPayloadString(packed);
    // A cell with its own character and no payload is not linked, whatever stands to its left. An
    // empty cell goes on to the check of its left neighbour.
    if (holdsCharacter(packed, line.arena()))
        return std::nullopt;
    // The right half of a wide linked character.
    if (col > 0) {
        const PackedCell left = line.packedCell(col - 1);
        if (left.isWide() && left.payload() != 0)
            return Terminal::cellPayloadString(left);
    }
    return std::nullopt;
}

std::optional<std::string> TerminalViewLinks::payloadString(Position cell)
{
    Terminal& terminal = view_.terminal();
    return terminal.terminalLock.withLock([&] { return payloadStringLocked(cell); });
}

std::optional<TerminalViewLinks::ClickResult> TerminalViewLinks::linkForClick(Position cell, bool hasCommandModifier)
{
    const LinkHighlightMode mode = linkHighlightMode_;
    // An implicit link can be clicked only while a range is highlighted, and in hoverWithModifier
    // only with the modifier held as well.
    const bool implicitAllowed = (mode == LinkHighlightMode::hover
                                  || (mode == LinkHighlightMode::hoverWithModifier && hasCommandModifier))
                                 && linkHighlightRange_.has_value();
    Terminal& terminal = view_.terminal();
    return terminal.terminalLock.withLock([&]() -> std::optional<ClickResult> {
        const int64_t lines = terminal.buffer().lines().count();
        if (lines == 0)
            return std::nullopt;
        // A cell outside the grid is moved to the nearest one. The inner max keeps the upper bound
        // from falling below 0 when there are no columns.
        const int64_t col = std::clamp<int64_t>(cell.col, 0, std::max<int64_t>(terminal.cols() - 1, 0));
        const int64_t row = std::clamp<int64_t>(cell.row, 0, lines - 1);
        // An explicit link wins over an implicit one at the same cell.
        auto match = terminal.explicitLink(col, row);
        if (!match) {
            if (!implicitAllowed)
                return std::nullopt;
            match = terminal.implicitLink(col, row);
            if (!match)
                return std::nullopt;
        }
        // The two "always" modes accept explicit links alone, and alwaysWithModifier also wants
        // the modifier. The hover modes take both sorts but check them against the highlight.
        switch (mode) {
        case LinkHighlightMode::always:
            if (!match->isExplicit)
                return std::nullopt;
            break;
        case LinkHighlightMode::alwaysWithModifier:
            if (!match->isExplicit || !hasCommandModifier)
                return std::nullopt;
            break;
        case LinkHighlightMode::hoverWithModifier:
            if (!hasCommandModifier)
                return std::nullopt;
            [[fallthrough]];
        case LinkHighlightMode::hover:
            // The match must cover exactly the highlighted range, so a click cannot open a link
            // other than the one shown, for example when the text changed after the last hover
            // update.
            if (!linkHighlightRange_ || *linkHighlightRange_ != match->rowRanges)
                return std::nullopt;
            break;
        }
        if (match->isExplicit) {
            // The payload supplies the real target and its parameters. If there is none, or it has
            // no ";", the result falls back to the matched text without parameters.
            if (const auto payload = payloadStringLocked(cell))
                if (auto parts = splitPayload(*payload))
                    return ClickResult{std::move(parts->uri), std::move(parts->params), true};
        }
        return ClickResult{match->text, {}, match->isExplicit};
    });
}

void TerminalViewLinks::invalidateLinkHighlightRowLocked(int64_t row)
{
    Terminal& terminal = view_.terminal();
    if (!terminal.terminalLock.isHeldByCurrentThread())
        return;
    // Turns an absolute row into a screen row: row 105 with the display starting at 100 is screen
    // row 5. Rows scrolled out of sight need no mark.
    const int64_t screenRow = row - terminal.buffer().yDisp();
    if (screenRow >= 0 && screenRow < terminal.rows())
        terminal.markRowDirty(screenRow);
}

void TerminalViewLinks::invalidateLinkHighlight(const std::optional<RowRanges>& oldRanges,
                                                const std::optional<RowRanges>& newRanges)
{
    // A set merges the old and new rows, so a row in both ranges is marked once.
    std::set<int64_t> rows;
    for (const auto* ranges : {&oldRanges, &newRanges})
        if (*ranges)
            for (const auto& range : **ranges)
                rows.insert(range.row);
    Terminal& terminal = view_.terminal();
    for (const int64_t row : rows)
        terminal.terminalLock.withLock([&] { invalidateLinkHighlightRowLocked(row); });
}

// ---------------------------------------------------------------- hover

Position TerminalViewLinks::cellAt(QPointF point) { return view_.mouse().calculateMouseHit(point).grid; }

// Uses the clamping and precedence of linkForClick but leaves the highlight mode out; the caller
// decides through implicitAllowed whether implicit links count.
std::optional<LinkMatch> TerminalViewLinks::linkAt(Position cell, bool implicitAllowed)
{
    Terminal& terminal = view_.terminal();
    return terminal.terminalLock.withLock([&]() -> std::optional<LinkMatch> {
        const int64_t lines = terminal.buffer().lines().count();
        if (lines == 0)
            return std::nullopt;
        const int64_t col = std::clamp<int64_t>(cell.col, 0, std::max<int64_t>(terminal.cols() - 1, 0));
        const int64_t row = std::clamp<int64_t>(cell.row, 0, lines - 1);
        if (auto match = terminal.explicitLink(col, row))
            return match;
        if (!implicitAllowed)
            return std::nullopt;
        return terminal.implicitLink(col, row);
    });
}

void TerminalViewLinks::updateHoverLink(Position cell, std::optional<bool> commandOverride)
{
    const LinkHighlightMode mode = linkHighlightMode_;
    const bool hovers = mode == LinkHighlightMode::hover || mode == LinkHighlightMode::hoverWithModifier;
    // A given override replaces the stored Ctrl state for this one call.
    const bool command = commandOverride.value_or(commandActive_);
    if (hovers && (mode == LinkHighlightMode::hover || command)) {
        const auto match = linkAt(cell, true);
        std::optional<RowRanges> ranges;
        if (match)
            ranges = match->rowRanges;
        // Moving within one link ends here, without marking rows or asking for a frame.
        if (ranges == linkHighlightRange_)
            return;
        // The old range is kept so that its rows are repainted without the highlight, along with
        // the rows of the new one.
        const auto old = std::exchange(linkHighlightRange_, ranges);
        invalidateLinkHighlight(old, linkHighlightRange_);
        view_.requestFrame();
        return;
    }
    // The mode or the Ctrl state no longer allows a hover highlight, so one left from earlier is
    // taken away.
    if (linkHighlightRange_) {
        const auto old = std::exchange(linkHighlightRange_, std::nullopt);
        invalidateLinkHighlight(old, std::nullopt);
        view_.requestFrame();
    }
}

// Reads just the cell itself and limits the column by the line's cell count, whereas
// payloadStringLocked also tries the left neighbour and respects the terminal width.
std::optional<std::string> TerminalViewLinks::getPayload(Position cell)
{
    Terminal& terminal = view_.terminal();
    return terminal.terminalLock.withLock([&]() -> std::optional<std::string> {
        if (!terminal.options().enableOsc8Hyperlinks)
            return std::nullopt;
        Buffer& buffer = terminal.buffer();
        if (cell.row < 0 || cell.row >= buffer.lines().count())
            return std::nullopt;
        BufferLine& line = buffer.lines()[cell.row];
        if (line.count() == 0)
            return std::nullopt;
        return Terminal::cellPayloadString(line.packedCell(std::clamp<int64_t>(cell.col, 0, line.count() - 1)));
    });
}

QFont TerminalViewLinks::urlPreviewFont()
{
    // The first installed family of the three wins; otherwise the system's general font is used,
    // at the same 12 points.
    const QStringList available = QFontDatabase::families();
    for (const char* name : {"Optima", "Helvetica", "Helvetica Neue"}) {
        if (available.contains(QLatin1String(name))) {
            QFont font{QString::fromLatin1(name)};
            font.setPointSizeF(12);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(12);
    return font;
}

void TerminalViewLinks::placePreview()
{
    // Pins the label to the bottom left corner: a label 18 high in a view 400 high goes to y =
    // 382. It has to run after each change of the label's or the view's size.
    if (urlPreview_)
        urlPreview_->move(0, view_.height() - urlPreview_->height());
}

void TerminalViewLinks::updateUrlPreview(const std::string& payload)
{
    if (!view_.enableOsc8Hyperlinks()) {
        removePreviewUrl();
        return;
    }
    const auto parts = splitPayload(payload);
    // A payload that cannot be split leaves a label already on screen as it is.
    if (!parts)
        return;
    const QString text = QString::fromStdString(linkDisplayText(parts->uri));
    if (!urlPreview_) {
        urlPreview_ = new QLabel(&view_);
        // QLabel would otherwise guess the format and could render markup contained in a link's
        // text.
        urlPreview_->setTextFormat(Qt::PlainText);
        urlPreview_->setFont(urlPreviewFont());
        // A label does not paint its own background by default, so terminal text would show
        // through.
        urlPreview_->setAutoFillBackground(true);
        // The pointer over the label is still over the terminal.
        urlPreview_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The terminal's default colours, inverted.
        QPalette colors = urlPreview_->palette();
        // Colours the view has not set fall back to a white label with black text.
        colors.setColor(QPalette::Window, view_.nativeForegroundColor().value_or(Qt::white));
        colors.setColor(QPalette::WindowText, view_.nativeBackgroundColor().value_or(Qt::black));
        urlPreview_->setPalette(colors);
        urlPreview_->setText(text);
        urlPreview_->adjustSize();
        placePreview();
        urlPreview_->show();
        return;
    }
    urlPreview_->setText(text);
    urlPreview_->adjustSize();
    placePreview();
}

void TerminalViewLinks::removePreviewUrl()
{
    if (!urlPreview_)
        return;
    // deleteLater waits for the event loop, so the label is hidden at once. Clearing the pointer
    // makes the next updateUrlPreview build a new label.
    urlPreview_->hide();
    urlPreview_->deleteLater();
    urlPreview_ = nullptr;
}

void TerminalViewLinks::reportLink(Position cell)
{
    if (linkReporting == LinkReporting::none) {
        lastReportedLink_.reset();
        return;
    }
    // Explicit links are found in both remaining settings; implicit ones only when the setting is
    // implicit.
    const auto match = linkAt(cell, linkReporting == LinkReporting::implicit);
    std::optional<std::string> text;
    if (match)
        text = match->text;
    if (text != lastReportedLink_)
        lastReportedLink_ = std::move(text);
}

// ---------------------------------------------------------------- pointer and Ctrl

void TerminalViewLinks::pointerMoved(Position cell)
{
    if (commandActive_) {
        if (const auto payload = getPayload(cell))
            updateUrlPreview(*payload);
        else
            removePreviewUrl();
        reportLink(cell);
    }
    // Runs with or without Ctrl, because the plain hover mode highlights links without it.
    updateHoverLink(cell, std::nullopt);
}

bool TerminalViewLinks::clicked(Position cell, bool command)
{
    const auto link = linkForClick(cell, command);
    if (!link)
        return false;
    // The click counts as taken once a link is found, even if the policy then asks the user or
    // refuses.
    clickLink(*link);
    return true;
}

void TerminalViewLinks::commandChanged(bool commandDown)
{
    if (!commandDown) {
        turnOffUrlPreview();
        return;
    }
    // Must be set before the calls below: updateHoverLink reads it when no override is given, and
    // needsTrackingArea counts it as a reason to keep motion events coming.
    commandActive_ = true;
    ensureTrackingArea();
    if (view_.isVisible()) {
        // The pointer may be at rest when Ctrl goes down, so its position is asked for instead of
        // waiting for a move.
        const Position cell = cellAt(view_.mapFromGlobal(QCursor::pos()));
        if (const auto payload = payloadString(cell))
            updateUrlPreview(*payload);
        else
            removePreviewUrl();
        reportLink(cell);
        updateHoverLink(cell, std::nullopt);
    } else {
        // A key event carries no pointer position.
        removePreviewUrl();
    }
    // This mode keeps no range of its own to mark, so a change of Ctrl repaints the whole screen.
    if (linkHighlightMode_ == LinkHighlightMode::alwaysWithModifier)
        requestFullRedraw();
}

void TerminalViewLinks::pointerExited()
{
    turnOffUrlPreview();
    // turnOffUrlPreview returns early when Ctrl was not held, and does not touch the range in
    // plain hover mode, so the highlight is cleared here too. Clearing an empty range marks no
    // rows.
    if (linkHighlightMode_ == LinkHighlightMode::hover || linkHighlightMode_ == LinkHighlightMode::hoverWithModifier) {
        const auto old = std::exchange(linkHighlightRange_, std::nullopt);
        invalidateLinkHighlight(old, std::nullopt);
        view_.requestFrame();
    }
}

void TerminalViewLinks::turnOffUrlPreview()
{
    if (!commandActive_)
        return;
    // Cleared before the tracking check, which would otherwise still see Ctrl as a reason to
    // track.
    commandActive_ = false;
    removeTrackingAreaIfUnneeded();
    removePreviewUrl();
    lastReportedLink_.reset();
    // The plain hover highlight does not depend on Ctrl and stays.
    if (linkHighlightMode_ == LinkHighlightMode::hoverWithModifier) {
        const auto old = std::exchange(linkHighlightRange_, std::nullopt);
        invalidateLinkHighlight(old, std::nullopt);
        view_.requestFrame();
    } else if (linkHighlightMode_ == LinkHighlightMode::alwaysWithModifier) {
        requestFullRedraw();
    }
}

// ---------------------------------------------------------------- pointer motion delivery

bool TerminalViewLinks::needsTrackingArea()
{
    // Motion without a button is needed when the program asked for it, while Ctrl is held, or in
    // plain hover mode. For hoverWithModifier the Ctrl condition is enough.
    return view_.host_->mouseModeState.load() == MouseMode::anyEvent || commandActive_
           || linkHighlightMode_ == LinkHighlightMode::hover;
}

void TerminalViewLinks::ensureTrackingArea()
{
    // tracking_ remembers what this object switched on. TerminalViewMouse::updateMotionTracking
    // sets the same widget property without touching this flag.
    if (tracking_)
        return;
    tracking_ = true;
    view_.setMouseTracking(true);
}

void TerminalViewLinks::removeTrackingAreaIfUnneeded()
{
    if (needsTrackingArea() || !tracking_)
        return;
    tracking_ = false;
    view_.setMouseTracking(false);
}

// ---------------------------------------------------------------- opening

void TerminalViewLinks::clickLink(const ClickResult& link)
{
    const std::string text = resolvedLinkText(link.text, link.isExplicit);
    const UntrustedTerminalLink::Decision decision = UntrustedTerminalLink{text}.decision();
    using Kind = UntrustedTerminalLink::Decision::Kind;
    // Becomes null when this object is destroyed, which the deferred calls below check before
    // using it.
    QPointer<TerminalViewLinks> weak(this);
    switch (decision.kind) {
    case Kind::allow: deliverApprovedLink(decision.url, link.isExplicit, link.params); break;
    case Kind::confirm:
        // Alerts wait for the pointer handling to return.
        QTimer::singleShot(0, this, [weak, url = decision.url, link] {
            if (!weak)
                return;
            presentLinkConfirmation(
                url, weak->view_.window(),
                [weak, link](const std::string& approved) {
                    // Checked a second time, since the view can be closed while the question is
                    // open.
                    if (weak)
                        weak->deliverApprovedLink(approved, link.isExplicit, link.params);
                },
                weak->presenter);
        });
        break;
    case Kind::deny:
        QTimer::singleShot(0, this, [weak, reason = decision.reason, text] {
            if (weak)
                presentBlockedLinkAlert(reason, text, weak->view_.window(), weak->presenter);
        });
        break;
    }
}

void TerminalViewLinks::deliverApprovedLink(const std::string& url, bool isExplicit,
                                            const std::map<std::string, std::string>& params)
{
    // Read again: a confirmation may have taken a while.
    if (isExplicit && !view_.enableOsc8Hyperlinks())
        return;
    // The approval lasts just as long as the delegate call. A delegate that calls
    // openRequestedLink with this url inside requestOpenLink gets it opened at once; a later call
    // is classified again. Restoring the previous value instead of clearing it keeps an outer
    // delivery valid when deliveries nest.
    const auto previous = std::exchange(approvedLinkForDelegate_, url);
    if (const auto delegate = view_.terminalDelegate())
        delegate->requestOpenLink(view_, url, params);
    approvedLinkForDelegate_ = previous;
}

void TerminalViewLinks::openRequestedLink(const std::string& link)
{
    if (approvedLinkForDelegate_ && *approvedLinkForDelegate_ == link) {
        openURL(link);
        return;
    }
    // Goes through the policy as an implicit link, with the host's presenter and opener.
    openUntrustedLink(resolvedLinkText(link, false), nullptr, presenter, openURL);
}

// ---------------------------------------------------------------- events

bool TerminalViewLinks::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &view_)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat of a held key brings no new state, so it would only repeat the lookups.
        if (key->isAutoRepeat())
            break;
        // For Ctrl itself, press or release gives the new state. For the other modifier keys the
        // event's flags tell whether Ctrl is held, which also corrects the state if a Ctrl change
        // went elsewhere.
        if (key->key() == Qt::Key_Control)
            commandChanged(event->type() == QEvent::KeyPress);
        else if (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta)
            commandChanged(key->modifiers().testFlag(Qt::ControlModifier));
        break;
    }
    case QEvent::Leave: pointerExited(); break;
    case QEvent::Resize: placePreview(); break;
    default: break;
    }
    // The events are only observed; returning false lets the view handle them as usual.
    return false;
}

} // namespace vorlith
