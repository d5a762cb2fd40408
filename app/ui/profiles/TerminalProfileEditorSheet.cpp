/*
 * Builds the modal dialog that edits a terminal profile. The controls are filled from model_ and
 * write each edit straight back to it, so the model holds the current values and nothing is
 * gathered from the widgets on saving. refresh() then derives from the model which optional groups
 * show and whether Save is enabled. Save, Cancel and Escape only call the model, which was given
 * the caller's handlers; the dialog does not close itself here, so that is left to those handlers.
 */
#include "app/ui/profiles/TerminalProfileEditorSheet.h"

#include "app/model/EnumCases.h"
#include "app/model/L10n.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString localized(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Made without a parent; the layout it is added to hands it to the dialog.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A monospaced 12-point editor outlined by a thin rounded line.
QPlainTextEdit* multiLineEditor(const char* objectName, int height, const std::string& text)
{
    // The text goes in through the constructor, before a caller can connect textChanged, so
    // filling the editor does not write back to the model.
    auto* editor = new QPlainTextEdit(QString::fromStdString(text));
    editor->setObjectName(objectName);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    editor->setFont(font);
    editor->setFixedHeight(height);
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 0.3); "
                                         "border-radius: 6px; }"));
    return editor;
}

QLineEdit* lineField(const char* objectName, const std::string& text, const QString& placeholder)
{
    auto* field = new QLineEdit(QString::fromStdString(text));
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace

// The handlers are moved into the model, and model_ is initialised before the body runs, so the
// controls below read their starting values from it rather than from the profile.
TerminalProfileEditorSheet::TerminalProfileEditorSheet(const TerminalProfile& profile,
                                                       TerminalProfileEditorModel::CancelHandler onCancel,
                                                       TerminalProfileEditorModel::SaveHandler onSave, QWidget* parent)
    : QDialog(parent), model_(profile, std::move(onCancel), std::move(onSave))
{
    setObjectName(QStringLiteral("profileEditor"));
    setModal(true);
    setWindowTitle(localized("profile.editor.title"));
    // The size is fixed, so a column of fields that grows too tall scrolls instead of enlarging
    // the dialog.
    setFixedSize(520, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(0);

    auto* title = new QLabel(localized("profile.editor.title"));
    title->setObjectName(QStringLiteral("title"));
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() + 1);
    title->setFont(headline);
    outer->addWidget(title);
    outer->addSpacing(12);
    outer->addWidget(divider());

    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);

    name_ = lineField("name", model_.name, localized("profile.name.placeholder"));
    // The name is one of the inputs followed by refresh(), so the Save button is judged again on
    // each keystroke.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.name = text.toStdString();
        refresh();
    });
    column->addWidget(group("profile.name", name_, nullptr));

    auto* segments = new QWidget;
    segments->setObjectName(QStringLiteral("shell"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    shells_ = new QButtonGroup(this);
    shells_->setExclusive(true);
    // Button ids are positions in allCasesOf<ProfileShellKind>(): the third segment gets id 2, and
    // a click on it reads element 2 back. Both loops of thought rest on the same order, so ids
    // must stay consecutive from 0.
    int index = 0;
    for (const auto kind : allCasesOf<ProfileShellKind>()) {
        auto* segment = new QToolButton;
        // Only a pointer is passed to fromUtf8, which reads up to a null byte, so the text from
        // toString has to be null-terminated.
        segment->setObjectName(QStringLiteral("shell.") + QString::fromUtf8(toString(kind).data()));
        segment->setText(localized(titleKey(kind)));
        segment->setCheckable(true);
        segment->setChecked(kind == model_.shell);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        shells_->addButton(segment, index++);
        segmentRow->addWidget(segment);
    }
    // idClicked reports clicks by the user, not setChecked calls from code.
    connect(shells_, &QButtonGroup::idClicked, this, [this](int id) {
        model_.shell = allCasesOf<ProfileShellKind>()[static_cast<std::size_t>(id)];
        refresh();
    });
    column->addWidget(group("profile.shell", segments, nullptr));

    auto* customShellPath = lineField("customShellPath", model_.customShellPath,
                                      QStringLiteral("/opt/homebrew/bin/nu"));
    // These edits are stored without calling refresh(), so group visibility and the Save button
    // are not judged again while the path is typed.
    connect(customShellPath, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.customShellPath = text.toStdString(); });
    // The whole group is kept in a member so that refresh() can hide the title, field and help
    // text together.
    customShellPathGroup_ = group("profile.shell.custom_path", customShellPath, "profile.shell.custom_path.help");
    customShellPathGroup_->setObjectName(QStringLiteral("customShellPathGroup"));
    column->addWidget(customShellPathGroup_);

    promptStyle_ = new QComboBox;
    promptStyle_->setObjectName(QStringLiteral("promptStyle"));
    for (const auto style : allCasesOf<PromptStyle>())
        promptStyle_->addItem(localized(titleKey(style)), QString::fromUtf8(toString(style).data()));
    // The enum value itself serves as the index, so the enumerators must count up from 0 in the
    // order of allCasesOf<PromptStyle>(). Set before the connect below, so it does not reach the
    // handler.
    promptStyle_->setCurrentIndex(static_cast<int>(model_.promptStyle));
    connect(promptStyle_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The combo box reports -1 when no item is current; cast to size_t, that would index far
        // past the end.
        if (i < 0)
            return;
        model_.promptStyle = allCasesOf<PromptStyle>()[static_cast<std::size_t>(i)];
        refresh();
    });
    column->addWidget(group("profile.prompt", promptStyle_, "profile.prompt.help"));

    auto* customPrompt = multiLineEditor("customPrompt", 54, model_.customPrompt);
    // This signal carries no text, so the lambda captures the editor and reads the whole content
    // on each change.
    connect(customPrompt, &QPlainTextEdit::textChanged, this,
            [this, customPrompt] { model_.customPrompt = customPrompt->toPlainText().toStdString(); });
    customPromptGroup_ = group("profile.prompt.custom", customPrompt, "profile.prompt.custom.help");
    customPromptGroup_->setObjectName(QStringLiteral("customPromptGroup"));
    column->addWidget(customPromptGroup_);

    auto* workingDirectory = lineField("workingDirectory", model_.workingDirectory, QStringLiteral("~/Projects"));
    connect(workingDirectory, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.workingDirectory = text.toStdString(); });
    column->addWidget(group("profile.working_directory", workingDirectory, "profile.working_directory.help"));

    auto* environment = multiLineEditor("environment", 76, model_.environmentText);
    connect(environment, &QPlainTextEdit::textChanged, this,
            [this, environment] { model_.environmentText = environment->toPlainText().toStdString(); });
    column->addWidget(group("profile.environment", environment, "profile.environment.help"));

    auto* startup = multiLineEditor("startup", 62, model_.startupText);
    connect(startup, &QPlainTextEdit::textChanged, this,
            [this, startup] { model_.startupText = startup->toPlainText().toStdString(); });
    column->addWidget(group("profile.startup", startup, "profile.startup.help"));

    makeDefault_ = new QCheckBox(localized("profile.make_default"));
    makeDefault_->setObjectName(QStringLiteral("makeDefault"));
    makeDefault_->setChecked(model_.makeDefault);
    // The model decides whether the box may be changed; when it may not, the box still shows the
    // current value.
    makeDefault_->setEnabled(model_.canChangeMakeDefault());
    makeDefault_->setToolTip(localized("profile.make_default.help"));
    connect(makeDefault_, &QCheckBox::toggled, this, [this](bool on) { model_.makeDefault = on; });
    column->addWidget(makeDefault_);
    // Takes up spare height at the bottom, so the groups stay together at the top when optional
    // ones are hidden.
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    // Lets the column follow the width of the viewport; without it the fields would keep their own
    // size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(fields);
    // Stretch 1 gives the scroll area all leftover height, which keeps the title and the buttons
    // in place.
    outer->addWidget(scroll, 1);
    outer->addWidget(divider());
    outer->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(localized("action.cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a QDialog are auto-default, so a focused Cancel would otherwise become the
    // default button and answer Enter in place of Save.
    cancel->setAutoDefault(false);
    save_ = new QPushButton(localized("action.save"));
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    outer->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] { model_.cancel(); });
    connect(save_, &QPushButton::clicked, this, [this] { model_.save(); });
    // Has to come after both optional groups and save_ are made, since refresh() uses those
    // pointers unchecked; it sets their first state.
    refresh();
}

