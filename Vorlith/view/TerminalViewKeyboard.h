#pragma once

#include "Vorlith/terminal/input/KittyKeyEvent.h"
#include "Vorlith/view/TerminalKeyEventRecord.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QKeyEvent;

namespace vorlith {

class TerminalView;
class TerminalTextInput;

// The key event handed to the text input step in kitty mode, with the type to report it as.
struct PendingKittyKeyEvent {
    TerminalKeyEventRecord event;
    KittyKeyboardEventType eventType = KittyKeyboardEventType::press;
};

// The terminal view's keyboard: turns key events into bytes for the program (legacy sequences,
// kitty keyboard reports, committed text), scrolling or the view's own commands. Every byte
// leaves through the view's input sender. Main thread only; the terminal lock is taken for
// single reads and never held while sending.
class TerminalViewKeyboard {
public:
    explicit TerminalViewKeyboard(TerminalView& view);
    TerminalViewKeyboard(const TerminalViewKeyboard&) = delete;
    TerminalViewKeyboard& operator=(const TerminalViewKeyboard&) = delete;

    void setTextInput(TerminalTextInput* textInput) noexcept { textInput_ = textInput; }

    // --- Qt events ---
    void keyPressEvent(QKeyEvent& event);
    void keyReleaseEvent(QKeyEvent& event);
    // A shortcut override: true when the key must reach the view rather than a shortcut.
    [[nodiscard]] bool wantsKeyBeforeShortcuts(const QKeyEvent& event);
    // The view lost keyboard focus.
    void focusLost();

    // --- Key handling ---
    void keyDown(const TerminalKeyEventRecord& event);
    void keyUp(const TerminalKeyEventRecord& event);
    void flagsChanged(const TerminalKeyEventRecord& event);
    // A command of the text input step ("insertNewline:", "moveUp:", ...).
    void doCommand(std::string_view selector);
    // Text committed by typing, an input method or dictation; a paste goes to pasteHandler.
    void insertText(std::string_view text, bool isPaste = false);

    [[nodiscard]] bool optionActsAsMeta(const TerminalKeyEventRecord& event) const;
    bool sendKittyTextlessKey(const TerminalKeyEventRecord& event, KittyKeyboardEventType type);
    bool sendKittyKeyEvent(const KittyKeyEvent& event);
    bool sendKittyFunctionalKey(KittyFunctionalKey key, KittyKeyboardModifiers modifiers, KittyKeyboardEventType type);
    [[nodiscard]] std::optional<KittyKeyEvent> kittyKeyEvent(const TerminalKeyEventRecord& event,
                                                             KittyKeyboardEventType type,
                                                             std::optional<std::string> text) const;
    [[nodiscard]] std::optional<KittyKeyEvent> kittyTextEventFrom(const TerminalKeyEventRecord& event,
                                                                  KittyKeyboardEventType type,
                                                                  std::optional<std::string> text) const;
    // Shift, ctrl, super and caps lock from the event; alt from Option when it acts as Meta
    // (or always).
    [[nodiscard]] KittyKeyboardModifiers kittyModifiers(const TerminalKeyEventRecord& event,
                                                        bool altFromOptionAlways = false) const;

    // Option is Meta for every key.
    bool optionAsMetaKey = true;
    // Option is Meta for functional and textless keys only.
    bool optionAsMetaKeyForFunctionalKeys = false;
    // Host hook: in kitty mode a Command (Ctrl+Shift) combination goes to the program.
    std::function<bool(const TerminalKeyEventRecord&)> shouldSendCommandKeyToTerminal;
    // Where pasted text goes (the paste path); nothing is pasted while unset.
    std::function<void(std::string_view)> pasteHandler;

    std::optional<PendingKittyKeyEvent> pendingKittyKeyEvent;
    bool kittyIsComposing = false;
    std::optional<uint16_t> kittyComposingKeyCode;
    std::set<uint16_t> kittyKeysWithReportedPress;
    std::optional<uint16_t> kittyKeyDownCode;

private:
    struct EncoderInputs {
        KittyKeyboardFlags flags;
        KittyKeyEncodingModes modes;
    };

    // Shift+Page Up/Down/Home/End move the view through the scrollback; true when the key did.
    bool scrollsView(const TerminalKeyEventRecord& event);
    void kittyKeyDown(const TerminalKeyEventRecord& event, KittyKeyboardFlags flags, bool commandToTerminal);
    void legacyKeyDown(const TerminalKeyEventRecord& event);
    // The platform text system's step: dead-key compositions, key bindings to commands, text.
    void interpretKeyEvents(const TerminalKeyEventRecord& event);
    [[nodiscard]] EncoderInputs kittyEncoder() const;
    [[nodiscard]] KittyKeyboardFlags activeFlags() const;
    [[nodiscard]] bool applicationCursor() const;
    [[nodiscard]] bool hasMarkedText() const;
    void send(std::string_view bytes);
    void clearSelection();

    TerminalView& view_;
    TerminalTextInput* textInput_ = nullptr;
    TerminalKeyEventRecordBuilder records_;
    // The accent of a dead key waiting for the next key.
    std::optional<uint32_t> deadKeyAccent_;
};

} // namespace vorlith
