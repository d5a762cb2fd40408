/*
 * Shows the saved SSH hosts in a sidebar section, with search, tag chips, collapsible groups and
 * one row per host. User actions go to the model; when the model or the store reports a change,
 * rebuild() derives the widgets again from what they hold, so the widgets keep no list state of
 * their own. A model change also runs presentSheets(), which matches the editor, diagnostic and
 * preview dialogs to the profiles the model names. Those dialogs belong to the window rather than
 * to the section, so the destructor has to delete them.
 */
#include "app/ui/ssh/SSHProfilesSection.h"

#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/sidebar/ElidedLabel.h"
#include "app/ui/sidebar/EnvironmentBadge.h"
#include "app/ui/sidebar/SidebarSection.h"
#include "app/ui/ssh/SSHConfigPreviewSheet.h"
#include "app/ui/ssh/SSHProfileEditorSheet.h"
#include "app/ui/ssh/SSHRouteDiagnosticPlanSheet.h"
#include "app/ui/ssh/SSHViewStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

using namespace sshview;

namespace {

// A host row's label: when the row is too narrow for the name, the badges at its end give way,
// last first, so the name stays readable.
class HostRowLabel : public QWidget {
public:
    // The order of `badges` is their priority: the first stays longest. Call it after the badges
    // have set their own visibility, because a badge that hid itself is left out here and
    // fitBadges() never shows it again. A newly made widget also counts as hidden, which is why
    // the explicit flag is tested too. Calls add to the list, they don't replace it.
    void setParts(ElidedLabel* name, std::vector<QWidget*> badges)
    {
        name_ = name;
        for (auto* badge : badges)
            // A badge with nothing to show has hidden itself and stays so.
            if (!(badge->isHidden() && badge->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                badges_.push_back(badge);
    }

protected:
    // The fit is worked out only on a resize, so setParts() has no visible effect until the label
    // next gets a size.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fitBadges();
    }

private:
    // Gives the badges what is left once the fixed items and the wanted part of the name have
    // their width. Example: at width 200, with 36 for the other items and 60 for the name, 104 is
    // left. A first badge needing 47 fits and leaves 57; a second needing 67 is hidden, and a
    // third needing 37 is hidden as well, though it would have fitted in 57.
    void fitBadges()
    {
        if (!name_ || !layout())
            return;
        // With an average character of 6 pixels, a name 50 wide asks for 52, the 2 being slack,
        // while a name 140 wide asks for 60 and is elided below its full length.
        const QFontMetrics metrics(name_->font());
        // The whole name, or ten characters of it when it is longer.
        const int wanted = std::min(metrics.horizontalAdvance(name_->fullText()) + 2, metrics.averageCharWidth() * 10);
        const int spacing = layout()->spacing();
        int others = 0;
        for (int i = 0; i < layout()->count(); ++i) {
            // An item is a widget, a nested layout or a plain spacer, so both widget() and
            // layout() can be null here.
            auto* item = layout()->itemAt(i);
            auto* widget = item->widget();
            if (widget && std::find(badges_.begin(), badges_.end(), widget) != badges_.end())
                continue;
            // The name sits in a nested column of texts. That column is skipped because its share
            // is already counted as `wanted`; its size hint would follow the longest text in it,
            // not the name.
            if (item->layout() && item->layout()->indexOf(name_) >= 0)
                continue;
            // This also passes over the badges that setParts() left out, since they are hidden and
            // take no room in the layout.
            if (widget && widget->isHidden())
                continue;
            others += item->sizeHint().width() + spacing;
        }
        // Only items and spacing are subtracted, which holds as long as the row's layout has no
        // margins, as hostRowLabel() sets it up.
        int room = width() - others - wanted;
        for (auto* badge : badges_) {
            const int needs = badge->sizeHint().width() + spacing;
            const bool fits = room >= needs;
            if (fits)
                room -= needs;
            // Visibility is touched only when it has to change: hidden and fitting, or shown and
            // not fitting. Setting it each time would cause needless layout work in the middle of
            // a resize.
            if (badge->isHidden() == fits)
                badge->setVisible(fits);
            // Once one gives way, the ones after it do too.
            if (!fits)
                room = -1;
        }
    }

    ElidedLabel* name_ = nullptr;
    std::vector<QWidget*> badges_;
};

void writeClipboard(const std::string& text)
{
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

bool openAddress(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

// A plain button whose label is a symbol and a text, framed on the control fill.
QPushButton* framedButton(const char* key, const char* symbolName, const QColor& fill)
{
    auto* button = new QPushButton(symbolGlyph(QString::fromUtf8(symbolName)) + QStringLiteral(" ") + localized(key));
    button->setObjectName(QString::fromUtf8(key));
    button->setProperty("symbolName", QString::fromUtf8(symbolName));
    button->setFlat(true);
    button->setFont(textFont(TextStyle::caption, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: rgba(%1, %2, %3, %4); border-radius: 7px; "
                                         "padding: 5px 8px; border: none; }")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alphaF()));
    return button;
}

// The note starts empty and the caller sets its text. It wraps, so its height follows the width of
// the sidebar.
QLabel* wrappingNote(QWidget* parent)
{
    auto* note = label({}, textFont(TextStyle::caption2), secondaryColor(), parent);
    note->setWordWrap(true);
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return note;
}

} // namespace

// The symbol's name and the number are kept as properties as well, since the text only holds them
// as a glyph and a formatted string. The background is the badge's own colour at 13 percent, so
// one colour argument settles both text and fill.
QLabel* countBadge(std::int64_t count, const QString& symbolName, const QColor& colour, const QString& tooltip)
{
    auto* badge = new QLabel(symbolGlyph(symbolName) + QStringLiteral(" ")
                             + QString::fromStdString(L10n::format("%lld", {count})));
    badge->setObjectName(QStringLiteral("countBadge"));
    badge->setProperty("symbolName", symbolName);
    // std::int64_t is `long` on some platforms, for which QVariant has no constructor of its own;
    // the cast picks the qlonglong one.
    badge->setProperty("count", static_cast<qlonglong>(count));
    QFont f = sizedFont(9, QFont::Bold);
    badge->setFont(f);
    badge->setToolTip(tooltip);
    badge->setContentsMargins(5, 2, 5, 2);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: rgba(%2, %3, %4, 0.13); "
                                        "border-radius: 5px; }")
                             .arg(colour.name())
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue()));
    return badge;
}

