#pragma once

#include "app/model/session/TerminalSession.h"
#include "app/runtime/TerminalRuntimeIssueBanner.h"
#include "app/ui/DeferredRebuild.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvane::ui {

// The one-line banner of a runtime-backed tab: what its session has to tell (a lost
// connection, an ended session, refused input, lost output, a shell started anew) and the
// issue's one action, or a small progress indicator while it connects. It stands above
// `covered` (the tab's views) in their parent's column, which gives it its height while it
// shows, so no row of the terminal is hidden; nothing is shown while there is nothing to tell.
// It reads the session again whenever the session announces a change.
class TerminalRuntimeIssueView : public QWidget {
public:
    TerminalRuntimeIssueView(std::shared_ptr<TerminalSession> session, QWidget* covered);
    ~TerminalRuntimeIssueView() override;

    [[nodiscard]] QLabel* message() const { return message_; }
    [[nodiscard]] QPushButton* actionButton() const { return action_; }
    [[nodiscard]] QProgressBar* progress() const { return progress_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void follow();

    std::shared_ptr<TerminalSession> session_;
    TerminalSessionIssueSubject subject_;
    TerminalRuntimeIssueBanner banner_;
    QPointer<QWidget> covered_;
    QLabel* message_ = nullptr;
    QPushButton* action_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool shows_ = false;
    Signal<>::Connection changes_;
    DeferredRebuild rebuild_{this, [this] { rebuild(); }};
};

} // namespace corvane::ui
