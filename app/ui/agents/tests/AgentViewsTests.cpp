// The views of agents, attention and AI control: the agent badge and brand mark, the
// attention inbox and its list, and the control mask over a tab's terminal.

#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/agents/TerminalAIControlMask.h"
#include "app/ui/agents/TerminalAgentBadge.h"
#include "app/ui/agents/TerminalAttentionEntry.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "runtime-core/codec/Failure.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include <cstdlib>
#include <filesystem>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Expected texts go through the same lookup by key as the interface's strings, so the checks don't
// depend on the wording of one language.
QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Both identifiers are random on each call, so two calls describe two different runs. A test that
// needs the same run in another activity has to copy a snapshot and change the copy.
TerminalAgentSnapshot snapshot(TerminalAgentKind kind, TerminalAgentActivity activity)
{
    TerminalAgentSnapshot s;
    s.instanceID = Uuid::random();
    s.runID = Uuid::random();
    s.kind = kind;
    s.activity = activity;
    return s;
}

// An image source that finds nothing, whatever name and size it is asked for. Passed to a brand
// mark, it forces the path for a missing logo.
std::optional<QImage> noImages(std::string_view, int) { return std::nullopt; }

// A left click at `at` in `window`, delivered to the widget the pointer is over there.
void clickAt(QWidget& window, QPoint at)
{
    // childAt passes over hidden children and those transparent for mouse events, as the pointer
    // would. It gives null where no child lies, and then the window itself takes the click.
    QWidget* target = window.childAt(at);
    if (!target)
        target = &window;
    const QPointF local = target->mapFrom(&window, at);
    const QPointF global = window.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent runs the handlers before it returns, but work they queue for a later turn still
    // needs settle(). The target has to survive its press, since the release goes to the same
    // widget.
    QApplication::sendEvent(target, &press);
    // The release names the left button as its cause, while the buttons still held are none,
    // because that button is already up.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The centre may lie on a child, such as a label in a row. A child that ignores the press passes
// it up to its parent, so the row still gets the click.
void click(QWidget* widget) { clickAt(*widget, widget->rect().center()); }

using AgentBadgeView = WindowWorkspaceTest;

TEST_F(AgentBadgeView, theBadgeShowsTheBrandWithItsActivityAndNamesTheRun)
{
    const auto working = snapshot(TerminalAgentKind::claude, TerminalAgentActivity::working);
    TerminalAgentBadge full(working, false);
    TerminalAgentBadge compact(working, true);
    EXPECT_EQ(full.look().logoSize(), 15);
    EXPECT_EQ(compact.look().logoSize(), 13);
    EXPECT_GT(full.sizeHint().width(), compact.sizeHint().width());
    EXPECT_TRUE(full.look().fallbackText().isEmpty()) << "the brand's logo is drawn";
    EXPECT_EQ(full.objectName().toStdString(), "agent-state-" + working.instanceID.toString());
    EXPECT_EQ(full.toolTip().toStdString(), TerminalAgentStatusText::identityDetail(working));
    EXPECT_EQ(full.accessibleName(), full.toolTip());
    EXPECT_FALSE(full.isDimmed());

    // Another activity of the same run keeps its name; an exited agent is greyed out; a new
    // run is another element.
    auto exited = working;
    // The copy keeps the instance identifier, so this is the same run with another activity.
    exited.activity = TerminalAgentActivity::exited;
    full.setStatus(exited);
    EXPECT_EQ(full.objectName().toStdString(), "agent-state-" + working.instanceID.toString());
    EXPECT_TRUE(full.isDimmed());
    auto rebound = exited;
    // Everything but the instance identifier stays the same, which shows that the object name
    // follows that identifier and not the kind or the run.
    rebound.instanceID = Uuid::random();
    full.setStatus(rebound);
    EXPECT_EQ(full.objectName().toStdString(), "agent-state-" + rebound.instanceID.toString());

    // The exited mark is grey: no coloured pixel is left of the logo.
    full.resize(full.sizeHint());
    // The badge still holds the rebound snapshot, whose activity is exited, so this first picture
    // is the grey one. The resize comes before it because no layout has given the badge a size.
    const QImage grey = full.grab().toImage();
    full.setStatus(working);
    const QImage coloured = full.grab().toImage();
    // A pixel counts as coloured when red and green, or green and blue, lie more than 40 apart:
    // (200, 120, 90) counts with 80 between red and green, (128, 130, 135) does not. The margin
    // lets slightly tinted greys pass.
    auto colouredPixels = [](const QImage& image, int right) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < right; ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.red() - c.green()) > 40 || std::abs(c.green() - c.blue()) > 40;
            }
        return count;
    };
    // The activity dot has a colour of its own, so the last 8 pixels are left out of the count.
    const int markWidth = full.look().size().width() - 8; // left of the dot
    EXPECT_EQ(colouredPixels(grey, markWidth), 0);
    EXPECT_GT(colouredPixels(coloured, markWidth), 0);
}