// Makes a badge only for a count above zero, so there are none, one or two, and both carry the
// whole summary as tooltip. The counts are read once: a changed profile needs a new widget, which
// a rebuild of the rows provides.
SSHProfileHealthBadges::SSHProfileHealthBadges(const SSHProfileHealthSummary& summary, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("healthBadges"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QString tooltip = qs(summary.summaryText());
    if (summary.preflightIssueCount() > 0)
        row->addWidget(countBadge(static_cast<std::int64_t>(summary.preflightIssueCount()),
                                  QStringLiteral("checklist.unchecked"), systemColor("blue"), tooltip));
    if (summary.securityWarningCount() > 0)
        row->addWidget(countBadge(static_cast<std::int64_t>(summary.securityWarningCount()),
                                  QStringLiteral("exclamationmark.triangle.fill"), systemColor("orange"), tooltip));
    // Hiding explicitly here is what HostRowLabel::setParts() looks for when it leaves out a badge
    // with nothing to show.
    setVisible(summary.hasFindings());
}

// A count below 1 adds no badge and hides the widget, so a host without forwards takes no room in
// its row.
SSHProfilePortForwardBadge::SSHProfilePortForwardBadge(std::int64_t count, const std::string& summary, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("portForwardBadge"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (count >= 1)
        row->addWidget(countBadge(count, QStringLiteral("arrow.left.arrow.right"), systemColor("teal"), qs(summary)));
    setVisible(count >= 1);
}

// The model's callbacks are built from `workspace_` while `model_` is being initialised, so
// `workspace_` must be declared before `model_` in the class. The constructor builds the lasting
// widgets once; chips, group headers and host rows are made afresh by rebuild().
SSHProfilesSection::SSHProfilesSection(std::shared_ptr<TerminalWorkspace> workspace, SSHConnectionStore& store,
                                       TerminalVisualSkin skin, TerminalPreferences* preferences, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), skin_(skin),
      model_(store, SSHProfilesSectionServices{
                        .openSSHTab =
                            [weak = std::weak_ptr<TerminalWorkspace>(workspace_)](const SSHConnectionProfile& p) {
                                // The callback holds the workspace weakly, so it doesn't keep it
                                // alive; a request to open a tab after the workspace is gone does
                                // nothing.
                                if (auto w = weak.lock())
                                    w->openSSHTab(p);
                            },
                        .writePasteboard = writeClipboard,
                        .openURL = openAddress,
                        .beep = [] { QApplication::beep(); },
                    })
{
    setObjectName(QStringLiteral("sshProfilesSection"));
    applySkinInk(this, skin_.isDarkColorScheme());
    const QColor fill = qColor(skin_.controlFill());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* add = framedButton("ssh.add", "plus", fill);
    auto* import = framedButton("ssh.import", "tray.and.arrow.down", fill);
    import->setToolTip(localized("ssh.import.help"));
    connect(add, &QPushButton::clicked, this, [this] { model_.addProfile(); });
    connect(import, &QPushButton::clicked, this, [this] { model_.importOpenSSHConfig(); });
    header->addWidget(add);
    header->addWidget(import);
    header->addStretch(1);
    column->addLayout(header);

    // The status note and the empty note sit outside `body_`, so an import message can still be
    // read while there are no hosts and the body is hidden.
    status_ = wrappingNote(content);
    status_->setObjectName(QStringLiteral("sshStatus"));
    column->addWidget(status_);
    empty_ = wrappingNote(content);
    empty_->setObjectName(QStringLiteral("sshEmpty"));
    empty_->setText(localized("ssh.empty"));
    column->addWidget(empty_);

    body_ = new QWidget(content);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(6);

    auto* searchBar = new QFrame;
    searchBar->setObjectName(QStringLiteral("sshSearchBar"));
    searchBar->setStyleSheet(filled(QStringLiteral("sshSearchBar"), fill, 7));
    searchBar->setToolTip(localized("ssh.search.help"));
    auto* searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(7, 5, 7, 5);
    searchRow->setSpacing(5);
    const QFont small = sizedFont(10, QFont::DemiBold);
    searchRow->addWidget(symbol(QStringLiteral("magnifyingglass"), small, secondaryColor()));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("sshSearchField"));
    search_->setPlaceholderText(localized("ssh.search.placeholder"));
    search_->setFrame(false);
    search_->setFont(textFont(TextStyle::caption2));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Each edit goes straight to the model, including one made by code. When rebuild() copies the
    // model's text into the field, this slot runs too and passes back the value the model already
    // holds.
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& value) { model_.setSearchText(value.toStdString()); });
    searchRow->addWidget(search_, 1);
    // Adds each button to the search row as it makes it, so the order of the calls below is the
    // order from left to right. It captures locals by reference and must not be kept beyond the
    // constructor.
    const auto barButton = [&](const char* symbolName, const char* help, const char* name) {
        auto* b = symbolButton(QString::fromUtf8(symbolName), localized(help), QSize(18, 18));
        b->setObjectName(QString::fromUtf8(name));
        b->setFont(small);
        searchRow->addWidget(b);
        return b;
    };
    clear_ = barButton("xmark.circle.fill", "action.clear", "sshClearSearch");
    expandAll_ = barButton("chevron.down", "ssh.groups.expand_all", "sshExpandAll");
    collapseAll_ = barButton("chevron.right", "ssh.groups.collapse_all", "sshCollapseAll");
    connect(clear_, &QToolButton::clicked, this, [this] { model_.clearSearch(); });
    connect(expandAll_, &QToolButton::clicked, this, [this] { model_.expandAllGroups(); });
    connect(collapseAll_, &QToolButton::clicked, this, [this] { model_.collapseAllGroups(); });
    searchBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bodyColumn->addWidget(searchBar);

    tagBar_ = new QScrollArea;
    tagBar_->setObjectName(QStringLiteral("sshTagBar"));
    tagBar_->setFrameShape(QFrame::NoFrame);
    tagBar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagBar_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagBar_->setWidgetResizable(true);
    tagBar_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    tagBar_->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    tagBar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bodyColumn->addWidget(tagBar_);

    groups_ = new QWidget;
    auto* groupColumn = new QVBoxLayout(groups_);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(4);
    bodyColumn->addWidget(groups_);
    searchEmpty_ = wrappingNote(body_);
    searchEmpty_->setObjectName(QStringLiteral("sshSearchEmpty"));
    searchEmpty_->setText(localized("ssh.search.empty"));
    bodyColumn->addWidget(searchEmpty_);
    column->addWidget(body_);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // `content` was made without a parent and is handed over here, so the header, the notes and
    // the body all live inside the collapsible section.
    section_ = new SidebarSection(localized("ssh.section"), QStringLiteral("network"), skin_, false,
                                  SidebarSectionKind::sshHosts, preferences, content);
    outer->addWidget(section_);

    // A store change only redraws the list. A model change can also mean that a sheet should open
    // or close, so it goes on to presentSheets().
    storeChanges_ = store.changed().connect([this] { rebuild(); });
    modelChanges_ = model_.changed.connect([this] {
        rebuild();
        presentSheets();
    });
    // Fills the widgets for the first time, since neither connection has fired yet. Sheets aren't
    // looked at here, only on a model change.
    rebuild();
}

