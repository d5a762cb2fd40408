#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace corvane::ui {

class TerminalAIControlMask;
class TerminalRuntimeIssueView;

// The terminal area of a detached panel: borrows the tab's terminal view from its host
// controller and hands it back when destroyed, unless a pane took it meanwhile.
class DetachedPanelTerminal : public QWidget {
public:
    DetachedPanelTerminal(std::shared_ptr<TerminalSession> session, TerminalPreferences& preferences,
                          QWidget* parent = nullptr);
    ~DetachedPanelTerminal() override;

    [[nodiscard]] QWidget* terminalView() const { return view_; }
    [[nodiscard]] TerminalAIControlMask* controlMask() const { return mask_; }
    [[nodiscard]] TerminalRuntimeIssueView* runtimeIssueView() const { return issueView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<TerminalSession> session_;
    QPointer<QWidget> view_;
    QPointer<QWidget> shown_;
    TerminalAIControlMask* mask_ = nullptr;
    TerminalRuntimeIssueView* issueView_ = nullptr;
    Signal<const TerminalVisualSkin&>::Connection paletteChanges_;
};

} // namespace corvane::ui
