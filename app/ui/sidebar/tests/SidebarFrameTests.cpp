/*
 * Drives sidebar sections with synthetic Qt events and checks both what the widgets show and what
 * lands in the preferences. The fixture's helpers build a section, click its header and read a
 * control's opacity. Clicks, hover and drops are sent straight to a section's header, and the
 * tests then read expansion overrides, hidden sections and order back from the preferences object
 * the section was given. The last test builds environment badges and alert strips directly and
 * compares their colours with fixed numbers.
 */
#include "app/model/L10n.h"
#include "app/model/preferences/tests/PreferencesFixture.h"
#include "app/ui/sidebar/EnvironmentBadge.h"
#include "app/ui/sidebar/SidebarAlertStrip.h"
#include "app/ui/sidebar/SidebarSection.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

using namespace corvane;
using namespace corvane::ui;
using corvane::testing::PreferencesTest;
using S = SidebarSectionKind;

namespace {

// Member order matters here: the application must exist before host, because a QWidget cannot be
// constructed without one. On teardown host goes first, while the preferences that the sections
// point to are still alive.
class SidebarFrame : public PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        corvane::testing::offscreenApplication();
        preferences = std::make_unique<TerminalPreferences>(defaults());
    }

    // With a kind, the initial expansion comes from the kind's default: shortcuts starts collapsed
    // although local is true. Without a kind, local itself decides.
    SidebarSection* section(std::optional<S> kind, bool local = true)
    {
        auto* content = new QLabel(QStringLiteral("content"));
        auto* s = new SidebarSection(QStringLiteral("Title"), QStringLiteral("folder"), preferences->skin(), local,
                                     kind, preferences.get(), content, &host);
        s->setGeometry(0, 0, 240, 120);
        s->show();
        host.show();
        // Handles the pending show and layout events, so a test starts from a settled widget and
        // sees only the effects of its own events.
        corvane::testing::drainEvents();
        return s;
    }

    // sendEvent delivers synchronously and bypasses hit testing, so results can be checked right
    // after the call, and sections stacked at the same geometry do not get in each other's way.
    static void click(QWidget* header)
    {
        const QPointF at(header->width() / 2.0, header->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, header->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, header->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(header, &press);
        QApplication::sendEvent(header, &release);
    }

    // A widget without an opacity effect counts as fully opaque, so a check for 0 also proves that
    // the effect is installed.
    static double opacity(QWidget* w)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return effect ? effect->opacity() : 1;
    }

    std::unique_ptr<TerminalPreferences> preferences;
    // The comma expression calls offscreenApplication() for its side effect and stores true. It
    // runs while the fixture is constructed, which is earlier than SetUp().
    bool application = (corvane::testing::offscreenApplication(), true);
    QWidget host;
};

} // namespace

// The stored set holds kinds that differ from their default, not kinds that are open. Quick paths
// start open, so their entry means closed; shortcuts start closed, so their entry means open.
TEST_F(SidebarFrame, headerClicksStoreExpansionAsOverridesOfTheKindsDefault)
{
    auto* quick = section(S::quickPaths);
    auto* shortcuts = section(S::shortcuts);
    EXPECT_TRUE(quick->isExpanded());
    EXPECT_FALSE(shortcuts->content()->isVisibleTo(shortcuts));
    click(quick->header());
    EXPECT_EQ(preferences->sidebarSectionExpansionOverrides(), std::set<S>{S::quickPaths});
    EXPECT_FALSE(quick->content()->isVisibleTo(quick));
    EXPECT_EQ(quick->findChild<QLabel*>(QStringLiteral("chevron"))->property("symbolName"),
              QStringLiteral("chevron.right"));
    click(quick->header());
    // A second click returns to the default, which removes the entry instead of storing the
    // opposite state.
    EXPECT_TRUE(preferences->sidebarSectionExpansionOverrides().empty());
    click(shortcuts->header());
    EXPECT_EQ(preferences->sidebarSectionExpansionOverrides(), std::set<S>{S::shortcuts});
    EXPECT_TRUE(shortcuts->content()->isVisibleTo(shortcuts));
    EXPECT_EQ(stored()[TerminalPreferences::Keys::sidebarSectionExpansionOverrides], UserDefaults::Json({"shortcuts"}));
}

