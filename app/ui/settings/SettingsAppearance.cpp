/*
 * Fills settings pages with appearance controls: skin tiles with an editor for custom skins, app
 * icon tiles, fonts, glass and panel opacity. Each section builder adds widgets to the page's
 * column and wires handlers that write straight into the preferences, or into the view for the
 * skin filter. Display runs the other way: parts whose widgets depend on the data go to rebuilding
 * with a key string made from that data, while longer-lived controls follow through getters or
 * page.onRefresh callbacks. Handlers hold the view and preferences by reference, so both must
 * outlive the widgets. The font list helpers at the top touch no widgets and work on plain
 * vectors.
 */
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/icons/AppIconArt.h"
#include "app/ui/settings/SettingsFonts.h"
#include "app/ui/settings/SettingsRows.h"
#include "app/ui/settings/SettingsTiles.h"
#include "app/ui/settings/SettingsView.h"
#include "runtime-core/text/UnicodeText.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace corvane::ui {

// Puts a selection that is absent from the available list at the front, so the picker can still
// show it. With selection "X" and available {"A", "B"} the result is {"X", "A", "B"}; an empty or
// listed selection leaves the available list as it is. The comparison is case-sensitive.
std::vector<std::string> primaryFamilyEntries(const std::string& selection, const std::vector<std::string>& available)
{
    std::vector<std::string> entries;
    if (!selection.empty() && std::find(available.begin(), available.end(), selection) == available.end())
        entries.push_back(selection);
    entries.insert(entries.end(), available.begin(), available.end());
    return entries;
}

// Lists the available families that no fallback row uses yet, ignoring case and keeping the
// available order and spelling. With keepRow, the family of the given row counts as free, so its
// own picker can offer it. For families {"A", "B"}, available {"a", "b", "c"} and row 1, the
// result is {"b", "c"} with keepRow and {"c"} without.
std::vector<std::string> fallbackCandidateFamilies(const std::vector<std::string>& families,
                                                   const std::vector<std::string>& available, std::size_t row,
                                                   bool keepRow)
{
    // Names are stored in lower case and looked up the same way, so a saved name and an installed
    // one that differ in case count as the same family.
    std::set<std::string> used;
    for (const auto& family : families)
        used.insert(text::lowercased(family));
    // The row matters only together with keepRow, and a row past the end frees nothing. Callers
    // that want unused families for a new row pass 0 and false.
    if (keepRow && row < families.size())
        used.erase(text::lowercased(families[row]));
    std::vector<std::string> out;
    for (const auto& family : available)
        if (!used.contains(text::lowercased(family)))
            out.push_back(family);
    return out;
}

// Builds the choices for one fallback row: the unused families plus the row's own. A saved family
// that is not available here is put first, so the row still has an entry for its current value. A
// row past the end or an empty name gets just the free families.
std::vector<std::string> fallbackRowOptions(const std::vector<std::string>& families,
                                            const std::vector<std::string>& available, std::size_t row)
{
    auto options = fallbackCandidateFamilies(families, available, row, true);
    if (row < families.size() && !families[row].empty()) {
        // The check ignores case like the candidate list does, otherwise a family listed under
        // another casing would appear twice.
        const auto own = text::lowercased(families[row]);
        if (std::none_of(options.begin(), options.end(),
                         [&](const std::string& o) { return text::lowercased(o) == own; }))
            options.insert(options.begin(), families[row]);
    }
    return options;
}

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The frame rule is tied to the object name, so the border and background apply to the tile and
// not to frames nested in it. The label rule then clears what labels would otherwise paint over
// the tile. Colours are written as #AARRGGBB to keep their alpha.
QString skinTileStyle(const QString& name, const QColor& background, const QColor& border)
{
    return QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 8px; } "
                          "QFrame#%1 QLabel { background: transparent; border: none; }")
        .arg(name, background.name(QColor::HexArgb), border.name(QColor::HexArgb));
}

// Returns the label it was given, so the call can wrap label(...) inside addWidget. It replaces
// any style sheet the label already had.
QLabel* coloured(QLabel* l, const QColor& color)
{
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return l;
}

QColor blended(const QColor& under, const QColor& over)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(under.redF() * (1 - a) + over.redF() * a),
                            static_cast<float>(under.greenF() * (1 - a) + over.greenF() * a),
                            static_cast<float>(under.blueF() * (1 - a) + over.blueF() * a));
}

// Builds the tile of a built-in skin in that skin's own colours, whatever skin is in use now. It
// attaches no actions: the caller casts the result back to SettingsTile and sets the click handler
// and menu, so this must keep returning a SettingsTile.
QWidget* skinChoiceView(const TerminalVisualSkin& skin, bool selected)
{
    auto* tile = new SettingsTile;
    tile->setObjectName(QStringLiteral("skinTile"));
    tile->setProperty("skin", QString::fromUtf8(skin.rawValue().data()));
    tile->setProperty("selected", selected);
    tile->setMinimumHeight(120);
    const QColor accent = qColor(skin.accent());
    const QColor foreground = qColor(skin.terminalForegroundColor());
    QColor background = qColor(skin.terminalBackgroundColor());
    // The terminal background may carry alpha; forcing it to 1 keeps the page from showing through
    // the tile.
    background.setAlphaF(1);
    // The selection colour is mixed in here because the style sheet takes a single background
    // colour, not two layers.
    if (selected)
        background = blended(background, qColor(skin.selectionFill()));
    tile->setStyleSheet(skinTileStyle(QStringLiteral("skinTile"), background,
                                      selected ? withAlpha(accent, 0.55) : qColor(skin.hairline())));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(coloured(label(withSymbol(skin.symbolName(), {}), TextStyle::body), accent));
    top->addStretch(1);
    if (selected)
        top->addWidget(coloured(label(withSymbol("checkmark.circle.fill", {}), TextStyle::body), accent));
    column->addLayout(top);
    column->addWidget(coloured(label(qs(skin.displayName()), TextStyle::subheadlineSemibold), foreground));
    column->addWidget(coloured(linesLabel(qs(skin.summary()), TextStyle::caption, 2), foreground));
    column->addWidget(new SwatchGrid(skin.spec().ansi));
    column->addStretch(1);
    return tile;
}

