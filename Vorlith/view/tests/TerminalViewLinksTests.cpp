/*
 * Drives a real TerminalView with synthetic mouse and key events and checks how links in its
 * output are found, highlighted, previewed and opened. The fixture fills a 40 by 10 screen with
 * plain and OSC 8 links, and the tests address them by column and row, so the text fed at setup
 * and the numbers in the tests must change together. A Ctrl-click leads either straight to the
 * recording delegate or to an alert, which a replaced presenter stores instead of showing. A test
 * then answers the alert by calling its stored completion. Alerts may arrive through the event
 * loop, so tests pump it before counting them.
 */
#include "Vorlith/view/TerminalViewLinks.h"
#include "Vorlith/view/tests/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <cmath>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

using RowRanges = TerminalViewLinks::RowRanges;

struct OpenedLink {
    std::string link;
    std::map<std::string, std::string> params;
    // Read while requestOpenLink is still running. The approval is gone once that call returns, so
    // reading it later from the test body would find nothing.
    std::optional<std::string> approvedDuringCall;
};

// Stands in for the host application. It only records link requests; the other callbacks do
// nothing, so output and typing have no side effects here.
class LinkRecordingDelegate final : public TerminalViewDelegate {
public:
    void sizeChanged(TerminalView&, int64_t, int64_t) override {}
    void setTerminalTitle(TerminalView&, const std::string&) override {}
    void hostCurrentDirectoryUpdated(TerminalView&, const std::optional<std::string>&) override {}
    void send(TerminalView&, std::span<const uint8_t>) override {}
    void clipboardCopy(TerminalView&, const std::vector<uint8_t>&) override {}
    void requestOpenLink(TerminalView& source, const std::string& link,
                         const std::map<std::string, std::string>& params) override
    {
        opened.push_back({link, params, source.links().approvedLinkForDelegate()});
        if (onOpen)
            onOpen(source, link);
    }
    std::vector<OpenedLink> opened;
    // Runs inside requestOpenLink, after the request is recorded and while its approval still
    // holds. Left empty by default, hence the check before the call.
    std::function<void(TerminalView&, const std::string&)> onOpen;
};

// A copy of what an alert would have shown, plus the callback that answers it. The texts are
// copied because the alert itself is deleted at once.
struct ShownAlert {
    QString message;
    QString informative;
    QString linkText;
    std::function<void(LinkAlert::Response)> completion;
};

