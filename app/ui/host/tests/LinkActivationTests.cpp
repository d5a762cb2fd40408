// Link activation in a real tab: Ctrl-clicks on what a real bash printed, in a shown view, with
// the desktop's opener and the file manager recorded instead of launched.

#include "app/platform/images/tests/EncodedImages.h"
#include "Vorlith/view/QtMainQueue.h"
#include "app/features/preview/TerminalPreviewCenter.h"
#include "app/features/preview/tests/LoopbackHttpServer.h"
#include "app/model/L10n.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/tests/DaemonTabs.h"
#include "Vorlith/view/TerminalViewLinks.h"
#include "Vorlith/view/UntrustedLinkOpener.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

// Runs one real bash tab for each test, with its view placed in a window of the fixture's own. The
// three hooks through which an activated link would leave the view, openURL, revealItem and the
// link presenter, are replaced by lambdas that only record, so a test acts on the view and then
// reads opened, revealed or the notice. RuntimeClientTest comes first among the bases because
// DaemonTabs is handed root_ and needs it already built.
class LinkActivation : public RuntimeClientTest, protected DaemonTabs {
protected:
    LinkActivation() : DaemonTabs(root_)
    {
        ::setenv("SHELL", "/bin/bash", 1);
        ::setenv("XDG_RUNTIME_DIR", (home_.root() / "run").c_str(), 1);
        fs::create_directories(home_.root() / "run");
        // The replace option sets the mode to exactly 0700 whatever the umask left, as the XDG
        // rules demand of a runtime directory.
        fs::permissions(home_.root() / "run", fs::perms::owner_all, fs::perm_options::replace);
        window_.resize(900, 560);
        session_ = makeBashTab(qtMain_, 1, home_.root().string(), environment_);
        controller_ = hostController(*session_);
        // The cast is unchecked, so hostController must hand back a controller whose view really
        // has this type.
        view_ = static_cast<FocusableLocalProcessTerminalView*>(controller_->view());
        // The view becomes a child before window_.show(), since Qt shows existing children along
        // with their parent, while a child added later would need a show() of its own.
        view_->setParent(&window_);
        view_->setGeometry(0, 0, 900, 560);
        window_.show();
        // The recorders are in place before the process starts, so nothing the shell prints can
        // reach the desktop's opener.
        view_->openURL = [this](const QUrl& url) { opened.push_back(url); };
        view_->revealItem = [this](const std::string& path) { revealed.push_back(path); };
        // The engine's own link alerts are recorded, never shown.
        view_->links().presenter = [this](vorlith::LinkAlert* alert, QWidget*, auto) {
            // deleteLater keeps the alert alive until control is back in the event loop, so the
            // caller can still use it after this lambda returns.
            ++alerts;
            alert->deleteLater();
        };
        session_->startProcessIfNeeded();
        // A running process is not enough: the wait also needs a prompt character, $ for a normal
        // user or # for root, to show that bash is reading input. EXPECT is used because
        // googletest's ASSERT macros do not work in constructors, so the test body runs even after
        // a failed wait.
        EXPECT_TRUE(spinUntil(
            [&] { return controller_->isProcessRunning() && screen().find_first_of("$#") != std::string::npos; }));
    }
    ~LinkActivation() override
    {
        // The preview center is shared by the whole process and would carry this tab's document
        // into the next test. It is closed first, while session_ can still supply the id.
        TerminalPreviewCenter::shared().close(session_->id);
        TerminalPreviewDocument::waitForLoads();
        session_->close();
        session_.reset();
        // Lets work that closing posted to the event loop run while the fixture's members still
        // exist.
        spin(0.1);
    }

    std::string screen() { return screenText(*view_); }

    // Prints a line and waits for it.
    void print(const std::string& text)
    {
        // The text goes between single quotes, so the shell takes it literally, but it must not
        // contain a single quote itself. It must also fit on one row, because cellOf compares row
        // by row. The final \r stands for the Enter key.
        controller_->sendInput("clear; printf '%s\\n' '" + text + "'\r");
        ASSERT_TRUE(spinUntil([&] { return cellOf(text).has_value(); })) << screen();
    }