// The counterpart of skinChoiceView for a user's skin, with the same contract: it returns a
// SettingsTile and leaves the actions to the caller. It identifies the skin by ID, because the
// name can be edited.
QWidget* customSkinChoiceView(const CustomTerminalSkin& skin, bool selected)
{
    auto* tile = new SettingsTile;
    tile->setObjectName(QStringLiteral("customSkinTile"));
    tile->setProperty("skinId", qs(skin.id.toString()));
    tile->setProperty("selected", selected);
    tile->setMinimumHeight(120);
    const QColor caret = qColor(skin.caretColor());
    const QColor foreground = qColor(skin.foregroundColor());
    // Unlike the built-in tile, the background stays the same when selected; the stronger
    // caret-coloured border and the checkmark show the selection.
    tile->setStyleSheet(skinTileStyle(QStringLiteral("customSkinTile"), qColor(skin.backgroundColor()),
                                      selected ? withAlpha(caret, 0.7) : withAlpha(foreground, 0.2)));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(coloured(label(withSymbol("paintpalette", {}), TextStyle::body), caret));
    top->addStretch(1);
    top->addWidget(
        coloured(label(localized("settings.skin.custom_badge"), TextStyle::caption2), withAlpha(foreground, 0.72)));
    if (selected)
        top->addWidget(coloured(label(withSymbol("checkmark.circle.fill", {}), TextStyle::body), caret));
    column->addLayout(top);
    column->addWidget(coloured(label(qs(skin.name), TextStyle::subheadlineSemibold), foreground));
    column->addWidget(coloured(label(localized("settings.skin.custom.summary"), TextStyle::caption, false, true),
                               withAlpha(foreground, 0.78)));
    column->addWidget(new SwatchGrid(skin.resolvedANSI()));
    column->addStretch(1);
    return tile;
}

// The small terminal drawn in a custom skin's colours.
class CustomSkinTerminalPreview : public QWidget {
public:
    // Keeps its own copy of the skin, so painting does not depend on the preferences' list. It
    // shows the colours from when it was made, and a later edit needs a new preview.
    explicit CustomSkinTerminalPreview(CustomTerminalSkin skin) : skin_(std::move(skin)) { setFixedSize(220, 126); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(frame, qColor(skin_.backgroundColor()));
        const auto palette = skin_.resolvedANSI();
        // Looks up a palette entry and splits it into channels; an index past the end of the
        // palette gives black. For 0x336699 the shifts and masks yield 0x33, 0x66 and 0x99.
        auto hex = [&](std::size_t i) {
            const auto v = static_cast<unsigned>(i < palette.size() ? palette[i] : 0);
            return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        };
        // These are palette positions, not colours. In the usual ANSI order 1 is red, 3 yellow and
        // 2 green, which gives the row of window buttons.
        const std::size_t dots[] = {1, 3, 2};
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(hex(dots[i]));
            // The dots are 7 wide and start every 12 units, at x = 10, 22 and 34.
            p.drawEllipse(QRectF(10 + i * 12, 10, 7, 7));
        }
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPointSizeF(8.5);
        p.setFont(mono);
        const int line = p.fontMetrics().lineSpacing();
        const std::pair<const char*, QColor> lines[] = {
            {"settings.skin.preview.path", qColor(skin_.caretColor())},
            {"settings.skin.preview.command", qColor(skin_.foregroundColor())},
            {"settings.skin.preview.success", hex(2)},
        };
        // drawText takes the baseline, so one line height is added to start the text below the
        // dots, which end at y = 17. With a line spacing of 12 the three baselines fall at 37, 53
        // and 69.
        int y = 25 + line;
        for (const auto& [key, color] : lines) {
            p.setPen(color);
            p.drawText(10, y, localized(key));
            y += line + 4;
        }
    }

private:
    CustomTerminalSkin skin_;
};

