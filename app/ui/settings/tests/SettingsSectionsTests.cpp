/*
 * Drives the settings sections through their own widgets and checks what reaches the preferences
 * and the stored defaults. A test usually opens a tab, finds a control by its object name, acts on
 * it, lets the view settle so that the section re-reads, and compares. Rows and tiles are looked
 * up again after a settle, because a refresh can rebuild them. The font menu rules and the
 * blacklist manager are tested directly, without opening a tab. Where a test sets process-wide
 * handlers or writes files outside its own home, it undoes that before it ends.
 */
#include "app/features/learned/LearnedCommandStore.h"
#include "app/features/learned/RecommendationBlacklistNotice.h"
#include "app/features/learned/TerminalQuickPathFiles.h"
#include "app/model/L10n.h"
#include "app/platform/FontCatalog.h"
#include "app/ui/settings/SettingsBlacklist.h"
#include "app/ui/shortcuts/TerminalKeyShortcutRecorder.h"
#include "app/ui/settings/SettingsFonts.h"
#include "app/ui/settings/SettingsTiles.h"
#include "app/ui/settings/SettingsTools.h"
#include "app/ui/settings/tests/SettingsFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Expected titles come from the same localised strings as the interface, so comparisons hold in
// whichever language is loaded.
QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Returns a list rather than one title, so a picker with no segment checked, or with two, fails
// the comparison as well.
QStringList checkedSegments(QWidget* picker)
{
    QStringList out;
    for (auto* button : picker->findChildren<QToolButton*>())
        if (button->isChecked())
            out << button->text();
    return out;
}

