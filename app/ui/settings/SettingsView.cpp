/*
 * Shows a searchable list of tabs beside the page of the selected tab. The constructor makes the
 * sidebar and the scroll area first, then subscribes to changes, and fills both last, since the
 * show methods use widgets made earlier. Changes in the preferences, the session or the profile
 * store are gathered into one later refresh, while a change of the edited profile opens or closes
 * the editor sheet at once. Choosing another tab replaces the whole page; a refresh keeps the page
 * and updates it in place.
 */
#include "app/ui/settings/SettingsView.h"

#include "app/features/cli/CorvaneCLIInstaller.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/profiles/TerminalProfileEditorSheet.h"
#include "app/ui/settings/SettingsRows.h"
#include "runtime-core/protocol/AppVersion.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace corvane::ui {

bool matches(SkinAppearanceFilter filter, const TerminalVisualSkin& skin)
{
    switch (filter) {
    case SkinAppearanceFilter::all: return true;
    case SkinAppearanceFilter::light: return !skin.spec().isDark;
    case SkinAppearanceFilter::dark: return skin.spec().isDark;
    }
    // Reached only by a value that is none of the enumerators; such a filter hides nothing.
    return true;
}

SettingsView::SettingsView(TerminalPreferences& preferences, TerminalProfileStore& profileStore,
                           SettingsWindowSession& session, QWidget* parent)
    : QWidget(parent), preferences_(preferences), profileStore_(profileStore), session_(session),
      profilesModel_({{}, [&preferences] { return &preferences; }}, profileStore)
{
    setObjectName(QStringLiteral("settingsView"));
    setFocusPolicy(Qt::NoFocus);
    isBuiltInToolClientPaired = !TerminalToolAccess::token(std::string(TerminalToolAccess::cliClientID)).empty();
    fetchModels = [](const AIModelDiscovery& discovery, AICompletion<std::vector<std::string>> done) {
        discovery.fetchModels(AITask::make(), std::move(done));
    };
    installCLI = [] { CorvaneCLIInstaller::install(); };
    openFolder = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* title = label(withSymbol("slider.horizontal.3", localized("settings.title")), TextStyle::headline);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    title->setObjectName(QStringLiteral("settingsHeader"));
    header->addWidget(title);
    header->addStretch(1);
    // The length is passed with the pointer, so the text need not end in a null byte.
    version_ = label(
        QString::fromUtf8(AppVersion::displayValue.data(), static_cast<qsizetype>(AppVersion::displayValue.size())),
        TextStyle::caption, true);
    header->addWidget(version_);
    column->addLayout(header);
    column->addWidget(divider());

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(210);
    auto* sidebarColumn = new QVBoxLayout(sidebar);
    sidebarColumn->setContentsMargins(0, 0, 0, 0);
    sidebarColumn->setSpacing(12);
    buildSidebar(sidebarColumn);
    // The sidebar takes the row's whole height; its list scrolls inside it.
    row->addWidget(sidebar);
    row->addSpacing(14);
    row->addWidget(divider(true));
    row->addSpacing(14);
    detail_ = new QScrollArea;
    detail_->setObjectName(QStringLiteral("settingsDetail"));
    detail_->setWidgetResizable(true);
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(detail_, 1);
    auto* rowHolder = new QWidget;
    rowHolder->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rowHolder, 1);

    // Held in members so that the destructor can drop them before anything else goes. The first
    // three may fire many times in a row, as they only queue a refresh; the last one acts within
    // the call.
    preferenceChanges_ = preferences_.objectWillChange.connect([this] { scheduleRefresh(); });
    sessionChanges_ = session_.objectWillChange.connect([this] { scheduleRefresh(); });
    storeChanges_ = profileStore_.objectWillChange.connect([this] { scheduleRefresh(); });
    editingChanges_ = profilesModel_.editingChanged.connect([this] { presentProfileEditor(); });

    applySkin();
    showSidebar();
    showPage();
}

// The subscriptions go first, so that nothing that happens during teardown calls back into this
// view. The sheet is a child of window(), which may outlive the view, and its callbacks capture
// this view, so it has to be deleted here.
SettingsView::~SettingsView()
{
    preferenceChanges_.reset();
    sessionChanges_.reset();
    storeChanges_.reset();
    editingChanges_.reset();
    if (sheet_)
        delete sheet_.data();
}

