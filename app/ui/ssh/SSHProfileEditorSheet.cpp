/*
 * Builds a dialog for editing one SSH connection profile and keeps a live preview of what the
 * typed values amount to. The profile is turned into a form value, and the controls write their
 * changes straight into that form, then call refresh(), which works out button states, notes, the
 * route line and the three panels from the form again. Data flows from control to form; the one
 * control set back from the form is the safety policy row after an environment click. Saving and
 * previewing both go through makeProfile(), so the panels describe the profile that Save hands to
 * its callback. The dialog does not close itself: save and cancel just call the functions given at
 * construction.
 */
#include "app/ui/ssh/SSHProfileEditorSheet.h"

#include "app/features/ssh/SSHProfileHealth.h"
#include "app/features/ssh/SSHProfileTexts.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/ssh/SSHViewStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane::ui {

namespace {

QString text(const char* key) { return QString::fromStdString(L10n::string(key)); }

// Secondary text at 85 percent of the default label size, so a 10 point font becomes 8.5. Pass
// wraps for help texts and notes that may need several lines; row labels stay on one line.
QLabel* small(const QString& value, bool wraps = false)
{
    auto* label = new QLabel(value);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(wraps);
    return label;
}

// A row of exclusive buttons, one per value.
template <class Value>
QButtonGroup* segments(QHBoxLayout* row, const std::vector<Value>& values, Value selected, QWidget* owner)
{
    // The owner parents just the group. The buttons get their parent from the widget whose layout
    // the row belongs to.
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto* button = new QToolButton;
        button->setText(QString::fromStdString(displayName(values[i])));
        button->setCheckable(true);
        // A selected value that is missing from the list leaves the whole row unchecked.
        button->setChecked(values[i] == selected);
        button->setAutoRaise(false);
        // The enum's number becomes the button id. Click handlers cast the id back to the enum,
        // and button(id) finds the button of a value, so the values in one row must have distinct
        // numbers.
        group->addButton(button, static_cast<int>(values[i]));
        row->addWidget(button);
    }
    row->addStretch();
    return group;
}

// A panel of the live checks: padded 9 by 7, tinted per content.
QFrame* panel(const char* name)
{
    auto* frame = new QFrame;
    // tint() passes this name on when it builds the frame's style sheet, so it must be set before
    // the first tint.
    frame->setObjectName(QString::fromUtf8(name));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(9, 7, 9, 7);
    // An explicit hide keeps the frame hidden when the dialog is shown, until refreshPanels()
    // decides that it has content.
    frame->hide();
    return frame;
}

// Fills the panel with a translucent colour and a corner value of 7. Calling it again replaces the
// earlier style sheet, which is how the forward panel switches between teal and orange.
void tint(QFrame* frame, const QColor& colour, double alpha)
{
    frame->setStyleSheet(sshview::filled(frame->objectName(), withAlpha(colour, alpha), 7));
}