SSHProfilesSection::~SSHProfilesSection()
{
    // The connections are dropped first, so that nothing reported during teardown can call
    // rebuild() on a section that is being destroyed.
    storeChanges_.reset();
    modelChanges_.reset();
    // The sheets are children of the window and their callbacks capture `this`, so leaving them
    // would let a button call into a destroyed section. A sheet that the window has already
    // deleted reads as null in its QPointer, and deleting null does nothing.
    for (auto* sheet : {editor_.data(), diagnostic_.data(), configPreview_.data()})
        delete sheet;
}

// Reads everything from the model and its store, so it can be called at any time and as often as
// needed. A store without profiles hides the whole body; a search without matches is a different
// case, handled in rebuildGroups().
void SSHProfilesSection::rebuild()
{
    const auto& message = model_.importMessage();
    status_->setText(qs(message));
    status_->setVisible(!message.empty());
    const bool empty = model_.store().profiles().empty();
    empty_->setVisible(empty);
    body_->setVisible(!empty);
    // The comparison matters while the user types: setText() moves the cursor to the end, so it is
    // called only when the model's text differs, as after the search has been cleared.
    if (search_->text().toStdString() != model_.searchText())
        search_->setText(qs(model_.searchText()));
    clear_->setVisible(!model_.searchText().empty());
    rebuildTags();
    rebuildGroups();
}

