#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"

#include <QColor>
#include <QLabel>

namespace corvane::ui {

// A small rounded badge with the environment's short name, coloured by kind; its tool tip is
// the environment's full name.
class EnvironmentBadge : public QLabel {
public:
    explicit EnvironmentBadge(TerminalEnvironmentKind environment, QWidget* parent = nullptr);

    [[nodiscard]] TerminalEnvironmentKind environment() const { return environment_; }
    [[nodiscard]] QColor foreground() const { return foreground_; }
    [[nodiscard]] QColor background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalEnvironmentKind environment_;
    QColor foreground_;
    QColor background_;
};

} // namespace corvane::ui
