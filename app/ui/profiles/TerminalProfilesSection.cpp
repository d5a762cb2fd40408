/*
 * Builds a sidebar section with an add button and one row per launch profile, and puts up the
 * editor sheet when the section model asks for one. Clicks go to the model; the list comes back
 * through the store subscription, which rebuilds the rows, and the editing state comes back
 * through editingChanged, which ends in presentEditor(). No handler here changes a row or the
 * sheet directly. Both connections call into this object, so they are dropped before anything else
 * is torn down.
 */
#include "app/ui/profiles/TerminalProfilesSection.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/profiles/TerminalProfileEditorSheet.h"
#include "app/ui/sidebar/SidebarSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString localized(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

QString text(const std::string& s) { return QString::fromStdString(s); }

// A flat button laid out by its own layout: as tall as its wrapped texts need at its width.
class RowButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // QPushButton takes its size from its own text and icon and ignores a layout set on it. These
    // overrides ask the layout instead, so a subtitle that wraps to two lines makes the button,
    // and with it the row, taller. Without a layout the button's normal sizes apply.
    [[nodiscard]] bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint();
    }
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
};

} // namespace

TerminalProfilesSection::TerminalProfilesSection(TerminalProfileWorkspace workspace, TerminalProfileStore& store,
                                                 TerminalVisualSkin skin, QWidget* parent)
    : QWidget(parent), model_(std::move(workspace), store), skin_(skin)
{
    setObjectName(QStringLiteral("profilesSection"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(6);
    auto* add = new QPushButton(symbolGlyph(QStringLiteral("plus")) + QStringLiteral(" ") + localized("profile.add"));
    add->setObjectName(QStringLiteral("addProfile"));
    add->setProperty("symbolName", QStringLiteral("plus"));
    add->setFlat(true);
    add->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border-radius: 7px; padding: 5px 8px; "
                                      "font-weight: 500; }")
                           .arg(cssColor(skin_.controlFill())));
    connect(add, &QPushButton::clicked, this, [this] { model_.add(); });
    addRow->addWidget(add);
    addRow->addStretch(1);
    column->addLayout(addRow);

    auto* rows = new QWidget;
    // rebuildRows() empties this layout completely, so it holds nothing but profile rows; the add
    // button sits in a layout of its own.
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    column->addWidget(rows);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    section_ = new SidebarSection(localized("profile.section"), QStringLiteral("person.crop.rectangle.stack"), skin_,
                                  false, SidebarSectionKind::profiles, model_.preferences(), content);
    outer->addWidget(section_);

    // Subscribed last, because the handler fills rows_ and needs that layout to exist.
    storeChanges_ = store.subscribe([this](const std::vector<TerminalProfile>& profiles) { rebuildRows(profiles); });
    editingChanges_ = model_.editingChanged.connect([this] { presentEditor(); });
}

// The sheet's parent is the window, not this section, so it would outlive the section with
// handlers that still point at model_. It is deleted here, after the connections are gone, so that
// no late signal can rebuild rows or present another sheet. sheet_ is a QPointer and reads null if
// the window has already destroyed the sheet.
TerminalProfilesSection::~TerminalProfilesSection()
{
    storeChanges_.reset();
    editingChanges_.reset();
    if (sheet_)
        delete sheet_.data();
}

