#pragma once

#include "app/features/ssh/SSHRouteDiagnosticResults.h"

#include <QWidget>

// Pieces both SSH probe sheets show.
namespace corvane::ui {

// "ssh.diagnostic_plan.result_summary" with the six counts, in the colour and symbol of the
// overall status, on a tint of it.
[[nodiscard]] QWidget* summaryBanner(const SSHRouteDiagnosticResultSummary& summary, int horizontalPadding,
                                     int verticalPadding, int radius);
// One step's result: the status title and summary, then its evidence when it has any.
[[nodiscard]] QWidget* resultBox(const SSHRouteDiagnosticStepResult& result, int padding);

} // namespace corvane::ui
