#pragma once

#include "app/ui/update/OstrelUpdateController.h"

class QAction;
class QWidget;

namespace corvane::ui {

// "Check for Updates…" for the application menu: always enabled, no shortcut; it runs a check
// the user asked for. Its title comes from "ostrel.update.check".
[[nodiscard]] QAction* makeCheckForUpdatesAction(OstrelUpdateController& controller, QObject* parent);

// Shows a finished check: every result of a check the user asked for, and of automatic
// checks only an available update. The release page opens only on the user's request.
void presentUpdateResult(const UpdateCheckResult& result, QWidget* parent = nullptr);

// Makes the controller show each finished check with presentUpdateResult, over the active
// window, once the check's own signal has returned.
void showUpdateResults(OstrelUpdateController& controller);

} // namespace corvane::ui