// A finding: its symbol, then its title over its wrapping detail, all in one colour.
QWidget* findingRow(const char* symbolName, const std::string& title, const std::string& detail, const QColor& colour)
{
    using namespace sshview;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("finding"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // Top alignment keeps the symbol beside the title when the detail wraps over several lines.
    line->addWidget(symbol(QString::fromUtf8(symbolName), textFont(TextStyle::caption2), colour), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* heading = label(QString::fromStdString(title), textFont(TextStyle::caption2, QFont::DemiBold), colour);
    heading->setObjectName(QStringLiteral("title"));
    auto* body = label(QString::fromStdString(detail), textFont(TextStyle::caption2), colour);
    body->setObjectName(QStringLiteral("detail"));
    body->setWordWrap(true);
    texts->addWidget(heading);
    texts->addWidget(body);
    // The stretch gives the texts all the width left of the symbol, which the wrapping detail
    // needs.
    line->addLayout(texts, 1);
    return row;
}

} // namespace

// Builds all controls once from form_. The order matters at the end: the panels must be inside the
// scrolled content before refresh() makes one visible, since a widget without a parent would open
// as its own window.
SSHProfileEditorSheet::SSHProfileEditorSheet(const SSHConnectionProfile& profile, std::function<void()> onCancel,
                                             std::function<void(const SSHConnectionProfile&)> onSave, QWidget* parent)
    : QDialog(parent), form_(SSHProfileEditorForm::from(profile)), onCancel_(std::move(onCancel)),
      onSave_(std::move(onSave))
{
    setObjectName("SSHProfileEditorSheet");
    setWindowTitle(text("ssh.editor.title"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(0);
    auto* title = new QLabel(text("ssh.editor.title"));
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);
    root->addWidget(title);
    root->addSpacing(12);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    root->addWidget(divider);

    auto* scroll = new QScrollArea;
    // The content follows the viewport's width, so long texts wrap instead of running out
    // sideways, where there is no scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A permanent scroll bar keeps the width steady while panels appear and vanish during typing;
    // otherwise the texts could wrap anew each time.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* formLayout = new QVBoxLayout(content);
    formLayout->setContentsMargins(0, 12, 10, 12);
    formLayout->setSpacing(12);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Puts a right-aligned label in column 0 and the control in column 1 of the same grid row. The
    // row counter is captured by reference and moves on only after the control is placed, so the
    // order of the calls is the order on screen.
    auto addRow = [&](const char* key, QWidget* widget) {
        auto* label = small(text(key));
        label->setFixedWidth(96);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(widget, row++, 1);
    };
    addRow("ssh.name", field("ssh.name", &SSHProfileEditorForm::name));
    addRow("ssh.group", field("ssh.group", &SSHProfileEditorForm::groupName));
    addRow("ssh.tags", field("ssh.tags", &SSHProfileEditorForm::tagsText));
    addRow("ssh.host", field("ssh.host", &SSHProfileEditorForm::host));
    addRow("ssh.user", field("ssh.user", &SSHProfileEditorForm::user));
    addRow("ssh.port", field("ssh.port", &SSHProfileEditorForm::portText));

    auto* environmentRow = new QWidget;
    auto* environmentLayout = new QHBoxLayout(environmentRow);
    environmentLayout->setContentsMargins(0, 0, 0, 0);
    environments_ = segments(environmentLayout,
                             std::vector{TerminalEnvironmentKind::development, TerminalEnvironmentKind::staging,
                                         TerminalEnvironmentKind::production},
                             form_.environment, this);
    // idClicked is sent for user clicks and not for setChecked, so moving the policy button below
    // does not run the policy handler. policies_ is assigned further down, which is fine because
    // this code reads it at the time of the click.
    connect(environments_, &QButtonGroup::idClicked, this, [this](int id) {
        form_.environment = static_cast<TerminalEnvironmentKind>(id);
        form_.environmentChanged();
        // The policy is read after environmentChanged(), so a policy changed by that call shows in
        // its row. button() returns null for an id outside the group, hence the test.
        if (auto* button = policies_->button(static_cast<int>(form_.safetyPolicy)))
            button->setChecked(true);
        refresh();
    });
    addRow("ssh.environment", environmentRow);

    auto* policyBox = new QWidget;
    auto* policyLayout = new QVBoxLayout(policyBox);
    policyLayout->setContentsMargins(0, 0, 0, 0);
    policyLayout->setSpacing(4);
    auto* policyRow = new QHBoxLayout;
    policies_ = segments(policyRow,
                         std::vector{SSHSafetyConfirmationPolicy::inherit, SSHSafetyConfirmationPolicy::forceConfirm,
                                     SSHSafetyConfirmationPolicy::disableConfirmations},
                         form_.safetyPolicy, this);
    connect(policies_, &QButtonGroup::idClicked, this, [this](int id) {
        form_.safetyPolicy = static_cast<SSHSafetyConfirmationPolicy>(id);
        refresh();
    });
    policyLayout->addLayout(policyRow);
    // Starts empty; refresh() fills in the explanation of the chosen policy.
    policySummary_ = small({}, true);
    policyLayout->addWidget(policySummary_);
    addRow("ssh.safety_policy", policyBox);

    // One switchable feature: a check box, the number fields that depend on it and a help text.
    // Member pointers say which form values they edit, so one loop can build all three features.
    struct Option {
        const char* key;
        const char* enabled;
        bool SSHProfileEditorForm::*flag;
        // Label key, placeholder and form member of each number field. The placeholder, such as
        // 30, is just shown while the field is empty and is not written to the form.
        std::vector<std::tuple<const char*, const char*, std::string SSHProfileEditorForm::*>> numbers;
        const char* help;
    };
    const std::vector<Option> options{
        {"ssh.keep_alive",
         "ssh.keep_alive.enabled",
         &SSHProfileEditorForm::keepAliveEnabled,
         {{"ssh.keep_alive.interval", "30", &SSHProfileEditorForm::keepAliveIntervalText},
          {"ssh.keep_alive.count", "6", &SSHProfileEditorForm::keepAliveCountText}},
         "ssh.keep_alive.help"},
        {"ssh.connection_reuse",
         "ssh.connection_reuse.enabled",
         &SSHProfileEditorForm::connectionReuseEnabled,
         {{"ssh.connection_reuse.persist", "10", &SSHProfileEditorForm::connectionReusePersistText}},
         "ssh.connection_reuse.help"},
        {"ssh.reconnect",
         "ssh.reconnect.enabled",
         &SSHProfileEditorForm::automaticReconnectEnabled,
         {{"ssh.reconnect.attempts", "3", &SSHProfileEditorForm::automaticReconnectAttemptsText},
          {"ssh.reconnect.delay", "3", &SSHProfileEditorForm::automaticReconnectDelayText}},
         "ssh.reconnect.help"},
    };
    for (const auto& option : options) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(check(option.enabled, option.flag));
        auto* numbers = new QHBoxLayout;
        numbers->setSpacing(8);
        std::vector<QWidget*> fields;
        std::vector<std::string SSHProfileEditorForm::*> members;
        for (const auto& [key, placeholder, member] : option.numbers) {
            numbers->addWidget(small(text(key)));
            auto* edit = field(key, member, 56);
            // Replaces the placeholder that field() has set, which would repeat the label standing
            // beside it.
            edit->setPlaceholderText(placeholder);
            numbers->addWidget(edit);
            fields.push_back(edit);
            members.push_back(member);
        }
        numbers->addStretch();
        layout->addLayout(numbers);
        auto* limit = small({}, true);
        // Gives the note a name of its own, for example ssh.keep_alive.limit for the option
        // ssh.keep_alive.
        limit->setObjectName(QString::fromUtf8(option.key) + QStringLiteral(".limit"));
        limit->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(sshview::systemColor("orange").name()));
        limit->hide();
        layout->addWidget(limit);
        // Ties the note to the members it reports on, so refresh() can gather their messages in
        // one label. The vector is declared anew in each pass of the loop, so moving it away is
        // fine.
        limitNotes_.emplace_back(limit, std::move(members));
        layout->addWidget(small(text(option.help), true));
        // Records which fields the check box governs; refresh() enables or disables them together.
        dependents_.emplace_back(option.flag, std::move(fields));
        addRow(option.key, box);
    }
    // The check box's title wraps: a label beside an untitled box.
    auto* integrationRow = new QWidget;
    auto* integrationLayout = new QHBoxLayout(integrationRow);
    integrationLayout->setContentsMargins(0, 0, 0, 0);
    auto* integration = check("ssh.remote_shell_integration.help",
                              &SSHProfileEditorForm::remoteShellIntegrationEnabled);
    // A check box cannot wrap its own text, so the title is removed here. The object name set by
    // check() stays, and control() still finds the box by it.
    integration->setText({});
    auto* integrationLabel = new QLabel(text("ssh.remote_shell_integration.help"));
    integrationLabel->setWordWrap(true);
    integrationLabel->setBuddy(integration);
    integrationLayout->addWidget(integration, 0, Qt::AlignTop);
    integrationLayout->addWidget(integrationLabel, 1);
    addRow("ssh.remote_shell_integration", integrationRow);
    formLayout->addLayout(grid);

    // multiline() returns the editor, whose parent is the box that also holds the heading and help
    // text. Adding the editor itself would pull it out of that box.
    formLayout->addWidget(
        multiline("ssh.identities", "ssh.identities.help", 58, &SSHProfileEditorForm::identityText)->parentWidget());
    formLayout->addWidget(
        multiline("ssh.jumps", "ssh.jumps.help", 86, &SSHProfileEditorForm::jumpText)->parentWidget());
    route_ = small({}, true);
    route_->setToolTip(text("ssh.route.help"));
    // Leaves room for two lines and 2 pixels: with a line spacing of 15 the limit is 32. A longer
    // route does not push the form down.
    route_->setMaximumHeight(route_->fontMetrics().lineSpacing() * 2 + 2);
    formLayout->addWidget(route_);
    formLayout->addWidget(
        multiline("ssh.port_forwards", "ssh.port_forwards.help", 86, &SSHProfileEditorForm::portForwardText)
            ->parentWidget());
    forwardPanel_ = panel("sshPortForwardPreview");
    preflightPanel_ = panel("sshPreflightIssues");
    formLayout->addWidget(forwardPanel_);
    formLayout->addWidget(preflightPanel_);
    formLayout->addWidget(
        multiline("ssh.options", "ssh.options.help", 62, &SSHProfileEditorForm::optionText)->parentWidget());
    securityPanel_ = panel("sshSecurityWarnings");
    formLayout->addWidget(securityPanel_);
    formLayout->addWidget(
        multiline("ssh.startup", "ssh.startup.help", 62, &SSHProfileEditorForm::startupText)->parentWidget());
    formLayout->addStretch();

    auto* bottom = new QFrame;
    bottom->setFrameShape(QFrame::HLine);
    root->addWidget(bottom);
    root->addSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(text("action.cancel"));
    cancel->setObjectName("action.cancel");
    // refresh() returns at once while save_ is null, so the controls above can be set up without a
    // half-built dialog being refreshed.
    save_ = new QPushButton(text("action.save"));
    save_->setObjectName("action.save");
    // Enter in a line edit presses Save as long as the button is enabled; in the multi-line
    // editors it inserts a line break.
    save_->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(save_);
    root->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(save_, &QPushButton::clicked, this, [this] {
        // The form is checked again at the click, and an empty callback is skipped because calling
        // an empty std::function throws.
        if (form_.canSave() && onSave_)
            onSave_(makeProfile());
    });
    resize(560, sheetHeight(std::nullopt));
    // Connecting the controls does not run their handlers, so this first call fills the notes, the
    // route line and the panels.
    refresh();
}

