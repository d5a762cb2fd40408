/*
 * Follows custom skins through copying, editing, selecting, deleting and loading. The tests start
 * from a TerminalPreferences object and compare up to three places that must agree: the list with
 * its active id, the copy held by CustomTerminalSkinStore, and the stored JSON. Creating
 * TerminalVisualSkin values for `custom` reads that shared active copy, so those checks show
 * whether a change has reached it. The numbers in the names depend on the skins already in the
 * list, so the order of the steps matters within a test.
 */
#include "app/model/preferences/tests/PreferencesFixture.h"

#include <filesystem>

using namespace corvane;
using corvane::testing::PreferencesTest;
using Json = UserDefaults::Json;
using K = TerminalPreferences::Keys;
using S = TerminalVisualSkin;

TEST_F(PreferencesTest, copyingABuiltInSkinNamesCopiesInTurn)
{
    TerminalPreferences p(defaults());
    p.copyBuiltInSkin(S::tokyoNight);
    p.copyBuiltInSkin(S::tokyoNight);
    p.copyBuiltInSkin(S::tokyoNight);
    ASSERT_EQ(p.customSkins().size(), 3u);
    EXPECT_EQ(p.customSkins()[0].name, "Tokyo Night Copy");
    EXPECT_EQ(p.customSkins()[1].name, "Tokyo Night Copy 2");
    EXPECT_EQ(p.customSkins()[2].name, "Tokyo Night Copy 3");
    EXPECT_EQ(p.skin(), S::custom);
    EXPECT_EQ(p.activeCustomSkinID(), p.customSkins()[2].id);
    // The whole skin is compared, not just its id, so the store must hold the contents of the
    // newest copy.
    EXPECT_EQ(CustomTerminalSkinStore::active(), p.customSkins()[2]);

    p.selectCustomSkin(p.customSkins()[1].id);
    // Renaming the second skin frees "Tokyo Night Copy 2" while the plain name and number 3 stay
    // taken, so the search from 2 upwards stops at once.
    p.updateActiveCustomSkin([](CustomTerminalSkin& s) { s.name = "Renamed"; });
    p.copyBuiltInSkin(S::tokyoNight);
    EXPECT_EQ(p.customSkins().back().name, "Tokyo Night Copy 2") << "a freed name is taken again";

    // Names compare exactly: another letter case frees the name.
    p.selectCustomSkin(p.customSkins()[0].id);
    p.updateActiveCustomSkin([](CustomTerminalSkin& s) { s.name = "TOKYO NIGHT COPY"; });
    EXPECT_EQ(p.customSkinCopyName("Tokyo Night"), "Tokyo Night Copy");
    EXPECT_EQ(p.customSkinCopyName("Unused"), "Unused Copy");
}

TEST_F(PreferencesTest, duplicatingACustomSkinKeepsItsColoursAndFullPalette)
{
    TerminalPreferences p(defaults());
    p.copyBuiltInSkin(S::seaSalt);
    // One colour is far short of the 16 in a full palette, so the duplicate must be completed from
    // the source skin, seaSalt.
    p.updateActiveCustomSkin([](CustomTerminalSkin& s) {
        s.name = "Beach";
        s.caretHex = 0x7FAAFF;
        s.ansi = {0x010203};
    });
    // A copy by value, because duplicating appends to the list and may move its elements.
    const CustomTerminalSkin original = p.customSkins()[0];
    p.duplicateCurrentSkin();
    ASSERT_EQ(p.customSkins().size(), 2u);
    const auto& copy = p.customSkins()[1];
    EXPECT_EQ(copy.name, "Beach Copy");
    EXPECT_EQ(copy.sourceSkinID, "seaSalt");
    EXPECT_EQ(copy.caretHex, 0x7FAAFF);
    EXPECT_EQ(copy.ansi, original.resolvedANSI());
    EXPECT_EQ(copy.ansi.size(), 16u);
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(p.activeCustomSkinID(), copy.id);

    // The accent is the caret; the tab selection keeps the source's fill.
    const TerminalVisualSkin custom = S::custom;
    EXPECT_EQ(hexValue(custom.accent()), 0x7FAAFF);
    // The selection fill is the edited caret colour at 0.16 opacity, so it follows the edit,
    // unlike the tab selection.
    EXPECT_EQ(custom.selectionFill(), colorFromHex(0x7FAAFF).at(0.16));
    EXPECT_EQ(custom.tabSelectionFill(), (ViewColor{0.78, 0.93, 0.91, 0.74}));
}