// Reads the low 24 bits as red, green and blue and returns an opaque colour; higher bits are
// dropped.
QColor colourOf(std::int64_t hex)
{
    const auto v = static_cast<unsigned>(hex);
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// A colour button that edits one colour through the colour dialog, writing every change.
QPushButton* colourWell(const QString& name, const QString& tooltip, std::int64_t value, QSize size,
                        std::function<void(std::int64_t)> write)
{
    auto* well = new QPushButton;
    well->setObjectName(name);
    well->setToolTip(tooltip);
    well->setFixedSize(size);
    // Keeps the number on the widget, so the stored colour can be read back without parsing the
    // style sheet.
    well->setProperty("hex", static_cast<qlonglong>(value));
    well->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid rgba(128,128,128,0.5); "
                                       "border-radius: 4px; }")
                            .arg(colourOf(value).name()));
    // The dialog belongs to the window rather than to the button, and its handler holds its own
    // copy of write. A write changes the skin's colours and with them skinKey, so the button may
    // be replaced while the dialog is still open.
    QObject::connect(well, &QPushButton::clicked, well, [well, value, write] {
        auto* dialog = new QColorDialog(colourOf(value), well->window());
        dialog->setOption(QColorDialog::ShowAlphaChannel, false);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QColorDialog::currentColorChanged, dialog, [write](const QColor& color) {
            // The dialog's alpha channel is switched off and alpha is fixed at 1 here, so the
            // stored value describes an opaque colour.
            write(hexValue(ViewColor{color.redF(), color.greenF(), color.blueF(), 1}));
        });
        // open() returns at once instead of running a nested event loop, so the page goes on
        // updating while a colour is being picked. WA_DeleteOnClose then frees the dialog.
        dialog->open();
    });
    return well;
}

// Builds the editor for the active custom skin. The skin argument supplies the starting values and
// is not kept; edits go through updateActiveCustomSkin and so reach whichever skin is active at
// that moment. The caller must therefore pass the active skin, or the fields would show one skin
// and change another.
QWidget* customSkinEditor(SettingsView& view, SettingsPage& page, const CustomTerminalSkin& skin)
{
    auto& preferences = view.preferences();
    const auto current = preferences.skin();
    // The factor is the wanted alpha of 0.72 divided by the fill's own alpha: a fill at 0.36 gives
    // 2. The lower bound of 0.01 avoids a division by zero for a fully transparent fill, where the
    // factor becomes 72.
    auto* editor = card(current, 0.72 / std::max(0.01, current.controlFill().alpha), 10, 12);
    editor->setObjectName(QStringLiteral("custom-skin-editor"));
    editor->setStyleSheet(QStringLiteral("QFrame#custom-skin-editor { background-color: %1; border: 1px solid %2; "
                                         "border-radius: 10px; }")
                              .arg(cssColor(current.controlFill().at(0.72)), cssColor(current.hairline())));
    // Relies on card() installing a QVBoxLayout. The cast is unchecked, so another layout type
    // there would make this undefined behaviour.
    auto* column = static_cast<QVBoxLayout*>(editor->layout());
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(
        label(withSymbol("slider.horizontal.3", localized("settings.skin.customize")), TextStyle::subheadlineSemibold));
    header->addStretch(1);
    auto* remove = new QPushButton(withSymbol("trash", localized("action.delete")));
    remove->setObjectName(QStringLiteral("deleteCustomSkin"));
    remove->setFlat(true);
    remove->setStyleSheet(QStringLiteral("color: #d9534f;"));
    QObject::connect(remove, &QPushButton::clicked, remove, [&preferences] { preferences.deleteActiveCustomSkin(); });
    header->addWidget(remove);
    column->addLayout(header);

    auto* name = new QLineEdit(qs(skin.name));
    name->setObjectName(QStringLiteral("customSkinName"));
    name->setPlaceholderText(localized("settings.skin.name"));
    // textEdited fires for typing but not for setText, so showing the stored name does not write
    // it back.
    QObject::connect(name, &QLineEdit::textEdited, name, [&preferences](const QString& text) {
        preferences.updateActiveCustomSkin([&](CustomTerminalSkin& s) { s.name = text.toStdString(); });
    });
    // Copies the stored name into the field. The QPointer covers the case where the field has been
    // destroyed before the callback runs, and the text is set only when it differs, because
    // setText moves the cursor and clears the undo history.
    auto showName = [name = QPointer<QLineEdit>(name), &preferences] {
        if (!name)
            return;
        if (const auto active = preferences.activeCustomSkin(); active && name->text() != qs(active->name)) {
            const QSignalBlocker block(name);
            name->setText(qs(active->name));
        }
    };
    // While typing the field keeps its text (blanks are trimmed on store); it shows the stored
    // name once the edit ends.
    QObject::connect(name, &QLineEdit::editingFinished, name, showName);
    page.onRefresh(
        [name = QPointer<QLineEdit>(name), showName] {
            if (name && !name->hasFocus())
                showName();
        },
        name);
    column->addWidget(name);

    auto* body = new QHBoxLayout;
    body->setSpacing(14);
    body->addWidget(new CustomSkinTerminalPreview(skin), 0, Qt::AlignTop);
    auto* colours = new QVBoxLayout;
    colours->setSpacing(8);
    colours->addWidget(label(localized("settings.skin.core_colors"), TextStyle::caption, true));
    auto* core = new QHBoxLayout;
    core->setSpacing(10);
    // A pointer to member names the field each button edits, so one loop and one handler serve all
    // three colours.
    struct Core {
        const char* key;
        const char* name;
        std::int64_t CustomTerminalSkin::*field;
    };
    for (const Core& c : {Core{"settings.skin.foreground", "well.foreground", &CustomTerminalSkin::foregroundHex},
                          Core{"settings.skin.background", "well.background", &CustomTerminalSkin::backgroundHex},
                          Core{"settings.skin.caret", "well.caret", &CustomTerminalSkin::caretHex}}) {
        // Copied out of the loop variable because the handler runs long after the temporary list
        // of Core entries is gone.
        auto field = c.field;
        core->addWidget(colourWell(QString::fromLatin1(c.name), localized(c.key), skin.*field, {44, 22},
                                   [&preferences, field](std::int64_t hex) {
                                       preferences.updateActiveCustomSkin(
                                           [&](CustomTerminalSkin& s) { s.*field = hex; });
                                   }));
    }
    core->addStretch(1);
    colours->addLayout(core);
    colours->addWidget(label(localized("settings.skin.ansi_colors"), TextStyle::caption, true));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const auto resolved = skin.resolvedANSI();
    // Shows at most 16 colours, fewer if the palette is shorter, in rows of eight. Index 10 lands
    // in row 1, column 2, and its tooltip counts from one, so it says 11.
    for (std::size_t i = 0; i < 16 && i < resolved.size(); ++i) {
        grid->addWidget(colourWell(QStringLiteral("well.ansi.%1").arg(i),
                                   QString::fromStdString(
                                       L10n::format("settings.skin.ansi_color", {static_cast<std::int64_t>(i + 1)})),
                                   resolved[i], {28, 22},
                                   [&preferences, i](std::int64_t hex) {
                                       // Starts from the skin's palette as stored at the time of
                                       // the edit, changes one entry and saves the whole list.
                                       // Edits made through other buttons survive, and the skin
                                       // ends up with every colour that resolvedANSI returned.
                                       preferences.updateActiveCustomSkin([&](CustomTerminalSkin& s) {
                                           auto palette = s.resolvedANSI();
                                           if (i < palette.size())
                                               palette[i] = hex;
                                           s.ansi = std::move(palette);
                                       });
                                   }),
                        static_cast<int>(i / 8), static_cast<int>(i % 8));
    }
    colours->addLayout(grid);
    colours->addStretch(1);
    body->addLayout(colours, 1);
    column->addLayout(body);
    return editor;
}

