#pragma once

#include "app/features/ports/LocalListeningPort.h"
#include "app/model/session/TerminalCommandBlock.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace corvane {
class TerminalSession;
}

namespace corvane::ui {

// "HH:mm:ss" of a date in the current time zone.
[[nodiscard]] QString taskPanelClockText(Date date);

// The rows' card: the skin's control fill in a rounded rectangle with a hairline border.
class TaskPanelCard : public QFrame {
public:
    TaskPanelCard(const TerminalVisualSkin& skin, int margin, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalVisualSkin skin_;
};

// One figure of the statistics with its caption.
class StatTile : public TaskPanelCard {
public:
    StatTile(std::string titleKey, const QString& value, const TerminalVisualSkin& skin, QWidget* parent = nullptr);
    [[nodiscard]] QString value() const;
    [[nodiscard]] QString caption() const;

private:
    QLabel* value_;
    QLabel* caption_;
};

// The earned badges, wrapping at the width.
class FlowBadgeRow : public QWidget {
public:
    FlowBadgeRow(const std::vector<std::string>& achievements, const TerminalVisualSkin& skin,
                 QWidget* parent = nullptr);
    [[nodiscard]] QStringList badges() const;
};

// One command that still runs in some tab.
class RunningCommandRow : public TaskPanelCard {
public:
    RunningCommandRow(const TerminalSession& tab, const TerminalCommandBlock& block, const TerminalVisualSkin& skin,
                      QWidget* parent = nullptr);
};

// One listening port with its three actions.
class ListeningPortRow : public TaskPanelCard {
public:
    struct Actions {
        std::function<void()> openLocalURL;
        std::function<void()> copyEndpoint;
        std::function<void()> stageKill;
    };
    ListeningPortRow(const LocalListeningPort& port, const TerminalVisualSkin& skin, Actions actions,
                     QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* openButton() const { return open_; }
    [[nodiscard]] QToolButton* copyButton() const { return copy_; }
    [[nodiscard]] QToolButton* killButton() const { return kill_; }

private:
    QToolButton* open_;
    QToolButton* copy_;
    QToolButton* kill_;
};

} // namespace corvane::ui