TEST_F(PreferencesTest, duplicatingAnUnknownSourceRecordsMidnight)
{
    TerminalPreferences p(defaults());
    p.copyBuiltInSkin(S::ember);
    auto list = p.customSkins();
    // No built-in skin has this id, so the source resolves to midnight, and the duplicate records
    // that instead of the unknown id.
    list[0].sourceSkinID = "retired";
    p.customSkins.set(list);
    p.duplicateCustomSkin(list[0].id);
    EXPECT_EQ(p.customSkins()[1].sourceSkinID, "midnight");
    EXPECT_EQ(p.customSkins()[1].ansi, list[0].ansi) << "its own full palette comes along";
    list[0].ansi = {0x111111};
    // `list` was taken before the first duplication and holds one skin, so assigning it drops that
    // duplicate. The next one makes two again.
    p.customSkins.set(list);
    p.duplicateCustomSkin(list[0].id);
    ASSERT_EQ(p.customSkins().size(), 2u);
    // Index 1 lies beyond the single colour given above, so its value can only come from the
    // fallback.
    EXPECT_EQ(p.customSkins()[1].ansi[1], S(S::midnight).ansi()[1]) << "completed from midnight";
}

// The custom skin with no id shows midnight; duplicating it copies midnight instead of
// handing the request back and forth between the two operations.
TEST_F(PreferencesTest, duplicatingTheUnresolvedCustomSkinCopiesMidnight)
{
    TerminalPreferences p(defaults());
    // Setting the skin alone gives no id, which creates the unresolved state this test needs.
    p.skin.set(S::custom);
    ASSERT_FALSE(p.activeCustomSkinID());
    p.duplicateCurrentSkin();
    ASSERT_EQ(p.customSkins().size(), 1u);
    EXPECT_EQ(p.customSkins()[0].sourceSkinID, "midnight");
    EXPECT_EQ(p.customSkins()[0].name, "Midnight Copy");
    EXPECT_EQ(p.activeCustomSkinID(), p.customSkins()[0].id);

    // The same through the copy command on `custom` itself.
    p.skin.set(S::custom);
    // Clearing the id brings the unresolved state back, but the first copy stays in the list and
    // holds "Midnight Copy", so the next one becomes number 2.
    p.activeCustomSkinID.set(std::nullopt);
    p.copyBuiltInSkin(S::custom);
    EXPECT_EQ(p.customSkins().size(), 2u);
    EXPECT_EQ(p.customSkins()[1].name, "Midnight Copy 2");
}

TEST_F(PreferencesTest, editsTrimNamesAndFallBackToACopyNameOfTheSource)
{
    TerminalPreferences p(defaults());
    p.copyBuiltInSkin(S::polar);
    p.updateActiveCustomSkin([](CustomTerminalSkin& s) { s.name = "  Frost \n"; });
    EXPECT_EQ(p.customSkins()[0].name, "Frost");
    // The display name of `custom` comes from the active copy, so this shows that the edit
    // refreshed it.
    EXPECT_EQ(TerminalVisualSkin(S::custom).displayName(), "Frost");
    // The skin is still called "Frost" when the fallback name is chosen, so "Polar Copy" is free
    // and needs no number.
    p.updateActiveCustomSkin([](CustomTerminalSkin& s) { s.name = "   "; });
    EXPECT_EQ(p.customSkins()[0].name, "Polar Copy");
    // The edit starts from the resolved palette so that index 3 exists even if the skin's own
    // palette is short.
    p.updateActiveCustomSkin([](CustomTerminalSkin& s) {
        auto palette = s.resolvedANSI();
        palette[3] = 0xABCDEF;
        s.ansi = palette;
    });
    EXPECT_EQ(p.customSkins()[0].ansi.size(), 16u);
    EXPECT_EQ(TerminalVisualSkin(S::custom).ansi()[3], 0xABCDEF);
    EXPECT_EQ(stored()[K::customSkins][0]["ansi"][3], 0xABCDEF);
}

