#pragma once

#include "app/features/learned/CommandInspectorState.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QFrame>

#include <functional>

class QToolButton;

namespace corvane::ui {

// One listed command block in the inspector: command and status, warnings, directory and
// duration, insight chips, the last output lines and six action buttons. It holds no state:
// the panel builds it anew with every drawing.
class CommandBlockCard : public QFrame {
public:
    struct Actions {
        std::function<void()> copyCommand;
        std::function<void()> copyOutput;
        std::function<void()> copyAIContext;
        std::function<void()> copyOutputSummary;
        std::function<void()> stageCommand;
        std::function<void()> explainCommand;
    };

    static constexpr int maximumOutputLines = 6;

    CommandBlockCard(const TerminalCommandBlock& block, const CommandBlockCardContent& content,
                     const TerminalVisualSkin& skin, bool isExplaining, Actions actions, QWidget* parent = nullptr);

    // The buttons in their order: copy command, copy output, copy AI context, copy summary,
    // stage, explain.
    [[nodiscard]] const std::vector<QToolButton*>& buttons() const { return buttons_; }

private:
    std::vector<QToolButton*> buttons_;
};

// The history search's card above the block list: where the words occur and a copy button.
class HistorySearchResultCard : public QFrame {
public:
    HistorySearchResultCard(const TerminalHistorySearchResult& result, const TerminalVisualSkin& skin,
                            std::function<void()> copySnippet, QWidget* parent = nullptr);
};

// The card's output preview: the last `lines` lines of a block's output, from a line start. An
// output cut at its front (`cutAtFront`) loses its first, partial line; a preview that leaves out
// lines begins with an ellipsis line.
[[nodiscard]] QString outputPreviewText(const std::string& output, bool cutAtFront, int lines);
// The block's output tail holds less than all of its output.
[[nodiscard]] bool outputCutAtFront(const TerminalCommandBlock& block);
// A plain button showing a symbol, with the title as tooltip and accessible name.
QToolButton* makeSymbolButton(const QString& symbolName, const QString& title, int width, int height, QWidget* parent);
// The style sheet of a rounded card on the skin's control fill with a hairline border.
QString cardStyle(const QString& objectName, const TerminalVisualSkin& skin, int radius);

} // namespace corvane::ui
