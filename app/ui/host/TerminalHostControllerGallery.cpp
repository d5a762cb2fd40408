// The tab's image gallery: frames the program writes on OSC 7771 reach the session's gallery;
// pasted images and deletions go to the program as gallery frames through the input queue.
#include "app/ui/host/TerminalHostController.h"

#include "app/features/gallery/TerminalGalleryProtocol.h"
#include "app/ui/gallery/TerminalGalleryPasteboard.h"
#include "app/ui/gallery/TerminalGalleryQtImage.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cctype>

namespace corvane::ui {

// Sets up the observation once; later calls return at the stored galleryObservation_. Without a
// view nothing is recorded, so a later call can still do it.
void TerminalHostController::observeGalleryFrames()
{
    if (!view_ || galleryObservation_)
        return;
    if (auto session = session_.lock())
        session->gallery.decodeImage = TerminalGalleryQtImage::decode;
    // The engine delivers OSC events on its own queue; frames are applied on the main thread
    // in the order the program wrote them.
    MainQueue* main = &environment_.main;
    std::weak_ptr<bool> alive = alive_;
    galleryObservation_ = view_->observeOscEvents([this, main, alive](const vorlith::TerminalOscEvent& event) {
        if (event.code != TerminalGalleryProtocol::oscCode)
            return;
        std::string payload(event.payload.begin(), event.payload.end());
        main->post([this, alive, payload = std::move(payload)] {
            if (!alive.lock())
                return;
            if (auto session = session_.lock())
                session->gallery.handleFrame(payload);
        });
    });
}

// One message on its way, shared by the completions of its frames. The queue and the epoch record
// whom it was meant for, so that the rest is not sent to another program.
struct TerminalHostController::GalleryMessage {
    std::vector<std::string> frames;
    std::string validationText;
    std::function<void()> abort;
    std::weak_ptr<TerminalRuntimeInputQueue> queue;
    Uuid epoch;