// Without a known screen height the result is 600. Otherwise it leaves 160 pixels of the screen
// free, within 520 to 680: a height of 768 gives 608, 900 gives 740 and is cut to 680, and 600
// gives 440 and is raised to 520.
int SSHProfileEditorSheet::sheetHeight(std::optional<int> visibleScreenHeight)
{
    if (!visibleScreenHeight)
        return 600;
    return std::clamp(*visibleScreenHeight - 160, 520, 680);
}

// Converts the current form anew on each call, so the result holds everything typed so far,
// whether or not the form can be saved.
SSHConnectionProfile SSHProfileEditorSheet::makeProfile() const { return form_.makeProfile(); }

// Finds a control by its object name, which for text fields, editors and check boxes is their text
// key. The result is null when nothing has that name; the environment and policy buttons are given
// none.
QWidget* SSHProfileEditorSheet::control(const char* key) const { return findChild<QWidget*>(QString(key)); }

// Binds a line edit to one string of the form. The key serves as object name and placeholder, and
// a width of 0 or less leaves the size to the layout. The initial text is set before the signal is
// connected, so creating a field does not trigger a refresh.
QLineEdit* SSHProfileEditorSheet::field(const char* key, std::string SSHProfileEditorForm::*member, int width)
{
    auto* edit = new QLineEdit(QString::fromStdString(form_.*member));
    edit->setObjectName(key);
    edit->setPlaceholderText(text(key));
    if (width > 0)
        edit->setFixedWidth(width);
    connect(edit, &QLineEdit::textChanged, this, [this, member](const QString& value) {
        // The raw text is stored, even if it is no valid number, and the field's own text is not
        // rewritten, so the cursor stays put while typing.
        form_.*member = value.toStdString();
        refresh();
    });
    return edit;
}

