#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/tasks/TaskPortPanelModel.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

class ListeningPortRow;

// The tasks and ports panel: a header with refresh and close, the status card, the command
// statistics of the window and of today, the running commands, the session tools and the
// listening ports with their search field. It owns its scanner and its daily statistics.
class TaskPortPanelView : public QWidget {
public:
    static constexpr int panelWidth = 340;

    struct Dependencies {
        std::shared_ptr<TerminalWorkspace> workspace;
        TerminalPreferences& preferences;
        // Sets the panel's visibility to false.
        std::function<void()> close{};
        // Defaults: the real scanner, the store in the data folder, the window's input road,
        // the desktop's browser and the clipboard.
        std::shared_ptr<LocalServiceScanner> scanner{};
        std::shared_ptr<PersistentCommandStatsStore> dailyStats{};
        TaskPortPanelModel::Hooks hooks{};
    };

    explicit TaskPortPanelView(Dependencies dependencies, QWidget* parent = nullptr);
    ~TaskPortPanelView() override;

    [[nodiscard]] TaskPortPanelModel& model() { return *model_; }
    // Redraws from the workspace, the scanner and the store (also done on every change).
    void rebuild();

    [[nodiscard]] QToolButton* refreshButton() const { return refresh_; }
    [[nodiscard]] QToolButton* closeButton() const { return close_; }
    [[nodiscard]] QLineEdit* pidField() const { return pidField_; }
    [[nodiscard]] QLineEdit* portSearchField() const { return search_; }
    [[nodiscard]] QWidget* content() const { return content_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void observeTabs();
    QWidget* sectionHeader(std::string_view titleKey, std::int64_t count);
    void addStatusCard();
    void addStatistics();
    void addToday();
    void addRunning();
    void addTools();
    void addPorts();
    void clearDynamic();

    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalPreferences& preferences_;
    std::function<void()> close_fn_;
    std::unique_ptr<TaskPortPanelModel> model_;
    QToolButton* refresh_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* toolsBox_ = nullptr;
    QLineEdit* pidField_ = nullptr;
    QLineEdit* search_ = nullptr;
    std::vector<QWidget*> dynamic_;
    QTimer statsTimer_;
    bool appeared_ = false;
    bool rebuildScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Signal<>::Connection workspaceChanges_;
    Signal<>::Connection scannerChanges_;
    Signal<>::Connection statsChanges_;
    Signal<>::Connection preferenceChanges_;
    std::vector<Signal<>::Connection> tabChanges_;
};

} // namespace corvane::ui
