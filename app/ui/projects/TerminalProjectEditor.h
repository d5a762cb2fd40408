#pragma once

#include "app/model/workspace/TerminalWorkspace.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <variant>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

// What the project editor sheet is opened for: a new project, or renaming one.
struct TerminalProjectEditorPresentation {
    struct Create {
        bool operator==(const Create&) const = default;
    };
    struct Rename {
        Uuid projectID;
        bool operator==(const Rename&) const = default;
    };
    std::variant<Create, Rename> mode = Create{};

    [[nodiscard]] static TerminalProjectEditorPresentation create() { return {Create{}}; }
    [[nodiscard]] static TerminalProjectEditorPresentation rename(const Uuid& id) { return {Rename{id}}; }
    // The project to rename; none when creating.
    [[nodiscard]] std::optional<Uuid> projectID() const
    {
        if (const auto* r = std::get_if<Rename>(&mode))
            return r->projectID;
        return std::nullopt;
    }
    bool operator==(const TerminalProjectEditorPresentation&) const = default;
};

// The sheet that creates a project (a name and an optional folder) or renames one. Changes
// nothing itself: Save calls the workspace's createProject or renameProject, and the sheet
// closes after a Save that succeeded; a refusal shows its message and keeps what was typed.
class TerminalProjectEditor : public QDialog {
public:
    static constexpr int sheetWidth = 360;

    // Create mode without a project id, rename mode with one.
    TerminalProjectEditor(std::shared_ptr<TerminalWorkspace> workspace, std::optional<Uuid> projectID,
                          QWidget* parent = nullptr);

    [[nodiscard]] bool isRenaming() const { return projectID_.has_value(); }
    [[nodiscard]] QLineEdit* nameField() const { return name_; }
    // None in rename mode.
    [[nodiscard]] QLineEdit* directoryField() const { return directory_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
    // The message shown above the buttons; none while there is none.
    [[nodiscard]] std::optional<std::string> errorMessage() const { return errorMessage_; }

    void save();

private:
    void refreshSave();
    void showError(std::string message);

    std::shared_ptr<TerminalWorkspace> workspace_;
    std::optional<Uuid> projectID_;
    std::optional<std::string> errorMessage_;
    QLineEdit* name_ = nullptr;
    QLineEdit* directory_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace corvane::ui