// Binds a multi-line editor of fixed height to one string of the form and wraps it in a box with
// heading and help. The caller gets the editor and has to place its parent box in a layout.
QPlainTextEdit* SSHProfileEditorSheet::multiline(const char* key, const char* help, int height,
                                                 std::string SSHProfileEditorForm::*member)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* title = new QLabel(text(key));
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    layout->addWidget(small(text(help), true));
    auto* edit = new QPlainTextEdit(QString::fromStdString(form_.*member));
    edit->setObjectName(key);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(sshview::textFont(sshview::TextStyle::caption).pointSizeF());
    edit->setFont(mono);
    const QColor border = withAlpha(sshview::secondaryColor(), 0.25);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(%1, %2, %3, %4); border-radius: 7px; }")
                            .arg(border.red())
                            .arg(border.green())
                            .arg(border.blue())
                            .arg(border.alphaF()));
    edit->setFixedHeight(height);
    layout->addWidget(edit);
    // This signal carries no text, so the handler reads it from the captured editor. The
    // connection ends with the editor or the dialog, whichever goes first, so the pointer stays
    // valid.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, member] {
        form_.*member = edit->toPlainText().toStdString();
        refresh();
    });
    return edit;
}

// Binds a check box to one flag of the form. The state is set before connecting, so the initial
// value does not count as a change.
QCheckBox* SSHProfileEditorSheet::check(const char* key, bool SSHProfileEditorForm::*member)
{
    auto* box = new QCheckBox(text(key));
    box->setObjectName(key);
    box->setChecked(form_.*member);
    connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
        form_.*member = on;
        refresh();
    });
    return box;
}