// Matches the exact title and returns null when there is none. Callers click the result directly,
// so the title must be one the picker really shows.
QToolButton* segment(QWidget* picker, const QString& title)
{
    for (auto* button : picker->findChildren<QToolButton*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace

// The label rounds but the preference does not: 12.4 is stored as 12.4 and shown as "12 pt".
// Moving the slider to its ends also proves the range, here 9 to 28.
TEST_F(SettingsTest, slidersWriteUnroundedValuesAndShowThemFormatted)
{
    open(SettingsTab::typography);
    auto* size = find<SliderRow>("fontSizeRow");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->valueLabel()->text(), "14 pt");
    size->moveTo(12.4);
    EXPECT_DOUBLE_EQ(preferences->fontSize(), 12.4);
    EXPECT_EQ(size->valueLabel()->text(), "12 pt");
    size->slider()->setValue(0);
    EXPECT_DOUBLE_EQ(preferences->fontSize(), 9);
    EXPECT_EQ(size->valueLabel()->text(), "9 pt");
    size->slider()->setValue(size->slider()->maximum());
    EXPECT_DOUBLE_EQ(preferences->fontSize(), 28);
    // Reads the stored defaults as well as the preference, since a value held only in memory would
    // pass the check above.
    EXPECT_EQ(defaults->doubleValue(TerminalPreferences::Keys::fontSize), 28) << "written at once";
    auto* height = find<SliderRow>("lineHeightRow");
    height->slider()->setValue(0);
    EXPECT_EQ(height->valueLabel()->text(), "0.90x");
    height->slider()->setValue(height->slider()->maximum());
    EXPECT_EQ(height->valueLabel()->text(), "1.60x");

    // A change made elsewhere shows at the next turn.
    preferences->fontSize.set(20);
    // The label follows a change from outside only when the section re-reads, which settling
    // forces.
    settle();
    EXPECT_EQ(size->valueLabel()->text(), "20 pt");

    open(SettingsTab::glass);
    // Each entry names a row and the labels expected at its default, its lowest and its highest
    // value. The default is checked first, before the slider is touched.
    struct Case {
        const char* row;
        const char* atDefault;
        const char* atMinimum;
        const char* atMaximum;
    };
    for (const Case& c : {Case{"windowOpacity", "72%", "20%", "100%"}, Case{"terminalOpacity", "86%", "10%", "100%"},
                          Case{"glassOpacity", "72%", "20%", "100%"}, Case{"tintOpacity", "20%", "0%", "45%"},
                          Case{"glow", "24%", "0%", "60%"}}) {
        auto* row = find<SliderRow>(c.row);
        ASSERT_TRUE(row) << c.row;
        EXPECT_EQ(row->valueLabel()->text(), c.atDefault) << c.row;
        row->slider()->setValue(0);
        EXPECT_EQ(row->valueLabel()->text(), c.atMinimum) << c.row;
        row->slider()->setValue(row->slider()->maximum());
        EXPECT_EQ(row->valueLabel()->text(), c.atMaximum) << c.row;
    }
    open(SettingsTab::notifications);
    auto* threshold = find<SliderRow>("longCommandThreshold");
    EXPECT_EQ(threshold->valueLabel()->text(), "30s");
    threshold->moveTo(29.6);
    // The label reads "30s" before and after the move, so only the stored 29.6 shows that the move
    // was written.
    EXPECT_DOUBLE_EQ(preferences->longCommandNotificationThresholdSeconds(), 29.6);
    EXPECT_EQ(threshold->valueLabel()->text(), "30s");
    // The value is multiplied before formatting: 0.724 × 100 is 72.4, which prints without
    // decimals as "72%".
    EXPECT_EQ(sliderValueText("%.0f%%", 0.724, 100), "72%");
}

// Arrow and page keys move a slider to whole units of what it shows; a drag stores tenths of
// them, never a value like 15.6785 pt.
TEST_F(SettingsTest, sliderKeysStepInShownUnitsAndDragsStoreTenthsOfThem)
{
    open(SettingsTab::typography);
    auto* size = find<SliderRow>("fontSizeRow");
    ASSERT_TRUE(size);
    // Events are sent directly, not posted, so the slider has handled both when the helper returns
    // and the preference can be read at once.
    auto press = [](QSlider* slider, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(slider, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(slider, &up);
    };
    struct Step {
        double from;
        int key;
        double to;
    };
    // Keys go to the next whole unit instead of adding one: from 15.7, Right gives 16 and Left
    // gives 15, not 14.7. A page is five units, so 14 becomes 19, while 27.5 stops at the upper
    // end, 28. At either end a further key changes nothing.
    for (const Step& s : {Step{14, Qt::Key_Right, 15}, Step{14, Qt::Key_Left, 13}, Step{15.7, Qt::Key_Right, 16},
                          Step{15.7, Qt::Key_Left, 15}, Step{12.4, Qt::Key_Up, 13}, Step{14, Qt::Key_PageUp, 19},
                          Step{27.5, Qt::Key_PageUp, 28}, Step{9, Qt::Key_Left, 9}, Step{28, Qt::Key_Right, 28},
                          Step{10, Qt::Key_End, 28}, Step{10, Qt::Key_Home, 9}}) {
        size->moveTo(s.from);
        press(size->slider(), s.key);
        EXPECT_DOUBLE_EQ(preferences->fontSize(), s.to) << s.from << " key " << s.key;
        EXPECT_DOUBLE_EQ(defaults->doubleValue(TerminalPreferences::Keys::fontSize).value_or(0), s.to);
    }
    // A drag's positions are tenths of a point.
    for (int position = 0; position <= size->slider()->maximum(); ++position) {
        size->slider()->setValue(position);
        const double stored = preferences->fontSize();
        ASSERT_DOUBLE_EQ(stored, std::round(stored * 10) / 10) << position;
        ASSERT_DOUBLE_EQ(stored, 9 + position / 10.0) << position;
    }

    auto* height = find<SliderRow>("lineHeightRow");
    ASSERT_TRUE(height);
    // This row shows two decimals, so one shown unit is 0.01 and Right turns 1.08 into 1.09.
    height->moveTo(1.08);
    press(height->slider(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(preferences->lineHeight(), 1.09);
    EXPECT_EQ(height->valueLabel()->text(), "1.09x");

    open(SettingsTab::glass);
    auto* window = find<SliderRow>("windowOpacity");
    ASSERT_TRUE(window);
    // 0.724 is shown as 72%, so Right leads to 73%. Page Down then takes five shown units off,
    // which gives 68%.
    window->moveTo(0.724);
    press(window->slider(), Qt::Key_Right);
    EXPECT_EQ(window->valueLabel()->text(), "73%");
    press(window->slider(), Qt::Key_PageDown);
    EXPECT_EQ(window->valueLabel()->text(), "68%");
}

// Turning glass off disables the two controls that depend on it and leaves the window opacity and
// glow usable. The chosen material is kept, so turning glass on again finds it.
TEST_F(SettingsTest, glassSwitchDimsOnlyMaterialAndGlassOpacity)
{
    open(SettingsTab::glass);
    auto* material = find<QWidget>("glassMaterial");
    EXPECT_EQ(checkedSegments(material), QStringList{QString::fromStdString(title(GlassMaterial::underWindow))});
    segment(material, QString::fromStdString(title(GlassMaterial::menu)))->click();
    EXPECT_EQ(preferences->glassMaterial(), GlassMaterial::menu);
    // Stored as text, so the name "menu" is part of the saved format and not only of the program.
    EXPECT_EQ(defaults->stringValue(TerminalPreferences::Keys::glassMaterial), "menu");

    find<QCheckBox>("glassEnabled")->click();
    EXPECT_FALSE(preferences->glassEnabled());
    settle();
    // Asking relative to the view counts a disabled parent between the two as well, so it does not
    // matter whether the control or its container was disabled.
    EXPECT_FALSE(material->isEnabledTo(view.get()));
    EXPECT_FALSE(find<SliderRow>("glassOpacity")->isEnabledTo(view.get()));
    EXPECT_TRUE(find<SliderRow>("windowOpacity")->isEnabledTo(view.get()));
    EXPECT_TRUE(find<SliderRow>("glow")->isEnabledTo(view.get()));
    EXPECT_EQ(checkedSegments(material), QStringList{QString::fromStdString(title(GlassMaterial::menu))})
        << "the stored material still shows";

    open(SettingsTab::floatingPanel);
    auto* panel = find<SliderRow>("floatingPanelOpacity");
    EXPECT_EQ(panel->valueLabel()->text(), "50%");
    panel->moveTo(0.8);
    EXPECT_DOUBLE_EQ(preferences->detachedPanelOpacity(), 0.8);
}

// The primary menu puts the stored family first only when the installed list lacks it. It compares
// with case, while the fallback menus ignore case.
TEST(SettingsFonts, menusOfferInstalledFamiliesWithoutRepeats)
{
    const std::vector<std::string> installed{"Alpha Mono", "Beta Mono", "Gamma Mono"};
    EXPECT_EQ(primaryFamilyEntries("SF Mono", installed),
              (std::vector<std::string>{"SF Mono", "Alpha Mono", "Beta Mono", "Gamma Mono"}));
    EXPECT_EQ(primaryFamilyEntries("beta mono", installed).front(), "beta mono") << "case differs: offered twice";
    // An empty stored family adds no blank entry.
    EXPECT_EQ(primaryFamilyEntries("", installed), installed);
    EXPECT_EQ(primaryFamilyEntries("Beta Mono", installed), installed);

    // "BETA MONO" uses up the installed "Beta Mono" despite its case, and "Missing Font" matches
    // nothing installed.
    const std::vector<std::string> list{"BETA MONO", "Missing Font"};
    EXPECT_EQ(fallbackCandidateFamilies(list, installed, 0, false),
              (std::vector<std::string>{"Alpha Mono", "Gamma Mono"}));
    // With the last argument true, Beta Mono is offered again although the entry at index 0
    // already names it.
    EXPECT_EQ(fallbackCandidateFamilies(list, installed, 0, true),
              (std::vector<std::string>{"Alpha Mono", "Beta Mono", "Gamma Mono"}));
    // Row 1 holds "Missing Font", which comes first in its own menu. Beta Mono is left out because
    // row 0 has it.
    EXPECT_EQ(fallbackRowOptions(list, installed, 1),
              (std::vector<std::string>{"Missing Font", "Alpha Mono", "Gamma Mono"}))
        << "a row keeps its own family, even one not installed";
}

TEST_F(SettingsTest, fallbackListEditsTheWholeListThroughThePreference)
{
    // Starting from an empty list makes the first click's result known: the first installed
    // family.
    preferences->fallbackFontFamilies.set({});
    open(SettingsTab::typography);
    auto installed = TerminalPreferences::availableFontFamilies();
    ASSERT_GE(installed.size(), 2u) << "the machine has fonts (scripts/packages.txt)";
    EXPECT_TRUE(std::find(installed.begin(), installed.end(), "DejaVu Sans Mono") != installed.end());
    EXPECT_TRUE(std::find(installed.begin(), installed.end(), "DejaVu Serif") != installed.end())
        << "proportional families are offered beside fixed-pitch ones";
    auto* add = find<QPushButton>("addFallbackFont");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isEnabled());
    add->click();
    settle();
    EXPECT_EQ(preferences->fallbackFontFamilies(), std::vector<std::string>{installed[0]});
    // The second click must skip the family already in the list and take the next installed one.
    // The button is looked up again in case settling replaced it.
    find<QPushButton>("addFallbackFont")->click();
    settle();
    EXPECT_EQ(preferences->fallbackFontFamilies(), (std::vector<std::string>{installed[0], installed[1]}));
    auto rows = findAll<QWidget>("fallbackRow");
    ASSERT_EQ(rows.size(), 2);
    // The first row has nothing above it and the last nothing below, so these two buttons are
    // disabled.
    EXPECT_FALSE(rows[0]->findChild<QToolButton*>("settings.fallback_font.move_up")->isEnabled());
    EXPECT_FALSE(rows[1]->findChild<QToolButton*>("settings.fallback_font.move_down")->isEnabled());
    // Moving the second row up swaps the pair, so the list reads second, first. Removing the top
    // row afterwards leaves the first installed family alone.
    rows[1]->findChild<QToolButton*>("settings.fallback_font.move_up")->click();
    settle();
    EXPECT_EQ(preferences->fallbackFontFamilies(), (std::vector<std::string>{installed[1], installed[0]}));
    findAll<QWidget>("fallbackRow")[0]->findChild<QToolButton*>("settings.fallback_font.remove")->click();
    settle();
    EXPECT_EQ(preferences->fallbackFontFamilies(), std::vector<std::string>{installed[0]});

    // Eight entries: no more can be added; the list itself still edits.
    std::vector<std::string> eight;
    // These names are made up, which shows that the limit counts entries in the list, whether
    // installed or not.
    for (int i = 0; i < 8; ++i)
        eight.push_back("Font " + std::to_string(i));
    preferences->fallbackFontFamilies.set(eight);
    settle();
    EXPECT_FALSE(find<QPushButton>("addFallbackFont")->isEnabled());
    EXPECT_EQ(findAll<QWidget>("fallbackRow").size(), 8);

    // The primary family menu lists the stored one first when it is not installed.
    preferences->fontFamily.set("SF Mono");
    settle();
    auto* primary = find<QComboBox>("primaryFontPicker");
    EXPECT_EQ(primary->itemText(0), "SF Mono");
    EXPECT_EQ(primary->currentIndex(), 0);
    EXPECT_EQ(find<QLabel>("primaryFontName")->text(), "SF Mono");
    primary->setCurrentIndex(1);
    // Changing the index from code does not emit activated, so the test does. Entry 1 is the first
    // installed family, because the stored name that is not installed occupies entry 0.
    Q_EMIT primary->activated(1);
    EXPECT_EQ(preferences->fontFamily(), installed[0]);
}

// An emoji face can be a fallback but not the primary font; where a name is drawn with another
// face (a macOS name, an emoji face as primary), the section says which.
TEST_F(SettingsTest, typographyOffersEmojiOnlyAsFallbackAndShowsTheFacesActuallyUsed)
{
    preferences->fontFamily.set("SF Mono");
    preferences->fallbackFontFamilies.set({"PingFang SC", "Noto Color Emoji", "No Such Family", "DejaVu Sans"});
    open(SettingsTab::typography);
    auto* primary = find<QComboBox>("primaryFontPicker");
    ASSERT_TRUE(primary);
    // Single menu entries can be disabled only through the model's items, so the test needs the
    // item model behind the picker.
    auto* model = qobject_cast<QStandardItemModel*>(primary->model());
    ASSERT_TRUE(model);
    const int emoji = primary->findData(QStringLiteral("Noto Color Emoji"));
    ASSERT_GE(emoji, 0) << "listed with every family";
    EXPECT_FALSE(model->item(emoji)->isEnabled()) << "but not to be chosen";
    EXPECT_TRUE(model->item(primary->findData(QStringLiteral("DejaVu Serif")))->isEnabled());
    EXPECT_EQ(find<QLabel>("primaryFontName")->text(), "SF Mono") << "the stored name stays";
    // The system's fixed-pitch face is asked for at run time, so the expected note does not depend
    // on which one the machine has.
    const QString system = QString::fromStdString(FontCatalog::monospacedSystemFace().family);
    auto* used = find<QLabel>("primaryFontUsed");
    ASSERT_TRUE(used);
    // isHidden tells whether the label itself was hidden, so it works although the view is never
    // shown on a screen here.
    EXPECT_FALSE(used->isHidden());
    EXPECT_TRUE(used->text().contains(system)) << used->text().toStdString();

    auto notes = findAll<QLabel>("fallbackFontUsed");
    // Four families are stored but only two need a note. Noto Color Emoji and DejaVu Sans are
    // drawn as named.
    ASSERT_EQ(notes.size(), 2) << "PingFang SC stands for another face, one family is missing";
    EXPECT_TRUE(notes[0]->text().contains("Noto Sans CJK SC")) << notes[0]->text().toStdString();
    EXPECT_EQ(notes[1]->text(), QString::fromStdString(L10n::string("settings.fallback_font.missing")));
    EXPECT_EQ(preferences->fallbackFontFamilies().size(), 4u) << "nothing stored changes";

    // A family drawn as named needs no note; an emoji face as primary is drawn with the system's.
    preferences->fontFamily.set("DejaVu Sans Mono");
    settle();
    EXPECT_TRUE(find<QLabel>("primaryFontUsed")->isHidden());
    preferences->fontFamily.set("Noto Color Emoji");
    settle();
    EXPECT_FALSE(find<QLabel>("primaryFontUsed")->isHidden());
    EXPECT_TRUE(find<QLabel>("primaryFontUsed")->text().contains(system));
}

// Follows the gallery through its whole cycle: filter, select, copy, rename, recolour, delete and
// duplicate. Later steps build on the state left by earlier ones, so their order matters.
TEST_F(SettingsTest, skinGalleryFiltersSelectsAndEditsCustomSkins)
{
    open(SettingsTab::appearance);
    // A function rather than a stored list, because changing the filter changes which tiles exist.
    auto tiles = [&] { return findAll<SettingsTile>("skinTile"); };
    EXPECT_EQ(tiles().size(), 40);
    segment(find<QWidget>("skinFilter"), text("settings.skin.filter.light"))->click();
    settle();
    // The expected number comes from the skins themselves, so a newly added light skin needs no
    // change here.
    std::size_t light = 0;
    for (const auto& skin : TerminalVisualSkin::allCases())
        light += skin.spec().isDark ? 0 : 1;
    EXPECT_EQ(static_cast<std::size_t>(tiles().size()), light);
    for (auto* tile : tiles())
        EXPECT_FALSE(TerminalVisualSkin::fromRawValue(tile->property("skin").toString().toStdString())->spec().isDark);
    segment(find<QWidget>("skinFilter"), text("settings.skin.filter.all"))->click();
    settle();

    // A click selects a built-in skin; no editor without a custom skin.
    auto tileOf = [&](std::string_view raw) -> SettingsTile* {
        for (auto* tile : tiles())
            if (tile->property("skin").toString() == QString::fromUtf8(raw.data()))
                return tile;
        return nullptr;
    };
    tileOf("ember")->onClick();
    settle();
    EXPECT_EQ(preferences->skin().rawValue(), "ember");
    EXPECT_TRUE(tileOf("ember")->isSelected());
    EXPECT_FALSE(find<QWidget>("custom-skin-editor"));

    // "Edit a Copy" makes and opens a custom skin.
    ASSERT_TRUE(tileOf("ember")->triggerMenuEntry(text("settings.skin.menu.edit_copy")));
    settle();
    ASSERT_EQ(preferences->customSkins().size(), 1u);
    EXPECT_EQ(preferences->skin(), TerminalVisualSkin::custom);
    // The request is a counter, so a test can tell one scroll from none and from two. Making the
    // copy must raise it from 0 to 1.
    EXPECT_EQ(view->skinEditorScrollRequest(), 1);
    ASSERT_TRUE(find<QWidget>("custom-skin-editor"));
    EXPECT_EQ(findAll<SettingsTile>("customSkinTile").size(), 1);
    EXPECT_TRUE(findAll<SettingsTile>("customSkinTile")[0]->isSelected());
    for (auto* tile : tiles())
        EXPECT_FALSE(tile->isSelected()) << "no built-in tile while a custom skin is in use";

    // Name: blanks trimmed; an empty name becomes the copy name.
    auto* name = find<QLineEdit>("customSkinName");
    // The name is stored while it is typed, before editing ends, and already without its outer
    // blanks.
    name->setText("  Night Owl  ");
    Q_EMIT name->textEdited(name->text());
    EXPECT_EQ(preferences->activeCustomSkin()->name, "Night Owl");
    name->setText("");
    Q_EMIT name->textEdited(name->text());
    // Ending the edit is what must leave a usable name behind, in the preferences and in the field
    // alike.
    Q_EMIT name->editingFinished();
    settle();
    EXPECT_FALSE(preferences->activeCustomSkin()->name.empty());
    EXPECT_EQ(find<QLineEdit>("customSkinName")->text().toStdString(), preferences->activeCustomSkin()->name);

    // A palette edit stores all sixteen entries, the other fifteen unchanged.
    auto before = preferences->activeCustomSkin()->resolvedANSI();
    preferences->updateActiveCustomSkin([](CustomTerminalSkin& s) { s.ansi.clear(); });
    settle();
    EXPECT_EQ(find<QPushButton>("well.ansi.3")->property("hex").toLongLong(), static_cast<qlonglong>(before[3]))
        << "an empty palette shows the source skin's";
    // What the colour dialog reports for entry 3 (an opaque colour; transparency is never offered).
    preferences->updateActiveCustomSkin([](CustomTerminalSkin& s) {
        auto palette = s.resolvedANSI();
        // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, or 33, 66 and 99 in hexadecimal. The result
        // is 0x336699, and the 0.5 for opacity leaves no trace in it.
        palette[3] = hexValue(ViewColor{0.2, 0.4, 0.6, 0.5});
        s.ansi = palette;
    });
    const auto after = preferences->activeCustomSkin()->ansi;
    ASSERT_EQ(after.size(), 16u);
    EXPECT_EQ(after[3], 0x336699);
    // Storing a single entry would lose the colours taken from the source skin, so the others are
    // compared one by one.
    for (std::size_t i = 0; i < 16; ++i)
        if (i != 3) {
            EXPECT_EQ(after[i], before[i]);
        }

    // Deleting the only custom skin goes back to midnight and hides the editor.
    find<QPushButton>("deleteCustomSkin")->click();
    settle();
    EXPECT_TRUE(preferences->customSkins().empty());
    EXPECT_EQ(preferences->skin().rawValue(), "midnight");
    EXPECT_FALSE(find<QWidget>("custom-skin-editor"));
    EXPECT_TRUE(tileOf("midnight")->isSelected());
    EXPECT_EQ(view->skinEditorScrollRequest(), 1) << "deleting does not scroll";

    // Duplicating twice gives two skins with distinct names; deleting one of them (from its
    // tile) activates the last remaining.
    find<QPushButton>("duplicateCurrentSkin")->click();
    settle();
    find<QPushButton>("duplicateCurrentSkin")->click();
    settle();
    ASSERT_EQ(preferences->customSkins().size(), 2u);
    // The second copy is made while the first is in use, so a name built from the current skin
    // alone would repeat.
    EXPECT_NE(preferences->customSkins()[0].name, preferences->customSkins()[1].name);
    auto customs = findAll<SettingsTile>("customSkinTile");
    ASSERT_EQ(customs.size(), 2);
    customs[1]->triggerMenuEntry(text("action.delete"));
    settle();
    ASSERT_EQ(preferences->customSkins().size(), 1u);
    // The remaining skin must become the active one, or the preferences would point at an id that
    // no longer exists.
    EXPECT_EQ(preferences->activeCustomSkinID(), preferences->customSkins()[0].id);
}

TEST_F(SettingsTest, appIconTilesChooseTheIcon)
{
    open(SettingsTab::appIcon);
    auto tiles = findAll<SettingsTile>("appIconTile");
    ASSERT_EQ(tiles.size(), 6);
    EXPECT_TRUE(tiles[0]->isSelected());
    // Starts empty, so a handler that is never called differs from one called with the wrong icon.
    std::optional<AppIconChoice> applied;
    AppIconManager::setHandler([&](AppIconChoice choice, std::string_view) { applied = choice; });
    tiles[2]->onClick();
    settle();
    // The handler is shared by the process and refers to a local variable, so it is removed before
    // the test ends.
    AppIconManager::setHandler({});
    EXPECT_EQ(preferences->appIcon(), AppIconChoice::fox);
    EXPECT_EQ(applied, AppIconChoice::fox) << "the running application's icon follows";
    EXPECT_TRUE(findAll<SettingsTile>("appIconTile")[2]->isSelected());
    // A null image would mean that an icon has no picture to show in its tile.
    for (auto* preview : view->page()->findChildren<QLabel*>("appIconPreview"))
        EXPECT_FALSE(preview->pixmap().isNull()) << "every choice has its drawn image";
}

TEST_F(SettingsTest, behaviourControlsWriteTheirPreferences)
{
    open(SettingsTab::behavior);
    // Pairs the object name of a checkbox with the setting it should change, so a checkbox wired
    // to another setting fails under its own name.
    struct Toggle {
        const char* name;
        Setting<bool>* setting;
    };
    for (const Toggle& t :
         {Toggle{"showsTabList", &preferences->showsTabList}, Toggle{"optionAsMeta", &preferences->optionAsMeta},
          Toggle{"mouseReporting", &preferences->mouseReporting}, Toggle{"copyOnSelect", &preferences->copyOnSelect},
          Toggle{"sshCommandTracking", &preferences->sshRemoteCommandTrackingEnabled},
          Toggle{"confirmMultilinePaste", &preferences->confirmMultilinePaste},
          Toggle{"cursorBlink", &preferences->cursorBlink}}) {
        auto* box = find<QCheckBox>(t.name);
        ASSERT_TRUE(box) << t.name;
        // The starting value is read, not assumed, so the test holds for settings that begin on as
        // well as for those that begin off.
        const bool before = (*t.setting)();
        EXPECT_EQ(box->isChecked(), before) << t.name;
        box->click();
        EXPECT_EQ((*t.setting)(), !before) << t.name;
    }

    // Steppers stay inside their ranges.
    auto* scrollback = find<QWidget>("scrollbackStepper");
    auto* up = scrollback->findChild<QToolButton*>("increment");
    auto* down = scrollback->findChild<QToolButton*>("decrement");
    up->click();
    EXPECT_EQ(preferences->scrollbackLines(), 3500);
    preferences->scrollbackLines.set(20000);
    settle();
    // At 20000 lines the stepper cannot go up, and at 500 it cannot go down. The bounds show in
    // the disabled buttons after the section re-reads.
    EXPECT_FALSE(up->isEnabled());
    EXPECT_EQ(scrollback->findChild<QLabel*>("value")->text().toStdString(),
              L10n::format("settings.scrollback_lines.value", {std::int64_t{20000}}));
    preferences->scrollbackLines.set(500);
    settle();
    EXPECT_FALSE(down->isEnabled());
    auto* cache = find<QWidget>("imageCacheStepper");
    cache->findChild<QToolButton*>("decrement")->click();
    EXPECT_EQ(preferences->imageCacheMegabytes(), 96);

    // The rules editor follows the dangerous-command switch and keeps its text.
    auto* editor = find<QPlainTextEdit>("customDangerousRulesEditor");
    editor->setPlainText("regex:^rm -rf\n# note");
    // The text reaches the preference while it is edited, without a save button or loss of focus.
    EXPECT_EQ(preferences->customDangerousCommandRules(), "regex:^rm -rf\n# note");
    find<QCheckBox>("confirmDangerousCommands")->click();
    settle();
    EXPECT_FALSE(find<QWidget>("customDangerousRules")->isEnabledTo(view.get()));
    // Disabling the rules must not clear them, or turning the check on again would start from
    // nothing.
    EXPECT_EQ(editor->toPlainText(), "regex:^rm -rf\n# note");
    find<QCheckBox>("confirmDangerousCommands")->click();
    settle();
    EXPECT_TRUE(find<QWidget>("customDangerousRules")->isEnabledTo(view.get()));

    auto* cursor = find<QWidget>("cursorShape");
    segment(cursor, QString::fromStdString(title(TerminalCursorShape::bar)))->click();
    EXPECT_EQ(preferences->cursorShape(), TerminalCursorShape::bar);
    EXPECT_EQ(defaults->stringValue(TerminalPreferences::Keys::cursorShape), "bar");
    // The chosen segment stands out in a dark skin as in a light one.
    for (const auto skin : {TerminalVisualSkin::midnight, TerminalVisualSkin::seaSalt}) {
        preferences->skin.set(TerminalVisualSkin(skin));
        settle();
        // Takes one pixel a fifth of the way across and halfway down, at (12, 12) in a button of
        // 60 × 24. The aim is the button's fill, beside a centred title.
        const auto middle = [](QWidget* button) {
            return button->grab().toImage().pixelColor(button->width() / 5, button->height() / 2);
        };
        const QColor chosen = middle(segment(cursor, QString::fromStdString(title(TerminalCursorShape::bar))));
        const QColor other = middle(segment(cursor, QString::fromStdString(title(TerminalCursorShape::block))));
        // Adds the differences of the three channels, from 0 for equal colours to 765 for black
        // against white. Fills of (40, 40, 40) and (80, 75, 70) differ by 40 + 35 + 30 = 105 and
        // would pass.
        const int distance = std::abs(chosen.red() - other.red()) + std::abs(chosen.green() - other.green())
                             + std::abs(chosen.blue() - other.blue());
        EXPECT_GT(distance, 90) << chosen.name().toStdString() << " against " << other.name().toStdString();
        // Only when this variable names a folder are pictures kept for a person to look at; the
        // test's result does not depend on them.
        if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR"))
            cursor->grab().save(QString(folder) + "/segments-" + QString::number(static_cast<int>(skin)) + ".png");
    }
}

// A key serves one purpose at a time. Giving it to another action empties the one that had it, and
// this holds across the application and line groups too.
TEST_F(SettingsTest, keyBindingCardsMoveAKeyToItsNewPurpose)
{
    open(SettingsTab::behavior);
    // What the previous-tab row's recorder writes for a recorded Ctrl+T.
    preferences->setAppShortcut("command+char:t", TerminalAppShortcutAction::previousTab);
    EXPECT_EQ(preferences->appShortcut(TerminalAppShortcutAction::newTab), "");
    EXPECT_EQ(preferences->appShortcut(TerminalAppShortcutAction::previousTab), "command+char:t");
    preferences->setLineShortcut("command+char:f", TerminalLineNavigationAction::lineStart);
    // The search action loses its key to a line action, although the two are set through different
    // calls.
    EXPECT_EQ(preferences->appShortcut(TerminalAppShortcutAction::searchCommands), "");
    preferences->aiCommandActivation.set(AICommandActivation::disabled);
    settle();
    EXPECT_EQ(find<QComboBox>("aiActivation")->currentData().toInt(), static_cast<int>(AICommandActivation::disabled));

    // Restoring gives Ctrl+T back to the new-tab action and takes it from the previous-tab action,
    // which returns to its own key. The AI activation, switched off above, is restored by the same
    // button.
    find<QPushButton>("restorePrimary")->click();
    EXPECT_EQ(preferences->appShortcut(TerminalAppShortcutAction::newTab), "command+char:t");
    EXPECT_EQ(preferences->appShortcut(TerminalAppShortcutAction::previousTab), "shift+command+char:[");
    EXPECT_EQ(preferences->lineStartShortcut(), "") << "a line key holding a built-in primary key is emptied";
    EXPECT_EQ(preferences->aiCommandActivation(), AICommandActivation::doubleControl);

    // Both line keys equal (stored by other means): the warning; restoring removes it.
    preferences->lineStartShortcut.set("command+left");
    // Writing the two settings directly skips the step that empties a key's former holder, which
    // is how both can end up the same.
    preferences->lineEndShortcut.set("command+left");
    settle();
    // The view is never shown here, so the test asks whether the label would be visible if the
    // view were.
    EXPECT_TRUE(find<QLabel>("lineConflict")->isVisibleTo(view.get()));
    find<QPushButton>("restoreLine")->click();
    settle();
    EXPECT_EQ(preferences->lineStartShortcut(), "command+left");
    EXPECT_EQ(preferences->lineEndShortcut(), "command+right");
    EXPECT_FALSE(find<QLabel>("lineConflict")->isVisibleTo(view.get()));

    // Each row shows its key; reserved keys are refused by the recorder.
    auto* row = find<QWidget>("shortcut.newTab");
    ASSERT_TRUE(row);
    auto* recorder = row->findChild<TerminalKeyShortcutRecorderButton*>();
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->binding());
    EXPECT_EQ(TerminalKeyBinding::storageText(*recorder->binding()), "command+char:t");
    // The validator decides about a parsed key before it is recorded; Ctrl+Q and Ctrl+1 must both
    // be turned down.
    EXPECT_FALSE(recorder->validator(*TerminalKeyBinding::parse("command+char:q")));
    EXPECT_FALSE(recorder->validator(*TerminalKeyBinding::parse("command+char:1")));
}

// Works on two stores in a folder of its own, so the lists start with exactly what is saved here.
TEST_F(SettingsTest, blacklistManagerRemovesFromTheFileAndTellsTheWorkspaces)
{
    const auto root = home.root() / "blacklists";
    TerminalQuickPathFiles paths((root / "QuickPaths").string());
    LearnedCommandStore commands((root / "LearnedCommands").string());
    paths.saveBlacklist({"/srv/b", "/srv/a"});
    commands.saveBlacklist({"make", "ls -la"});
    // The stores may still be writing, and the manager reads through them next, so the test waits
    // for both.
    paths.waitForPendingWrites();
    commands.waitForPendingWrites();

    RecommendationBlacklistManagerView manager(preferences->skin());
    // The overrides must be set before the reload, which would otherwise read other stores than
    // the two prepared here.
    manager.quickPathFilesOverride = &paths;
    manager.commandStoreOverride = &commands;
    manager.reload();
    // Both lists were saved in another order, so this also checks that the manager sorts what it
    // shows.
    EXPECT_EQ(manager.paths, (std::vector<std::string>{"/srv/a", "/srv/b"}));
    EXPECT_EQ(manager.commands, (std::vector<std::string>{"ls -la", "make"}));

    int notices = 0;
    // The connection is kept in a variable so that the subscription lasts to the end of the test.
    auto connection = recommendationBlacklistChanged().connect([&] { ++notices; });
    commands.insertBlacklisted("git push"); // added elsewhere since the list was read
    // The removal has to start from the stored list, not from the one on display. From "git push",
    // "ls -la" and "make" it leaves two; writing back the old display would lose "git push". The
    // false argument selects the commands.
    manager.remove("make", false);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(commands.loadBlacklist(), (std::set<std::string>{"git push", "ls -la"}));
    EXPECT_EQ(manager.commands, (std::vector<std::string>{"git push", "ls -la"}));
    manager.remove("ls -la", false);
    manager.remove("git push", false);
    EXPECT_TRUE(commands.loadBlacklist().empty());
    auto* empty = manager.findChild<QLabel*>("emptyText");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), text("settings.blacklist.empty_commands"));
    EXPECT_EQ(manager.paths.size(), 2u) << "the paths were read again as well";
    // One notice for each of the three removals, and none for reading the lists again.
    EXPECT_EQ(notices, 3);
}