void SettingsView::buildSidebar(QVBoxLayout* column)
{
    auto* search = new QFrame;
    search->setObjectName(QStringLiteral("settingsSearch"));
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(9, 7, 9, 7);
    searchRow->setSpacing(7);
    searchRow->addWidget(label(withSymbol("magnifyingglass", {}), TextStyle::body, true));
    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("settingsSearchField"));
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(localized("settings.search.placeholder"));
    searchRow->addWidget(searchField_, 1);
    clearSearch_ = new QToolButton;
    clearSearch_->setAutoRaise(true);
    clearSearch_->setText(withSymbol("xmark.circle.fill", {}));
    clearSearch_->setAccessibleName(localized("action.clear"));
    clearSearch_->setFocusPolicy(Qt::NoFocus);
    searchRow->addWidget(clearSearch_);
    column->addWidget(search);
    // Typing and clearing take the same path. The clear button calls setSearchQuery() with an
    // empty text, which empties the field, which in turn emits textChanged; that second call finds
    // the query already stored and returns.
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setSearchQuery(text.toStdString()); });
    connect(clearSearch_, &QToolButton::clicked, this, [this] { setSearchQuery({}); });

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    // applySkin() selects this widget by its object name to make it transparent, so the two must
    // be changed together.
    list->setObjectName(QStringLiteral("settingsSidebarList"));
    auto* groups = new QVBoxLayout(list);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(12);
    for (auto group : allSettingsGroups) {
        auto* box = new QWidget;
        auto* entries = new QVBoxLayout(box);
        entries->setContentsMargins(0, 0, 0, 0);
        entries->setSpacing(4);
        auto* title = label(localized(titleKey(group)).toUpper(), TextStyle::caption2, true);
        QFont font = title->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        title->setContentsMargins(8, 0, 8, 0);
        entries->addWidget(title);
        // showSidebar() indexes groupLabels_'s sibling maps without a null check. That holds
        // because this loop enters each group and tab from the same lists that showSidebar()
        // walks.
        groupLabels_[group] = title;
        for (auto tab : groupTabs(group)) {
            auto* button = new QPushButton(withSymbol(symbolName(tab), localized(titleKey(tab))));
            button->setObjectName(QStringLiteral("settingsTab"));
            button->setProperty("tab", QString::fromUtf8(titleKey(tab).data()));
            button->setFlat(true);
            // A click on a tab leaves the keyboard focus where it was, for instance in the search
            // field.
            button->setFocusPolicy(Qt::NoFocus);
            button->setToolTip(localized(titleKey(tab)));
            button->setCursor(Qt::PointingHandCursor);
            QFont tabFont = button->font();
            tabFont.setWeight(QFont::Medium);
            button->setFont(tabFont);
            connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
            entries->addWidget(button);
            tabButtons_[tab] = button;
        }
        groups->addWidget(box);
        // The box holds the title as well as the buttons, so hiding it removes the whole group
        // from the list.
        groupBoxes_[group] = box;
    }
    noResults_ = label(localized("settings.search.no_results"), TextStyle::caption, true);
    noResults_->setAlignment(Qt::AlignCenter);
    noResults_->setContentsMargins(0, 20, 0, 20);
    groups->addWidget(noResults_);
    groups->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

QPushButton* SettingsView::tabButton(SettingsTab tab) const
{
    const auto it = tabButtons_.find(tab);
    return it == tabButtons_.end() ? nullptr : it->second;
}

QLabel* SettingsView::groupLabel(SettingsGroup group) const
{
    const auto it = groupLabels_.find(group);
    return it == groupLabels_.end() ? nullptr : it->second;
}

void SettingsView::selectTab(SettingsTab tab)
{
    // Choosing the current tab again keeps its page, with its scroll position and any input. The
    // test of page_ still lets the first page be built.
    if (tab == selectedTab_ && page_)
        return;
    selectedTab_ = tab;
    showSidebar();
    showPage();
}

