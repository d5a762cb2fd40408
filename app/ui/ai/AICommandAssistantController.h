#pragma once

#include "Vorlith/view/TerminalKeyEventRecord.h"
#include "app/features/ai/AICommandAssistantModel.h"
#include "app/features/ai/DoubleModifierTapDetector.h"
#include "app/ui/ai/AICommandHostInputRoad.h"
#include "common/Signal.h"

#include <QObject>

#include <functional>

class QWidget;

namespace corvane {
class TerminalPreferences;
class TerminalWorkspace;
} // namespace corvane

namespace corvane::ui {

class AICommandAssistantLayer;

// The assistant of one main window, wired: its model with the road into the tabs and the
// clipboard, its overlay over the terminal area, the double tap read from the window's key
// events, Escape, and the change of the selected tab. The window makes one and calls open()
// for the Tab menu's notification.
class AICommandAssistantController : public QObject {
public:
    AICommandAssistantController(TerminalWorkspace& workspace, TerminalPreferences& preferences, QWidget& terminalArea);
    ~AICommandAssistantController() override;

    [[nodiscard]] AICommandAssistantModel& model() { return model_; }
    [[nodiscard]] AICommandAssistantLayer& layer() { return *layer_; }

    // Opens for the selected tab unless the assistant shows already, no tab is selected or the
    // tab runs a session tunnel; willOpen runs first.
    void open();
    // Another panel or sheet opens in the assistant's place: it closes without a notice.
    void giveWay();

    // Closes what the assistant replaces (the window's palette and right-hand panel).
    std::function<void()> willOpen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TerminalWorkspace& workspace_;
    TerminalPreferences& preferences_;
    QWidget& area_;
    AICommandAssistantModel model_;
    AICommandHostInputRoad road_;
    AICommandAssistantLayer* layer_ = nullptr;
    DoubleModifierTapDetector detector_{};
    vorlith::TerminalKeyEventRecordBuilder keys_{};
    struct SeenKey {
        const QEvent* event = nullptr;
        quint64 timestamp = 0;
        int type = 0;
        int key = 0;
        bool operator==(const SeenKey&) const = default;
    };
    SeenKey lastKey_{};
    Signal<const std::optional<Uuid>&>::Connection selectionChanged_;
};

} // namespace corvane::ui
