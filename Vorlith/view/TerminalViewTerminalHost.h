#pragma once

#include "Vorlith/pipeline/FrameDriver.h"
#include "Vorlith/pipeline/TerminalEventQueue.h"
#include "Vorlith/terminal/TerminalDelegate.h"
#include "Vorlith/terminal/Terminal.h"
#include "common/Locked.h"
#include "common/MainQueue.h"
#include "Vorlith/view/TerminalInputSender.h"
#include "Vorlith/view/TerminalViewState.h"

#include <QColor>

#include <bitset>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

class TerminalView;

// The view as its terminal's delegate. The terminal calls it on the parsing thread with the
// terminal lock held: it answers from lock-protected copies and moves the rest to the main
// queue. Notices a program can repeat without bound (title, directory, colours, clipboard
// writes, progress) are coalesced: the latest value wins and at most one delivery is pending,
// run no sooner than one frame after the last, so a flood of them cannot flood the main thread.
class TerminalViewTerminalHost final : public TerminalDelegate,
                                       public std::enable_shared_from_this<TerminalViewTerminalHost> {
public:
    static constexpr double noticeSpacingSeconds = 1.0 / 60.0;

    TerminalViewTerminalHost(TerminalView* view, std::shared_ptr<corvane::MainQueue> mainQueue,
                             std::shared_ptr<FrameDriverSignal> frameSignal,
                             std::shared_ptr<TerminalEventQueue> eventQueue,
                             std::shared_ptr<TerminalInputSender> inputSender);

    // Main thread: the view is going away; pending work finds nothing.
    void detachView() { view_ = nullptr; }
    [[nodiscard]] TerminalView* view() const noexcept { return view_; }

    // Runs body on the main queue while the view lives, counting the hop.
    void performOnMainQueue(std::function<void(TerminalView&)> body);
    // The same for bytes bound for the program: input sent meanwhile follows them.
    void performInOutgoingOrder(std::function<void(TerminalView&)> body);

    // Called on the parsing thread, with the terminal lock held, at every buffer activation with
    // whether the alternate buffer is now the active one.
    corvane::Locked<std::function<void(bool)>> bufferActivationObserver;

    struct Notices {
        std::optional<std::string> title;
        bool directoryChanged = false;
        std::optional<std::string> directory;
        std::optional<Color> foreground;
        std::optional<Color> background;
        bool paletteChanged = false;
        bool wholePaletteChanged = false;
        std::bitset<256> changedPaletteEntries;
        std::vector<std::vector<uint8_t>> clipboardCopies; // at most one kept: the latest
        std::optional<ProgressReport> progress;
        std::optional<std::optional<Color>> cursorColor; // set: the program's caret colour or none (default)
        bool deliveryScheduled = false;
    };
    [[nodiscard]] Notices takeNotices();

    // TerminalDelegate
    void showCursor(Terminal& source) override;
    void hideCursor(Terminal& source) override;
    void setTerminalTitle(Terminal& source, const std::string& title) override;
    void setTerminalIconTitle(Terminal& source, const std::string& title) override;
    std::optional<std::vector<uint8_t>> windowManipulation(Terminal& source,
                                                           const WindowManipulationCommand& command) override;
    void sizeChanged(Terminal& source) override;
    void send(Terminal& source, Bytes data) override;
    void sendUserEvent(Terminal& source, Bytes data) override;
    void bufferActivated(Terminal& source) override;
    void synchronizedOutputChanged(Terminal& source, bool active) override;
    void bell(Terminal& source) override;
    void selectionChanged(Terminal& source) override;
    bool isChildTrusted(Terminal& source) override;
    std::optional<CellPixelSize> cellPixelSize(Terminal& source) override;
    void mouseModeChanged(Terminal& source) override;
    void cursorStyleChanged(Terminal& source, CursorStyle newStyle) override;
    void hostCurrentDirectoryUpdated(Terminal& source) override;
    void colorChanged(Terminal& source, std::optional<int64_t> idx) override;
    void setForegroundColor(Terminal& source, const Color& color) override;
    void setBackgroundColor(Terminal& source, const Color& color) override;
    void setCursorColor(Terminal& source, const std::optional<Color>& color) override;
    TerminalColors queryColors(Terminal& source) override;
    void iTermContent(Terminal& source, Bytes content) override;
    void clipboardCopy(Terminal& source, const std::vector<uint8_t>& content) override;
    std::optional<std::vector<uint8_t>> clipboardRead(Terminal& source) override;
    bool handleClipboardRead(Terminal& source, const std::string& selection) override;
    std::set<uint8_t> pasteControlBytes(Terminal& source) override;
    KittyClipboardCapabilities kittyClipboardCapabilities(Terminal& source) override;
    bool
    kittyClipboardAvailableMimeTypes(Terminal& source, KittyClipboardLocation location,
                                     std::function<void(std::optional<std::vector<std::string>>)> completion) override;
    bool kittyClipboardRead(Terminal& source, KittyClipboardLocation location, const std::string& mimeType,
                            std::function<void(KittyClipboardReadResult)> completion) override;
    bool kittyClipboardWrite(Terminal& source, KittyClipboardLocation location,
                             const KittyClipboardWriteContent& content,
                             std::function<void(KittyClipboardWriteResult)> completion) override;
    bool kittyClipboardRequestPermission(Terminal& source, const KittyClipboardPermissionRequest& request,
                                         std::function<void(KittyClipboardPermissionResult)> completion) override;
    void notify(Terminal& source, const std::string& title, const std::string& body) override;
    void progressReport(Terminal& source, const ProgressReport& report) override;
    void programStatusChanged(Terminal& source, const std::vector<TerminalProgramStatus>& statuses) override;
    void placeRasterImage(Terminal& source, std::vector<uint8_t>& bytes, int64_t width, int64_t height) override;
    void placeEncodedImage(Terminal& source, const std::vector<uint8_t>& data, ImageSizeRequest width,
                           ImageSizeRequest height, bool preserveAspectRatio) override;

    corvane::Locked<KittyClipboardCapabilities> kittyCapabilities;
    corvane::Locked<std::vector<TerminalProgramStatus>> programStatusState;
    corvane::Locked<Terminal::MouseMode> mouseModeState{Terminal::MouseMode::off};
    corvane::Locked<TerminalViewCrossThreadState> crossThreadState;
    corvane::Locked<TerminalViewDiagnostics> diagnostics;

private:
    // The body as main-queue work that runs on the view while it lives, counting the hop.
    [[nodiscard]] std::function<void()> onView(std::function<void(TerminalView&)> body);
    template <typename Update>
    void postNotice(Update&& update);
    void deliverNotices();
    [[nodiscard]] bool kittyAllows(uint8_t bit);
    // Runs body on the main queue with the view, or gone() when the view has gone.
    void onMainOrGone(std::function<void(TerminalView&)> body, std::function<void()> gone);

    TerminalView* view_; // main thread only
    std::shared_ptr<corvane::MainQueue> mainQueue_;
    std::shared_ptr<FrameDriverSignal> frameSignal_;
    std::shared_ptr<TerminalEventQueue> eventQueue_;
    std::shared_ptr<TerminalInputSender> inputSender_;
    corvane::Locked<Notices> notices_;
};

} // namespace vorlith
