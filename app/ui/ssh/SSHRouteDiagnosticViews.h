#pragma once

#include "app/features/ssh/SSHRouteDiagnosticResults.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

// Pieces both SSH probe sheets show.
namespace corvane::ui {

// "ssh.diagnostic_plan.result_summary" with the six counts, in the colour and symbol of the
// overall status, on a tint of it.
[[nodiscard]] QWidget* summaryBanner(const SSHRouteDiagnosticResultSummary& summary, int horizontalPadding,
                                     int verticalPadding, int radius);
// One step's result: the status title and summary, then its evidence when it has any.
[[nodiscard]] QWidget* resultBox(const SSHRouteDiagnosticStepResult& result, int padding);

// What both probe sheets share: the footer with the feedback line and "action.close", and
// closing (the button, Escape or the window's close) through `onClose`.
class SSHProbeSheet : public QDialog {
public:
    SSHProbeSheet(std::function<void()> onClose, QWidget* parent);
    void reject() override;

protected:
    // The footer at the foot of `root`: the feedback line, then `buttons`, then close.
    void addFooter(QVBoxLayout* root, const std::vector<QPushButton*>& buttons);
    void showMessage(const std::string& message);

private:
    std::function<void()> onClose_;
    QLabel* message_ = nullptr;
};

} // namespace corvane::ui