    // The cell where `text` starts on the screen, after the echoed command line.
    std::optional<std::pair<int, int>> cellOf(const std::string& text)
    {
        // Only a row that begins with the text counts, which rules out the echoed command, as that
        // follows a prompt. The topmost match wins: found on the third row, the result is {0, 2}.
        // Callers take the row from it and choose their own column.
        const auto lines = view_->lineTexts(0, view_->dimensions().rows);
        for (int row = 0; row < static_cast<int>(lines.size()); ++row)
            if (lines[row].starts_with(text))
                return std::pair{0, row};
        return std::nullopt;
    }

    // The pointer over the cell, Ctrl pressed, a click, Ctrl released: as a user does it.
    void ctrlClick(int col, int row)
    {
        const QSizeF cell = *view_->cellDimension();
        // Half a cell is added to aim at the middle. With cells of 8 by 16, column 5 in row 0
        // gives the point (44, 8).
        const QPointF at((col + 0.5) * cell.width(), (row + 0.5) * cell.height());
        // Key events carry no position, so the real cursor is moved too, for code that asks where
        // the pointer is when Ctrl goes down.
        QCursor::setPos(view_->mapToGlobal(at).toPoint());
        QMouseEvent move(QEvent::MouseMove, at, view_->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view_, &move);
        QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        QApplication::sendEvent(view_, &control);
        // Qt reports the buttons still held after the event, so the press lists the left button
        // and the release lists none.
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view_->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
            QApplication::sendEvent(view_, &event);
        }
        // Work that the click deferred gets to run while Ctrl still counts as held.
        spin(0.05);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(view_, &release);
    }

    QString noticeText() const
    {
        // Reads the label's tooltip rather than its visible text. With no notice up the result is
        // empty, so comparing it with a message also checks that a notice exists.
        auto* notice = view_->linkNotice();
        return notice ? notice->findChild<QLabel*>()->toolTip() : QString();
    }

    std::shared_ptr<TerminalSession> session_;
    // The controller and view pointers are borrowed: the fixture never deletes them, and they must
    // not be used once the session is gone.
    TerminalHostController* controller_ = nullptr;
    FocusableLocalProcessTerminalView* view_ = nullptr;
    std::vector<QUrl> opened;
    std::vector<std::string> revealed;
    int alerts = 0;
};

} // namespace

TEST_F(LinkActivation, ctrlClickOnAUrlInARealTabCallsTheOpener)
{
    print("https://example.com/docs/page is the address");
    // Column 5 is the colon after "https", well inside the link. The words printed after the
    // address check that the link ends at the space.
    ctrlClick(5, cellOf("https://example.com/docs/page")->second);
    ASSERT_TRUE(spinUntil([&] { return !opened.empty(); })) << screen();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.com/docs/page")});
    // A page address must not open a preview as well. Other tabs' documents do not matter, so only
    // this session's id is looked up.
    EXPECT_TRUE(TerminalPreviewCenter::shared().documents().empty()
                || !TerminalPreviewCenter::shared().document(session_->id));
}

TEST_F(LinkActivation, localFilesGoToTheTabsPreviewAndWhatCouldRunIsOnlyShown)
{
    const auto notes = home_.root() / "notes.md";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything looks for it.
    std::ofstream(notes) << "# Notes";
    const auto script = home_.root() / "deploy.sh";
    std::ofstream(script) << "echo hi";
    // A file name the engine does not take as a link, read where the shell stands.
    ASSERT_TRUE(spinUntil([&] { return session_->currentDirectory().has_value(); }));
    print("notes.md:3: see there");
    ctrlClick(2, cellOf("notes.md:3")->second);
    ASSERT_TRUE(spinUntil([&] { return TerminalPreviewCenter::shared().document(session_->id) != nullptr; }))
        << screen();
    // The ":3" suffix is not part of the path: "notes.md:3" printed in the home directory opens
    // notes.md there.
    EXPECT_EQ(TerminalPreviewCenter::shared().document(session_->id)->path, notes.string());
    EXPECT_TRUE(opened.empty());

    // A script is only shown in the file manager, never opened.
    view_->openRequestedLink(script.string());
    // Checked without spinning, so openRequestedLink has to reveal the file before it returns.
    EXPECT_EQ(revealed, std::vector<std::string>{script.string()});
    EXPECT_EQ(noticeText().toStdString(), L10n::string("terminal.link.revealed_in_finder"));
    EXPECT_TRUE(opened.empty());
    // A double Ctrl-click is a selection, not a link.
    TerminalPreviewCenter::shared().close(session_->id);
    // The earlier preview was closed just above. If it were still open, the last check could not
    // tell an old document from a new one.
    print("notes.md");
    const QSizeF cell = *view_->cellDimension();
    const QPointF at(2.5 * cell.width(), (cellOf("notes.md")->second + 0.5) * cell.height());
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, view_->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::ControlModifier);
    QApplication::sendEvent(view_, &twice);
    QMouseEvent up(QEvent::MouseButtonRelease, at, view_->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::ControlModifier);
    QApplication::sendEvent(view_, &up);
    // Something that must not happen cannot be waited for, so a wrongly opened preview gets a
    // fixed time to appear.
    spin(0.1);
    EXPECT_FALSE(TerminalPreviewCenter::shared().document(session_->id));
}