void TerminalProfilesSection::rebuildRows(const std::vector<TerminalProfile>& profiles)
{
    // takeAt() returns null once the layout is empty, which ends the loop. The layout item is ours
    // to delete at once, but the widget waits for the event loop: the rebuild may have been set
    // off by a click in that very row, whose button or menu is still delivering its signal.
    while (auto* item = rows_->takeAt(0)) {
        if (auto* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const auto& profile : profiles)
        rows_->addWidget(row(profile));
}

QWidget* TerminalProfilesSection::row(const TerminalProfile& profile)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("profileRow"));
    frame->setProperty("profileId", text(profile.id.toString()));
    // The row takes the control fill at half its alpha: a fill of alpha 0.2 is drawn at 0.1,
    // fainter than the add button.
    frame->setStyleSheet(QStringLiteral("QFrame#profileRow { background-color: %1; border-radius: 7px; }")
                             .arg(cssColor(skin_.controlFill().at(skin_.controlFill().alpha * 0.5))));
    auto* line = new QHBoxLayout(frame);
    line->setContentsMargins(7, 5, 7, 5);
    line->setSpacing(7);

    // The whole row outside the menu button opens a tab.
    auto* open = new RowButton;
    open->setObjectName(QStringLiteral("open"));
    open->setFlat(true);
    open->setToolTip(localized("profile.open"));
    open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Installing the layout on the button itself is what RowButton's size overrides rely on.
    auto* label = new QHBoxLayout(open);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(7);
    const QString symbol = text(TerminalProfilesSectionModel::iconSymbol(profile));
    auto* icon = new QLabel(symbolGlyph(symbol));
    icon->setObjectName(QStringLiteral("icon"));
    icon->setProperty("symbolName", symbol);
    icon->setFixedWidth(18);
    icon->setStyleSheet(profile.isDefault ? QStringLiteral("color: #FFCC00; font-weight: 600;")
                                          : QStringLiteral("color: palette(placeholder-text); font-weight: 600;"));
    label->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name = new QLabel(text(profile.displayName()));
    name->setObjectName(QStringLiteral("name"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    // Wrapped, never cut: the row grows with it at a narrow sidebar.
    auto* subtitle = new QLabel(text(TerminalProfilesSectionModel::subtitle(profile)));
    subtitle->setWordWrap(true);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    names->addWidget(name);
    names->addWidget(subtitle);
    label->addLayout(names, 1);
    // The handlers of a row hold a copy of the profile as it was when the row was built, so they
    // do not depend on the store's vector staying in place.
    connect(open, &QPushButton::clicked, this, [this, profile] { model_.open(profile); });
    line->addWidget(open, 1);

    auto* menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("menu"));
    menuButton->setProperty("symbolName", QStringLiteral("ellipsis.circle"));
    menuButton->setText(symbolGlyph(QStringLiteral("ellipsis.circle")));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(menuButton);
    auto* menu = new QMenu(menuButton);
    // Builds one menu entry. The localization key doubles as the action's object name, and the
    // enabled state is fixed here until the next rebuild makes a new menu.
    const auto item = [&](const char* key, const char* symbolName, auto action, bool enabled) {
        auto* a = menu->addAction(symbolGlyph(QString::fromUtf8(symbolName)) + QStringLiteral("  ") + localized(key));
        a->setObjectName(QString::fromUtf8(key));
        a->setProperty("symbolName", QString::fromUtf8(symbolName));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    item(
        "profile.open", "plus.rectangle.on.rectangle", [this, profile] { model_.open(profile); }, true);
    item(
        "profile.set_default", "star", [this, profile] { model_.setDefault(profile); },
        TerminalProfilesSectionModel::canSetDefault(profile));
    item(
        "profile.edit", "pencil", [this, profile] { model_.edit(profile); }, true);
    menu->addSeparator();
    item(
        "profile.delete", "trash", [this, profile] { model_.remove(profile); },
        TerminalProfilesSectionModel::canDelete(profile));
    menuButton->setMenu(menu);
    line->addWidget(menuButton);
    return frame;
}

void TerminalProfilesSection::presentEditor()
{
    const auto& editing = model_.editingProfile();
    // A sheet is in the way when editing has ended or has moved to another profile. If the same
    // profile is still being edited the sheet stays, with whatever has been typed into it.
    if (sheet_ && (!editing || editing->id != sheetProfile_)) {
        // Hidden, not closed: closing a dialog would cancel it again.
        sheet_->hide();
        // Deleted later, since this can run inside the sheet's own save or cancel handler.
        // Clearing sheet_ now lets the code below open the next sheet at once.
        sheet_->deleteLater();
        sheet_.clear();
        sheetProfile_.reset();
    }
    if (!editing || sheet_)
        return;
    sheetProfile_ = editing->id;
    // The sheet gets a copy to work on and reports back through the model. Its parent is the
    // top-level window, which is what window modality blocks.
    sheet_ = new TerminalProfileEditorSheet(
        *editing, [this] { model_.cancelEditing(); },
        [this](const TerminalProfile& profile) { model_.saveEditing(profile); }, window());
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->show();
}

} // namespace corvane::ui
