/*
 * Draws a side panel that lists the selected terminal tab's command blocks and lets the user
 * filter, copy, stage, explain and export them. The user's choices live in state_: widget handlers
 * write them there, and refresh carries the state back to the widgets and builds the list anew.
 * Changes from outside, such as another tab, new blocks or changed preferences, go through
 * scheduleRefresh, which joins a burst of them into one drawing. The constructor has to run build
 * before the first refresh, because refresh uses the widgets made there. Callbacks that may arrive
 * late first test a weak pointer to alive_.
 */
#include "app/ui/inspector/CommandInspectorView.h"

#include "app/features/ai/AIExplainClient.h"
#include "app/features/learned/RunbookMarkdownExporter.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/inspector/CommandBlockCard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Looks the key up in the string table at the time of the call, so labels set in build keep the
// language that was in force when the panel was made.
QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }
QString qs(const std::string& value) { return QString::fromStdString(value); }

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.45);"));
    return line;
}

QCheckBox* optionBox(std::string_view key, QWidget* parent)
{
    auto* box = new QCheckBox(text(key), parent);
    box->setToolTip(text(key));
    box->setFont(scaledFont(box->font(), 0.85));
    return box;
}

} // namespace

// The order matters: build creates the widgets, then the outside signals are connected, then the
// selected tab is observed, and only then does refresh fill the widgets. A refresh before build
// would use widget pointers that do not exist yet.
CommandInspectorView::CommandInspectorView(std::shared_ptr<TerminalWorkspace> workspace,
                                           TerminalPreferences& preferences, std::function<void()> close,
                                           QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), preferences_(preferences), close_(std::move(close))
{
    setObjectName(QStringLiteral("command-inspector-panel"));
    setFixedWidth(panelWidth);
    // The save dialog is a stored function, so it can be replaced without touching saveRunbook. It
    // answers with no value when the user cancels or no file is selected, and saveRunbook then
    // writes nothing.
    chooseSaveLocation = [this](const std::string& suggestedName) -> std::optional<std::string> {
        QFileDialog dialog(this, text("runbook.save_title"), QString(), QStringLiteral("Markdown (*.md)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("md"));
        dialog.setLabelText(QFileDialog::Accept, text("runbook.save"));
        dialog.selectFile(qs(suggestedName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
    build();
    // A new selection needs both steps: observeSelection moves the signal connections to the new
    // tab, and the scheduled refresh draws that tab's blocks. Without the first step the panel
    // would go on following the former tab.
    selectionChanges_ = workspace_->selectedID.changes().connect([this](const std::optional<Uuid>&) {
        observeSelection();
        scheduleRefresh();
    });
    // The drawing is put off to a later pass of the event loop, so it reads the preferences after
    // the change even if the signal is raised before the new value is stored.
    preferenceChanges_ = preferences_.objectWillChange.connect([this] { scheduleRefresh(); });
    observeSelection();
    refresh();
}

// Pending callbacks test whether alive_ can still be locked, not the bool inside it. They hold
// only weak pointers, so the release of this member is what turns them into no-ops.
CommandInspectorView::~CommandInspectorView() { *alive_ = false; }

// Follows the selected tab's block and history search signals. The constructor calls it once, and
// each selection change calls it again.
void CommandInspectorView::observeSelection()
{
    // Both connections are emptied before the test for a tab, so that with no tab selected the
    // panel keeps nothing of the former one.
    blockChanges_ = {};
    historyChanges_ = {};
    if (auto tab = selected()) {
        blockChanges_ = tab->commands().commandBlocksChanged.connect([this] { scheduleRefresh(); });
        historyChanges_ = tab->commands().historySearchSnapshotChanged.connect([this] { scheduleRefresh(); });
    }
}

// Joins many change signals into one drawing. The first call sets the flag and queues a zero
// timer; further calls return at once until that timer fires. Twenty block changes within one pass
// of the event loop thus lead to one refresh, not twenty rebuilt lists.
void CommandInspectorView::scheduleRefresh()
{
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    // With the panel as context object Qt drops the timer when the panel is destroyed; the weak
    // pointer is a second guard for the same case.
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.lock())
            return;
        // Cleared before the drawing, not after it, so that a change reported while refresh runs
        // can queue another one instead of being lost.
        refreshScheduled_ = false;
        refresh();
    });
}

// Creates the widgets once and connects them; text and visibility that depend on the tab or the
// state are left to refresh. A handler that calls refresh must not fire in here, since refresh
// also uses widgets created further down.
void CommandInspectorView::build()
{
    const auto skin = preferences_.skin();
    const QColor ink = primaryTextColor(skin.isDarkColorScheme());
    // The selectors are tied to the panel's object name and reach the labels, check boxes and tool
    // buttons inside it. A widget with a style sheet of its own, such as the icon in the accent
    // colour, wins over this one.
    setStyleSheet(QStringLiteral("QWidget#command-inspector-panel QLabel, QWidget#command-inspector-panel QCheckBox,"
                                 " QWidget#command-inspector-panel QToolButton { color: %1; }")
                      .arg(ink.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 8, 10);
    auto* icon = new QLabel(symbolGlyph(QStringLiteral("magnifyingglass")), header);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin.accent())));
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* title = new QLabel(text("command_inspector.title"), header);
    title->setFont(scaledFont(title->font(), 1.05, QFont::DemiBold));
    titles->addWidget(title);
    subtitle_ = new QLabel(header);
    subtitle_->setObjectName(QStringLiteral("inspector-subtitle"));
    subtitle_->setFont(scaledFont(subtitle_->font(), 0.85));
    titles->addWidget(subtitle_);
    headerRow->addLayout(titles, 1);
    auto* closeButton = makeSymbolButton(QStringLiteral("xmark"), text("action.close"), 28, 28, header);
    closeButton->setObjectName(QStringLiteral("inspector-close"));
    // The close function may be empty, in which case a click does nothing. The panel does not hide
    // or delete itself; that is left to whoever passed the function in.
    connect(closeButton, &QToolButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    headerRow->addWidget(closeButton);
    column->addWidget(header);
    column->addWidget(divider(this));

    // Controls.
    auto* controls = new QWidget(this);
    auto* stack = new QVBoxLayout(controls);
    stack->setContentsMargins(12, 10, 12, 10);
    stack->setSpacing(8);
    search_ = new QLineEdit(controls);
    search_->setObjectName(QStringLiteral("inspector-search"));
    search_->setPlaceholderText(text("command_inspector.search_placeholder"));
    search_->setClearButtonEnabled(true);
    // The list is drawn at once with each change of the text rather than scheduled. refresh never
    // writes to this field, so the query only ever flows from the field into the state.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& value) {
        state_.query = value.toStdString();
        refresh();
    });
    stack->addWidget(search_);

    auto* switches = new QHBoxLayout;
    failuresOnly_ = optionBox("command_inspector.failures_only", controls);
    // toggled also fires when refresh sets the box from the state. That ends after one round,
    // because the state and the box agree by then and refresh leaves the box alone.
    connect(failuresOnly_, &QCheckBox::toggled, this, [this](bool on) {
        state_.failuresOnly = on;
        refresh();
    });
    switches->addWidget(failuresOnly_);
    switches->addStretch(1);
    advancedButton_ = new QToolButton(controls);
    advancedButton_->setObjectName(QStringLiteral("inspector-advanced"));
    advancedButton_->setAutoRaise(true);
    advancedButton_->setFont(scaledFont(advancedButton_->font(), 0.92, QFont::Medium));
    advancedButton_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin.accent())));
    connect(advancedButton_, &QToolButton::clicked, this, [this] { toggleAdvancedControls(); });
    switches->addWidget(advancedButton_);
    stack->addLayout(switches);

    // The advanced section.
    advanced_ = new QWidget(controls);
    advanced_->setObjectName(QStringLiteral("inspector-advanced-section"));
    auto* advancedColumn = new QVBoxLayout(advanced_);
    advancedColumn->setContentsMargins(0, 0, 0, 0);
    advancedColumn->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Pairs each label with the state field it switches, so one loop can serve all four boxes. The
    // order is relied on elsewhere: refresh addresses the third and fourth entries as options_[2]
    // and options_[3].
    const std::pair<std::string_view, bool CommandInspectorState::*> optionSpecs[] = {
        {"runbook.redact_sensitive", &CommandInspectorState::redactSensitiveData},
        {"runbook.include_replay_script", &CommandInspectorState::includeReplayScript},
        {"runbook.parameterize_paths", &CommandInspectorState::parameterizeReplayScript},
        {"runbook.confirm_each_step", &CommandInspectorState::confirmReplaySteps},
    };
    for (int i = 0; i < 4; ++i) {
        auto* box = optionBox(optionSpecs[i].first, advanced_);
        box->setMinimumWidth(124);
        // Set before the signal is connected: a toggled signal at this point would run refresh
        // while later widgets are still missing.
        box->setChecked(state_.*optionSpecs[i].second);
        // Copied into the closure because optionSpecs is local to build and gone by the time the
        // user clicks.
        const auto member = optionSpecs[i].second;
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            state_.*member = on;
            refresh();
        });
        options_[i] = box;
        // Two boxes to a row: index 1 goes to row 0, column 1, and index 2 to row 1, column 0. The
        // two replay options therefore share the second row, which empties when refresh hides
        // them.
        grid->addWidget(box, i / 2, i % 2);
    }
    advancedColumn->addLayout(grid);

    variables_ = new QFrame(advanced_);
    variables_->setObjectName(QStringLiteral("runbook-variables"));
    ViewColor fill = skin.controlFill();
    fill.alpha *= 0.72;
    variables_->setStyleSheet(
        QStringLiteral("QFrame#runbook-variables { background: %1; border-radius: 7px; }").arg(cssColor(fill)));
    auto* variablesColumn = new QVBoxLayout(variables_);
    variablesColumn->setContentsMargins(6, 6, 6, 6);
    variablesColumn->setSpacing(4);
    auto* variablesHeader = new QHBoxLayout;
    auto* variablesTitle = new QLabel(text("runbook.variables"), variables_);
    variablesTitle->setFont(scaledFont(variablesTitle->font(), 0.85, QFont::DemiBold));
    variablesHeader->addWidget(variablesTitle);
    variablesHeader->addStretch(1);
    auto* reset = makeSymbolButton(QStringLiteral("arrow.counterclockwise"), text("runbook.reset_variables"), 16, 16,
                                   variables_);
    reset->setObjectName(QStringLiteral("runbook-reset-variables"));
    connect(reset, &QToolButton::clicked, this, [this] { resetReplayVariables(); });
    variablesHeader->addWidget(reset);
    variablesColumn->addLayout(variablesHeader);
    auto* fields = new QHBoxLayout;
    homePath_ = new QLineEdit(variables_);
    homePath_->setPlaceholderText(text("runbook.home_path"));
    workdir_ = new QLineEdit(variables_);
    workdir_->setPlaceholderText(text("runbook.workdir_path"));
    // This handler also runs when refresh itself writes to the field, which makes refresh call
    // itself. The comparison there stops the nesting as soon as the field and the state hold the
    // same text.
    connect(homePath_, &QLineEdit::textChanged, this, [this](const QString& value) {
        state_.runbookHomePath = value.toStdString();
        refresh();
    });
    connect(workdir_, &QLineEdit::textChanged, this, [this](const QString& value) {
        state_.runbookWorkingDirectory = value.toStdString();
        refresh();
    });
    fields->addWidget(homePath_);
    fields->addWidget(workdir_);
    variablesColumn->addLayout(fields);
    defaults_ = new QLabel(variables_);
    defaults_->setObjectName(QStringLiteral("runbook-variable-defaults"));
    defaults_->setFont(scaledFont(defaults_->font(), 0.82));
    defaults_->setWordWrap(true);
    variablesColumn->addWidget(defaults_);
    advancedColumn->addWidget(variables_);

    auto* scopeRow = new QHBoxLayout;
    scopeRow->setSpacing(0);
    auto* scopeTitle = new QLabel(text("ai_explain.context_scope"), advanced_);
    scopeTitle->setFont(scaledFont(scopeTitle->font(), 0.85));
    scopeRow->addWidget(scopeTitle);
    scopeRow->addSpacing(6);
    scope_ = new QButtonGroup(advanced_);
    scope_->setExclusive(true);
    // Makes one segment for each entry of the enum table, so a new table entry gets its button
    // here by itself. It also needs a text under the key ai_explain.context_scope followed by its
    // raw name.
    for (const auto& [scope, raw] : EnumTable<AIExplainContextScope>::entries) {
        auto* segment = new QToolButton(advanced_);
        segment->setCheckable(true);
        segment->setText(qs(L10n::string("ai_explain.context_scope." + std::string(raw))));
        segment->setObjectName(QStringLiteral("scope-") + qs(std::string(raw)));
        segment->setFont(scaledFont(segment->font(), 0.85));
        segment->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border: 1px solid %2; padding: 2px 8px; }"
                           " QToolButton:checked { background: %3; }")
                .arg(cssColor(skin.controlFill()), cssColor(skin.hairline()), cssColor(skin.selectionFill())));
        segment->setChecked(scope == state_.aiContextScope);
        // The button's id is the enum's own number, which lets the click handler cast the id
        // straight back to the scope.
        scope_->addButton(segment, static_cast<int>(scope));
        scopeRow->addWidget(segment);
    }
    // idClicked comes from user clicks, not from setChecked, so the initial choice above does not
    // pass through here. The scope is only stored, and no drawing follows.
    connect(scope_, &QButtonGroup::idClicked, this,
            [this](int id) { state_.aiContextScope = static_cast<AIExplainContextScope>(id); });
    scopeRow->addStretch(1);
    advancedColumn->addLayout(scopeRow);

    note_ = new QPlainTextEdit(advanced_);
    note_->setObjectName(QStringLiteral("runbook-note"));
    note_->setPlaceholderText(text("runbook.note_placeholder"));
    note_->setFont(scaledFont(note_->font(), 0.85));
    // Room for two lines of text plus 12 pixels for frame and margins: with a line spacing of 15
    // the field is 42 pixels high. Longer notes scroll inside it.
    note_->setFixedHeight(2 * QFontMetrics(note_->font()).lineSpacing() + 12);
    // Only stores the text. Nothing in the panel shows the note elsewhere, and runbookMarkdown
    // reads it from the state when a runbook is made.
    connect(note_, &QPlainTextEdit::textChanged, this,
            [this] { state_.runbookNote = note_->toPlainText().toStdString(); });
    advancedColumn->addWidget(note_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Each button names the member function it runs. The loop copies that pointer into the click
    // closure, since the table does not outlive build.
    const struct {
        const char* key;
        const char* symbol;
        void (CommandInspectorView::*action)();
    } buttonSpecs[] = {
        {"runbook.copy", "doc.on.doc", &CommandInspectorView::copyRunbook},
        {"runbook.save", "square.and.arrow.down", &CommandInspectorView::saveRunbook},
        {"runbook.copy_replay", "play.rectangle", &CommandInspectorView::copyReplayScript},
    };
    for (const auto& spec : buttonSpecs) {
        auto* button = new QToolButton(advanced_);
        button->setObjectName(QStringLiteral("runbook-button"));
        button->setText(symbolGlyph(QString::fromLatin1(spec.symbol)) + QStringLiteral(" ") + text(spec.key));
        button->setFont(scaledFont(button->font(), 0.85, QFont::Medium));
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 7px; padding: 4px 8px; }")
                                  .arg(cssColor(skin.controlFill())));
        const auto action = spec.action;
        connect(button, &QToolButton::clicked, this, [this, action] { (this->*action)(); });
        buttons->addWidget(button);
        // Kept so that refresh can disable these buttons together while there are no blocks to
        // export.
        runbookButtons_.push_back(button);
    }
    buttons->addStretch(1);
    advancedColumn->addLayout(buttons);

    sensitive_ = new QFrame(advanced_);
    sensitive_->setObjectName(QStringLiteral("sensitive-notice"));
    sensitive_->setStyleSheet(cardStyle(sensitive_->objectName(), skin, 8));
    auto* sensitiveRow = new QHBoxLayout(sensitive_);
    sensitiveRow->setContentsMargins(8, 8, 8, 8);
    auto* shield = new QLabel(symbolGlyph(QStringLiteral("exclamationmark.shield")), sensitive_);
    shield->setStyleSheet(QStringLiteral("color: orange;"));
    sensitiveRow->addWidget(shield);
    sensitiveText_ = new QLabel(sensitive_);
    sensitiveText_->setFont(scaledFont(sensitiveText_->font(), 0.82));
    sensitiveText_->setWordWrap(true);
    sensitiveRow->addWidget(sensitiveText_, 1);
    advancedColumn->addWidget(sensitive_);
    stack->addWidget(advanced_);

    notice_ = new QLabel(controls);
    notice_->setObjectName(QStringLiteral("inspector-notice"));
    notice_->setFont(scaledFont(notice_->font(), 0.85));
    notice_->setWordWrap(true);
    stack->addWidget(notice_);

    // The explanation area.
    explanation_ = new QFrame(controls);
    // Belongs to the controls and not to the advanced section, so an explanation stays in view
    // when that section is folded.
    explanation_->setObjectName(QStringLiteral("ai-explanation"));
    explanation_->setStyleSheet(cardStyle(explanation_->objectName(), skin, 8));
    auto* explanationColumn = new QVBoxLayout(explanation_);
    explanationColumn->setContentsMargins(9, 9, 9, 9);
    auto* explanationHeader = new QHBoxLayout;
    auto* explanationTitle = new QLabel(
        symbolGlyph(QStringLiteral("sparkles")) + QStringLiteral(" ") + text("ai_explain.title"), explanation_);
    explanationTitle->setFont(scaledFont(explanationTitle->font(), 0.92, QFont::DemiBold));
    explanationTitle->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin.accent())));
    explanationHeader->addWidget(explanationTitle);
    explanationHeader->addStretch(1);
    explanationProgress_ = new QLabel(QStringLiteral("\u22EF"), explanation_);
    explanationProgress_->setObjectName(QStringLiteral("ai-explanation-progress"));
    explanationHeader->addWidget(explanationProgress_);
    explanationClose_ = makeSymbolButton(QStringLiteral("xmark"), text("action.close"), 20, 20, explanation_);
    explanationClose_->setObjectName(QStringLiteral("ai-explanation-close"));
    connect(explanationClose_, &QToolButton::clicked, this, [this] { closeExplanation(); });
    explanationHeader->addWidget(explanationClose_);
    explanationColumn->addLayout(explanationHeader);
    explainedCommand_ = new QLabel(explanation_);
    explainedCommand_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    explainedCommand_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    explanationColumn->addWidget(explainedCommand_);
    explanationText_ = new QLabel(explanation_);
    explanationText_->setObjectName(QStringLiteral("ai-explanation-text"));
    explanationText_->setWordWrap(true);
    explanationText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    explanationText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* explanationScroll = new QScrollArea(explanation_);
    explanationScroll->setWidgetResizable(true);
    explanationScroll->setFrameShape(QFrame::NoFrame);
    explanationScroll->setMaximumHeight(180);
    // The scroll area takes the label over and puts it under its viewport. refreshExplanation
    // counts on this nesting when it climbs two parents from the label to reach the scroll area.
    explanationScroll->setWidget(explanationText_);
    explanationScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    explanationColumn->addWidget(explanationScroll);
    explanationStatus_ = new QLabel(explanation_);
    explanationStatus_->setObjectName(QStringLiteral("ai-explanation-status"));
    explanationStatus_->setFont(scaledFont(explanationStatus_->font(), 0.85));
    explanationColumn->addWidget(explanationStatus_);
    stack->addWidget(explanation_);
    column->addWidget(controls);
    column->addWidget(divider(this));

    listHost_ = new QWidget(this);
    listHost_->setObjectName(QStringLiteral("inspector-list-area"));
    // The layout holds one widget at a time, either the scrolling list or the empty state;
    // refreshList exchanges them.
    listLayout_ = new QVBoxLayout(listHost_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(listHost_, 1);
}