void SettingsView::setSearchQuery(const std::string& query)
{
    if (query == searchQuery_)
        return;
    // Stored before the field is touched: setText() emits textChanged at once, and the nested call
    // must meet the equal query above and stop.
    searchQuery_ = query;
    // When the text was typed, the field already holds it and is left alone, which keeps the
    // cursor in its place.
    if (searchField_->text().toStdString() != query)
        searchField_->setText(QString::fromStdString(query));
    // The query can move the selection to another tab. selectTab() then updates the sidebar
    // itself; otherwise the list alone is filtered and the page stays.
    const auto reselected = reselectForQuery(selectedTab_, searchQuery_);
    if (reselected != selectedTab_)
        selectTab(reselected);
    else
        showSidebar();
}

void SettingsView::showSidebar()
{
    clearSearch_->setVisible(!searchQuery_.empty());
    bool any = false;
    const auto skin = preferences_.skin();
    const QColor primary = primaryTextColor(skin.isDarkColorScheme());
    for (auto group : allSettingsGroups) {
        const auto visible = matchingTabs(group, searchQuery_);
        // A group without a matching tab disappears with its title. When that is so for all
        // groups, the message that nothing was found is shown instead.
        groupBoxes_[group]->setVisible(!visible.empty());
        any = any || !visible.empty();
        for (auto tab : groupTabs(group)) {
            auto* button = tabButtons_[tab];
            button->setVisible(std::find(visible.begin(), visible.end(), tab) != visible.end());
            const bool selected = tab == selectedTab_;
            // The colours are written into each button's own style sheet, so this has to run again
            // after a change of skin as well as of selection.
            button->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; padding: 4px 9px; border: none; border-radius: 7px; "
                               "color: %1; background-color: %2; }")
                    .arg(selected ? cssColor(skin.accent()) : primary.name(QColor::HexArgb),
                         selected ? cssColor(skin.selectionFill()) : QStringLiteral("transparent")));
            button->setProperty("selected", selected);
        }
    }
    noResults_->setVisible(!any);
}

void SettingsView::showPage()
{
    // The new page is filled before it replaces the old one, so page_ still points to the previous
    // page, or to none, while a section is being built.
    auto* page = new SettingsPage;
    page->setObjectName(QStringLiteral("settingsPage"));
    switch (selectedTab_) {
    case SettingsTab::appearance: buildSkinSection(*this, *page); break;
    case SettingsTab::appIcon: buildAppIconSection(*this, *page); break;
    case SettingsTab::typography: buildTypographySection(*this, *page); break;
    case SettingsTab::glass: buildGlassSection(*this, *page); break;
    case SettingsTab::floatingPanel: buildFloatingPanelSection(*this, *page); break;
    case SettingsTab::behavior: buildBehaviorSection(*this, *page); break;
    case SettingsTab::sidebar: buildSidebarSectionsSection(*this, *page); break;
    case SettingsTab::profiles: buildProfilesSection(*this, *page); break;
    case SettingsTab::notifications: buildNotificationsSection(*this, *page); break;
    case SettingsTab::ai: buildAISection(*this, *page); break;
    case SettingsTab::tools: buildToolsSection(*this, *page); break;
    }
    page->column()->addStretch(1);
    // setWidget() would delete the old page on the spot. Taking it out first and deleting it later
    // lets a handler that began in one of its widgets finish.
    if (auto* old = detail_->takeWidget())
        old->deleteLater();
    detail_->setWidget(page);
    page_ = page;
}

void SettingsView::refresh()
{
    // Cleared first, so that a change made during the refresh queues another one. It also turns a
    // queued timer into a no-op when refresh() was called directly in the meantime.
    refreshPosted_ = false;
    applySkin();
    showSidebar();
    if (page_)
        page_->refresh();
}

void SettingsView::scheduleRefresh()
{
    // Announced before the change: read once the new values are stored.
    if (refreshPosted_)
        return;
    refreshPosted_ = true;
    // Three changes in one turn of the event loop start one timer and cause one refresh. With this
    // view as the context object, the timer does not fire once the view is gone.
    QTimer::singleShot(0, this, [this] {
        if (refreshPosted_)
            refresh();
    });
}