// Joins what the skin tiles and the editor are built from into one string, so that a change to any
// of these values gives a different key. Something new shown in that part has to be added here as
// well, or a change to it would leave the key the same.
std::string skinKey(const TerminalPreferences& p, SkinAppearanceFilter filter)
{
    std::string key(p.skin().rawValue());
    key += "|" + std::to_string(static_cast<int>(filter));
    key += "|" + (p.activeCustomSkinID() ? p.activeCustomSkinID()->toString() : std::string());
    // The palette length is part of each skin's entry because the colours follow later in one run
    // with no mark between skins. The lengths show where one palette ends and the next begins.
    for (const auto& s : p.customSkins())
        key += "|" + s.id.toString() + s.name + std::to_string(s.foregroundHex) + std::to_string(s.backgroundHex)
               + std::to_string(s.caretHex) + std::to_string(s.ansi.size());
    for (const auto& s : p.customSkins())
        for (auto hex : s.ansi)
            key += "," + std::to_string(hex);
    return key;
}

} // namespace

// Builds the header and the filter once, and hands the tiles and the editor to rebuilding. Every
// handler in the tiles changes the preferences rather than the widgets, and the new state comes
// back through skinKey.
void buildSkinSection(SettingsView& view, SettingsPage& page)
{
    auto& preferences = view.preferences();
    auto* column = page.column();
    auto* header = new QHBoxLayout;
    header->addWidget(label(localized("settings.skin"), TextStyle::headline));
    header->addStretch(1);
    auto* duplicate = new QPushButton(withSymbol("doc.on.doc", localized("settings.skin.duplicate_current")));
    duplicate->setObjectName(QStringLiteral("duplicateCurrentSkin"));
    QObject::connect(duplicate, &QPushButton::clicked, duplicate, [&view, &preferences] {
        preferences.duplicateCurrentSkin();
        view.requestSkinEditorScroll();
    });
    header->addWidget(duplicate);
    // Counts the full list of skins, so the number does not follow the filter.
    header->addWidget(label(
        qs(L10n::format("settings.skin.count", {static_cast<std::int64_t>(TerminalVisualSkin::allCases().size())})),
        TextStyle::caption, true));
    column->addLayout(header);

    // Each option holds a title, a test for whether it is the current one, and the action that
    // selects it.
    std::vector<PickerOption> filters;
    for (const auto& entry :
         {std::pair{SkinAppearanceFilter::all, "all"}, std::pair{SkinAppearanceFilter::light, "light"},
          std::pair{SkinAppearanceFilter::dark, "dark"}}) {
        // Copied so the handlers do not refer to the loop's temporary list after it is gone.
        const auto filter = entry.first;
        filters.push_back({localized(std::string("settings.skin.filter.") + entry.second),
                           [&view, filter] { return view.skinFilter == filter; },
                           [&view, filter] {
                               // The filter is a field of the view and not a preference, so the
                               // refresh has to be asked for here. skinKey contains the filter,
                               // which makes the tiles follow.
                               view.skinFilter = filter;
                               view.refresh();
                           }});
    }
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(label(localized("settings.skin.filter"), TextStyle::body));
    filterRow->addWidget(segmentedPicker(page, filters, QStringLiteral("skinFilter")), 1);
    column->addLayout(filterRow);

    column->addWidget(rebuilding(
        page, [&view, &preferences] { return skinKey(preferences, view.skinFilter); },
        [&view, &page, &preferences](QVBoxLayout* box) {
            box->setSpacing(10);
            const auto current = preferences.skin();
            std::vector<QWidget*> tiles;
            for (const auto& skin : TerminalVisualSkin::allCases()) {
                if (!matches(view.skinFilter, skin))
                    continue;
                auto* tile = static_cast<SettingsTile*>(skinChoiceView(skin, current == skin));
                // The skin is captured by value, since the loop variable is a reference that ends
                // with the iteration.
                tile->onClick = [&preferences, skin] { preferences.skin.set(skin); };
                // Both menu entries use this action: a built-in skin is not edited in place, so
                // editing one starts with a copy.
                auto copy = [&view, &preferences, skin] {
                    preferences.copyBuiltInSkin(skin);
                    view.requestSkinEditorScroll();
                };
                tile->menu = {{localized("settings.skin.menu.duplicate"), copy},
                              {localized("settings.skin.menu.edit_copy"), copy}};
                tiles.push_back(tile);
            }
            auto* grid = new QGridLayout;
            fillGrid(grid, tiles, 150);
            box->addLayout(grid);
            if (!preferences.customSkins().empty()) {
                box->addWidget(divider());
                box->addWidget(label(localized("settings.skin.custom"), TextStyle::subheadlineSemibold));
                std::vector<QWidget*> customs;
                for (const auto& skin : preferences.customSkins()) {
                    // Both conditions are needed. With a built-in skin in use, no custom tile is
                    // marked, even if an active custom ID is still set.
                    const bool selected = current == TerminalVisualSkin::custom
                                          && preferences.activeCustomSkinID() == skin.id;
                    auto* tile = static_cast<SettingsTile*>(customSkinChoiceView(skin, selected));
                    // The handlers keep the ID rather than a reference to the skin, because
                    // duplicating or deleting changes the list the reference points into.
                    const auto id = skin.id;
                    auto select = [&view, &preferences, id] {
                        preferences.selectCustomSkin(id);
                        view.requestSkinEditorScroll();
                    };
                    tile->onClick = select;
                    tile->menu = {{localized("settings.skin.menu.edit"), select},
                                  {localized("settings.skin.menu.duplicate"),
                                   [&view, &preferences, id] {
                                       preferences.duplicateCustomSkin(id);
                                       view.requestSkinEditorScroll();
                                   }},
                                  {QString(), {}},
                                  {localized("action.delete"), [&preferences, id] {
                                       // Deletion works on the active skin, so the one under the
                                       // menu has to be made active first. In the opposite order
                                       // the previously active skin would be deleted.
                                       preferences.selectCustomSkin(id);
                                       preferences.deleteActiveCustomSkin();
                                   }}};
                    customs.push_back(tile);
                }
                auto* customGrid = new QGridLayout;
                fillGrid(customGrid, customs, 150);
                box->addLayout(customGrid);
            }
            // The editor appears only while the custom skin is in use and an active one is found;
            // otherwise the section ends with the tiles.
            if (current == TerminalVisualSkin::custom)
                if (const auto active = preferences.activeCustomSkin())
                    box->addWidget(customSkinEditor(view, page, *active));
        },
        10));
}

