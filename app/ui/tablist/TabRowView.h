#pragma once

#include "app/model/session/TerminalSession.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QFrame>
#include <QLabel>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QToolButton;

namespace corvane::ui {

class ElidedLabel;
class TerminalAgentBadge;

// What both tab rows show, worked out from the tab and the row's settings.
struct TabRowPresentation {
    bool running = true;
    bool showsUnreadMark = false;
    bool tunnelActive = false;
    bool underAIControl = false;
    bool showsEnvironmentBadge = false;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> shellName;
    // The badge names the job in the foreground instead of the shell.
    bool badgeNamesForegroundJob = false;
    // "" without a shortcut number.
    std::string shortcutText;

    [[nodiscard]] static TabRowPresentation make(const TerminalSession& tab, bool isSelected, bool showsUnreadBadge,
                                                 std::optional<int> shortcutNumber);
    // The compact row's help text.
    [[nodiscard]] std::string compactHelp() const;
    bool operator==(const TabRowPresentation&) const = default;
};

// The small status dot with its unread mark.
class TabStatusDot : public QWidget {
public:
    TabStatusDot(double diameter, double markDiameter, double markOffset, QWidget* parent = nullptr);
    void show(bool running, bool unread, const QColor& accent, const Uuid& tabID);
    [[nodiscard]] bool unreadShown() const { return unread_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double diameter_;
    double markDiameter_;
    double markOffset_;
    bool running_ = true;
    bool unread_ = false;
    QColor accent_;
};

// The shell's name as a small badge.
class ShellBadge : public QLabel {
public:
    ShellBadge(const QString& shellName, const TerminalVisualSkin& skin, QWidget* parent = nullptr,
               const char* helpKey = "tab.shell.help");
};

// One tab in the tab list. Acts only through its two actions and its context menu.
class TabRowView : public QFrame {
public:
    struct Actions {
        std::function<void()> select;
        std::function<void()> close;
        std::function<void()> detach;
        // Builds the whole context menu when set.
        std::function<void(QMenu&)> contextMenu;
    };

    TabRowView(std::shared_ptr<TerminalSession> tab, bool isSelected, bool showsUnreadBadge,
               std::optional<int> shortcutNumber, TerminalVisualSkin skin, Actions actions, bool compact,
               QWidget* parent = nullptr);

    [[nodiscard]] const std::shared_ptr<TerminalSession>& tab() const { return tab_; }
    [[nodiscard]] bool isSelected() const { return isSelected_; }
    [[nodiscard]] QToolButton* closeButton() const { return close_; }
    [[nodiscard]] const TabRowPresentation& presentation() const { return presentation_; }
    void refresh();
    // Whether the row still shows what its tab would show now.
    [[nodiscard]] bool showsCurrentState() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);
    void showAgent();

    std::shared_ptr<TerminalSession> tab_;
    bool isSelected_;
    bool showsUnreadBadge_;
    std::optional<int> shortcutNumber_;
    TerminalVisualSkin skin_;
    Actions actions_;
    bool compact_;
    bool hovering_ = false;
    TabRowPresentation presentation_;
    std::optional<TerminalAgentSnapshot> shownAgent_;
    TerminalEnvironmentKind shownEnvironment_ = TerminalEnvironmentKind::local;

    TabStatusDot* dot_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QLabel* shortcut_ = nullptr;
    QWidget* secondLine_ = nullptr;
    QLabel* subtitle_ = nullptr;
    ShellBadge* shell_ = nullptr;
    QLabel* tunnel_ = nullptr;
    QLabel* ai_ = nullptr;
    QLabel* environment_ = nullptr;
    QToolButton* close_ = nullptr;
    TerminalAgentBadge* agent_ = nullptr;
};

} // namespace corvane::ui