// Replaces the whole row of chips instead of updating it, so the checked state shown comes from
// the model and not from the button's own toggling on a click.
void SSHProfilesSection::rebuildTags()
{
    const auto chips = model_.tagChips();
    // A single chip offers no choice, so the bar appears only from two chips on.
    tagBar_->setVisible(chips.size() > 1);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sshTags"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    const QColor fill = qColor(skin_.controlFill());
    const QColor accent = qColor(skin_.accent());
    for (const auto& chip : chips) {
        const bool selected = model_.isSelected(chip);
        auto* button = new QPushButton(qs(chip.title));
        button->setObjectName(chip.tag ? QStringLiteral("sshTagChip-") + qs(*chip.tag)
                                       : QStringLiteral("sshTagChip-all"));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setFlat(true);
        button->setFont(sizedFont(10, selected ? QFont::DemiBold : QFont::Normal));
        const QColor background = selected ? accent : fill;
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: rgba(%2, %3, %4, %5); "
                                             "border: none; border-radius: 9px; padding: 3px 7px; }")
                                  .arg(selected ? QStringLiteral("white") : secondaryColor().name())
                                  .arg(background.red())
                                  .arg(background.green())
                                  .arg(background.blue())
                                  .arg(background.alphaF()));
        // The tag is copied into the slot because `chips` ends with this function. The chip for
        // all hosts has no tag and passes on the empty optional.
        connect(button, &QPushButton::clicked, this, [this, tag = chip.tag] { model_.selectTag(tag); });
        line->addWidget(button);
    }
    line->addStretch(1);
    // The old row is taken out before setWidget(), which would otherwise delete it at once. This
    // rebuild may have been started by a click on one of its chips, and deleting the sender while
    // its signal is still running would crash; deleteLater() waits for the event loop.
    if (auto* old = tagBar_->takeWidget())
        old->deleteLater();
    tagBar_->setWidget(row);
    // The scroll bars are off, so the bar is fixed to the height of its row; it is measured anew
    // each time because the row is new.
    tagBar_->setFixedHeight(row->sizeHint().height());
}