void SettingsView::applySkin()
{
    const auto skin = preferences_.skin();
    const QColor ink = primaryTextColor(skin.isDarkColorScheme());
    QColor secondary = ink;
    secondary.setAlphaF(0.62F);
    const auto panel = skin.panelFill();
    setAutoFillBackground(true);
    QPalette pal = palette();
    QColor background = qColor(panel);
    // The panel colour may be translucent, but the window behind the text is painted opaque.
    background.setAlphaF(1);
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, ink);
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::ButtonText, ink);
    pal.setColor(QPalette::Highlight, qColor(skin.accent()));
    pal.setColor(QPalette::PlaceholderText, secondary);
    setPalette(pal);
    // The selectors rely on the object names given in this class. The rule for secondary labels
    // comes with an attribute and is therefore more specific than the plain label rule, so its
    // paler colour wins.
    setStyleSheet(QStringLiteral("QWidget#settingsView { background-color: %1; } "
                                 "QWidget#settingsView QLabel, QWidget#settingsView QCheckBox { color: %2; } "
                                 "QWidget#settingsView QLabel[secondary=\"true\"] { color: %3; } "
                                 "QFrame#settingsSearch { background-color: %4; border: 1px solid %5; "
                                 "border-radius: 8px; } "
                                 "QFrame#settingsSearch QLineEdit { background: transparent; color: %2; } "
                                 "QWidget#settingsPage, QWidget#settingsSidebarList, QWidget#rebuiltContent, "
                                 "QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }")
                      .arg(background.name(), ink.name(QColor::HexArgb), secondary.name(QColor::HexArgb),
                           cssColor(skin.controlFill()), cssColor(skin.hairline())));
}

void SettingsView::requestSkinEditorScroll()
{
    ++skinEditorScrollRequest_;
    // Runs on a later turn of the event loop, after the caller has finished its own changes.
    QTimer::singleShot(0, this, [this] { scrollToSkinEditor(); });
}

void SettingsView::scrollToSkinEditor()
{
    if (!page_)
        return;
    // Updates the page here instead of relying on a queued refresh, since the editor may only
    // appear once the section has been rebuilt.
    page_->refresh();
    // A section rebuilt just now shows its new widgets and lays them out on later turns of the
    // event loop: both happen first, so the editor's place and the scroll range are the new ones.
    QCoreApplication::sendPostedEvents();
    if (auto* layout = page_->layout())
        layout->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* editor = page_->findChild<QWidget*>(QStringLiteral("custom-skin-editor"));
    if (!editor)
        return;
    // The editor's bottom edge meets the bottom of the visible area.
    auto* bar = detail_->verticalScrollBar();
    const int bottom = editor->mapTo(page_, QPoint(0, editor->height())).y();
    // With the editor's bottom at 1500 and a visible height of 600 the target is 900. A bottom at
    // 400 would give -200, which is clamped to the bar's minimum.
    const int target = std::clamp(bottom - detail_->viewport()->height(), bar->minimum(), bar->maximum());
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Scrolls down only: a bar already past the target keeps its value. No start value is set, so
    // the animation begins at the bar's current position.
    animation->setEndValue(std::max(target, bar->value()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Brings the sheet in line with the edited profile. No profile closes an open sheet, another id
// closes it and opens a new one, and the same id leaves it alone, so that input in progress is not
// lost.
void SettingsView::presentProfileEditor()
{
    const auto& editing = profilesModel_.editingProfile();
    if (sheet_ && (!editing || editing->id != sheetProfile_)) {
        sheet_->hide();
        // Deleted later because this can run inside one of the sheet's own callbacks, such as
        // cancel or save. The pointer is cleared at once; otherwise the check below would take the
        // dying sheet for an open one and show no new one.
        sheet_->deleteLater();
        sheet_.clear();
        sheetProfile_.reset();
    }
    if (!editing || sheet_)
        return;
    sheetProfile_ = editing->id;
    sheet_ = new TerminalProfileEditorSheet(
        *editing, [this] { profilesModel_.cancelEditing(); },
        [this](const TerminalProfile& profile) { profilesModel_.saveEditing(profile); }, window());
    // Must be set before show(), as Qt does not apply a change of modality to a window that is
    // already visible.
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->show();
}

} // namespace corvane::ui