TEST_F(AgentBadgeView, aMarkWithoutLogoShowsTheBrandsNameOrTheIdentifier)
{
    // The space, the capitals and the line break are there on purpose: the identifier has to be
    // normalised before its logo is looked up.
    TerminalAgentBrandMark known(" Claude-Code\n");
    EXPECT_TRUE(known.look().fallbackText().isEmpty());
    // An identifier without a known brand is shown as it was given.
    TerminalAgentBrandMark unknown("aider");
    EXPECT_EQ(unknown.look().fallbackText(), "aider");
    EXPECT_EQ(unknown.look().fallbackFont().weight(), QFont::Medium);
    // Here the brand is recognised and just its image is missing, so the localised brand name
    // appears in place of the raw identifier.
    TerminalAgentBrandMark missing("codex cli", TerminalAgentSurface::cli, 16, nullptr, &noImages);
    EXPECT_EQ(missing.look().fallbackText(), text("agent.kind.codex"));
    EXPECT_TRUE(TerminalAgentBrandMark("codex").look().rendersAsTemplate());
    EXPECT_FALSE(TerminalAgentBrandMark("claude").look().rendersAsTemplate());
    const auto desktop = TerminalAgentBrandLook("claude", TerminalAgentSurface::desktop, 16).size();
    EXPECT_EQ(desktop, QSize(16, 16));
    // The desktop mark is the bare 16 by 16 square; the command-line mark has to be wider than 16
    // + 8 = 24.
    EXPECT_GT(TerminalAgentBrandLook("claude", TerminalAgentSurface::cli, 16).size().width(), 16 + 8)
        << "the command-line plate has a chevron and margins";
}

using AttentionInbox = WindowWorkspaceTest;
using Kind = TerminalAttentionTerminalContext::Kind;

// Each bell gets a new random identifier, so two bells of one tab stay two items. The result is
// dereferenced unchecked: the store must have recorded the event.
TerminalAttentionItem bell(TerminalAttentionStore& store, const TerminalSession& tab)
{
    return *store.recordTerminal({Kind::bell, Uuid::random(), std::nullopt, std::nullopt, false}, tab.id);
}

// With rows of 132, none counts as one row, two give 264, and three would give 396, which is cut
// to 380.
TEST_F(AttentionInbox, theListIsOneRowHighAtLeastAndScrollsPastThree)
{
    EXPECT_EQ(TerminalAttentionEntry::listHeight(0), 132);
    EXPECT_EQ(TerminalAttentionEntry::listHeight(1), 132);
    EXPECT_EQ(TerminalAttentionEntry::listHeight(2), 264);
    EXPECT_EQ(TerminalAttentionEntry::listHeight(3), 380);
    EXPECT_EQ(TerminalAttentionEntry::listHeight(9), 380);
}

