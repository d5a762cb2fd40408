/*
 * Builds the dialog that names a new project or renames an existing one, and turns Save into one
 * call on the workspace. Whether a project id was given decides the mode for the dialog's whole
 * life: its title, whether there is a folder field, and which call is made. Typing a name
 * re-evaluates whether Save is enabled, and save() relies on that state before it reads the
 * fields.
 */
#include "app/ui/projects/TerminalProjectEditor.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/ui/SkinStyle.h"
#include "runtime-core/text/UnicodeText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Text that is not valid UTF-8 comes back empty and so counts as blank. The result is copied into
// its own string because a view into utf8 would dangle after the return.
std::string trimmed(const QString& value)
{
    const std::string utf8 = value.toStdString();
    return std::string(text::isValidUtf8(utf8) ? text::trimmed(utf8) : std::string_view{});
}

} // namespace

TerminalProjectEditor::TerminalProjectEditor(std::shared_ptr<TerminalWorkspace> workspace,
                                             std::optional<Uuid> projectID, QWidget* parent)
    : QDialog(parent), workspace_(std::move(workspace)), projectID_(projectID)
{
    setObjectName(QStringLiteral("project-editor"));
    setWindowTitle(text(isRenaming() ? "project.rename" : "project.create"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* title = new QLabel(windowTitle(), this);
    title->setFont(scaledFont(title->font(), 1.1, QFont::DemiBold));
    column->addWidget(title);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("project-name"));
    name_->setPlaceholderText(text("project.name"));
    column->addWidget(name_);
    // In rename mode directory_ stays null, so code that reads it must test it first.
    if (!isRenaming()) {
        directory_ = new QLineEdit(this);
        directory_->setObjectName(QStringLiteral("project-directory"));
        directory_->setPlaceholderText(text("project.directory"));
        column->addWidget(directory_);
    }

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("project-editor-error"));
    error_->setWordWrap(true);
    error_->setFont(scaledFont(error_->font(), 0.85));
    error_->setStyleSheet(QStringLiteral("color: red;"));
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(text("action.cancel"), this);
    cancel_->setAutoDefault(false);
    QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    save_ = new QPushButton(text("project.save"), this);
    save_->setObjectName(QStringLiteral("project-save"));
    save_->setDefault(true);
    QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // Rename starts from the project's current name; a project gone meanwhile leaves it empty.
    if (projectID_) {
        const auto& projects = workspace_->projectLayout().projects;
        const auto it = std::find_if(projects.begin(), projects.end(),
                                     [&](const auto& p) { return p.id == *projectID_; });
        if (it != projects.end())
            name_->setText(QString::fromStdString(it->name));
    }
    // Connected after the prefill, so setText() above does not trigger it; the direct call below
    // sets the button's first state.
    QObject::connect(name_, &QLineEdit::textChanged, this, [this] { refreshSave(); });
    refreshSave();
}

// A name of three spaces trims to nothing and keeps Save disabled.
void TerminalProjectEditor::refreshSave() { save_->setEnabled(!trimmed(name_->text()).empty()); }

void TerminalProjectEditor::showError(std::string message)
{
    // The label takes its text before the message is moved from. The width is fixed, so
    // adjustSize() changes just the height.
    error_->setText(QString::fromStdString(message));
    error_->show();
    errorMessage_ = std::move(message);
    adjustSize();
}

void TerminalProjectEditor::save()
{
    // save() is public and can run without a click, so the button's state also guards against a
    // blank name here.
    if (!save_->isEnabled())
        return;
    const std::string name = name_->text().toStdString();
    try {
        if (!projectID_) {
            // The folder is checked before the name, and stored as typed (a tilde stays).
            const std::string folder = directory_ ? trimmed(directory_->text()) : std::string();
            // An empty folder skips this check and is passed on as none.
            if (!folder.empty() && !TerminalWorkingDirectory::normalized(folder)) {
                showError(L10n::string("project.invalid_directory"));
                return;
            }
            (void)workspace_->createProject(name, folder.empty() ? std::nullopt : std::optional(folder));
        } else {
            workspace_->renameProject(*projectID_, name);
        }
    } catch (const std::exception&) {
        // A failed create and a failed rename both end here, with the dialog still open.
        showError(L10n::string("project.invalid_layout"));
        return;
    }
    accept();
}

} // namespace corvane::ui