TEST_F(SettingsTest, sidebarRowsMoveHideAndTakeDrops)
{
    open(SettingsTab::sidebar);
    // Looked up on each use, because moving a row rebuilds the rows and old pointers would be left
    // hanging.
    auto rows = [&] { return findAll<SidebarSectionRow>("sidebarSectionRow"); };
    auto order = [&] {
        std::vector<std::string> out;
        for (auto kind : preferences->sidebarSectionOrder())
            out.emplace_back(toString(kind));
        return out;
    };
    ASSERT_EQ(rows().size(), 6);
    EXPECT_FALSE(rows().front()->findChild<QToolButton*>("moveUp")->isEnabled());
    EXPECT_FALSE(rows().back()->findChild<QToolButton*>("moveDown")->isEnabled());
    // Moving the first row down swaps it with the second, so quick paths and learned commands
    // change places.
    rows()[0]->findChild<QToolButton*>("moveDown")->click();
    settle();
    EXPECT_EQ(order()[0], "learnedCommands");
    EXPECT_EQ(order()[1], "quickPaths");
    settle();
    // Taken after settling, as the number to return to. If each rebuild left its callbacks
    // registered, the five moves below would raise it.
    const auto registered = view->page()->refresherCount();
    for (int i = 0; i < 5; ++i) {
        rows()[0]->findChild<QToolButton*>("moveDown")->click();
        settle();
    }
    settle();
    EXPECT_EQ(view->page()->refresherCount(), registered) << "rebuilt rows leave no refreshers behind";
    // The moves above have mixed the order, and the drop below needs shortcuts in the third row,
    // so the default order is put back.
    preferences->sidebarSectionOrder.set(std::vector<SidebarSectionKind>(defaultSidebarOrder()));
    settle();

    // Quick paths dropped on shortcuts lands after it.
    rows()[2]->setDropTarget(true);
    settle();
    EXPECT_TRUE(rows()[2]->property("dropTarget").toBool());
    // Quick paths leave the first row, learned commands and shortcuts move up, and quick paths
    // follow shortcuts: the order becomes learned commands, shortcuts, quick paths, then the rest
    // unchanged.
    rows()[2]->drop("quickPaths");
    drainEvents();
    settle();
    EXPECT_EQ(order(), (std::vector<std::string>{"learnedCommands", "shortcuts", "quickPaths", "fileTransfer",
                                                 "profiles", "sshHosts"}));
    for (auto* row : rows())
        EXPECT_FALSE(row->property("dropTarget").toBool());
    // A section dropped on itself and an unknown name are both ignored, so the order stays.
    rows()[0]->drop("learnedCommands");
    rows()[0]->drop("no such section");
    drainEvents();
    EXPECT_EQ(order()[0], "learnedCommands");

    // Every section can be hidden and shown again; the hidden set is stored sorted.
    for (auto* row : rows())
        row->findChild<QCheckBox*>("visible")->click();
    settle();
    // Hidden sections keep their row, since without it there would be no way to show them again.
    EXPECT_EQ(rows().size(), 6);
    EXPECT_TRUE(preferences->visibleSidebarSections().empty());
    EXPECT_EQ(defaults->stringArray(TerminalPreferences::Keys::hiddenSidebarSections),
              (std::vector<std::string>{"fileTransfer", "learnedCommands", "profiles", "quickPaths", "shortcuts",
                                        "sshHosts"}));
    rows()[0]->findChild<QCheckBox*>("visible")->click();
    // Showing one section again must bring back that one alone.
    EXPECT_EQ(preferences->visibleSidebarSections().size(), 1u);
}

