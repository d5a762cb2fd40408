#pragma once

#include "app/model/session/TerminalSession.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPushButton;
class QLabel;

namespace corvane::ui {

// Lies over a tab's terminal while an AI tool holds the tab's control lease: a faint tint
// that swallows clicks and, in the middle, a card that says the tab is locked with a button
// that takes it back. Shows itself exactly while the session has a lease and `covered` (the
// tab's terminal) is shown beside it, over its area. A child of `covered`'s parent.
class TerminalAIControlMask : public QWidget {
public:
    static constexpr double backdropOpacity = 0.04;
    static constexpr double cardOpacity = 0.55;

    TerminalAIControlMask(std::shared_ptr<TerminalSession> tab, TerminalVisualSkin skin, QWidget* covered);
    ~TerminalAIControlMask() override;

    [[nodiscard]] QPushButton* unlockButton() const { return unlock_; }
    [[nodiscard]] QWidget* card() const { return card_; }
    [[nodiscard]] QLabel* description() const { return description_; }
    void setSkin(TerminalVisualSkin skin);
    // Shows or hides the mask by the session's lease, over the covered area.
    void follow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void styleCard();

    std::shared_ptr<TerminalSession> tab_;
    TerminalVisualSkin skin_;
    QPointer<QWidget> covered_;
    QWidget* card_ = nullptr;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QPushButton* unlock_ = nullptr;
    Signal<const std::optional<TerminalAILease>&>::Connection leaseChanges_;
};

} // namespace corvane::ui
