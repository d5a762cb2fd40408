#pragma once

#include "app/features/preview/TerminalPreviewDocument.h"

namespace corvane::ui {

// The preview's pasteboard on the system clipboard (QClipboard::Clipboard); nothing without a
// QGuiApplication.
class TerminalPreviewQtPasteboard final : public TerminalPreviewPasteboard {
public:
    void clear() override;
    void writeText(const std::string& text) override;
    void writeImage(const std::string& png) override;
};

} // namespace corvane::ui