// Offers one tile per entry of the icon table. Clicking a tile just stores the choice; the marked
// tile changes because the choice is part of the key. The skin is in the key too, since the tiles
// take their colours from it.
void buildAppIconSection(SettingsView& view, SettingsPage& page)
{
    auto& preferences = view.preferences();
    auto* column = page.column();
    column->addWidget(label(localized("settings.app_icon"), TextStyle::headline));
    column->addWidget(label(localized("settings.app_icon.footer"), TextStyle::caption, true, true));
    column->addWidget(rebuilding(
        page,
        [&preferences] {
            return std::string(toString(preferences.appIcon())) + "|" + std::string(preferences.skin().rawValue());
        },
        [&preferences](QVBoxLayout* box) {
            const auto skin = preferences.skin();
            std::vector<QWidget*> tiles;
            for (const auto& entry : EnumTable<AppIconChoice>::entries) {
                const auto choice = entry.first;
                const auto& raw = entry.second;
                const bool selected = preferences.appIcon() == choice;
                auto* tile = new SettingsTile;
                tile->setObjectName(QStringLiteral("appIconTile"));
                // The length is passed along because a string view need not end in a null
                // character.
                tile->setProperty("choice", QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
                tile->setProperty("selected", selected);
                tile->setMinimumHeight(128);
                tile->setStyleSheet(QStringLiteral("QFrame#appIconTile { background-color: %1; border: 1px solid %2; "
                                                   "border-radius: 8px; } QFrame#appIconTile QLabel { background: "
                                                   "transparent; border: none; }")
                                        .arg(cssColor(selected ? skin.selectionFill() : skin.controlFill()),
                                             selected ? cssColor(skin.accent().at(0.55)) : cssColor(skin.hairline())));
                auto* inner = new QVBoxLayout(tile);
                inner->setContentsMargins(10, 10, 10, 10);
                inner->setSpacing(8);
                auto* top = new QHBoxLayout;
                auto* preview = new QLabel;
                preview->setObjectName(QStringLiteral("appIconPreview"));
                preview->setFixedSize(54, 54);
                // Asks for the image at 108, twice the 54 it is shown at, and scales it down
                // smoothly. Without an image the tile gets a symbol on a plain background and a
                // "placeholder" property that marks the case.
                if (const auto image = previewImage(choice, 108)) {
                    QPixmap pixmap = QPixmap::fromImage(*image).scaled(54, 54, Qt::IgnoreAspectRatio,
                                                                       Qt::SmoothTransformation);
                    preview->setPixmap(pixmap);
                } else {
                    preview->setAlignment(Qt::AlignCenter);
                    preview->setText(withSymbol("app", {}));
                    preview->setProperty("placeholder", true);
                    preview->setStyleSheet(
                        QStringLiteral("background-color: %1; border-radius: 12px;").arg(cssColor(skin.controlFill())));
                }
                top->addWidget(preview, 0, Qt::AlignTop);
                top->addStretch(1);
                if (selected)
                    top->addWidget(coloured(label(withSymbol("checkmark.circle.fill", {}), TextStyle::body),
                                            qColor(skin.accent())),
                                   0, Qt::AlignTop);
                inner->addLayout(top);
                // The raw name of the choice selects its texts: for "abc" the keys are
                // "app_icon.abc.name" and "app_icon.abc.summary". A new table entry therefore
                // needs both strings.
                const std::string key = "app_icon." + std::string(raw);
                inner->addWidget(label(localized(key + ".name"), TextStyle::subheadlineSemibold));
                inner->addWidget(label(localized(key + ".summary"), TextStyle::caption, true, true));
                inner->addStretch(1);
                tile->onClick = [&preferences, choice] { preferences.appIcon.set(choice); };
                tiles.push_back(tile);
            }
            auto* grid = new QGridLayout;
            fillGrid(grid, tiles, 132);
            box->addLayout(grid);
        }));
}

// Builds the primary font picker, the ordered fallback list and the two sliders. The primary
// picker is kept and refilled when the family changes, while the fallback rows are rebuilt as a
// whole because their number varies.
void buildTypographySection(SettingsView& view, SettingsPage& page)
{
    auto& preferences = view.preferences();
    auto* column = page.column();
    column->setSpacing(12);
    column->addWidget(label(localized("settings.fonts"), TextStyle::headline));

    // Primary family.
    auto* primary = new QWidget;
    auto* primaryColumn = new QVBoxLayout(primary);
    primaryColumn->setContentsMargins(0, 0, 0, 0);
    primaryColumn->setSpacing(6);
    primaryColumn->addWidget(label(localized("settings.primary_font"), TextStyle::subheadline));
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("primaryFontPicker"));
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    primaryColumn->addWidget(picker);
    auto* current = label({}, TextStyle::caption, true);
    current->setObjectName(QStringLiteral("primaryFontName"));
    primaryColumn->addWidget(current);
    // The face the terminal really draws with, when it is not the one named above.
    auto* used = label({}, TextStyle::caption, true, true);
    used->setObjectName(QStringLiteral("primaryFontUsed"));
    primaryColumn->addWidget(used);
    // Refills the picker and both captions from the preferences. Checking the picker alone is
    // enough, as the two labels share its parent and are destroyed along with it.
    auto fillPicker = [picker = QPointer<QComboBox>(picker), current = QPointer<QLabel>(current),
                       used = QPointer<QLabel>(used), &preferences] {
        if (!picker)
            return;
        // Clearing and filling would otherwise announce index changes that no user made.
        const QSignalBlocker block(picker);
        picker->clear();
        const auto selection = preferences.fontFamily();
        const auto colorOnly = TerminalFontResolver::colorOnlyFontFamilies();
        // Single entries can be disabled only through the item model. If the box used another kind
        // of model the cast would give null and every entry would stay selectable.
        auto* model = qobject_cast<QStandardItemModel*>(picker->model());
        for (const auto& family : primaryFamilyEntries(selection, TerminalPreferences::availableFontFamilies())) {
            picker->addItem(qs(family), qs(family));
            // An emoji face draws no letters: offered for fallbacks, not here.
            if (model && std::find(colorOnly.begin(), colorOnly.end(), family) != colorOnly.end())
                model->item(picker->count() - 1)->setEnabled(false);
        }
        // primaryFamilyEntries has made sure that a non-empty selection is in the list, so
        // findData has an entry to find. An empty selection uses -1, which shows no entry.
        picker->setCurrentIndex(selection.empty() ? -1 : picker->findData(qs(selection)));
        current->setText(qs(selection));
        // Resolves without fallbacks to learn which face stands in for the family itself. The
        // extra caption is shown only if that face goes by another name.
        const FontFace face = TerminalFontResolver::resolve(selection, {}, preferences.fontSize()).primary;
        const bool substituted = !TerminalFontResolver::isNamed(face, selection);
        used->setText(substituted ? qs(L10n::format("settings.primary_font.used", {face.family})) : QString());
        used->setVisible(substituted);
    };
    fillPicker();
    // activated fires only on a user's choice, so refilling the picker in code does not write a
    // preference.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, &preferences](int index) {
        preferences.fontFamily.set(picker->itemData(index).toString().toStdString());
    });
    // The last family shown is kept behind a shared pointer, so the callback can update it without
    // being mutable and copies of the callback agree on it. Refreshes caused by other settings
    // then leave the picker alone instead of refilling it.
    auto lastFamily = std::make_shared<std::string>(preferences.fontFamily());
    page.onRefresh([fillPicker, lastFamily, &preferences] {
        if (*lastFamily == preferences.fontFamily())
            return;
        *lastFamily = preferences.fontFamily();
        fillPicker();
    });
    column->addWidget(primary);

    // Fallback families.
    column->addWidget(rebuilding(
        page,
        [&preferences] {
            // Each name ends with a newline, so {"ab", "c"} and {"a", "bc"} give different keys.
            // The order counts too, which makes moving a row change the key.
            std::string key;
            for (const auto& f : preferences.fallbackFontFamilies())
                key += f + "\n";
            return key;
        },
        [&preferences](QVBoxLayout* box) {
            box->addWidget(label(localized("settings.fallback_font"), TextStyle::subheadline));
            const auto families = preferences.fallbackFontFamilies();
            const auto available = TerminalPreferences::availableFontFamilies();
            if (families.empty())
                box->addWidget(label(localized("settings.fallback_font.empty"), TextStyle::caption, true, true));
            // Reads the list afresh, applies the change to a copy and stores the copy in one step.
            // Handlers work on the list as it is at the click, not as it was when the rows were
            // built, which is why each of them checks its index again.
            auto edit = [&preferences](const std::function<void(std::vector<std::string>&)>& change) {
                auto copy = preferences.fallbackFontFamilies();
                change(copy);
                preferences.fallbackFontFamilies.set(std::move(copy));
            };
            for (std::size_t i = 0; i < families.size(); ++i) {
                auto* row = new QWidget;
                row->setObjectName(QStringLiteral("fallbackRow"));
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(8);
                auto* number = label(QString::number(i + 1), TextStyle::caption, true);
                number->setFixedWidth(16);
                number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                line->addWidget(number);
                auto* menu = new QComboBox;
                menu->setObjectName(QStringLiteral("fallbackPicker"));
                menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                for (const auto& option : fallbackRowOptions(families, available, i))
                    menu->addItem(qs(option), qs(option));
                menu->setCurrentIndex(menu->findData(qs(families[i])));
                QObject::connect(menu, &QComboBox::activated, menu, [menu, i, edit](int index) {
                    const auto chosen = menu->itemData(index).toString().toStdString();
                    edit([&](auto& list) {
                        if (i < list.size())
                            list[i] = chosen;
                    });
                });
                line->addWidget(menu, 1);
                // What the row's name stands for here: another face, or none at all.
                QString substitute;
                // There are three outcomes: no installed face gives the "missing" note, a face
                // with another name gives a note naming it, and a match leaves the text empty so
                // that no note is added below.
                if (const auto face = TerminalFontResolver::installedFace(families[i]); !face)
                    substitute = localized("settings.fallback_font.missing");
                else if (!TerminalFontResolver::isNamed(*face, families[i]))
                    substitute = qs(L10n::format("settings.fallback_font.used", {face->family}));
                // Adds one tool button to the current row. The enabled flag reflects the list at
                // build time, and the tooltip's localization key doubles as the object name.
                auto button = [&](const char* symbol, const char* tip, bool enabled, std::function<void()> act) {
                    auto* b = new QToolButton;
                    b->setAutoRaise(true);
                    b->setText(withSymbol(symbol, {}));
                    b->setToolTip(localized(tip));
                    b->setObjectName(QString::fromLatin1(tip));
                    b->setEnabled(enabled);
                    QObject::connect(b, &QToolButton::clicked, b, std::move(act));
                    line->addWidget(b);
                };
                // Swaps with the row above: for {"A", "B", "C"} and i = 1 the result is {"B", "A",
                // "C"}. The first row has nothing above it, so its button is disabled.
                button("chevron.up", "settings.fallback_font.move_up", i > 0, [edit, i] {
                    edit([&](auto& list) {
                        if (i > 0 && i < list.size())
                            std::swap(list[i], list[i - 1]);
                    });
                });
                // Written as i + 1 < size rather than i < size - 1, because the size is unsigned
                // and would wrap around for an empty list.
                button("chevron.down", "settings.fallback_font.move_down", i + 1 < families.size(), [edit, i] {
                    edit([&](auto& list) {
                        if (i + 1 < list.size())
                            std::swap(list[i], list[i + 1]);
                    });
                });
                // Available on every row, including the last one left; removing that gives an
                // empty list and brings back the explanatory text.
                button("minus.circle", "settings.fallback_font.remove", true, [edit, i] {
                    edit([&](auto& list) {
                        if (i < list.size())
                            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                    });
                });
                box->addWidget(row);
                if (!substitute.isEmpty()) {
                    auto* note = label(substitute, TextStyle::caption, true, true);
                    note->setObjectName(QStringLiteral("fallbackFontUsed"));
                    // Indents the note by 24, the 16 of the number column plus the spacing of 8,
                    // so it lines up with the picker above it.
                    note->setContentsMargins(24, 0, 0, 0);
                    box->addWidget(note);
                }
            }
            auto* add = new QPushButton(withSymbol("plus", localized("settings.fallback_font.add")));
            add->setObjectName(QStringLiteral("addFallbackFont"));
            add->setFlat(true);
            // Adding needs both room below the maximum and at least one unused family, since the
            // handler has nothing to append otherwise.
            add->setEnabled(families.size() < TerminalFontResolver::maximumFallbackFontFamilies
                            && !fallbackCandidateFamilies(families, available, 0, false).empty());
            QObject::connect(add, &QPushButton::clicked, add, [edit] {
                edit([](auto& list) {
                    // Candidates are worked out again from the list at the click. The first free
                    // family is appended as a starting value, which the user can then change in
                    // the new row's picker.
                    const auto candidates = fallbackCandidateFamilies(
                        list, TerminalPreferences::availableFontFamilies(), 0, false);
                    if (!candidates.empty())
                        list.push_back(candidates.front());
                });
            });
            box->addWidget(add, 0, Qt::AlignLeft);
        }));

    auto* size = new SliderRow(
        page, localized("settings.font_size"), [&preferences] { return preferences.fontSize(); },
        [&preferences](double v) { preferences.fontSize.set(v); }, 9, 28, "%.0f pt", 1);
    size->setObjectName(QStringLiteral("fontSizeRow"));
    column->addWidget(size);
    auto* height = new SliderRow(
        page, localized("settings.line_height"), [&preferences] { return preferences.lineHeight(); },
        [&preferences](double v) { preferences.lineHeight.set(v); }, 0.9, 1.6, "%.2fx", 1);
    height->setObjectName(QStringLiteral("lineHeightRow"));
    column->addWidget(height);
    column->addWidget(label(localized("settings.footer"), TextStyle::caption, true, true));
}