// Builds the links' target files, the view and its screen content afresh for the tests that use
// it. A plain TEST, such as the font test, gets none of this.
class TerminalViewLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(dir.isValid());
        // Symlinks in the temporary path are resolved first, because the policy test compares
        // these paths character by character with the text of the blocked-link alerts.
        const QString root = QDir(dir.path()).canonicalPath();
        script = root + "/build.sh";
        make(script, "#!/bin/sh\n", 0755);
        launcher = root + "/tool.desktop";
        // The launcher and the image have no execute permission, yet the policy test expects both
        // to be blocked. The notes file has the same mode and opens, so the mode bits alone don't
        // decide.
        make(launcher, "[Desktop Entry]\nExec=/bin/true\n", 0644);
        image = root + "/Tool.AppImage";
        make(image, "image", 0644);
        notes = root + "/notes.txt";
        make(notes, "notes\n", 0644);

        QFont font("DejaVu Sans Mono");
        font.setPointSizeF(12);
        view = std::make_unique<TerminalView>(nullptr, font);
        view->setTerminalDelegate(delegate);
        view->show();
        const QSizeF cell = *view->cellDimension();
        // Rounded up because cells can have fractional sizes. With a cell width of 7.23, 40
        // columns need 289.2 pixels; cutting that to 289 would leave room for only 39 whole
        // columns. The assertion below stops the setup if the grid differs, since later positions
        // depend on it.
        view->QWidget::resize(static_cast<int>(std::ceil(40 * cell.width())),
                              static_cast<int>(std::ceil(10 * cell.height())));
        ASSERT_EQ(view->dimensions(), (FrameTerminalSize{40, 10}));
        // The presenter receives the alert as a raw pointer and deletes it here, after the texts
        // are copied. Keeping the completion lets a test answer later, or answer the same alert
        // twice.
        view->links().presenter = [this](LinkAlert* alert, QWidget*, std::function<void(LinkAlert::Response)> done) {
            alerts.push_back({alert->messageText(), alert->informativeText(), alert->linkText(), std::move(done)});
            delete alert;
        };

        const std::string fileLink = fileUrl(script);
        // Screen rows: 0 plain https URL, 1 OSC 8 https link with parameters, 2 ssh, 3 script, 4
        // mailto, 5 and 6 one wrapped plain URL, 7 launcher, 8 image, 9 notes. The last row has no
        // line break after it; one more would scroll the screen and shift the rows the tests name.
        view->feed("see https://example.com/docs here\r\n"
                   "\x1b]8;id=7:x=y;https://example.org/osc\x1b\\osc-link\x1b]8;;\x1b\\\r\n"
                   "\x1b]8;;ssh://build.example\x1b\\ssh-link\x1b]8;;\x1b\\\r\n"
                   "\x1b]8;;"
                   + fileLink
                   + "\x1b\\bad-link\x1b]8;;\x1b\\\r\n"
                     "\x1b]8;;mailto:ops@example.com?subject=hi&attach=/etc/passwd\x1b\\mail-link\x1b]8;;\x1b\\\r\n"
                     "https://example.net/"
                   + std::string(30, 'a') + "\r\n" + osc8(launcher, "desk-link") + "\r\n" + osc8(image, "app-link")
                   + "\r\n" + osc8(notes, "text-link"));
        view->frameTick();
    }

    // The mode is set by chmod after the file is closed, so the process umask can't change it.
    static void make(const QString& path, const char* content, mode_t mode)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
    }

    static std::string fileUrl(const QString& path)
    {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
    }

    // The second sequence, with an empty address, ends the link. Without it the text that follows
    // would belong to the link too.
    static std::string osc8(const QString& path, const char* text)
    {
        return "\x1b]8;;" + fileUrl(path) + "\x1b\\" + text + "\x1b]8;;\x1b\\";
    }

    // Aims at the middle of a cell, so rounding to whole pixels doesn't land on a neighbour.
    // Column 2 with 8-pixel cells gives x = 20.
    QPointF at(int col, int row) const
    {
        const QSizeF cell = *view->cellDimension();
        return {(col + 0.5) * cell.width(), (row + 0.5) * cell.height()};
    }

    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, point, view->mapToGlobal(point), button, buttons, modifiers);
        QApplication::sendEvent(view.get(), &event);
    }

    void move(int col, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The real cursor moves as well as the event being sent, because a later Ctrl press is a
        // key event and carries no pointer position.
        QCursor::setPos(view->mapToGlobal(at(col, row)).toPoint());
        mouse(QEvent::MouseMove, at(col, row), Qt::NoButton, Qt::NoButton, modifiers);
    }

    void click(int col, int row, Qt::KeyboardModifiers modifiers)
    {
        mouse(QEvent::MouseButtonPress, at(col, row), Qt::LeftButton, Qt::LeftButton, modifiers);
        // On release the button is named as the cause but is no longer among the buttons held, as
        // Qt reports it.
        mouse(QEvent::MouseButtonRelease, at(col, row), Qt::LeftButton, Qt::NoButton, modifiers);
    }

    void control(bool down)
    {
        // The modifiers describe the state after the key change: Ctrl on for the press, none for
        // the release.
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
                        down ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }

    // Ctrl held over the cell, then a Ctrl-click on it; queued alerts get their turn.
    void ctrlClick(int col, int row)
    {
        move(col, row);
        control(true);
        click(col, row, Qt::ControlModifier);
        pumpFor(20);
        control(false);
    }

    QTemporaryDir dir;
    QString script;
    QString launcher;
    QString image;
    QString notes;
    std::shared_ptr<LinkRecordingDelegate> delegate = std::make_shared<LinkRecordingDelegate>();
    // Declared after the delegate and the temporary directory, so it is destroyed before them.
    std::unique_ptr<TerminalView> view;
    std::vector<ShownAlert> alerts;
};

} // namespace