    void aborted()
    {
        // The action is taken out before it runs, so several failing paths may call this and it
        // still happens at most once.
        if (auto action = std::exchange(abort, nullptr))
            action();
    }
};

// Puts only the first frame into the queue; each further one follows from the completion of the
// one before. True therefore means that the first frame was accepted, not that the message
// arrived. On false the abort action has already run, and a later failure runs it too.
bool TerminalHostController::sendGalleryFrames(std::vector<std::string> frames, std::string validationText,
                                               std::function<void()> abort)
{
    auto message = std::make_shared<GalleryMessage>(
        GalleryMessage{std::move(frames), std::move(validationText), std::move(abort), {}, {}});
    auto session = session_.lock();
    if (!session || !session->gallery.joined() || sessionTunnelActive() || fileTransferBusy()
        || message->frames.empty()) {
        message->aborted();
        return false;
    }
    // Every program of a tab runs in a daemon session here: without its queue nothing is written.
    const auto queue = runtime_ ? runtime_->inputQueue() : nullptr;
    if (!queue) {
        message->aborted();
        return false;
    }
    message->queue = queue;
    // Kept from the moment of sending; continueGalleryFrames compares it before each further
    // frame.
    message->epoch = session->gallery.connectionEpoch();
    return enqueueGalleryFrame(message, 0, false);
}

// The index must lie within the frames: sendGalleryFrames refuses an empty message, and
// continueGalleryFrames stops at the last one. The first frame waits its turn behind other input,
// the later ones go to the front.
bool TerminalHostController::enqueueGalleryFrame(const std::shared_ptr<GalleryMessage>& message, std::size_t index,
                                                 bool atFront)
{
    auto queue = message->queue.lock();
    auto session = session_.lock();
    std::weak_ptr<bool> alive = alive_;
    const auto length = static_cast<std::int64_t>(message->frames[index].size());
    const bool accepted = queue
                          && queue->enqueue(message->frames[index], TerminalRuntimeInputSource::human, std::nullopt,
                                            message->validationText, false, atFront, false,
                                            [this, alive, message, index](const auto& error) {
                                                if (alive.lock())
                                                    continueGalleryFrames(message, index, error);
                                                else
                                                    message->aborted();
                                            });
    if (!accepted) {
        // The issue shown depends on whether the session is connected and on the size of the
        // refused frame.
        if (session && runtime_ && runtime_->handle())
            session->runtimeConnectionIssue.set(
                TerminalRuntimePresentationIssues::forRejectedInput(runtime_->handle()->connected(), length));
        message->aborted();
    }
    return accepted;
}

void TerminalHostController::continueGalleryFrames(const std::shared_ptr<GalleryMessage>& message, std::size_t sent,
                                                   const std::optional<TerminalRuntimeClientError>& error)
{
    if (error)
        return message->aborted();
    // With three frames, the completions of 0 and 1 send frames 1 and 2, and the completion of 2
    // ends here. The abort action is then left unused, so a pending image stays in the gallery.
    if (sent + 1 >= message->frames.size())
        return;
    auto session = session_.lock();
    const auto queue = runtime_ ? runtime_->inputQueue() : nullptr;
    // All of this may have changed while the last frame was written. A different queue or epoch
    // means another program, which would receive the tail of a message whose beginning it never
    // saw.
    if (!session || !queue || queue != message->queue.lock() || !session->gallery.joined()
        || session->gallery.connectionEpoch() != message->epoch || sessionTunnelActive() || fileTransferBusy())
        return message->aborted();
    // Right behind the frame in flight, so that no other input comes between.
    (void)enqueueGalleryFrame(message, sent + 1, true);
}

bool TerminalHostController::askGalleryPasteConsent(TerminalSession& session)
{
    // A confirmation that has been set replaces the dialog.
    if (confirmGalleryPaste)
        return confirmGalleryPaste(session);
    QMessageBox alert(QMessageBox::Question, QString::fromStdString(L10n::string("gallery.consent.title")),
                      QString::fromStdString(L10n::format("gallery.consent.message", {session.displayTitle()})),
                      QMessageBox::NoButton, view_ ? view_->window() : nullptr);
    auto* allow = alert.addButton(QString::fromStdString(L10n::string("gallery.consent.allow")),
                                  QMessageBox::AcceptRole);
    auto* deny = alert.addButton(QString::fromStdString(L10n::string("gallery.consent.deny")), QMessageBox::RejectRole);
    // Refusing is the default, so a hasty Enter sends nothing; closing the box does not count as
    // consent either.
    alert.setDefaultButton(deny);
    alert.exec();
    return alert.clickedButton() == allow;
}

// Runs from the clipboard through the consent to a pending entry and the frames. Each obstacle is
// recorded in the gallery as the paste failure, except a refusal by the user or a change of
// program during the question.
bool TerminalHostController::pasteGalleryImage()
{
    auto session = session_.lock();
    if (!session)
        return false;
    auto& gallery = session->gallery;
    if (!TerminalGalleryPasteboard::hasImage()) {
        // Nothing was there to paste, so an earlier failure must not remain on display.
        gallery.setPasteFailure(std::nullopt);
        return false;
    }
    if (!gallery.joined()) {
        gallery.setPasteFailure(TerminalGalleryPasteFailure::notJoined);
        return false;
    }
    // Read before the question, so what is sent is the image the user pasted, even if the
    // clipboard changes while the box is open.
    auto read = TerminalGalleryPasteboard::readImage();
    if (const auto* failure = std::get_if<TerminalGalleryPasteFailure>(&read)) {
        gallery.setPasteFailure(*failure);
        return false;
    }
    // Pasted images go to whatever program greeted the gallery, possibly on another machine:
    // the user agrees once per program before the first one leaves.
    if (!gallery.pasteConsent()) {
        const Uuid epoch = gallery.connectionEpoch();
        const bool allowed = askGalleryPasteConsent(*session);
        if (gallery.connectionEpoch() != epoch)
            return false; // the program came or went while the question was open
        // A refusal is stored as well: later pastes to the same program stop at the next check
        // without another question.
        gallery.setPasteConsent(allowed);
    }
    if (!*gallery.pasteConsent())
        return false;
    gallery.setPasteFailure(std::nullopt);
    auto& pasted = std::get<TerminalGalleryPasteboard::PastedImage>(read);
    std::string pasteID = Uuid::random().toString();
    // The lower-case form is fixed before first use, since the frames, the pending entry and its
    // removal must all carry the same ID.
    std::transform(pasteID.begin(), pasteID.end(), pasteID.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Encoded before the pending entry is made, so a failure here leaves nothing to take back.
    auto message = TerminalGalleryProtocol::makeDrop(pasteID, pasted.png);
    if (!message) {
        gallery.setPasteFailure(TerminalGalleryPasteFailure::protocolEncodeFailed);
        return false;
    }
    // The entry must exist before the frames are sent: sending can fail at once, and the abort
    // action then removes it.
    if (!gallery.addPending(pasteID, pasted.image)) {
        gallery.setPasteFailure(TerminalGalleryPasteFailure::thumbnailLimit);
        return false;
    }
    // Held weakly, so frames waiting in the queue do not keep a closed session alive.
    std::weak_ptr<TerminalSession> weakSession = session;
    (void)sendGalleryFrames(std::move(message->frames), std::move(message->validationText), [weakSession, pasteID] {
        if (auto s = weakSession.lock())
            s->gallery.removePending(pasteID);
    });
    return false;
}

// An item the program holds is not removed here, only asked for with a delete message, and only if
// it is ready and mutable. Rejected items are removed locally; for the item "a1" the frame is
// "v=1;remove;a1". Items in other states are left alone.
void TerminalHostController::deleteGalleryItem(const std::string& itemID)
{
    auto session = session_.lock();
    if (!session)
        return;
    auto& gallery = session->gallery;
    const auto item = gallery.item(itemID);
    if (!item)
        return;
    if (item->state.kind == TerminalGalleryItem::State::Kind::rejected) {
        // Removed here, as if the program had said so.
        gallery.handleFrame("v=1;remove;" + itemID);
        return;
    }
    if (item->state.kind == TerminalGalleryItem::State::Kind::ready && item->isMutable)
        if (auto message = TerminalGalleryProtocol::makeDelete(itemID))
            (void)sendGalleryFrames(std::move(message->frames), std::move(message->validationText));
}

} // namespace corvane::ui