// Builds the glass switch and the sliders for opacity, tint and glow. Only the material choice and
// the glass opacity depend on the switch; the other sliders stay usable with glass turned off.
void buildGlassSection(SettingsView& view, SettingsPage& page)
{
    auto& p = view.preferences();
    auto* column = page.column();
    column->setSpacing(12);
    auto* enabled = toggle(
        page, localized("settings.glass_enabled"), [&p] { return p.glassEnabled(); },
        [&p](bool on) { p.glassEnabled.set(on); });
    enabled->setObjectName(QStringLiteral("glassEnabled"));
    QFont font = enabled->font();
    font.setWeight(QFont::DemiBold);
    enabled->setFont(font);
    column->addWidget(enabled);
    column->addWidget(label(localized("settings.transparency_help"), TextStyle::caption, true, true));
    // Makes one percentage row for a setting. The row's callbacks refer to the setting passed in,
    // not to this lambda's parameter, so they stay valid for as long as the preferences exist. The
    // values are fractions, and the factor of 100 goes with the percent format: 0.2 reads as 20%.
    auto slider = [&](const char* name, const char* key, Setting<double>& setting, double lo, double hi) {
        auto* row = new SliderRow(
            page, localized(key), [&setting] { return setting(); }, [&setting](double v) { setting.set(v); }, lo, hi,
            "%.0f%%", 100);
        row->setObjectName(QString::fromLatin1(name));
        column->addWidget(row);
        return row;
    };
    slider("windowOpacity", "settings.window_opacity", p.windowOpacity, 0.2, 1.0);
    slider("terminalOpacity", "settings.terminal_opacity", p.terminalOpacity, 0.1, 1.0);
    std::vector<PickerOption> materials;
    for (const auto& [material, raw] : EnumTable<GlassMaterial>::entries) {
        // A plain copy for the two handlers, which run after the loop has ended.
        const auto m = material;
        materials.push_back(
            {qs(title(m)), [&p, m] { return p.glassMaterial() == m; }, [&p, m] { p.glassMaterial.set(m); }});
    }
    // The label and the picker sit in a widget of their own because a bare layout cannot be
    // disabled; this way one call greys out both.
    auto* materialRow = new QWidget;
    auto* materialLine = new QHBoxLayout(materialRow);
    materialLine->setContentsMargins(0, 0, 0, 0);
    materialLine->addWidget(label(localized("settings.glass_material"), TextStyle::body));
    materialLine->addWidget(segmentedPicker(page, materials, QStringLiteral("glassMaterial")), 1);
    column->addWidget(materialRow);
    auto* glassOpacity = slider("glassOpacity", "settings.glass_opacity", p.glassOpacity, 0.2, 1.0);
    slider("tintOpacity", "settings.tint_opacity", p.tintOpacity, 0, 0.45);
    slider("glow", "settings.glow", p.glow, 0, 0.6);
    // Applies the switch to its two dependent rows. The pointers are guarded because the page
    // holds this callback separately from the widgets.
    auto follow = [materialRow = QPointer<QWidget>(materialRow), glassOpacity = QPointer<SliderRow>(glassOpacity), &p] {
        if (materialRow)
            materialRow->setEnabled(p.glassEnabled());
        if (glassOpacity)
            glassOpacity->setEnabled(p.glassEnabled());
    };
    // Run once now so the rows start in the right state, then again on each refresh, which also
    // covers a change made somewhere other than the switch.
    follow();
    page.onRefresh(follow);
}

// Adds a single slider for the opacity of detached panels. It has its own setting, apart from the
// window and terminal opacity, and goes no lower than 0.2, so a panel cannot be made fully
// invisible from here.
void buildFloatingPanelSection(SettingsView& view, SettingsPage& page)
{
    auto& p = view.preferences();
    auto* column = page.column();
    column->setSpacing(12);
    column->addWidget(label(localized("settings.floating_panel"), TextStyle::headline));
    column->addWidget(label(localized("settings.floating_panel.help"), TextStyle::caption, true, true));
    auto* row = new SliderRow(
        page, localized("settings.floating_panel.opacity"), [&p] { return p.detachedPanelOpacity(); },
        [&p](double v) { p.detachedPanelOpacity.set(v); }, 0.2, 1.0, "%.0f%%", 100);
    row->setObjectName(QStringLiteral("floatingPanelOpacity"));
    column->addWidget(row);
}

} // namespace corvane::ui