TEST_F(SidebarFrame, hoverShowsTheControlsWhichKeepTheirRoomAndHideHides)
{
    auto* files = section(S::fileTransfer);
    auto* handle = files->findChild<QLabel*>(QStringLiteral("dragHandle"));
    auto* hide = files->findChild<QToolButton*>(QStringLiteral("hideSection"));
    ASSERT_TRUE(handle && hide);
    QEvent away(QEvent::Leave); // the offscreen pointer may rest over the header
    QApplication::sendEvent(files->header(), &away);
    // Hidden controls have opacity 0 but are still laid out, so the header does not shift when the
    // pointer enters.
    EXPECT_EQ(opacity(handle), 0);
    EXPECT_EQ(opacity(hide), 0);
    EXPECT_TRUE(hide->isVisibleTo(files)) << "invisible but in place";
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(files->header(), &enter);
    EXPECT_EQ(opacity(handle), 1);
    EXPECT_EQ(hide->toolTip().toStdString(), L10n::string("sidebar.section.hide.help"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(files->header(), &leave);
    EXPECT_EQ(opacity(hide), 0);
    // click() acts on the button itself, so it works although the control is transparent at this
    // point.
    hide->click();
    EXPECT_EQ(preferences->hiddenSidebarSections(), std::set<S>{S::fileTransfer});
}

TEST_F(SidebarFrame, aSectionWithoutAKindIsLocalAndRefusesDrops)
{
    auto* local = section(std::nullopt, false);
    EXPECT_FALSE(local->isExpanded());
    click(local->header());
    EXPECT_TRUE(local->isExpanded());
    // Without a kind there is nothing to store the state under, so the toggle stays inside the
    // section.
    EXPECT_TRUE(preferences->sidebarSectionExpansionOverrides().empty());
    EXPECT_EQ(local->findChild<QToolButton*>(QStringLiteral("hideSection")), nullptr);
    EXPECT_EQ(local->dragText(), QString());
    EXPECT_FALSE(local->performDrop(QStringLiteral("quickPaths")));

    // The payload is a valid kind name, so the refusal must come from the target having no kind.
    QMimeData data;
    data.setText(QStringLiteral("quickPaths"));
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(local->header(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(SidebarFrame, droppingAHeaderReordersOnTheNextTurn)
{
    auto* shortcuts = section(S::shortcuts);
    EXPECT_EQ(section(S::quickPaths)->dragText(), QStringLiteral("quickPaths"));
    QMimeData data;
    data.setText(QStringLiteral("quickPaths"));
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(shortcuts->header(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    QDropEvent drop(QPointF(2, 2), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(shortcuts->header(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop is accepted at once, but the order changes only when the queued work runs in
    // drainEvents(). Quick paths then move from the front to just after shortcuts, the section
    // they were dropped on.
    EXPECT_EQ(preferences->sidebarSectionOrder().front(), S::quickPaths) << "the move waits for the next turn";
    corvane::testing::drainEvents();
    EXPECT_EQ(preferences->sidebarSectionOrder(), (std::vector<S>{S::learnedCommands, S::shortcuts, S::quickPaths,
                                                                  S::fileTransfer, S::profiles, S::sshHosts}));

    const auto before = preferences->sidebarSectionOrder();
    // A drop on itself and an unknown name both report true, yet neither may change the order.
    EXPECT_TRUE(shortcuts->performDrop(QStringLiteral("shortcuts")));
    EXPECT_TRUE(shortcuts->performDrop(QStringLiteral("not a kind")));
    corvane::testing::drainEvents();
    EXPECT_EQ(preferences->sidebarSectionOrder(), before);
}

TEST_F(SidebarFrame, environmentBadgesAndAlertStrips)
{
    EnvironmentBadge production(TerminalEnvironmentKind::production);
    EXPECT_EQ(production.text().toStdString(), L10n::string("environment.production.short"));
    EXPECT_EQ(production.toolTip().toStdString(), L10n::string("environment.production.name"));
    EXPECT_EQ(production.foreground(), QColor::fromRgbF(0.68f, 0.30f, 0.12f));
    EXPECT_EQ(production.background(), QColor::fromRgbF(0.99f, 0.84f, 0.68f, 0.72f));
    EnvironmentBadge local(TerminalEnvironmentKind::local);
    EXPECT_NEAR(local.background().alphaF(), 0.14, 0.01);

    std::optional<TerminalVisualSkin> light;
    std::optional<TerminalVisualSkin> dark;
    // Keeps the last light and the last dark skin; the assertion below stops the test if either is
    // absent, before the optionals are dereferenced.
    for (const auto& s : TerminalVisualSkin::allCases())
        (s.isDarkColorScheme() ? dark : light) = s;
    ASSERT_TRUE(light && dark);
    const SidebarStatusAlert warning{"A long message that wraps onto further lines in a narrow sidebar section",
                                     SidebarAlertTone::warning};
    SidebarAlertStrip onLight(warning, *light);
    SidebarAlertStrip onDark(warning, *dark);
    EXPECT_NEAR(onLight.fillColor().alphaF(), 0.11, 0.01);
    EXPECT_NEAR(onLight.borderColor().alphaF(), 0.28, 0.01);
    EXPECT_NEAR(onDark.fillColor().alphaF(), 0.20, 0.01);
    EXPECT_NEAR(onDark.borderColor().alphaF(), 0.46, 0.01);
    // rgb() leaves out the alpha, so this compares the tint alone; the opacity was checked above.
    EXPECT_EQ(onDark.fillColor().rgb(), QColor::fromRgbF(0.78f, 0.50f, 0.12f).rgb());
    EXPECT_EQ(onDark.findChild<QLabel*>(QStringLiteral("symbol"))->property("symbolName"),
              QStringLiteral("exclamationmark.triangle.fill"));
    onDark.resize(180, 10);
    onDark.show();
    // heightForWidth() gives -1 when a widget has no such relation, and the size hint is used
    // then. Either way the strip must ask for more than 30 pixels, though it was resized to 10.
    EXPECT_GT(onDark.heightForWidth(180) > 0 ? onDark.heightForWidth(180) : onDark.sizeHint().height(), 30);
}