TEST_F(TerminalViewLinksTest, ctrlOverALinkShowsItsPreviewAndHighlightUntilReleased)
{
    TerminalViewLinks& links = view->links();
    EXPECT_EQ(links.linkHighlightMode(), LinkHighlightMode::hoverWithModifier);
    EXPECT_FALSE(view->hasMouseTracking());
    // Resting on a link without Ctrl highlights nothing in this mode.
    move(2, 1);
    EXPECT_FALSE(links.linkHighlightRange());

    // Pressing Ctrl without moving finds the link under the pointer.
    control(true);
    EXPECT_TRUE(links.commandActive());
    EXPECT_TRUE(view->hasMouseTracking());
    ASSERT_TRUE(links.linkHighlightRange());
    // Columns are half-open: the eight letters of "osc-link" on row 1 give 0 to 8.
    EXPECT_EQ(*links.linkHighlightRange(), (RowRanges{{1, {0, 8}}}));
    EXPECT_EQ(links.lastReportedLink(), "https://example.org/osc");
    ASSERT_NE(links.urlPreview(), nullptr);
    QLabel* preview = links.urlPreview();
    EXPECT_EQ(preview->text(), "https://example.org/osc");
    EXPECT_EQ(preview->x(), 0);
    // QRect::bottom() is the last row of pixels inside the rectangle, one less than top plus
    // height, hence the added 1.
    EXPECT_EQ(preview->geometry().bottom() + 1, view->height());
    // The preview swaps the terminal's colours: the text colour becomes its background and the
    // reverse.
    EXPECT_EQ(preview->palette().color(QPalette::Window), *view->nativeForegroundColor());
    EXPECT_EQ(preview->palette().color(QPalette::WindowText), *view->nativeBackgroundColor());
    EXPECT_EQ(preview->font().pointSizeF(), 12);
    EXPECT_EQ(view->captureFrameViewState().linkHighlightRange, (RowRanges{{1, {0, 8}}}));

    // Moving to plain text with Ctrl held drops preview and highlight; back on a URL finds it.
    move(30, 8);
    // These moves carry no Ctrl modifier. The URL on row 0 is still found, so the held state comes
    // from the earlier key press.
    EXPECT_EQ(links.urlPreview(), nullptr);
    EXPECT_FALSE(links.linkHighlightRange());
    move(6, 0);
    ASSERT_TRUE(links.linkHighlightRange());
    EXPECT_EQ(*links.linkHighlightRange(), (RowRanges{{0, {4, 28}}}));
    EXPECT_EQ(links.lastReportedLink(), "https://example.com/docs");

    control(false);
    EXPECT_FALSE(links.commandActive());
    EXPECT_FALSE(links.linkHighlightRange());
    EXPECT_FALSE(links.lastReportedLink());
    EXPECT_FALSE(view->hasMouseTracking());
}

// OSC 8 links turned off while a link's address shows: the next frame takes the address away.
TEST_F(TerminalViewLinksTest, theLinkPreviewGoesAtTheNextFrameOnceOsc8LinksAreOff)
{
    TerminalViewLinks& links = view->links();
    move(2, 1);
    control(true);
    ASSERT_NE(links.urlPreview(), nullptr);
    // A frame with nothing changed comes first, to show that a frame alone doesn't remove the
    // preview.
    view->frameTick();
    EXPECT_NE(links.urlPreview(), nullptr) << "links on: the preview stays";
    // Changes the option on the terminal itself, under its lock, rather than through the view's
    // setter. The view is therefore not told, and has to notice the change at the next frame.
    view->terminal().terminalLock.withLock([&] {
        auto options = view->terminal().options();
        options.enableOsc8Hyperlinks = false;
        view->terminal().setOptions(options);
    });
    view->frameTick();
    EXPECT_EQ(links.urlPreview(), nullptr);
    control(false);
}