TEST_F(SettingsTest, notificationSwitchesGateOnlyBadgesAndPermissionButtons)
{
    bool canRequest = true;
    int requests = 0;
    // Opening another tab first creates the view, so the permission callbacks can be replaced
    // before the notifications page asks them anything.
    open(SettingsTab::appearance);
    view->notificationPermission.canRequestAuthorization = [&] { return canRequest; };
    view->notificationPermission.statusLabelKey = [&] {
        return std::string(canRequest ? "notifications.permission.not_determined" : "notifications.permission.allowed");
    };
    // The request also changes what the other two callbacks answer, as a granted permission would.
    // The page can only learn of it by asking again.
    view->notificationPermission.requestAuthorization = [&] {
        ++requests;
        canRequest = false;
    };
    open(SettingsTab::notifications);
    EXPECT_TRUE(find<QCheckBox>("terminalBell")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("processExits")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("includeCommand")->isChecked());
    EXPECT_FALSE(find<QLabel>("permissionStatus")->property("accent").toBool());
    find<QPushButton>("requestPermission")->click();
    settle();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(find<QPushButton>("requestPermission")->isEnabled());
    // The accent marks the allowed state, so it has to change together with the label's text.
    EXPECT_TRUE(find<QLabel>("permissionStatus")->property("accent").toBool());
    EXPECT_TRUE(find<QLabel>("permissionStatus")->text().contains(text("notifications.permission.allowed")));

    // The desktop's settings: where none can be opened, the page says where to look instead.
    bool settingsFound = false;
    // Replaced after the page was built, so the button must look the callback up when it is
    // clicked rather than keep an earlier one.
    view->notificationPermission.openSystemSettings = [&] { return settingsFound; };
    EXPECT_TRUE(find<QLabel>("noSystemSettings")->isHidden());
    find<QPushButton>("openSystemSettings")->click();
    EXPECT_FALSE(find<QLabel>("noSystemSettings")->isHidden());
    settingsFound = true;
    find<QPushButton>("openSystemSettings")->click();
    // A later success takes the hint away again, so it does not outlast the failure it explains.
    EXPECT_TRUE(find<QLabel>("noSystemSettings")->isHidden());

    find<QCheckBox>("notificationsEnabled")->click();
    settle();
    EXPECT_FALSE(preferences->notificationsEnabled());
    // The master switch disables the tab badges and the permission buttons, while process exits
    // can still be switched and are still stored.
    EXPECT_FALSE(find<QCheckBox>("inactiveTabBadges")->isEnabledTo(view.get()));
    EXPECT_FALSE(find<QPushButton>("openSystemSettings")->isEnabledTo(view.get()));
    EXPECT_TRUE(find<QCheckBox>("processExits")->isEnabledTo(view.get()));
    find<QCheckBox>("processExits")->click();
    EXPECT_TRUE(preferences->notifyProcessExits());
}