// Takes the profiles that pass the filter, splits them into groups and adds a header and rows for
// each. The cast below relies on the constructor having given `groups_` a QVBoxLayout.
void SSHProfilesSection::rebuildGroups()
{
    auto* column = static_cast<QVBoxLayout*>(groups_->layout());
    // A row that has the keyboard (its button was just clicked) goes away: hiding it would pass
    // the keyboard on to the next control of the sidebar, the search field, while the click
    // opens a tab whose terminal is to have it.
    if (auto* focused = QApplication::focusWidget(); focused && groups_->isAncestorOf(focused))
        focused->clearFocus();
    clearLayout(column, true);
    const auto filtered = model_.filteredProfiles();
    searchEmpty_->setVisible(filtered.empty());
    groups_->setVisible(!filtered.empty());
    const auto groups = SSHProfileListGroup::groups(filtered);
    // With fewer than two groups there is nothing to tell apart, so these two buttons and the
    // group headers are left out.
    expandAll_->setVisible(groups.size() > 1);
    collapseAll_->setVisible(groups.size() > 1);
    for (const auto& group : groups) {
        if (groups.size() >= 2)
            column->addWidget(groupHeader(group));
        if (model_.isCollapsed(group.id))
            continue;
        for (const auto& profile : group.profiles)
            column->addWidget(hostRowContainer(profile));
    }
}

// The header is a button with its own labels laid out inside it, because a plain button text
// couldn't hold a chevron, a name and a count at the right edge. Its symbol and tooltip depend on
// the collapsed state at the time of building; a toggle shows once the header is built again.
QWidget* SSHProfilesSection::groupHeader(const SSHProfileListGroup& group)
{
    const bool collapsed = model_.isCollapsed(group.id);
    auto* header = new QPushButton;
    header->setObjectName(QStringLiteral("sshGroupHeader-") + qs(group.id));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding-top: 3px; }"));
    header->setToolTip(qs(L10n::format(collapsed ? "ssh.group.expand.help" : "ssh.group.collapse.help", {group.name})));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 3, 0, 0);
    row->setSpacing(5);
    auto* chevron = symbol(collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                           sizedFont(9, QFont::Bold), secondaryColor());
    chevron->setObjectName(QStringLiteral("chevron"));
    chevron->setFixedWidth(10);
    row->addWidget(chevron);
    auto* name = label(qs(group.name), textFont(TextStyle::caption2, QFont::DemiBold), secondaryColor());
    name->setObjectName(QStringLiteral("groupName"));
    row->addWidget(name);
    row->addStretch(1);
    const QColor fill = qColor(skin_.controlFill());
    auto* count = label(QString::number(group.profiles.size()), sizedFont(9, QFont::DemiBold), secondaryColor());
    count->setObjectName(QStringLiteral("groupCount"));
    count->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4); border-radius: 6px; "
                                        "padding: 1px 5px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    row->addWidget(count);
    // Without this the labels would take the mouse events that fall on them, and the button would
    // miss clicks on its own name or count.
    for (auto* child : {static_cast<QWidget*>(chevron), static_cast<QWidget*>(name), static_cast<QWidget*>(count)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QPushButton sizes itself by its own text, which is empty here, and not by the layout
    // inside it, so the height must be set by hand. Of the 5 pixels added, 3 are the row's top
    // margin.
    header->setMinimumHeight(name->sizeHint().height() + 5);
    // The id is copied, since `group` refers to a list that is local to rebuildGroups() and is
    // gone when the click comes.
    connect(header, &QPushButton::clicked, this, [this, id = group.id] { model_.toggleGroup(id); });
    return header;
}

// Builds one host's row: a wide button that connects, and a small one that opens the menu. The
// health summary and the forward text are worked out here once and shared by the tooltip and the
// badges.
QWidget* SSHProfilesSection::hostRowContainer(const SSHConnectionProfile& profile)
{
    const auto health = healthSummary(profile);
    const auto forwardSummary = portForwardSummaryText(profile);
    const QString tooltip = qs(SSHProfilesSectionModel::hostRowTooltip(profile, health));

    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("sshHostRow"));
    frame->setProperty("profileId", qs(profile.id.toString()));
    frame->setStyleSheet(filled(QStringLiteral("sshHostRow"), qColor(skin_.controlFill()), 7));
    frame->setToolTip(tooltip);
    auto* line = new QHBoxLayout(frame);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(7);

    auto* connectButton = new QPushButton;
    connectButton->setObjectName(QStringLiteral("sshConnect"));
    connectButton->setFlat(true);
    connectButton->setCursor(Qt::PointingHandCursor);
    connectButton->setToolTip(tooltip);
    connectButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connectButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* labelLayout = new QHBoxLayout(connectButton);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    auto* rowLabel = hostRowLabel(profile, health, forwardSummary);
    labelLayout->addWidget(rowLabel);
    // As with the group header, the button ignores its inner layout when it sizes itself, so it
    // takes its height from the label.
    connectButton->setFixedHeight(rowLabel->sizeHint().height());
    // The slot keeps its own copy of the profile, as it was when the row was built; the reference
    // passed in doesn't live until the click.
    connect(connectButton, &QPushButton::clicked, this, [this, profile] { model_.connect(profile); });
    line->addWidget(connectButton, 1);

    auto* menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("sshRowMenu"));
    menuButton->setText(symbolGlyph(QStringLiteral("ellipsis")));
    menuButton->setProperty("symbolName", QStringLiteral("ellipsis"));
    menuButton->setAutoRaise(true);
    menuButton->setFixedSize(20, 22);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(menuButton);
    // QToolButton doesn't take ownership of a menu set on it. Making the button the menu's parent
    // lets the menu go away with its row at the next rebuild.
    menuButton->setMenu(hostRowMenu(profile, menuButton));
    line->addWidget(menuButton, 0, Qt::AlignVCenter);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return frame;
}