TEST_F(TerminalViewLinksTest, hoverModeFollowsThePointerAcrossWrappedLinksWithoutCtrl)
{
    TerminalViewLinks& links = view->links();
    links.setLinkHighlightMode(LinkHighlightMode::hover);
    EXPECT_TRUE(view->hasMouseTracking());
    move(10, 0);
    ASSERT_TRUE(links.linkHighlightRange());
    EXPECT_EQ(*links.linkHighlightRange(), (RowRanges{{0, {4, 28}}}));
    // The wrapped URL is one link over both rows.
    move(2, 6);
    ASSERT_TRUE(links.linkHighlightRange());
    // The URL has 20 + 30 = 50 characters: 40 fill row 5 and 10 go on to row 6. The pointer is on
    // row 6, yet both rows are highlighted.
    EXPECT_EQ(*links.linkHighlightRange(), (RowRanges{{5, {0, 40}}, {6, {0, 10}}}));
    // Leaving the view clears it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(links.linkHighlightRange());
    // With OSC 8 links off, Ctrl over one shows no preview.
    view->setEnableOsc8Hyperlinks(false);
    move(2, 1);
    control(true);
    EXPECT_EQ(links.urlPreview(), nullptr);
    control(false);
}

TEST_F(TerminalViewLinksTest, clickDecisionsFollowTheLinkPolicy)
{
    // The two address fields and the alert text together give the outcome: open at once, ask
    // first, or block. An alert with no address to open afterwards means blocked.
    struct Case {
        int row;
        int col;
        std::string opensAtOnce;     // empty: nothing reaches the host at once
        QString alertMessage;        // empty: no alert
        std::string opensAfterAlert; // what "Open Link" opens
    };
    // The mailto link was fed with an attach parameter as well; only the subject is expected to
    // survive in the alert and in the opened address.
    const Case cases[] = {
        {1, 2, "https://example.org/osc", "", ""},
        {0, 8, "https://example.com/docs", "", ""},
        {2, 2, "", "Open link from terminal output?", "ssh://build.example"},
        {4, 2, "", "Open link from terminal output?", "mailto:ops@example.com?subject=hi"},
        {3, 2, "", "Link blocked", ""},
        {7, 2, "", "Link blocked", ""},
        {8, 2, "", "Link blocked", ""},
        {9, 2, fileUrl(notes), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Both records are emptied for each case, so the counts below cover one click only.
        delegate->opened.clear();
        alerts.clear();
        ctrlClick(c.col, c.row);
        if (c.opensAtOnce.empty()) {
            EXPECT_TRUE(delegate->opened.empty());
        } else {
            ASSERT_EQ(delegate->opened.size(), 1u);
            EXPECT_EQ(delegate->opened[0].link, c.opensAtOnce);
            EXPECT_EQ(delegate->opened[0].approvedDuringCall, c.opensAtOnce);
        }
        if (c.alertMessage.isEmpty()) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, c.alertMessage);
        if (c.opensAfterAlert.empty()) {
            EXPECT_EQ(alerts[0].informative, "This local target can run code.");
            const QString target = c.row == 3 ? script : c.row == 7 ? launcher : image;
            EXPECT_EQ(alerts[0].linkText, target);
            continue;
        }
        EXPECT_EQ(alerts[0].linkText, QString::fromStdString(c.opensAfterAlert));
        // The stored completion is called twice on purpose: Cancel must pass nothing to the host,
        // and the same link must still open on the second answer.
        alerts[0].completion(LinkAlert::Response::firstButton); // Cancel
        EXPECT_TRUE(delegate->opened.empty());
        alerts[0].completion(LinkAlert::Response::secondButton); // Open Link
        ASSERT_EQ(delegate->opened.size(), 1u);
        EXPECT_EQ(delegate->opened[0].link, c.opensAfterAlert);
    }
    EXPECT_FALSE(view->links().approvedLinkForDelegate());
}