TEST_F(AttentionInbox, theButtonCountsOpenItemsAndItsListOpensThemOneByOne)
{
    auto w = workspace();
    auto first = w->openNewTab();
    auto second = w->openNewTab();
    // The first tab goes in front so that the second is in the background; opening an item of the
    // second then has to change the selection.
    w->select(first);
    const auto& store = w->sessionRegistry.attention();
    TerminalAttentionEntry entry(store, w, false);
    // Both buttons share one store and one workspace, so a single change has to reach them both.
    TerminalAttentionEntry compact(store, w, true);
    EXPECT_EQ(entry.objectName(), "agent-attention-entry");
    EXPECT_TRUE(entry.text().contains(QString::fromStdString(L10n::format("attention.entry", {std::int64_t{0}}))));
    entry.setPresented(true);
    ASSERT_TRUE(entry.isPresented());
    auto* popover = entry.popover();
    EXPECT_FALSE(popover->emptyNote()->isHidden());
    EXPECT_EQ(popover->list()->height(), 132);

    const auto rung = bell(*store, *second);
    const auto other = bell(*store, *second);
    // The question is built by hand and put into the store directly. It is already read, yet it
    // has to count as open.
    TerminalAttentionItem question;
    question.id = Uuid::random();
    question.tabID = second->id;
    question.instanceID = Uuid::random();
    question.kind = TerminalAttentionKind::question;
    question.createdSequence = 99;
    question.createdAt = Date::now();
    question.readAt = Date::now();
    question.version = 2;
    // The list is changed as a copy and handed back whole with setItems.
    auto items = store->items();
    items.push_back(question);
    store->setItems(items);
    // The buttons follow the workspace's change signal, which is sent by hand here. They read the
    // store on the next turn, so the checks wait for settle().
    w->objectWillChange.notify();
    settle();
    // Two bells and the question make three, although the question is already read.
    const QString three = QString::fromStdString(L10n::format("attention.entry", {std::int64_t{3}}));
    EXPECT_TRUE(entry.text().contains(three));
    EXPECT_EQ(compact.accessibleName(), three) << "the count is told also when only the icon shows";
    EXPECT_FALSE(compact.text().contains(three));
    EXPECT_TRUE(popover->emptyNote()->isHidden());
    // Three rows would need 3 * 132 = 396, so the list stops at 380 and scrolls.
    EXPECT_EQ(popover->list()->height(), 380);
    ASSERT_TRUE(popover->row(question.id));
    const auto shot = std::filesystem::temp_directory_path() / "corvane-attention-inbox.png";
    popover->grab().save(QString::fromStdString(shot.string()));
    std::cout << "inbox picture: " << shot << "\n";
    // The answered question leads, read and waiting for its agent.
    const auto labels = popover->row(question.id)->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == text("attention.read_pending"); }));
    // The first label of a row is bold while its item is unread: the question has been read, the
    // bell has not.
    EXPECT_FALSE(labels.front()->font().bold());
    EXPECT_TRUE(popover->row(rung.id)->findChildren<QLabel*>().front()->font().bold());

    // Opening one of two unread bells of a background tab selects the tab and reads only it.
    auto* row = popover->row(rung.id);
    click(row);
    settle();
    EXPECT_EQ(w->selectedID(), second->id);
    EXPECT_FALSE(entry.isPresented()) << "the list closes once its item's tab is in front";
    const auto open = store->activeItems();
    // Of the three items the clicked bell is gone. The question remains open although read, and
    // the other bell of the same tab remains unread.
    EXPECT_EQ(open.size(), 2u);
    EXPECT_TRUE(std::any_of(open.begin(), open.end(), [&](const auto& i) { return i.id == other.id && !i.readAt; }));

    // An item whose tab is gone is shown as closed and stays when clicked.
    TerminalAttentionItem orphan = *store->recordTerminal({Kind::processExited, Uuid::random(), std::nullopt, 1, true},
                                                          Uuid::random());
    entry.setPresented(true);
    // The row is asked for through the entry again, because the earlier list was closed by the
    // click on the bell.
    auto* orphanRow = entry.popover()->row(orphan.id);
    ASSERT_TRUE(orphanRow);
    const auto orphanLabels = orphanRow->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(orphanLabels.begin(), orphanLabels.end(),
                            [](QLabel* l) { return l->text() == text("attention.closed"); }));
    click(orphanRow);
    settle();
    EXPECT_TRUE(entry.isPresented());
    // The two items left over and the orphan make three: a click that can't open a tab must not
    // mark its item read.
    EXPECT_EQ(store->activeItems().size(), 3u);
    entry.setPresented(false);
}

// Sets up a tab with a running process, a host window with a click counter in the terminal's
// place, and the mask on top. The mask is a child of the counter, so a press that the mask ignored
// would travel up and be counted.
class ControlMaskView : public WindowWorkspaceTest {
protected:
    void SetUp() override
    {
        w = workspace();
        tab = w->openNewTab();
        (void)tab->controller();
        controllerLog->processRunning = true;
        // The tab's archive events are written to the shared log, where the test later reads the
        // last one.
        tab->aiArchives = recordingArchives(archive);
        host.resize(720, 420);
        terminal = new ClickCounter(&host);
        terminal->setGeometry(0, 0, 720, 420);
        mask = new TerminalAIControlMask(tab, preferences.skin(), terminal);
        host.show();
        settle();
    }

    // Stands for the terminal under the mask: counts the clicks that reach it.
    class ClickCounter : public QWidget {
    public:
        using QWidget::QWidget;
        int clicks = 0;

