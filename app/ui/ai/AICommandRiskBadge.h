#pragma once

#include "app/model/session/TerminalCommandRisk.h"

#include <QColor>
#include <QLabel>

namespace corvane::ui {

// The risk level of a suggested command as a small capsule in the level's colour.
class AICommandRiskBadge : public QLabel {
public:
    explicit AICommandRiskBadge(TerminalCommandRiskProfile profile, QWidget* parent = nullptr);

    [[nodiscard]] static QColor levelColor(TerminalCommandRiskLevel level);
    [[nodiscard]] QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalCommandRiskProfile profile_;
    QColor color_;
};

} // namespace corvane::ui
