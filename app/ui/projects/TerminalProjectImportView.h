#pragma once

#include "app/model/layout/TerminalProjectImportScanner.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/DeferredRebuild.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace corvane::ui {

// The sheet that turns folders coding-agent tools have worked in into projects: it scans in
// the background when shown, lists what was found with the tools that named it, filters by
// tool and text, takes further folders from a folder chooser and imports the selection in
// one step through the workspace.
class TerminalProjectImportView : public QDialog {
public:
    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 510;

    // The user's chosen folders, or none when the chooser was not confirmed.
    using FolderChooser = std::function<std::optional<std::vector<std::string>>(QWidget* parent)>;

    TerminalProjectImportView(std::shared_ptr<TerminalWorkspace> workspace, QWidget* parent = nullptr);
    ~TerminalProjectImportView() override;

    // State, as the sheet shows it.
    [[nodiscard]] bool isScanning() const { return scanning_; }
    [[nodiscard]] const std::vector<TerminalProjectImportCandidate>& candidates() const { return candidates_; }
    [[nodiscard]] const std::set<std::string>& selected() const { return selected_; }
    [[nodiscard]] std::optional<std::string> errorMessage() const { return error_; }
    [[nodiscard]] std::set<std::string> existingDirectories() const;
    [[nodiscard]] bool isAlreadyAdded(const TerminalProjectImportCandidate& candidate) const;
    [[nodiscard]] std::vector<TerminalProjectImportCandidate> visibleCandidates() const;
    [[nodiscard]] std::vector<TerminalProjectImportCandidate> selectedCandidates() const;

    // The controls, for the window's tests.
    [[nodiscard]] QComboBox* sourcePicker() const { return source_; }
    [[nodiscard]] QLineEdit* searchField() const { return query_; }
    [[nodiscard]] QPushButton* selectVisibleButton() const { return selectVisible_; }
    [[nodiscard]] QPushButton* clearButton() const { return clear_; }
    [[nodiscard]] QPushButton* chooseFolderButton() const { return choose_; }
    [[nodiscard]] QPushButton* confirmButton() const { return confirm_; }
    [[nodiscard]] QCheckBox* candidateToggle(const std::string& directory) const;

    // Waits for the scans still running (of any sheet, also closed ones): each ends by posting
    // to the application object, so the application waits before it goes.
    static void waitForScans();

    // Takes over a scan's result (the background scan hands it here on the main thread).
    void applyScan(const TerminalProjectImportResult& result);
    void selectVisible();
    void clearSelection();
    void setSelected(const std::string& directory, bool on);
    void chooseFolders();
    void confirmImport();
    // Replaces the platform's folder chooser.
    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

private:
    void startScan();
    void scheduleRefresh();
    void refresh();
    [[nodiscard]] std::optional<TerminalProjectImportSource> sourceFilter() const;

    std::shared_ptr<TerminalWorkspace> workspace_;
    std::vector<TerminalProjectImportCandidate> candidates_;
    std::set<std::string> selected_;
    bool scanning_ = true;
    std::int64_t skipped_ = 0;
    bool truncated_ = false;
    std::optional<std::string> error_;
    FolderChooser chooser_;
    // Shared with the background scan, which drops its result once the sheet is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    DeferredRebuild refresh_{this, [this] { refresh(); }};

    QComboBox* source_ = nullptr;
    QLineEdit* query_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* listHeader_ = nullptr;
    QLabel* found_ = nullptr;
    QPushButton* selectVisible_ = nullptr;
    QPushButton* clear_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* skippedLine_ = nullptr;
    QLabel* truncatedLine_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    Signal<>::Connection workspaceChanges_;
};

} // namespace corvane::ui
