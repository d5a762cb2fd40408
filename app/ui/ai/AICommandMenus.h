#pragma once

#include "app/features/ai/AICommandAssistantModel.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace corvane {
class TerminalPreferences;
} // namespace corvane

namespace corvane::ui {

// A transparent cover over a control's label that opens a freshly built menu above the
// control when clicked; an empty menu, or a disabled control, opens nothing.
class AICommandMenuButtonView : public QWidget {
public:
    using MenuProvider = std::function<std::unique_ptr<QMenu>()>;
    explicit AICommandMenuButtonView(QWidget* parent = nullptr);

    bool isControlEnabled = true;
    MenuProvider menuProvider{};

    // Where the menu opens: its bottom 4 points above the control's top.
    [[nodiscard]] QPoint menuPosition(const QMenu& menu) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The provider menu: every provider kind, the chosen one checked; a pick selects it.
[[nodiscard]] std::unique_ptr<QMenu> aiProviderMenu(AICommandAssistantModel& model,
                                                    const TerminalPreferences& preferences);
// The model menu: the names of modelMenuOptions, the current model checked when equal exactly.
[[nodiscard]] std::unique_ptr<QMenu> aiModelMenu(AICommandAssistantModel& model);

// One control of the composer's second row: a small title and a capsule with the value, covered
// by the button that opens its menu.
class AICommandMenuControl : public QWidget {
public:
    AICommandMenuControl(QString title, int labelWidth, TerminalVisualSkin skin, QWidget* parent = nullptr);

    // Shows the value (the "none" text when it has no characters) and the enabled state.
    void update(const QString& value, bool enabled, AICommandMenuButtonView::MenuProvider menu);
    [[nodiscard]] QString shownValue() const;
    [[nodiscard]] double opacity() const;
    [[nodiscard]] AICommandMenuButtonView& button() { return *button_; }

private:
    int labelWidth_;
    QLabel* value_ = nullptr;
    AICommandMenuButtonView* button_ = nullptr;
    double opacity_ = 1.0;
};

} // namespace corvane::ui
