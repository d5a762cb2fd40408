// The view's input additions: mouse clicks synthesized for tools, and the Return that both
// commits an input-method composition and submits the line.

#include "app/ui/host/FocusableLocalProcessTerminalView.h"

#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"
#include "Vorlith/view/TerminalKeyEventRecord.h"
#include "Vorlith/view/TerminalTextInput.h"
#include "Vorlith/view/TerminalViewMouse.h"
#include "app/features/host/TerminalIMECommitPolicy.h"
#include "app/runtime/TerminalToolError.h"
#include "common/MainQueue.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/protocol/TerminalMouseReportPolicy.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace corvane::ui {

// Sees every key press of the application before its target does: an input method may
// consume the Return that commits its composition. One for the process; it hands the key to
// the focused tab view.
class FocusableLocalProcessTerminalView::IMEReturnMonitor final : public QObject {
public:
    // The application object is the parent and so owns the monitor. A filter installed on it sees
    // events before the filters and handlers of the receiving object.
    IMEReturnMonitor() : QObject(qApp) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt delivers a key press to the native window object as well as to the widget; the widget
        // test leaves the first of these out.
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            if (auto* view = dynamic_cast<FocusableLocalProcessTerminalView*>(QApplication::focusWidget()))
                view->imeKeyPressed(*static_cast<QKeyEvent*>(event));
        // The key is only observed, so it goes on to its target as usual.
        return false;
    }
};

void FocusableLocalProcessTerminalView::installIMEReturnMonitor()
{
    // The first view creates the monitor and later views find it in place. The QPointer becomes
    // null when the application object destroys the monitor, so a later call does not rely on a
    // dangling pointer.
    static QPointer<IMEReturnMonitor> monitor;
    if (!monitor && qApp)
        monitor = new IMEReturnMonitor;
}

void FocusableLocalProcessTerminalView::imeKeyPressed(const QKeyEvent& event)
{
    if (!window() || !isVisible())
        return;
    using Flags = vorlith::KeyModifierFlags;
    const auto mods = event.modifiers();
    std::uint32_t flags = 0;
    if (mods.testFlag(Qt::ShiftModifier))
        flags |= Flags::shift;
    if (mods.testFlag(Qt::ControlModifier))
        flags |= Flags::control;
    if (mods.testFlag(Qt::AltModifier))
        flags |= Flags::option;
    if (mods.testFlag(Qt::MetaModifier))
        flags |= Flags::command;
    const auto keyCode = vorlith::TerminalKeyEventRecordBuilder::keyCodeForQtKey(event.key(),
                                                                                 mods.testFlag(Qt::KeypadModifier));
    // The composition state is read now, before the input method has had the key; afterwards the
    // marked text may already be committed.
    if (!TerminalIMECommitPolicy::shouldSubmitAfterCommit(keyCode, flags, textInput().hasMarkedText()))
        return;
    // Posted so that the input method handles the Return first. If it commits the composition, no
    // marked text is left and the carriage return follows the committed text; if text is still
    // marked, nothing is sent.
    mainQueue()->post([guard = QPointer<FocusableLocalProcessTerminalView>(this)] {
        // Still composing: the input method kept the key for itself.
        if (guard && !guard->textInput().hasMarkedText())
            guard->sendText("\r");
    });
}

std::optional<std::string>
FocusableLocalProcessTerminalView::synthesizeMouseClickReport(vorlith::TerminalViewMouseButton button,
                                                              std::int64_t column, std::int64_t row)
{
    // A value here means a click is already being synthesized, and a nested call must not mix its
    // reports into that one.
    if (capturedMouseReports_ || !mouse().allowMouseReporting)
        return std::nullopt;
    const auto state = inputStateSnapshot();
    using Mode = vorlith::Terminal::MouseMode;
    using Encoding = vorlith::TerminalMouseProtocolEncoding;
    if (!state || state->mouseMode == Mode::off)
        return std::nullopt;
    // Cells count from 0, so a grid of 80x24 accepts columns 0 to 79 and rows 0 to 23.
    if (column < 0 || row < 0 || column >= state->dimensions.cols || row >= state->dimensions.rows)
        fail(TerminalToolError::mousePositionOutOfBounds);
    std::optional<std::pair<std::int64_t, std::int64_t>> pixel;
    if (state->mouseProtocolEncoding == Encoding::sgrPixel) {
        pixel = mouse().pixelCenter(column, row);
        // In pixel encoding the report needs a pixel position, and without one the cell numbers
        // would be misread.
        if (!pixel)
            fail(TerminalToolError::mousePixelCoordinatesUnavailable);
    } else if (state->mouseProtocolEncoding == Encoding::x10 && (column >= 223 || row >= 223)) {
        // This encoding sends each coordinate as one byte holding 32 plus the position counted
        // from 1. Index 222 gives 255, the largest byte; index 223 would need 256.
        fail(TerminalToolError::mouseCoordinateNotRepresentable);
    }
    const auto px = pixel ? std::optional(pixel->first) : std::nullopt;
    const auto py = pixel ? std::optional(pixel->second) : std::nullopt;
    // An empty list switches capturing on. The checks that throw come before it, so a rejected
    // position does not leave capturing switched on.
    capturedMouseReports_.emplace();
    sendMouseEvent(button, false, false, false, false, false, column, row, px, py);
    // The release is sent only in modes that report one; in the others the press is the whole
    // click.
    if (state->mouseMode == Mode::vt200 || state->mouseMode == Mode::buttonEventTracking
        || state->mouseMode == Mode::anyEvent)
        sendMouseEvent(button, true, false, false, false, false, column, row, px, py);
    // Taking the list out also ends capturing, before any of the returns below. Left on, it would
    // swallow the user's real mouse reports.
    const auto captured = *std::exchange(capturedMouseReports_, std::nullopt);
    if (captured.empty() || captured.size() > 2)
        return std::nullopt;
    std::string bytes;
    for (const auto& report : captured) {
        // One unexpected report discards the whole result, so the caller gets a complete click or
        // none.
        if (!TerminalMouseReportPolicy::isMouseReport(report))
            return std::nullopt;
        bytes += report;
    }
    return bytes;
}

bool FocusableLocalProcessTerminalView::captureMouseReport(std::string_view bytes)
{
    if (!capturedMouseReports_)
        return false;
    // Press and release make at most two reports. Further bytes, or bytes that are no mouse
    // report, are dropped but still count as taken, so nothing reaches the program while capturing
    // is on.
    if (capturedMouseReports_->size() < 2 && TerminalMouseReportPolicy::isMouseReport(bytes))
        capturedMouseReports_->emplace_back(bytes);
    return true;
}

void FocusableLocalProcessTerminalView::notifyReadyForProcessStart()
{
    if (!onReadyForProcessStart)
        return;
    // Queued, so the hook runs after the resize or show event has been fully handled. It is tested
    // again there because the host may have removed it in the meantime.
    mainQueue()->post([guard = QPointer<FocusableLocalProcessTerminalView>(this)] {
        if (guard && guard->onReadyForProcessStart)
            guard->onReadyForProcessStart();
    });
}

} // namespace corvane::ui
