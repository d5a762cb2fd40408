#pragma once

#include "app/features/host/SafetyConfirmation.h"

#include <QDialog>

class QAbstractButton;
class QPushButton;

namespace corvane::ui {

class SafetyPreviewTextView;

// The modal alert of one safety question: the message, the informative text, the preview of
// what would be sent, and the two buttons. The second button is the default and Escape's.
class SafetyConfirmationAlert : public QDialog {
public:
    explicit SafetyConfirmationAlert(const SafetyConfirmation& question, QWidget* parent = nullptr);

    // Shows the alert modally; true only when the user picked the first button.
    static bool ask(const SafetyConfirmation& question, QWidget* parent);

    [[nodiscard]] QPushButton* firstButton() const { return first_; }
    [[nodiscard]] QPushButton* secondButton() const { return second_; }
    [[nodiscard]] SafetyPreviewTextView* preview() const { return preview_; }
    // True once the first button was clicked.
    [[nodiscard]] bool proceeds() const { return proceeds_; }

private:
    QPushButton* first_ = nullptr;
    QPushButton* second_ = nullptr;
    SafetyPreviewTextView* preview_ = nullptr;
    bool proceeds_ = false;
};

} // namespace corvane::ui