TEST_F(LinkActivation, aLinkedWebImageIsDownloadedIntoThePreviewOrFallsBackToTheBrowser)
{
    LoopbackHttpServer server;
    // Only this path is routed; /missing.png is left out on purpose to make the later download
    // fail.
    server.route("/shot.png", {.body = encodedImage(solidImage(6, 4))});

    view_->openRequestedLink(server.url("/shot.png"));
    EXPECT_EQ(noticeText().toStdString(), L10n::string("terminal.link.downloading_image"));
    ASSERT_TRUE(spinUntil([&] { return TerminalPreviewCenter::shared().document(session_->id) != nullptr; }));
    const auto document = TerminalPreviewCenter::shared().document(session_->id);
    ASSERT_TRUE(document->path);
    EXPECT_EQ(fs::path(*document->path).filename(), "shot.png");
    // The downloading notice must be gone by the time the preview has its document.
    EXPECT_FALSE(view_->linkNotice());
    EXPECT_TRUE(opened.empty());

    view_->openRequestedLink(server.url("/missing.png"));
    ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }));
    // The browser receives the original web address, not a local path.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QString::fromStdString(server.url("/missing.png")))});
    EXPECT_EQ(noticeText().toStdString(), L10n::string("terminal.link.image_fallback_browser"));

    // Web images may go straight to the browser.
    opened.clear();
    view_->shouldOpenWebImagesInViewer = [] { return false; };
    // Removes the fallback notice left by the failed download, otherwise the final check would
    // find that one.
    view_->hideLinkNotice(false);
    view_->openRequestedLink(server.url("/shot.png"));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(view_->linkNotice());
}

TEST_F(LinkActivation, failuresSayWhyAndTheNoticeStaysInsideTheView)
{
    view_->openRequestedLink("missing-file.txt");
    EXPECT_EQ(noticeText().toStdString(), L10n::format("terminal.link.not_found", {std::string("missing-file.txt")}));
    QWidget* first = view_->linkNotice();
    view_->openRequestedLink("https://");
    // The old pointer is only compared, never followed, since its notice may already be deleted.
    EXPECT_NE(view_->linkNotice(), first);
    EXPECT_EQ(noticeText().toStdString(), L10n::string("terminal.link.invalid"));
    EXPECT_TRUE(opened.empty());

    // Near the right edge it keeps 14 points from it.
    view_->showLinkNotice("a notice");
    QWidget* notice = view_->linkNotice();
    ASSERT_TRUE(notice);
    // QRect::right() is x + width - 1, hence the extra 1. In a view 900 wide, a notice at x 686
    // with width 200 has right() 885, which leaves a gap of 14.
    EXPECT_GE(view_->width() - notice->geometry().right() - 1, 0);
    EXPECT_LE(notice->x() + notice->width(), view_->width() - 14);
    // In a narrow view it sits at 14 and is at most 120 wide.
    view_->setGeometry(0, 0, 130, 300);
    view_->showLinkNotice("a rather long notice text that does not fit into the narrow view at all");
    notice = view_->linkNotice();
    EXPECT_EQ(notice->x(), 14);
    EXPECT_LE(notice->width(), 120);
    // It fades by itself.
    ASSERT_TRUE(spinUntil([&] { return !view_->linkNotice(); }, 10));
}