TEST_F(SettingsTest, toolsSectionReportsEachActionOnItsOwnLine)
{
    open(SettingsTab::tools);
    EXPECT_TRUE(find<QPushButton>("installCLI")->isEnabled());
    // Compared with the localised text by containment, because the line may hold more than the
    // state.
    EXPECT_EQ(find<QLabel>("installState")->text().contains(text("settings.tools.not_installed")), true);
    find<QCheckBox>("allowPairedWrites")->click();
    EXPECT_TRUE(preferences->toolBridgeWritesEnabled());

    // No keyring: pairing fails with its status and leaves the client unpaired.
    find<QPushButton>("pairClient")->click();
    settle();
    EXPECT_FALSE(view->isBuiltInToolClientPaired);
    EXPECT_TRUE(find<QLabel>("accessMessage")->isVisibleTo(view.get()));
    EXPECT_FALSE(view->toolBridgeAccessMessage.empty());

    find<QPushButton>("copyPath")->click();
    settle();
    EXPECT_EQ(view->cliInstallMessage, L10n::format("settings.tools.copy_path_success", {cliExecutablePath()}));
    // Copying the path has written its own message and must leave the pairing failure in place.
    EXPECT_FALSE(view->toolBridgeAccessMessage.empty()) << "the two message lines are independent";

    // The install button writes the script to the path the tab shows, and says so.
    find<QPushButton>("installCLI")->click();
    settle();
    EXPECT_EQ(view->cliInstallMessage, L10n::format("settings.tools.install_success", {cliExecutablePath()}));
    EXPECT_TRUE(isCLIInstalled());
    EXPECT_TRUE(find<QLabel>("installState")->text().contains(text("settings.tools.installed")));
    EXPECT_FALSE(find<QLabel>("installState")->text().contains(text("settings.tools.not_installed")));
    // The script is removed so that a later test does not find the command already installed.
    std::filesystem::remove(cliExecutablePath());

    // The archive folder: made private; an existing folder open to others is refused.
    std::vector<std::string> opened;
    // Records the folders instead of starting a file manager, so the length of the list tells how
    // often one was opened.
    view->openFolder = [&](const std::string& path) { opened.push_back(path); };
    const auto folder = aiArchiveDirectory();
    // With no folder present, the click has to create it, and the permissions checked below are
    // then those chosen by the section.
    std::filesystem::remove_all(folder);
    find<QPushButton>("openArchives")->click();
    ASSERT_EQ(opened, std::vector<std::string>{folder});
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask keeps only the permission bits; 0700 means that the owner alone may read, write and
    // enter.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::chmod(folder.c_str(), 0755);
    find<QPushButton>("openArchives")->click();
    settle();
    // The list still has its one entry from the first click, so the folder with permissions 0755
    // was refused.
    EXPECT_EQ(opened.size(), 1u) << "not opened";
    EXPECT_EQ(view->cliInstallMessage, L10n::format("settings.tools.archive_unsafe", {folder}));
    std::filesystem::remove_all(folder);
    // Only the parent is created, because the next step puts a file where the folder should be.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the check.
        std::ofstream(folder) << "x";
    }
    // A returned value is the error, so having one means that the folder could not be prepared.
    EXPECT_TRUE(prepareAIArchiveDirectory(folder).has_value()) << "a file in the way";
    std::filesystem::remove(folder);
}