TEST_F(TerminalViewLinksTest, clicksWithoutCtrlDragsAndDisabledLinksOpenNothing)
{
    // The explicit link keeps its parameters.
    ctrlClick(2, 1);
    ASSERT_EQ(delegate->opened.size(), 1u);
    // The parameter part "id=7:x=y" is split at colons and then at the equals sign.
    EXPECT_EQ(delegate->opened[0].params, (std::map<std::string, std::string>{{"id", "7"}, {"x", "y"}}));
    delegate->opened.clear();

    click(2, 1, Qt::NoModifier);
    click(8, 0, Qt::NoModifier);
    pumpFor(20);
    EXPECT_TRUE(delegate->opened.empty());

    // Dragging across a link selects; it opens nothing.
    move(2, 1);
    control(true);
    // Press and release both fall on the same link, columns 1 and 5 of row 1, so only the motion
    // between them tells this from a click.
    mouse(QEvent::MouseButtonPress, at(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    mouse(QEvent::MouseMove, at(5, 1), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    mouse(QEvent::MouseButtonRelease, at(5, 1), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    control(false);
    pumpFor(20);
    EXPECT_TRUE(delegate->opened.empty());

    // An explicit link confirmed after OSC 8 links were turned off is dropped.
    ctrlClick(2, 2);
    ASSERT_EQ(alerts.size(), 1u);
    // Turned off between the question and the answer, so the setting has to be checked again when
    // the answer arrives. This step comes last because the earlier ones need OSC 8 links on.
    view->setEnableOsc8Hyperlinks(false);
    alerts[0].completion(LinkAlert::Response::secondButton);
    EXPECT_TRUE(delegate->opened.empty());
}

TEST_F(TerminalViewLinksTest, payloadsAndClickLookupsFollowTheHighlightMode)
{
    TerminalViewLinks& links = view->links();
    // Positions are column, then row. The payload is the raw text of the OSC 8 sequence,
    // parameters included; the plain URL on row 0 has none, and neither does a row outside the
    // screen.
    EXPECT_EQ(links.payloadString({3, 1}), "id=7:x=y;https://example.org/osc");
    EXPECT_FALSE(links.payloadString({3, 0}));
    EXPECT_FALSE(links.payloadString({3, 99}));
    // Beyond the last column the lookup is clamped.
    EXPECT_FALSE(links.payloadString({500, 1}));

    // Pieces without exactly one equals sign are dropped: the empty one, "junk" and "c=x=y". The
    // address ends at the next semicolon, so "extra" is lost. Without any semicolon there is no
    // result.
    const auto split = TerminalViewLinks::splitPayload("a=1::b=2:junk:c=x=y;file:///x;extra");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->uri, "file:///x");
    EXPECT_EQ(split->params, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
    EXPECT_FALSE(TerminalViewLinks::splitPayload("no-separator"));

    links.setLinkHighlightMode(LinkHighlightMode::always);
    EXPECT_FALSE(links.linkForClick({8, 0}, true)); // implicit links are not clickable here
    // The second argument says whether the modifier is held. The last field of the result is true
    // for this OSC 8 link and false for the plain URL below.
    EXPECT_EQ(links.linkForClick({2, 1}, false),
              (TerminalViewLinks::ClickResult{"https://example.org/osc", {{"id", "7"}, {"x", "y"}}, true}));
    links.setLinkHighlightMode(LinkHighlightMode::alwaysWithModifier);
    EXPECT_FALSE(links.linkForClick({2, 1}, false));
    EXPECT_TRUE(links.linkForClick({2, 1}, true));
    links.setLinkHighlightMode(LinkHighlightMode::hover);
    // In hover mode a click counts only on the link now highlighted. The pointer hasn't moved yet,
    // so nothing is; after the move below, the same lookup succeeds.
    EXPECT_FALSE(links.linkForClick({8, 0}, false)); // not the highlighted link
    move(8, 0);
    EXPECT_EQ(links.linkForClick({8, 0}, false),
              (TerminalViewLinks::ClickResult{"https://example.com/docs", {}, false}));
}

TEST_F(TerminalViewLinksTest, highlightChangesRedrawTheirRowsAndPointerMotionStaysOnWhileNeeded)
{
    TerminalViewLinks& links = view->links();
    Terminal& terminal = view->terminal();
    // Reads and resets the ranges in one step under the terminal lock, so a check sees only the
    // rows marked since the previous call.
    auto takeRanges = [&] {
        return terminal.terminalLock.withLock([&] { return std::exchange(terminal.refreshRanges, {}); });
    };
    // Throws away what the setup marked; otherwise the range below would be wider than 3 to 5.
    takeRanges();
    // Old rows 3-4, new rows 4-5: rows 3, 4 and 5; a row below the viewport is left alone.
    links.invalidateLinkHighlight(RowRanges{{3, {0, 4}}, {4, {0, 2}}},
                                  RowRanges{{4, {1, 3}}, {5, {0, 1}}, {60, {0, 1}}});
    TerminalRefreshRanges marked = takeRanges();
    EXPECT_EQ(marked.refreshStart, 3);
    EXPECT_EQ(marked.refreshEnd, 5);

    // With the modifier-only highlight every Ctrl press and release redraws the whole screen.
    links.setLinkHighlightMode(LinkHighlightMode::alwaysWithModifier);
    // The mode change may mark rows itself, so these are discarded before Ctrl is tested.
    takeRanges();
    control(true);
    marked = takeRanges();
    EXPECT_EQ(marked.refreshStart, 0);
    // The full range ends at 10, the row count, while the partial range above ended at 5, its last
    // changed row.
    EXPECT_EQ(marked.refreshEnd, 10);
    EXPECT_TRUE(view->captureFrameViewState().commandActive);
    control(false);
    marked = takeRanges();
    EXPECT_EQ(marked.refreshStart, 0);
    EXPECT_FALSE(view->captureFrameViewState().commandActive);

    // A program tracking every motion keeps pointer motion on after Ctrl is released.
    links.setLinkHighlightMode(LinkHighlightMode::hoverWithModifier);
    view->feed("\x1b[?1003h");
    control(true);
    control(false);
    EXPECT_TRUE(view->hasMouseTracking());
    view->feed("\x1b[?1003l");
    // Ctrl is pressed and released again before the check, as after the first mode change, so the
    // need for pointer motion is worked out anew.
    control(true);
    control(false);
    EXPECT_FALSE(view->hasMouseTracking());
}

TEST(TerminalViewLinkPreviewFontTest, firstAvailableOfTheNamedFamiliesElseTheSystemFontAtTwelvePoints)
{
    // Qt's font database needs a running application object, and this test has no fixture to
    // create one.
    application();
    const QFont font = TerminalViewLinks::urlPreviewFont();
    EXPECT_EQ(font.pointSizeF(), 12);
    const QStringList families = QFontDatabase::families();
    QString expected = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const char* name : {"Helvetica Neue", "Helvetica", "Optima"})
        if (families.contains(QLatin1String(name)))
            expected = QLatin1String(name);
    EXPECT_EQ(font.family(), expected);
}

TEST_F(TerminalViewLinksTest, theDefaultOpenerOpensTheLinkJustApprovedAndClassifiesAnythingElse)
{
    // Collects what would be handed to the system opener. It is separate from the delegate's own
    // list, which records requests to the host.
    std::vector<std::string> opened;
    view->links().openURL = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    // Asks for two addresses within one delegate call. The first matches the approval and opens
    // without a question; the second differs and goes through the link policy like any other.
    delegate->onOpen = [](TerminalView& source, const std::string& link) {
        source.links().openRequestedLink(link);
        source.links().openRequestedLink("ssh://elsewhere.example");
    };
    ctrlClick(2, 2);
    ASSERT_EQ(alerts.size(), 1u);
    alerts[0].completion(LinkAlert::Response::secondButton);
    // Checked before the event loop runs: only the approved address has been opened so far.
    EXPECT_EQ(opened, (std::vector<std::string>{"ssh://build.example"}));
    pumpFor(20);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].linkText, "ssh://elsewhere.example");
    alerts[1].completion(LinkAlert::Response::secondButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"ssh://build.example", "ssh://elsewhere.example"}));

    // Outside the delegate call the approval is gone: the same link asks again.
    view->links().openRequestedLink("ssh://build.example");
    pumpFor(20);
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[2].message, "Open link from terminal output?");
    // A bare path, not a file URL, is judged by the same policy and blocked. The list of opened
    // addresses stays at two.
    view->links().openRequestedLink(script.toStdString());
    pumpFor(20);
    ASSERT_EQ(alerts.size(), 4u);
    EXPECT_EQ(alerts[3].message, "Link blocked");
    EXPECT_EQ(opened.size(), 2u);
}