    protected:
        // Presses alone are counted, so one clickAt adds one.
        void mousePressEvent(QMouseEvent*) override { ++clicks; }
    };

    std::shared_ptr<TerminalWorkspace> w;
    std::shared_ptr<TerminalSession> tab;
    std::shared_ptr<ArchiveLog> archive = std::make_shared<ArchiveLog>();
    // Qt ownership runs from the host to the counter to the mask, so the two raw pointers below
    // need no delete. The host is declared after the workspace and the tab and is therefore
    // destroyed before them.
    QWidget host;
    ClickCounter* terminal = nullptr;
    TerminalAIControlMask* mask = nullptr;
};

TEST_F(ControlMaskView, theMaskCoversTheTerminalExactlyWhileAToolHoldsTheLease)
{
    EXPECT_TRUE(mask->isHidden());
    clickAt(host, QPoint(30, 30));
    EXPECT_EQ(terminal->clicks, 1) << "without a lease the terminal gets its clicks";

    tab->takeOverAIControl("agent", Date::now());
    settle();
    ASSERT_FALSE(mask->isHidden());
    // The mask's geometry is relative to the terminal and the terminal's to the host. They compare
    // directly because the terminal sits at the host's origin.
    EXPECT_EQ(mask->geometry(), terminal->geometry());
    clickAt(host, QPoint(30, 30));
    // The first click falls on the tint near the corner, the second 40 pixels above the card's
    // centre. The count has to stay at the one click made before the takeover.
    clickAt(host, mask->card()->geometry().center() - QPoint(0, 40));
    EXPECT_EQ(terminal->clicks, 1) << "the tint and the card keep clicks from the terminal";
    EXPECT_TRUE(mask->description()->wordWrap());
    EXPECT_LE(mask->description()->width(), 480);
    EXPECT_EQ(mask->description()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(mask->card()->geometry().center(), mask->rect().center());

    // Looked at: the picture of the mask is written for the reviewer.
    const auto shot = std::filesystem::temp_directory_path() / "corvane-ai-control-mask.png";
    host.grab().save(QString::fromStdString(shot.string()));
    std::cout << "mask picture: " << shot << "\n";

    tab->renewAIControl("agent", Date::now());
    settle();
    EXPECT_FALSE(mask->isHidden()) << "a renewal keeps it";

    // click() triggers the button directly, without pointer events, so this step doesn't depend on
    // where the card lies.
    mask->unlockButton()->click();
    settle();
    EXPECT_FALSE(tab->aiLease());
    EXPECT_TRUE(mask->isHidden());
    EXPECT_EQ(archive->events.back(), "human_unlock");
    // After a person has unlocked the terminal, the same tool must be refused with retake.
    // Returning normally fails the test, and so does an exception of another type, which is not
    // caught here.
    try {
        tab->requireAIControl("agent");
        ADD_FAILURE() << "the tool typed again without a takeover";
    } catch (const Failure<TerminalAIControlError>& failure) {
        EXPECT_EQ(failure.error, TerminalAIControlError::retake);
    }
    clickAt(host, QPoint(30, 30));
    // One click from before the lease and one from after the unlock make two; those in between
    // never arrived.
    EXPECT_EQ(terminal->clicks, 2);
}

TEST_F(ControlMaskView, aNewSkinRestylesTheCardAndTheSameSkinLeavesItAsItWas)
{
    // The button's style sheet serves as the sign that the card was restyled, since it contains
    // the skin's accent.
    const auto before = mask->unlockButton()->styleSheet();
    mask->setSkin(preferences.skin());
    EXPECT_EQ(mask->unlockButton()->styleSheet(), before);
    // A skin whose accent differs from the current one is applied.
    for (const auto& skin : TerminalVisualSkin::allCases()) {
        if (skin.accent() == preferences.skin().accent())
            continue;
        mask->setSkin(skin);
        EXPECT_NE(mask->unlockButton()->styleSheet(), before) << skin.rawValue();
        // name() gives the colour as #rrggbb, the form expected in the style sheet.
        EXPECT_TRUE(mask->unlockButton()->styleSheet().contains(qColor(skin.accent()).name())) << skin.rawValue();
        // One skin with another accent is enough. The failure below is reached when the loop finds
        // none.
        return;
    }
    ADD_FAILURE() << "every skin has the same accent";
}

} // namespace
