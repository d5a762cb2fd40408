#pragma once

#include <QPlainTextEdit>

namespace corvane::ui {

// The read-only, selectable text shown inside the safety alerts: the pasted text or the
// command line, at a fixed 460×150 in the system's monospaced font, scrolling vertically.
class SafetyPreviewTextView : public QPlainTextEdit {
public:
    static constexpr int previewWidth = 460;
    static constexpr int previewHeight = 150;
    static constexpr int previewPointSize = 11;

    explicit SafetyPreviewTextView(const QString& text, QWidget* parent = nullptr);
};

} // namespace corvane::ui
