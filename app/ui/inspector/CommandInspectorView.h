#pragma once

#include "app/features/learned/CommandInspectorState.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane {
class AITask;
}

namespace corvane::ui {

class CommandBlockCard;

// The command inspector panel: the selected tab's command blocks, newest first, narrowed by a
// search and a failures-only switch, with the history search card, the cards' actions, an AI
// explanation and the runbook export. Its state lives while it is shown. Main thread.
class CommandInspectorView : public QWidget {
public:
    static constexpr int panelWidth = 340;
    static constexpr int noticeMilliseconds = 3000;

    // Where a runbook is saved: the chosen path, none when the user cancels.
    using SaveLocationChooser = std::function<std::optional<std::string>(const std::string& suggestedName)>;

    CommandInspectorView(std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                         std::function<void()> close, QWidget* parent = nullptr);
    ~CommandInspectorView() override;

    [[nodiscard]] const CommandInspectorState& state() const { return state_; }
    // Draws again from the workspace and the state.
    void refresh();

    // Actions of the cards, the history card and the runbook section.
    void copyCommand(const TerminalCommandBlock& block);
    void copyOutput(const TerminalCommandBlock& block);
    void copyAIContext(const TerminalCommandBlock& block);
    void copyOutputSummary(const TerminalCommandBlock& block);
    void copySnippet(const TerminalHistorySearchResult& result);
    void stageCommand(const TerminalCommandBlock& block);
    void explain(const TerminalCommandBlock& block);
    void closeExplanation();
    void toggleAdvancedControls();
    void copyRunbook();
    void copyReplayScript();
    void saveRunbook();
    void resetReplayVariables();
    void postNotice(const std::string& text);

    SaveLocationChooser chooseSaveLocation;

    // Widgets the tests drive.
    [[nodiscard]] QLineEdit* searchField() const { return search_; }
    [[nodiscard]] QCheckBox* failuresOnlyBox() const { return failuresOnly_; }
    [[nodiscard]] QCheckBox* option(int index) const { return options_[index]; }
    [[nodiscard]] QWidget* advancedSection() const { return advanced_; }
    [[nodiscard]] QWidget* variablesBox() const { return variables_; }
    [[nodiscard]] QLineEdit* homePathField() const { return homePath_; }
    [[nodiscard]] QLineEdit* workdirField() const { return workdir_; }
    [[nodiscard]] QLabel* defaultsLabel() const { return defaults_; }
    [[nodiscard]] QLabel* noticeLabel() const { return notice_; }
    [[nodiscard]] QLabel* sensitiveLabel() const { return sensitiveText_; }
    [[nodiscard]] QWidget* explanationArea() const { return explanation_; }
    [[nodiscard]] QWidget* listArea() const { return listHost_; }
    [[nodiscard]] std::vector<CommandBlockCard*> cards() const;
    // The empty state's title, empty while the list shows.
    [[nodiscard]] QString emptyStateTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The search takes the keyboard when the panel opens.
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void scheduleRefresh();
    void observeSelection();
    void copyText(const std::string& text, std::string_view noticeKey);
    void refreshList(const TerminalSession* tab);
    void refreshExplanation();
    [[nodiscard]] std::shared_ptr<TerminalSession> selected() const { return workspace_->selectedSession(); }
    [[nodiscard]] std::string runbookMarkdown() const;

    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalPreferences& preferences_;
    std::function<void()> close_;
    CommandInspectorState state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool refreshScheduled_ = false;

    QLabel* subtitle_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* failuresOnly_ = nullptr;
    QToolButton* advancedButton_ = nullptr;
    QWidget* advanced_ = nullptr;
    QCheckBox* options_[4] = {};
    QWidget* variables_ = nullptr;
    QLineEdit* homePath_ = nullptr;
    QLineEdit* workdir_ = nullptr;
    QLabel* defaults_ = nullptr;
    QButtonGroup* scope_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    std::vector<QToolButton*> runbookButtons_;
    QWidget* sensitive_ = nullptr;
    QLabel* sensitiveText_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* explanation_ = nullptr;
    QLabel* explainedCommand_ = nullptr;
    QLabel* explanationText_ = nullptr;
    QLabel* explanationStatus_ = nullptr;
    QToolButton* explanationClose_ = nullptr;
    QLabel* explanationProgress_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* listContent_ = nullptr;
    QString emptyTitle_;

    Signal<const std::optional<Uuid>&>::Connection selectionChanges_;
    Signal<>::Connection blockChanges_;
    Signal<>::Connection historyChanges_;
    Signal<>::Connection preferenceChanges_;
};

} // namespace corvane::ui
