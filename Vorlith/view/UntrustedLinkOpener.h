#pragma once

#include "Vorlith/view/UntrustedTerminalLink.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vorlith {

// A warning alert about a link: message, explanation, the link's text and one or two buttons.
class LinkAlert : public QDialog {
public:
    enum class Response : uint8_t { firstButton, secondButton };

    LinkAlert(QWidget* parent, const QString& message, const QString& informative, const std::string& displayText,
              const QString& firstButton, const QString& secondButton = {});

    [[nodiscard]] QString messageText() const;
    [[nodiscard]] QString informativeText() const;
    [[nodiscard]] QString linkText() const;
    [[nodiscard]] QPushButton* firstButton() const noexcept { return first_; }
    [[nodiscard]] QPushButton* secondButton() const noexcept { return second_; }

private:
    QLabel* message_ = nullptr;
    QLabel* informative_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* first_ = nullptr;
    QPushButton* second_ = nullptr;
};

// The read-only, wrapping, monospaced view of a link's text (480 x 96).
[[nodiscard]] QPlainTextEdit* makeLinkTextAccessoryView(const std::string& displayText);

// The name of the application the desktop opens the URL with (its .desktop file name without
// the extension, from the XDG mimeapps lists), or "the default application".
[[nodiscard]] std::string defaultApplicationName(const std::string& url);

// "Cancel" (the default, so Return cancels) and "Open Link".
[[nodiscard]] LinkAlert* makeLinkConfirmationAlert(const std::string& url, const std::string& displayText,
                                                   QWidget* parent);

// Shows an alert as a sheet (window-modal) on window, or application-modal without one; the
// completion gets the button pressed (the first when the alert is dismissed). The alert deletes
// itself when it closes.
using LinkAlertPresenter =
    std::function<void(LinkAlert* alert, QWidget* window, std::function<void(LinkAlert::Response)> completion)>;
void presentLinkAlert(LinkAlert* alert, QWidget* window, std::function<void(LinkAlert::Response)> completion);

void presentBlockedLinkAlert(UntrustedTerminalLink::DenialReason reason, const std::string& text, QWidget* window,
                             const LinkAlertPresenter& presenter = presentLinkAlert);
// Shows the URL that would open; runs onConfirm with it only when "Open Link" is chosen.
void presentLinkConfirmation(const std::string& url, QWidget* window, std::function<void(const std::string&)> onConfirm,
                             const LinkAlertPresenter& presenter = presentLinkAlert);

// Hands a URL to the desktop (QDesktopServices); false when nothing took it.
bool openUrlWithSystem(const std::string& url);
using LinkOpener = std::function<bool(const std::string& url)>;

// Classifies text and acts: allow opens now, confirm and deny show their alert on a later turn
// of the event loop (application-modal without a window).
void openUntrustedLink(const std::string& text, QWidget* window, const LinkAlertPresenter& presenter = presentLinkAlert,
                       const LinkOpener& open = openUrlWithSystem);
// openUntrustedLink for a link text that is first normalised (not explicit), without a window.
void openUntrustedLinkText(const std::string& link);

} // namespace vorlith
