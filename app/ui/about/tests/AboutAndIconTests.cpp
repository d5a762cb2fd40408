/*
 * Checks the About window, its view and the application icons against preferences on an offscreen
 * application. The fixture supplies the preference store; the tests build their preferences from
 * it, and those that change a value read the result straight away, without running the event loop,
 * so the updates have to arrive synchronously. Expected texts come from the lookups the view
 * itself uses, so a reworded text does not break them.
 */
#include "app/model/L10n.h"
#include "app/model/preferences/tests/PreferencesFixture.h"
#include "app/ui/about/AboutView.h"
#include "app/model/EnumCases.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/about/AboutWindowOpener.h"
#include "app/ui/icons/AppIconArt.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "runtime-core/protocol/AppVersion.h"

#include <QApplication>
#include <QLabel>

using namespace corvane;
using namespace corvane::ui;
using corvane::testing::PreferencesTest;

namespace {

class About : public PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // Widgets need an application object, so it has to exist before a test body makes one.
        corvane::testing::offscreenApplication();
    }
};

// Counts the icons the handler installs through a lookup that knows no fox.
int installs = 0;
std::optional<QIcon> lookupWithoutFox(std::string_view name)
{
    // Returning before the count means a refused name leaves it untouched.
    if (name == "AppIconFox")
        return std::nullopt;
    ++installs;
    return appIcon(name);
}

} // namespace

TEST_F(About, theOneWindowShowsNameVersionAndSummaryAndComesBack)
{
    TerminalPreferences preferences(defaults());
    AboutWindowOpener::open(preferences);
    QWidget* window = AboutWindowOpener::window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), L10n::string("about.window.title"));
    EXPECT_EQ(window->size(), QSize(700, 500));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("name"))->text().toStdString(), L10n::string("app.name"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("version"))->text().toStdString(),
              std::string(AppVersion::displayValue));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("summary"))->text().toStdString(),
              L10n::string("settings.about.summary"));
    const auto link = window->findChild<QLabel*>(QStringLiteral("homepage"))->text();
    EXPECT_TRUE(link.contains(QStringLiteral("href=\"https://")));
    EXPECT_TRUE(link.contains(QString::fromStdString(L10n::string("settings.about.author_homepage"))));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("homepage"))->focusPolicy(), Qt::NoFocus);

    // Closing hides the window without deleting it, so the pointer stays valid for the comparison
    // after the second open.
    window->close();
    EXPECT_FALSE(window->isVisible());
    AboutWindowOpener::open(preferences);
    EXPECT_EQ(AboutWindowOpener::window(), window) << "there is never a second About window";
    EXPECT_TRUE(window->isVisible());
    window->close();
}

TEST_F(About, theSkinColoursTheViewAtOnce)
{
    TerminalPreferences preferences(defaults());
    AboutView view(preferences);
    const auto before = view.viewport()->palette().color(QPalette::Window);
    // Takes the first skin of the opposite scheme, so that both the panel colour and the scheme
    // property have to change; leaving the loop at once matters, since the condition reads the
    // skin just set.
    for (const auto& skin : TerminalVisualSkin::allCases()) {
        if (skin.isDarkColorScheme() == preferences.skin().isDarkColorScheme())
            continue;
        preferences.skin.set(skin);
        break;
    }
    EXPECT_NE(view.viewport()->palette().color(QPalette::Window), before);
    // Compared without alpha, which rgb() reports as opaque on both sides.
    EXPECT_EQ(view.viewport()->palette().color(QPalette::Window).rgb(), qColor(preferences.skin().panelFill()).rgb());
    EXPECT_EQ(view.property("colorScheme").toString(),
              preferences.skin().isDarkColorScheme() ? QStringLiteral("dark") : QStringLiteral("light"));
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
}

TEST_F(About, theHeaderShowsTheApplicationsOwnIconAndFollowsTheChoice)
{
    TerminalPreferences preferences(defaults());
    AboutView view(preferences);
    // Both sides are brought to one pixel format, because images in different formats compare
    // unequal even with the same picture.
    const auto shown = [&] { return view.icon()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); };
    // Drawn at 128 pixels, which equals the view's image at a device pixel ratio of 1.
    const auto drawn = [](std::string_view asset) {
        return appIconImage(asset, AboutView::iconSize)->convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(view.icon()->size(), QSize(AboutView::iconSize, AboutView::iconSize));
    ASSERT_FALSE(view.icon()->pixmap().isNull());
    EXPECT_EQ(shown(), drawn("AppIconDefaultPreview"));
    preferences.appIcon.set(AppIconChoice::owl);
    EXPECT_EQ(shown(), drawn("AppIconOwl"));
    // Guards against the two names drawing the same picture, which would let the checks above pass
    // without a change.
    EXPECT_NE(shown(), drawn("AppIconDefaultPreview"));
}

TEST_F(About, everyChoiceHasADistinctIconAndTheChoiceBecomesTheWindowIcon)
{
    std::vector<QImage> images;
    // Each new image is compared with those before it, so each pair is checked once.
    for (const auto choice : allCasesOf<AppIconChoice>()) {
        const auto image = previewImage(choice, 48);
        ASSERT_TRUE(image) << AppIconManager::assetName(choice);
        for (const auto& other : images)
            EXPECT_NE(*image, other);
        images.push_back(*image);
    }
    EXPECT_FALSE(appIconImage("AppIconLion"));

    // Handler and seeded value come before the preferences, since the panda is expected right
    // after construction with no set() between.
    installAppIconHandler();
    seed({{TerminalPreferences::Keys::appIcon, "panda"}});
    TerminalPreferences preferences(defaults());
    EXPECT_EQ(QApplication::windowIcon().pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32),
              appIcon("AppIconPanda")->pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32));
    preferences.appIcon.set(AppIconChoice::defaultTerminal);
    EXPECT_EQ(QApplication::windowIcon().pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32),
              appIcon("AppIconDefaultPreview")->pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32));

    // Without the fox's image the choice is stored and the icon stays.
    installAppIconHandler(&lookupWithoutFox);
    // The icon is recorded and the counter cleared just before the change, so that what follows
    // measures the fox alone.
    const auto before = QApplication::windowIcon().pixmap(48).toImage();
    installs = 0;
    preferences.appIcon.set(AppIconChoice::fox);
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(stored()[TerminalPreferences::Keys::appIcon], "fox");
    EXPECT_EQ(QApplication::windowIcon().pixmap(48).toImage(), before);
}