TEST_F(SettingsTest, profilesSectionListsAddsAndDeletes)
{
    open(SettingsTab::profiles);
    ASSERT_EQ(findAll<QFrame>("profileRow").size(), 1);
    auto* only = findAll<QFrame>("profileRow")[0];
    // The only profile is already the default and must not be deleted, as one has to remain;
    // editing it stays possible.
    EXPECT_FALSE(only->findChild<QPushButton*>("setDefault")->isEnabled());
    EXPECT_FALSE(only->findChild<QToolButton*>("delete")->isEnabled());
    EXPECT_TRUE(only->findChild<QToolButton*>("edit")->isEnabled());
    EXPECT_EQ(only->findChild<QLabel*>("profileIcon")->property("symbol").toString(), "star.fill");

    find<QPushButton>("addProfile")->click();
    ASSERT_TRUE(view->profileEditorSheet());
    // Cancelling goes through the model, and the sheet goes away once the pending events have run.
    view->profilesModel().cancelEditing();
    drainEvents();
    EXPECT_FALSE(view->profileEditorSheet());
    EXPECT_EQ(profiles->profiles().size(), 1u) << "cancel stores nothing";

    TerminalProfile extra;
    extra.id = Uuid::random();
    // A name of blanks alone is stored as given, and the row shows the untitled text in its place.
    extra.name = "   ";
    profiles->upsert(extra);
    settle();
    auto rows = findAll<QFrame>("profileRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->findChild<QLabel*>("profileName")->text(), text("profile.untitled"));
    rows[1]->findChild<QPushButton*>("setDefault")->click();
    settle();
    EXPECT_TRUE(profiles->profiles()[0].id == extra.id) << "the new default comes first";
    // The second row is now the former default. Since another profile has taken that role, this
    // one can be deleted.
    findAll<QFrame>("profileRow")[1]->findChild<QToolButton*>("delete")->click();
    settle();
    EXPECT_EQ(findAll<QFrame>("profileRow").size(), 1);
}
