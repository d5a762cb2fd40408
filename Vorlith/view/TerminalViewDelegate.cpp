#include "Vorlith/view/TerminalViewDelegate.h"

#include <QApplication>

namespace vorlith {

void TerminalViewDelegate::scrolled(TerminalView&, double) {}
void TerminalViewDelegate::bell(TerminalView&) { QApplication::beep(); }
std::optional<std::vector<uint8_t>> TerminalViewDelegate::clipboardRead(TerminalView&) { return std::nullopt; }
KittyClipboardCapabilities TerminalViewDelegate::kittyClipboardCapabilities(TerminalView&) { return {}; }
void TerminalViewDelegate::iTermContent(TerminalView&, std::span<const uint8_t>) {}
void TerminalViewDelegate::rangeChanged(TerminalView&, int64_t, int64_t) {}
void TerminalViewDelegate::programStatusChanged(TerminalView&, const std::vector<TerminalProgramStatus>&) {}
bool TerminalViewDelegate::confirmPaste(TerminalView&, const std::string&) { return false; }

} // namespace vorlith