TEST_F(PreferencesTest, deletingMovesToTheLastRemainingSkinThenToMidnight)
{
    TerminalPreferences p(defaults());
    p.copyBuiltInSkin(S::dusk);
    p.copyBuiltInSkin(S::ember);
    p.copyBuiltInSkin(S::aurora);
    // The ids are copied first because each deletion shifts the positions. The list goes from
    // dusk, ember, aurora to dusk, aurora, then to dusk alone, and finally to nothing.
    const auto first = p.customSkins()[0].id, middle = p.customSkins()[1].id, last = p.customSkins()[2].id;
    p.selectCustomSkin(middle);
    p.deleteActiveCustomSkin();
    EXPECT_EQ(p.activeCustomSkinID(), last) << "the last one, not a neighbour";
    p.deleteActiveCustomSkin();
    EXPECT_EQ(p.activeCustomSkinID(), first);
    EXPECT_EQ(p.skin(), S::custom);
    p.deleteActiveCustomSkin();
    EXPECT_FALSE(p.activeCustomSkinID());
    EXPECT_EQ(p.skin(), S::midnight);
    // A cleared id removes its key from the file, while the emptied list stays there as an empty
    // array.
    EXPECT_FALSE(stored().contains(K::activeCustomSkinID));
    EXPECT_EQ(stored()[K::customSkins], Json::array());
    EXPECT_FALSE(CustomTerminalSkinStore::active());
}

TEST_F(PreferencesTest, selectingAndBuiltInSkinsMoveBetweenTheStates)
{
    TerminalPreferences p(defaults());
    p.copyBuiltInSkin(S::sakura);
    const auto id = *p.activeCustomSkinID();
    p.skin.set(S::linen);
    EXPECT_FALSE(CustomTerminalSkinStore::active());
    EXPECT_EQ(p.activeCustomSkinID(), id) << "kept while a built-in skin is shown";
    // An id that is not in the list is ignored, so the built-in skin stays in place.
    p.selectCustomSkin(Uuid::random());
    EXPECT_EQ(p.skin(), S::linen);
    p.selectCustomSkin(id);
    EXPECT_EQ(p.skin(), S::custom);
    EXPECT_EQ(CustomTerminalSkinStore::active()->id, id);
    // Assigning the list alone does not refresh the active copy.
    auto list = p.customSkins();
    list[0].caretHex = 0x123456;
    p.customSkins.set(list);
    EXPECT_NE(CustomTerminalSkinStore::active()->caretHex, 0x123456);
}

TEST_F(PreferencesTest, storedCustomSkinsLoadAsStoredOrNotAtAll)
{
    const auto id = Uuid::random();
    // Two colours are a short palette on purpose: loading must keep them as they are and leave the
    // completion to resolvedANSI.
    const Json good = {{"id", id.toString()}, {"sourceSkinID", "midnight"}, {"name", "A"},
                       {"foregroundHex", 1},  {"backgroundHex", 2},         {"caretHex", 3},
                       {"ansi", {4, 5}}};
    seed({{K::customSkins, {good}}, {K::activeCustomSkinID, id.toString()}, {K::skin, "custom"}});
    {
        TerminalPreferences p(defaults());
        ASSERT_EQ(p.customSkins().size(), 1u);
        EXPECT_EQ(p.customSkins()[0].ansi, (std::vector<HexColor>{4, 5}));
        EXPECT_EQ(CustomTerminalSkinStore::active()->id, id);
    }
    // Only the palette is missing, which shows that a skin without it is rejected rather than
    // given a default one.
    Json lacking = good;
    lacking.erase("ansi");
    std::filesystem::remove(home.defaultsFile());
    seed({{K::customSkins, {good, lacking}}});
    TerminalPreferences p(defaults());
    EXPECT_TRUE(p.customSkins().empty()) << "one unreadable object loses the whole list";
    EXPECT_EQ(stored()[K::customSkins].size(), 2u) << "the stored list stays until it is next assigned";
    // Copying assigns the list in memory, which holds just the new copy, and so replaces both
    // stored objects.
    p.copyBuiltInSkin(S::midnight);
    EXPECT_EQ(stored()[K::customSkins].size(), 1u);
}