// Lays out the route symbol, one optional mark, the column of texts and the badges. The layout
// must keep zero margins and the name must stay in its nested column, because
// HostRowLabel::fitBadges() counts on both.
QWidget* SSHProfilesSection::hostRowLabel(const SSHConnectionProfile& profile, const SSHProfileHealthSummary& health,
                                          const std::string& forwardSummary)
{
    const auto normalized = profile.normalized();
    // The row's own texts in the skin's ink; the marks and badges keep their colours.
    const QColor ink = primaryTextColor(skin_.isDarkColorScheme());
    // Gives a label the ink colour at the given opacity and returns it, so it can be wrapped
    // around the label where it is added. It sets a style sheet, so a later call on the same label
    // replaces the earlier colour.
    const auto inked = [&](QLabel* l, double alpha) {
        const QColor c = withAlpha(ink, alpha);
        l->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); }")
                             .arg(c.red())
                             .arg(c.green())
                             .arg(c.blue())
                             .arg(c.alphaF()));
        return l;
    };
    auto* label = new HostRowLabel;
    label->setObjectName(QStringLiteral("sshRowLabel"));
    // Lets clicks on the symbol, texts and badges through to the connect button around this label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    auto* route = symbol(qs(SSHProfilesSectionModel::routeSymbol(profile)), textFont(TextStyle::caption));
    route->setObjectName(QStringLiteral("routeSymbol"));
    route->setFixedWidth(20);
    inked(route, 1.0);
    row->addWidget(route, 0, Qt::AlignVCenter);
    const QFont mark = sizedFont(9, QFont::DemiBold);
    // A row has at most one mark, and the favourite wins: a favourite that was also used recently
    // shows the star and no clock.
    if (normalized.isFavorite) {
        auto* star = symbol(QStringLiteral("star.fill"), mark, systemColor("yellow"));
        star->setObjectName(QStringLiteral("favoriteMark"));
        star->setToolTip(localized("ssh.favorite.status"));
        row->addWidget(star, 0, Qt::AlignVCenter);
    } else if (normalized.lastConnectedAt) {
        auto* clock = inked(symbol(QStringLiteral("clock"), mark), 0.6);
        clock->setObjectName(QStringLiteral("recentMark"));
        clock->setToolTip(localized("ssh.recent.status"));
        row->addWidget(clock, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setAlignment(Qt::AlignVCenter);
    auto* name = new ElidedLabel(qs(profile.displayName()), Qt::ElideRight);
    name->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
    name->setObjectName(QStringLiteral("displayName"));
    name->setToolTip(name->fullText());
    // In a narrow sidebar the name keeps its room while it can; the destination gives way first.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    texts->addWidget(inked(name, 1.0));
    // Elided at whatever width the row leaves it, never cut.
    auto* destination = new ElidedLabel(qs(profile.destination()), Qt::ElideMiddle);
    destination->setFont(textFont(TextStyle::caption2));
    destination->setObjectName(QStringLiteral("destination"));
    destination->setToolTip(qs(profile.destination()));
    texts->addWidget(inked(destination, 0.6));
    if (const auto tags = SSHProfilesSectionModel::tagLine(profile); !tags.empty()) {
        // The local variable `label` hides the helper of the same name in this function, hence the
        // qualified call.
        auto* tagLabel = sshview::label(qs(tags), sizedFont(9), withAlpha(secondaryColor(), 0.8));
        tagLabel->setObjectName(QStringLiteral("tags"));
        tagLabel->setToolTip(tagLabel->text());
        texts->addWidget(inked(tagLabel, 0.48));
    }
    row->addLayout(texts, 1);
    row->addSpacing(2);
    // The badges stand in the order health, forwards, environment, but they give way in the order
    // of the list passed to setParts(): forwards first, then health, then environment. Changing
    // the one doesn't change the other.
    auto* healthBadges = new SSHProfileHealthBadges(health);
    row->addWidget(healthBadges, 0, Qt::AlignVCenter);
    auto* forwardBadge = new SSHProfilePortForwardBadge(
        static_cast<std::int64_t>(effectivePortForwards(profile).size()), forwardSummary);
    row->addWidget(forwardBadge, 0, Qt::AlignVCenter);
    auto* environmentBadge = new EnvironmentBadge(profile.environment);
    row->addWidget(environmentBadge, 0, Qt::AlignVCenter);
    // The environment stays longest: it says where commands run.
    label->setParts(name, {environmentBadge, healthBadges, forwardBadge});
    return label;
}

// The menu is built along with its row, not when it is opened, so its titles, disabled items and
// entries show the profile as it was at the last rebuild. Each action holds its own copy of the
// profile.
QMenu* SSHProfilesSection::hostRowMenu(const SSHConnectionProfile& profile, QWidget* parent)
{
    const auto normalized = profile.normalized();
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sshRowMenu"));
    menu->setToolTipsVisible(true);
    // Adds one action to the given menu, which lets the same helper fill the submenu as well. It
    // returns the action so the caller can disable it or attach data; a null `help` sets no
    // tooltip.
    const auto item = [this](QMenu* into, const std::string& title, const char* symbolName, const char* name,
                             const char* help, auto action) {
        auto* a = into->addAction(symbolGlyph(QString::fromUtf8(symbolName)) + QStringLiteral("  ") + qs(title));
        a->setObjectName(QString::fromUtf8(name));
        a->setProperty("symbolName", QString::fromUtf8(symbolName));
        if (help)
            a->setToolTip(localized(help));
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    const bool favorite = normalized.isFavorite;
    item(menu, L10n::string(favorite ? "ssh.favorite.remove" : "ssh.favorite.add"), favorite ? "star.slash" : "star",
         "favorite", favorite ? "ssh.favorite.remove.help" : "ssh.favorite.add.help",
         [this, profile] { model_.toggleFavorite(profile); });
    // This item depends only on a recorded connection, so a favourite offers it too, even though
    // its row shows the star instead of the clock.
    if (normalized.lastConnectedAt)
        item(menu, L10n::string("ssh.recent.clear"), "xmark.circle", "clearRecent", "ssh.recent.clear.help",
             [this, profile] { model_.clearRecent(profile); });
    item(menu, L10n::string("ssh.edit"), "pencil", "edit", nullptr, [this, profile] { model_.edit(profile); });
    item(menu, L10n::string("ssh.copy_config"), "doc.on.doc", "copyConfiguration", "ssh.copy_config.help",
         [this, profile] { model_.copyConfiguration(profile); });
    item(menu, L10n::string("ssh.copy_command"), "terminal", "copySSHCommand", "ssh.copy_command.help",
         [this, profile] { model_.copySSHCommand(profile); });
    item(menu, L10n::string("ssh.config_preview.open"), "doc.plaintext", "configPreview",
         "ssh.config_preview.open.help", [this, profile] { model_.openConfigPreview(profile); });
    // Without effective forwards the item stays in the menu but is disabled, so the items below
    // keep their places.
    item(menu, L10n::string("ssh.copy_port_forwards"), "arrow.left.arrow.right", "copyPortForwards",
         "ssh.copy_port_forwards.help", [this, profile] { model_.copyPortForwards(profile); })
        ->setEnabled(!effectivePortForwards(profile).empty());
    const auto entries = portForwardAccessEntries(profile);
    auto* forwards = menu->addMenu(symbolGlyph(QStringLiteral("link")) + QStringLiteral("  ")
                                   + localized("ssh.open_port_forward_entries"));
    forwards->setObjectName(QStringLiteral("portForwardEntries"));
    // The name is set on the submenu and on the action that opens it, because they are separate
    // objects and either may be looked up.
    forwards->menuAction()->setObjectName(QStringLiteral("portForwardEntries"));
    forwards->menuAction()->setProperty("symbolName", QStringLiteral("link"));
    forwards->menuAction()->setToolTip(localized("ssh.open_port_forward_entries.help"));
    forwards->menuAction()->setEnabled(!entries.empty());
    for (const auto& entry : entries) {
        // A reference here, but the slots below capture `address` by value, so each action owns
        // its string after `entries` is gone.
        const auto& address = entry.urlString;
        // Each entry gets exactly one item: open it when a browser can show it, otherwise copy its
        // address. Both kinds carry the entry's id as data, which tells apart items that share an
        // object name.
        if (entry.canOpenInBrowser())
            item(forwards, L10n::format("ssh.open_port_forward_entry", {address}), "safari", "openPortForwardEntry",
                 nullptr, [this, address] { model_.openPortForwardEntry(address); })
                ->setData(qs(entry.id()));
        else
            item(forwards, L10n::format("ssh.copy_port_forward_entry", {address}), "doc.on.doc", "copyPortForwardEntry",
                 nullptr, [this, address] { model_.copyPortForwardEntry(address); })
                ->setData(qs(entry.id()));
    }
    item(menu, L10n::string("ssh.diagnostic_plan.open"), "checklist", "diagnosticPlan", "ssh.diagnostic_plan.open.help",
         [this, profile] { model_.openDiagnosticPlan(profile); });
    menu->addSeparator();
    item(menu, L10n::string("ssh.delete"), "trash", "delete", nullptr, [this, profile] { model_.remove(profile); });
    return menu;
}

// Brings each of the three sheets in line with the model in two steps: dismiss a sheet whose
// profile is gone or has another id, then make one if a profile is set and no sheet is there. If
// the editor shows host A and the model moves to B, both steps run in the same call. With the same
// id the open sheet is left alone, so text being typed survives a model change.
void SSHProfilesSection::presentSheets()
{
    const auto dismiss = [](QPointer<QDialog>& sheet, std::optional<Uuid>& shown) {
        if (!sheet)
            return;
        // Hidden, not closed: closing would run the sheet's own close action again.
        sheet->hide();
        // The call may come from the sheet's own button by way of the model, so the sheet can
        // still be on the call stack and must not be deleted at once.
        sheet->deleteLater();
        // Until the event loop runs, the pointer would still be set and the test for a missing
        // sheet would fail; clearing it now lets a new sheet be made in this same call.
        sheet.clear();
        shown.reset();
    };
    const auto show = [this](QDialog* sheet) {
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        sheet->raise();
        sheet->activateWindow();
    };
    // The sheets belong to the top-level window, so they block that window and aren't tied to the
    // sidebar's layout. It is looked up on each call, because the section may have had another
    // window, or none, earlier.
    QWidget* owner = window();

    const auto& editing = model_.editingProfile();
    if (editor_ && (!editing || editing->id != editorProfile_))
        dismiss(editor_, editorProfile_);
    if (editing && !editor_) {
        // The id is remembered separately, since the sheet pointer alone doesn't tell for which
        // profile it was opened.
        editorProfile_ = editing->id;
        // The editor starts from the normalised profile, while the other two sheets get theirs as
        // the model holds it. The callbacks only tell the model; the sheet is taken down when a
        // later call here finds the profile cleared.
        editor_ = new SSHProfileEditorSheet(
            editing->normalized(), [this] { model_.cancelEditing(); },
            [this](const SSHConnectionProfile& saved) { model_.saveEditing(saved); }, owner);
        show(editor_);
    }

    const auto& diagnosing = model_.diagnosticProfile();
    if (diagnostic_ && (!diagnosing || diagnosing->id != diagnosticProfile_))
        dismiss(diagnostic_, diagnosticProfile_);
    if (diagnosing && !diagnostic_) {
        diagnosticProfile_ = diagnosing->id;
        diagnostic_ = new SSHRouteDiagnosticPlanSheet(
            *diagnosing, workspace_, skin_, [this] { model_.closeDiagnosticPlan(); }, owner);
        show(diagnostic_);
    }

    const auto& previewing = model_.configPreviewProfile();
    if (configPreview_ && (!previewing || previewing->id != configPreviewProfile_))
        dismiss(configPreview_, configPreviewProfile_);
    if (previewing && !configPreview_) {
        configPreviewProfile_ = previewing->id;
        configPreview_ = new SSHConfigPreviewSheet(
            *previewing, skin_, [this] { model_.closeConfigPreview(); }, owner);
        show(configPreview_);
    }
}

} // namespace corvane::ui