// Stacks a small title, the control and, unless helpKey is null, a wrapped help line. The control
// is reparented to the returned box, which itself has no parent until the caller adds it to a
// layout.
QWidget* TerminalProfileEditorSheet::group(const char* titleKey, QWidget* control, const char* helpKey)
{
    auto* box = new QWidget;
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* title = new QLabel(localized(titleKey));
    QFont caption = title->font();
    caption.setPointSizeF(caption.pointSizeF() - 1);
    caption.setWeight(QFont::Medium);
    title->setFont(caption);
    lines->addWidget(title);
    lines->addWidget(control);
    if (helpKey != nullptr) {
        auto* help = new QLabel(localized(helpKey));
        help->setWordWrap(true);
        QFont small = help->font();
        small.setPointSizeF(small.pointSizeF() - 2);
        help->setFont(small);
        help->setForegroundRole(QPalette::PlaceholderText);
        lines->addWidget(help);
    }
    return box;
}

// Changes only widgets, never the model: text typed into a group that is then hidden stays in the
// model and is there again when the group returns. Call it after any model change that these three
// queries depend on, as nothing else updates them.
void TerminalProfileEditorSheet::refresh()
{
    customShellPathGroup_->setVisible(model_.showsCustomShellPath());
    customPromptGroup_->setVisible(model_.showsCustomPrompt());
    save_->setEnabled(model_.canSave());
}

// Escape and the window's close button cancel like the Cancel button.
void TerminalProfileEditorSheet::reject() { model_.cancel(); }

} // namespace corvane::ui