// Brings the whole panel in line with state_ and the selected tab. It may run at any time after
// build, also from inside the handlers of the widgets it updates, so it must not write to an input
// whose value is already right. The tab is held for the length of the call, and session is null
// when none is selected.
void CommandInspectorView::refresh()
{
    const auto tab = selected();
    const auto* session = tab.get();
    subtitle_->setText(session ? qs(session->displayTitle()) : text("command_inspector.no_tab"));
    if (failuresOnly_->isChecked() != state_.failuresOnly)
        failuresOnly_->setChecked(state_.failuresOnly);

    advancedButton_->setText(
        text("command_inspector.advanced") + QStringLiteral(" ")
        + symbolGlyph(state_.showsAdvancedControls ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")));
    advancedButton_->setAccessibleDescription(
        text(state_.showsAdvancedControls ? "accessibility.expanded" : "accessibility.collapsed"));
    advanced_->setVisible(state_.showsAdvancedControls);
    // These two boxes refine the replay script and are hidden while it is not included. The
    // variables frame below needs both the script and its path parameters. Hiding leaves the
    // stored choices as they are.
    options_[2]->setVisible(state_.includeReplayScript);
    options_[3]->setVisible(state_.includeReplayScript);
    variables_->setVisible(state_.includeReplayScript && state_.parameterizeReplayScript);
    // Writing only on a difference keeps the cursor in place while the user types and ends the
    // nested calls. If both paths were changed in the state, setting the first one runs a nested
    // refresh, which sets the second; the next one finds both equal and goes through, and then the
    // outer calls finish.
    if (homePath_->text().toStdString() != state_.runbookHomePath)
        homePath_->setText(qs(state_.runbookHomePath));
    if (workdir_->text().toStdString() != state_.runbookWorkingDirectory)
        workdir_->setText(qs(state_.runbookWorkingDirectory));
    defaults_->setText(qs(state_.variableDefaultsText(session)));
    const bool hasRunbookBlocks = !state_.runbookBlocks(session).empty();
    for (auto* button : runbookButtons_)
        button->setEnabled(hasRunbookBlocks);
    const auto sensitiveText = state_.sensitiveNoticeText(session);
    sensitive_->setVisible(!sensitiveText.empty());
    sensitiveText_->setText(qs(sensitiveText));

    notice_->setText(qs(state_.copiedMessage));
    notice_->setVisible(!state_.copiedMessage.empty());
    refreshExplanation();
    refreshList(session);
}

// Shows one of three things: an error, the answer so far, or the loading line. An error goes
// first, even if part of an answer has already arrived. It is separate from refresh so that
// streamed text can be drawn without building the cards again.
void CommandInspectorView::refreshExplanation()
{
    const bool running = state_.explainingBlockID.has_value();
    explanation_->setVisible(running || !state_.aiExplanation.empty() || !state_.aiExplainError.empty());
    explanationProgress_->setVisible(running);
    // The close button and the progress mark take turns: while an explanation runs it cannot be
    // closed from here.
    explanationClose_->setVisible(!running);
    explainedCommand_->setVisible(!state_.explainedCommand.empty());
    explainedCommand_->setText(qs(state_.explainedCommand));
    // From the label to the viewport to the scroll area, as set up in build. The null test covers
    // a label without a parent.
    auto* scroll = explanationText_->parentWidget() ? explanationText_->parentWidget()->parentWidget() : nullptr;
    if (!state_.aiExplainError.empty()) {
        explanationText_->setText(qs(state_.aiExplainError));
        explanationText_->setStyleSheet(QStringLiteral("color: rgba(235, 60, 60, 0.88);"));
        explanationStatus_->hide();
    } else if (!state_.aiExplanation.empty()) {
        explanationText_->setText(qs(state_.aiExplanation));
        explanationText_->setStyleSheet(QString());
        explanationStatus_->setText(text("ai_explain.streaming"));
        // The same branch serves a running and a finished answer; once no block is being
        // explained, the streaming line goes away and the text stays.
        explanationStatus_->setVisible(running);
    } else {
        // With nothing running this branch is reached as well, but the whole area is hidden then,
        // so the loading line is not seen.
        explanationText_->clear();
        explanationStatus_->setText(text("ai_explain.loading"));
        explanationStatus_->show();
    }
    // Hidden without text, so that the loading state takes up no empty scroll space.
    if (scroll)
        scroll->setVisible(!explanationText_->text().isEmpty());
}

// Replaces the list area's content as a whole on each refresh instead of updating single cards.
// The new content is either an empty state with title and detail or a scrolling column of cards.
void CommandInspectorView::refreshList(const TerminalSession* tab)
{
    if (listContent_) {
        listLayout_->removeWidget(listContent_);
        // Deletion has to wait for the event loop, because the call may come from a button inside
        // this very content: a click on copy command leads through copyText and postNotice to
        // refresh and back here while the button is still sending its signal.
        listContent_->deleteLater();
        listContent_ = nullptr;
    }
    emptyTitle_.clear();
    const auto content = state_.listContent(tab);
    if (content != CommandInspectorState::ListContent::list) {
        // The texts for a tab that has no blocks at all; the two cases below replace them when no
        // tab is selected or when the filters leave nothing.
        std::string_view titleKey = "command_inspector.empty.title";
        std::string_view detailKey = "command_inspector.empty.detail";
        if (content == CommandInspectorState::ListContent::noTab) {
            titleKey = "command_inspector.no_tab.title";
            detailKey = "command_inspector.no_tab.detail";
        } else if (content == CommandInspectorState::ListContent::filteredEmpty) {
            titleKey = "command_inspector.empty.filtered.title";
            detailKey = "command_inspector.empty.filtered.detail";
        }
        emptyTitle_ = text(titleKey);
        auto* empty = new QWidget(listHost_);
        empty->setObjectName(QStringLiteral("inspector-empty-state"));
        auto* column = new QVBoxLayout(empty);
        // One part of the free height goes above and two parts below, so the message sits above
        // the middle: of 300 spare pixels about 100 are above it and 200 below.
        column->addStretch(1);
        auto* symbol = new QLabel(symbolGlyph(QStringLiteral("terminal")), empty);
        symbol->setFont(scaledFont(symbol->font(), 2.2));
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setEnabled(false);
        auto* title = new QLabel(emptyTitle_, empty);
        title->setFont(scaledFont(title->font(), 1.0, QFont::DemiBold));
        title->setAlignment(Qt::AlignCenter);
        auto* detail = new QLabel(text(detailKey), empty);
        detail->setFont(scaledFont(detail->font(), 0.85));
        detail->setAlignment(Qt::AlignCenter);
        detail->setWordWrap(true);
        detail->setEnabled(false);
        column->addWidget(symbol);
        column->addWidget(title);
        column->addWidget(detail);
        column->addStretch(2);
        listContent_ = empty;
        listLayout_->addWidget(empty);
        return;
    }

    auto* scroll = new QScrollArea(listHost_);
    scroll->setObjectName(QStringLiteral("inspector-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent; setWidget further down hands it to the scroll area, which then
    // owns it and its cards.
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("inspector-rows"));
    rows->setStyleSheet(QStringLiteral("QWidget#inspector-rows { background: transparent; }"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    const auto skin = preferences_.skin();
    // The history result comes before the blocks and is left out when the state has none. The
    // closure keeps its own copy for the copy button.
    if (const auto result = state_.historySearchResult(tab)) {
        column->addWidget(new HistorySearchResultCard(
            *result, skin, [this, r = *result] { copySnippet(r); }, rows));
    }
    // Each action holds a copy of its block, as the loop variable ends with its round. A click
    // therefore works on the block as it was drawn, even if the tab has moved on since.
    for (const auto& block : state_.filteredBlocks(tab)) {
        CommandBlockCard::Actions actions{
            .copyCommand = [this, block] { copyCommand(block); },
            .copyOutput = [this, block] { copyOutput(block); },
            .copyAIContext = [this, block] { copyAIContext(block); },
            .copyOutputSummary = [this, block] { copyOutputSummary(block); },
            .stageCommand = [this, block] { stageCommand(block); },
            .explainCommand = [this, block] { explain(block); },
        };
        // The comparison is false while nothing is being explained, so at most the card of the
        // running block is marked as explaining.
        column->addWidget(new CommandBlockCard(block, state_.cardContent(block), skin,
                                               state_.explainingBlockID == block.id, std::move(actions), rows));
    }
    column->addStretch(1);
    scroll->setWidget(rows);
    listContent_ = scroll;
    listLayout_->addWidget(scroll);
}

std::vector<CommandBlockCard*> CommandInspectorView::cards() const
{
    if (!listContent_)
        return {};
    // The cards carry no meta-object of their own: they are told apart by their C++ type.
    std::vector<CommandBlockCard*> out;
    // Searches the present content only. An earlier list that still waits for its deletion is not
    // found, and an empty state yields no cards.
    for (auto* widget : listContent_->findChildren<QWidget*>()) {
        if (auto* card = dynamic_cast<CommandBlockCard*>(widget))
            out.push_back(card);
    }
    return out;
}

// Empty while cards are listed, since refreshList clears the title first and sets it only for an
// empty state.
QString CommandInspectorView::emptyStateTitle() const { return emptyTitle_; }

// Shows a message for noticeMilliseconds. The timer hands back the generation it was started with,
// so that clearNotice can tell an older notice's timer from that of the notice now shown. If a
// second notice comes in before the first one's time is up, the two timers carry different
// numbers.
void CommandInspectorView::postNotice(const std::string& message)
{
    const auto generation = state_.postNotice(message);
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(noticeMilliseconds, this, [this, alive, generation] {
        if (!alive.lock())
            return;
        state_.clearNotice(generation);
        refresh();
    });
    refresh();
}

// The common end of the copy actions. An empty value leaves the clipboard untouched and shows no
// notice, so callers can pass on an empty result without a test of their own.
void CommandInspectorView::copyText(const std::string& value, std::string_view noticeKey)
{
    if (value.empty())
        return;
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qs(value));
    postNotice(L10n::string(noticeKey));
}

void CommandInspectorView::copyCommand(const TerminalCommandBlock& block)
{
    copyText(block.command, "command_inspector.copied_command");
}

void CommandInspectorView::copyOutput(const TerminalCommandBlock& block)
{
    // The notice depends on the block too: the state chooses the key that fits what was copied.
    copyText(state_.outputText(block), state_.outputNoticeKey(block));
}

void CommandInspectorView::copyAIContext(const TerminalCommandBlock& block)
{
    // The temporary tab pointer lives until the end of this statement, so the raw pointer stays
    // valid for the call. It is null when no tab is selected.
    copyText(state_.copiedAIContextText(block, selected().get(), preferences_.aiProviderDisplayName(),
                                        preferences_.aiModel(), preferences_.aiBaseURL()),
             "command_inspector.copied_ai_context");
}

void CommandInspectorView::copyOutputSummary(const TerminalCommandBlock& block)
{
    copyText(state_.outputSummaryText(block), "command_inspector.copied_output_summary");
}

void CommandInspectorView::copySnippet(const TerminalHistorySearchResult& result)
{
    copyText(result.snippet, "command_inspector.copied_history");
}

void CommandInspectorView::stageCommand(const TerminalCommandBlock& block)
{
    const auto tab = selected();
    if (!tab)
        return;
    // The text goes to the terminal as typed input and no line end is added here, so starting the
    // command is left to the user.
    if (!block.command.empty())
        tab->controller().sendInput(block.command);
    postNotice(L10n::string("runbook.command_staged"));
}

// Asks the AI service about one block in two steps that both report back later: first the client
// is made from the preferences, then it streams the answer. An error in either step ends in
// failExplanation. The same task object is passed to both steps.
void CommandInspectorView::explain(const TerminalCommandBlock& block)
{
    // The state may turn the request down; then nothing is drawn or sent. Otherwise it now has a
    // running block, and the refresh shows the loading line before the client exists.
    if (!state_.beginExplanation(block))
        return;
    refresh();
    auto task = AITask::make();
    std::weak_ptr<bool> alive = alive_;
    // The run goes on after the panel closes; what it delivers then has nowhere to go.
    AIExplainClient::fromPreferences(preferences_, task, [this, alive, block, task](AIResult<AIExplainClient> made) {
        if (!alive.lock())
            return;
        if (!made.ok()) {
            state_.failExplanation(made.error().localizedDescription());
            refresh();
            return;
        }
        // Shared so that the closure for the final answer can hold it: the client then lives as
        // long as that closure, although this function has long returned.
        auto client = std::make_shared<AIExplainClient>(made.value());
        const auto context = state_.aiContextText(block, selected().get());
        client->explain(
            context,
            [this, alive](const std::string& piece) {
                if (!alive.lock())
                    return;
                state_.appendExplanation(piece);
                // Draws only the explanation area. A full refresh for each piece would build all
                // cards anew many times during one answer.
                refreshExplanation();
            },
            task,
            [this, alive, client](AIResult<std::string> answer) {
                if (!alive.lock())
                    return;
                if (answer.ok())
                    state_.finishExplanation(answer.value());
                else
                    state_.failExplanation(answer.error().localizedDescription());
                // A full refresh this time, because the card of the explained block has to lose
                // its running mark as well.
                refresh();
            });
    });
}

void CommandInspectorView::closeExplanation()
{
    state_.closeExplanation();
    refresh();
}

void CommandInspectorView::toggleAdvancedControls()
{
    state_.showsAdvancedControls = !state_.showsAdvancedControls;
    refresh();
}

// Builds the document from the filtered blocks, the note and the replay options. It is empty
// without a tab, which copyText and saveRunbook both take as nothing to do.
std::string CommandInspectorView::runbookMarkdown() const
{
    const auto tab = selected();
    if (!tab)
        return {};
    return RunbookMarkdownExporter::markdown(*tab, state_.runbookBlocks(tab.get()), state_.query, state_.failuresOnly,
                                             state_.runbookNote, state_.redactSensitiveData, state_.includeReplayScript,
                                             state_.parameterizeReplayScript, state_.confirmReplaySteps,
                                             state_.overrides());
}

void CommandInspectorView::copyRunbook() { copyText(runbookMarkdown(), "runbook.copied"); }

// Copies the script alone, whether or not the option to include it in the runbook is on.
// Redaction, path parameters and confirmation follow the same settings as in the runbook.
void CommandInspectorView::copyReplayScript()
{
    copyText(RunbookMarkdownExporter::replayScript(state_.runbookBlocks(selected().get()), state_.redactSensitiveData,
                                                   state_.parameterizeReplayScript, state_.confirmReplaySteps,
                                                   state_.overrides()),
             "runbook.replay_copied");
}

void CommandInspectorView::saveRunbook()
{
    const auto tab = selected();
    if (!tab)
        return;
    // Made before the dialog opens, so the file holds the runbook as it was at the click, even if
    // new blocks arrive while the user picks a place. An empty runbook opens no dialog.
    const auto markdown = runbookMarkdown();
    if (markdown.empty() || !chooseSaveLocation)
        return;
    const auto path = chooseSaveLocation(RunbookMarkdownExporter::suggestedFileName(*tab));
    if (!path || path->empty())
        return;
    // QSaveFile writes to a temporary file and puts it in place only with commit. If opening,
    // writing or committing fails, a file already at that path keeps its old content.
    QSaveFile file(qs(*path));
    const QByteArray bytes = QByteArray::fromStdString(markdown);
    // The steps stop at the first failure. The byte count is compared as well, so a partly written
    // file is not committed.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (written) {
        postNotice(L10n::string("runbook.saved"));
        return;
    }
    // The failure stays until the next notice replaces it.
    state_.copiedMessage = L10n::format("runbook.save_failed", {file.errorString().toStdString()});
    // No timer is started for this message. The raised generation sets it apart from a notice
    // whose timer is still running: that timer carries, say, 7 while the state is now at 8.
    ++state_.copiedMessageGeneration;
    refresh();
}

// Changes the state only; the refresh then carries the reset values into the path fields and the
// line of defaults.
void CommandInspectorView::resetReplayVariables()
{
    state_.resetReplayVariables();
    refresh();
}

// Puts the cursor into the search field each time the panel is shown, so the user can type a
// filter straight away.
void CommandInspectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    search_->setFocus(Qt::OtherFocusReason);
}

// Fills the background from top to bottom with the skin's colours, read anew at each painting. A
// skin without gradient colours gets its plain panel fill.
void CommandInspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto stops = preferences_.skin().sidebarGradient();
    if (stops.empty()) {
        painter.fillRect(rect(), qColor(preferences_.skin().panelFill()));
        return;
    }
    QLinearGradient gradient(0, 0, 0, height());
    // Spreads the colours evenly over the height: three of them lie at 0, 0.5 and 1. A single
    // colour is placed at 0, which avoids a division by zero and gives an even fill.
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(stops.size() > 1 ? static_cast<double>(i) / static_cast<double>(stops.size() - 1) : 0,
                            qColor(stops[i]));
    painter.fillRect(rect(), gradient);
}

} // namespace corvane::ui
