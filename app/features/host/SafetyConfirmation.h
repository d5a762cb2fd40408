#pragma once

#include <string>

namespace corvane {

// One modal question the input gate asks before input is sent: the multi-line paste or the
// dangerous-command confirmation. The view shows it as an alert with the two buttons and a
// read-only preview of `preview`; the answer is true only for the first button.
struct SafetyConfirmation {
    enum class Kind { multilinePaste, dangerousCommand };
    enum class Style { warning, critical };

    Kind kind = Kind::multilinePaste;
    Style style = Style::warning;
    std::string messageText;
    std::string informativeText;
    std::string firstButton;
    std::string secondButton;
    std::string preview;

    bool operator==(const SafetyConfirmation&) const = default;
};

} // namespace corvane