// Brings everything derived from the form up to date after a change. It leaves the text of the
// input controls alone, so it cannot set off their change signals and call itself again.
void SSHProfileEditorSheet::refresh()
{
    if (!save_)
        return;
    save_->setEnabled(form_.canSave());
    // Disabling a field keeps its text in the form, so switching the feature on again brings back
    // the earlier numbers.
    for (const auto& [flag, fields] : dependents_)
        for (auto* f : fields)
            f->setEnabled(form_.*flag);
    // One profile serves both the route line and the panels, so they agree with each other.
    const auto profile = makeProfile();
    const auto summary = profile.routeSummary();
    route_->setText(symbolGlyph(QStringLiteral("point.3.connected.trianglepath.dotted")) + QStringLiteral(" ")
                    + QString::fromStdString(summary));
    route_->setVisible(!summary.empty());
    // The local variable summary hides the function of the same name, so the call must be
    // qualified.
    policySummary_->setText(QString::fromStdString(corvane::summary(form_.safetyPolicy)));
    // Collects the messages of a feature's number fields, one per line: with notes for both the
    // keep-alive interval and the count, the label shows two lines. Without any it is hidden and
    // takes up no space.
    for (const auto& [label, members] : limitNotes_) {
        QStringList notes;
        for (const auto member : members)
            if (const auto note = form_.limitNote(member))
                notes << QString::fromStdString(*note);
        label->setText(notes.join(QLatin1Char('\n')));
        label->setVisible(!notes.isEmpty());
    }
    refreshPanels(profile);
}

// Overrides QDialog's handler, so Escape and closing the window take the same path as the Cancel
// button. The base method is not called: the dialog stays visible until its owner hides or deletes
// it, and QDialog's rejected signal is not sent from here.
void SSHProfileEditorSheet::reject()
{
    if (onCancel_)
        onCancel_();
}

// Rebuilds the three panels from the profile. They hold no form controls, so replacing their
// contents while the user types does not take the focus from the field being edited.
void SSHProfileEditorSheet::refreshPanels(const SSHConnectionProfile& profile)
{
    using namespace sshview;
    const auto qs = [](const std::string& s) { return QString::fromStdString(s); };

    // The earlier contents must go first, or every keystroke would add another copy of the rows.
    clearLayout(forwardPanel_->layout());
    const auto forwards = effectivePortForwards(profile);
    // Before a double colon, lookup considers namespaces and types but not functions, so this is
    // the namespace text and not the helper text() above. The raw text is needed to tell an empty
    // field from one that yields no forwards; spaces and line breaks alone count as empty.
    const bool forwardText = !text::trimmed(form_.portForwardText).empty();
    // There are three cases: no forwards and no text hides the panel, text without any forward
    // shows an orange warning, and at least one forward shows the table.
    forwardPanel_->setVisible(!forwards.empty() || forwardText);
    // panel() installs a QVBoxLayout, so the cast holds. It is needed for addLayout(), which plain
    // QLayout lacks.
    auto* forwardLayout = static_cast<QVBoxLayout*>(forwardPanel_->layout());
    if (forwards.empty() && forwardText) {
        tint(forwardPanel_, systemColor("orange"), 0.10);
        auto* warning = label(symbolGlyph(QStringLiteral("exclamationmark.circle")) + QStringLiteral(" ")
                                  + text("ssh.port_forward.preview.empty"),
                              textFont(TextStyle::caption2), systemColor("orange"));
        warning->setObjectName(QStringLiteral("emptyWarning"));
        // The label's text holds just the glyph, so the property keeps the symbol's name readable
        // from outside.
        warning->setProperty("symbolName", QStringLiteral("exclamationmark.circle"));
        forwardLayout->addWidget(warning);
    } else if (!forwards.empty()) {
        tint(forwardPanel_, systemColor("teal"), 0.08);
        forwardLayout->setSpacing(7);
        auto* title = label(
            symbolGlyph(QStringLiteral("tablecells")) + QStringLiteral(" ")
                + qs(L10n::format("ssh.port_forward.preview.title", {static_cast<std::int64_t>(forwards.size())})),
            textFont(TextStyle::caption, QFont::DemiBold), secondaryColor());
        title->setObjectName(QStringLiteral("title"));
        forwardLayout->addWidget(title);
        auto* table = new QGridLayout;
        table->setHorizontalSpacing(10);
        table->setVerticalSpacing(5);
        const char* headers[] = {"ssh.port_forward.preview.kind", "ssh.port_forward.preview.listen",
                                 "ssh.port_forward.preview.target", "ssh.port_forward.preview.access"};
        for (int c = 0; c < 4; ++c)
            table->addWidget(label(text(headers[c]), sizedFont(9, QFont::DemiBold), secondaryColor()), 0, c);
        const QFont cell = textFont(TextStyle::caption2, QFont::Normal, true);
        // Row 0 holds the headers.
        int row = 1;
        for (const auto& forward : forwards) {
            // All four cells are taken from the same normalized forward, so the kind, endpoints
            // and access text of a row match.
            const auto n = forward.normalized();
            const char* colour = n.kind == SSHPortForwardKind::local    ? "teal"
                                 : n.kind == SSHPortForwardKind::remote ? "purple"
                                                                        : "blue";
            auto* kind = label(qs(displayName(n.kind)), textFont(TextStyle::caption2, QFont::DemiBold),
                               systemColor(colour));
            kind->setObjectName(QStringLiteral("kind"));
            kind->setProperty("colourName", QString::fromUtf8(colour));
            table->addWidget(kind, row, 0);
            auto* listen = label(qs(bindEndpointText(n)), cell);
            listen->setObjectName(QStringLiteral("listen"));
            table->addWidget(listen, row, 1);
            auto* target = label(qs(previewDestinationText(n)), cell);
            target->setObjectName(QStringLiteral("target"));
            table->addWidget(target, row, 2);
            // With an access URL the text keeps the label's default colour; without one it is
            // shown in the secondary colour. The property records which case applied.
            const bool reachable = accessURLString(n).has_value();
            auto* access = label(qs(previewAccessText(n)), cell,
                                 reachable ? std::optional<QColor>{} : std::optional(secondaryColor()));
            access->setObjectName(QStringLiteral("access"));
            access->setProperty("primary", reachable);
            table->addWidget(access, row, 3);
            ++row;
        }
        // The contents use columns 0 to 3. The empty column 4 takes the spare width, which keeps
        // the table packed to the left.
        table->setColumnStretch(4, 1);
        forwardLayout->addLayout(table);
    }

    clearLayout(preflightPanel_->layout());
    // These issues come from the whole profile, so an edit in any field can change this list, not
    // just one in the forwards above it.
    const auto issues = preflightIssues(profile);
    preflightPanel_->setVisible(!issues.empty());
    tint(preflightPanel_, systemColor("blue"), 0.09);
    preflightPanel_->layout()->setSpacing(5);
    for (const auto& issue : issues)
        preflightPanel_->layout()->addWidget(findingRow(
            "checklist.unchecked", title(issue.kind), corvane::summary(issue.kind, issue.detail), systemColor("blue")));

    clearLayout(securityPanel_->layout());
    const auto warnings = securityWarnings(profile);
    securityPanel_->setVisible(!warnings.empty());
    tint(securityPanel_, systemColor("orange"), 0.10);
    securityPanel_->layout()->setSpacing(5);
    // Same row layout as the preflight issues, but in orange and with a filled triangle, which
    // sets warnings apart from the blue checklist entries.
    for (const auto warning : warnings)
        securityPanel_->layout()->addWidget(findingRow("exclamationmark.triangle.fill", title(warning),
                                                       corvane::summary(warning), systemColor("orange")));
}

} // namespace corvane::ui
