/*
 * Drives the preview and gallery widgets as a user would, and checks what they show against what
 * the centre and the documents record. The fixture gives each test two tabs and a centre of its
 * own; a test opens a preview, waits with loaded() when it needs the content, and calls settle()
 * before it looks at widgets that change with a delay. The sidebar and window tests follow one
 * document as it moves between the two places. The main window test works on the shared centre
 * instead, because the window reads that one.
 */
#include "app/platform/images/tests/EncodedImages.h"
#include "app/ui/gallery/TerminalGalleryQtImage.h"
#include "app/features/preview/TerminalPreviewCenter.h"
#include "app/model/L10n.h"
#include "app/ui/preview/TerminalGalleryViews.h"
#include "app/ui/preview/TerminalMarkdownPageView.h"
#include "app/ui/preview/TerminalPreviewPanel.h"
#include "app/ui/preview/TerminalPreviewQtPasteboard.h"
#include "app/ui/preview/TerminalPreviewSidebar.h"
#include "app/ui/tests/Photograph.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "app/ui/window/ContentView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

#include <fstream>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Real preview windows are installed on the fixture's centre, so detaching makes true top-level
// widgets. Only the first tab has a title set here, which the panel test later finds in the source
// label.
class PreviewViews : public WindowWorkspaceTest {
protected:
    PreviewViews()
    {
        installPreviewWindows(center);
        w = workspace();
        tab = w->openNewTab();
        tab->title.set("work");
        other = w->openNewTab();
    }
    ~PreviewViews() override
    {
        // Loops over a copy, because closing a preview takes its entry out of the centre's own
        // map. Settling afterwards lets windows and panels queued for deletion go before the
        // centre does.
        for (const auto& [id, document] : std::map(center.documents()))
            center.close(id);
        settle();
    }

    // True once the tab has a document that is no longer loading. A load that failed counts as
    // well, which the clipboard test relies on for its missing file.
    bool loaded(const Uuid& id)
    {
        return waitFor([&] {
            main.runPending(); // the tab's main queue, where loads land
            return center.document(id) && !center.document(id)->loading();
        });
    }
    // Asks whether the widget would show inside its window, so the answer does not depend on the
    // window itself being on screen. A null widget counts as not visible.
    static bool visible(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }
    static TerminalPreviewPanel* panelOf(QWidget* window)
    {
        // The panel class has no Q_OBJECT, so findChild() cannot look for its type; it is found by
        // object name as a plain widget and then cast.
        return dynamic_cast<TerminalPreviewPanel*>(window->findChild<QWidget*>("terminal-preview-panel"));
    }

    TerminalPreviewCenter center;
    std::shared_ptr<TerminalWorkspace> w;
    std::shared_ptr<TerminalSession> tab;
    std::shared_ptr<TerminalSession> other;
};

} // namespace

TEST_F(PreviewViews, thePanelOffersTheControlsOfItsContent)
{
    center.open(*tab, std::nullopt, "# Plain");
    ASSERT_TRUE(loaded(tab->id));
    TerminalPreviewPanel panel(center.document(tab->id), false, center);
    panel.resize(410, 600);
    panel.show();
    settle();
    EXPECT_TRUE(visible(panel.findChild<QToolButton*>("terminal-preview-raw-toggle")));
    EXPECT_FALSE(visible(panel.findChild<QToolButton*>("terminal-preview-load-remote")));
    EXPECT_FALSE(visible(panel.button("terminal-preview-zoom-in")));
    // The text was given without a file path, so the path label names a selection instead.
    EXPECT_EQ(panel.pathLabel()->text(), text("preview.selection"));
    EXPECT_EQ(panel.findChild<QLabel*>("terminal-preview-source")->text(), "work");
    EXPECT_TRUE(panel.button("terminal-preview-detach"));
    EXPECT_FALSE(panel.button("terminal-preview-dock"));
    // The rendered page, loaded once however often the panel refreshes.
    EXPECT_EQ(panel.contentView(), panel.pageView());
    EXPECT_NE(panel.pageView()->html().find("<h1>Plain</h1>"), std::string::npos);
    // A zoom change alters the document without touching its text, which makes the panel refresh
    // while the page must not load again.
    center.document(tab->id)->setZoom(2, false);
    EXPECT_EQ(panel.pageView()->loadCount(), 1);
    // Raw mode shows the source.
    panel.findChild<QToolButton*>("terminal-preview-raw-toggle")->click();
    settle();
    EXPECT_TRUE(center.document(tab->id)->raw());
    EXPECT_EQ(panel.contentView()->objectName(), "terminal-preview-raw");
    // The object name checked just above is what makes this cast valid.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(panel.contentView())->toPlainText(), "# Plain");

    // Markdown that names web images offers to load them.
    center.open(*tab, std::nullopt, "![x](https://example.com/x.png)");
    ASSERT_TRUE(loaded(tab->id));
    // A panel keeps the document it was built with, so the replaced preview needs a second panel.
    TerminalPreviewPanel remote(center.document(tab->id), false, center);
    remote.show();
    settle();
    EXPECT_TRUE(visible(remote.findChild<QToolButton*>("terminal-preview-load-remote")));
}

TEST_F(PreviewViews, imagesFitTheRoomOrFollowTheZoom)
{
    // The smaller ratio wins: 400/4000 = 0.1 against 600/1000 = 0.6. In the next case the height
    // decides, with 600/8000 = 0.075 against 0.1.
    EXPECT_DOUBLE_EQ(TerminalPreviewImageView::scaleFor({4000, 1000}, {400, 600}, true, 1), 0.1);
    EXPECT_DOUBLE_EQ(TerminalPreviewImageView::scaleFor({4000, 8000}, {400, 600}, true, 1), 0.075);
    // The room would allow a scale of 4, but fitting stops at 1 and ignores the zoom of 3. Without
    // fitting, the next line gets that 3 unchanged.
    EXPECT_DOUBLE_EQ(TerminalPreviewImageView::scaleFor({100, 100}, {400, 600}, true, 3), 1);
    EXPECT_DOUBLE_EQ(TerminalPreviewImageView::scaleFor({100, 100}, {400, 600}, false, 3), 3);

    center.openImage(*tab, solidPng(4000, 1000), "wide");
    ASSERT_TRUE(loaded(tab->id));
    const auto document = center.document(tab->id);
    TerminalPreviewPanel panel(document, false, center);
    panel.resize(400, 700);
    panel.show();
    settle();
    EXPECT_EQ(panel.contentView()->objectName(), "terminal-preview-image");
    EXPECT_TRUE(visible(panel.button("terminal-preview-zoom-in")));
    EXPECT_FALSE(visible(panel.findChild<QToolButton*>("terminal-preview-raw-toggle")));
    // An upper bound and not an exact value: the panel is 400 wide, and the room left for the
    // image can be narrower than that.
    EXPECT_LE(panel.imageView()->scale(), 0.1);
    EXPECT_EQ(panel.titleLabel()->toolTip(), "wide");

    // Zooming starts from the stored zoom, not from the fitted scale.
    panel.zoomIn();
    // One step of 1.25 from the stored zoom of 1. Starting from the fitted scale of about 0.1
    // would have given about 0.125.
    EXPECT_DOUBLE_EQ(document->zoom(), 1.25);
    EXPECT_FALSE(document->fit());
    EXPECT_DOUBLE_EQ(panel.imageView()->scale(), 1.25);
    panel.fitImage();
    for (int i = 0; i < 10; ++i)
        panel.zoomIn();
    // Nine steps from 1 give about 7.45 and the tenth about 9.31, which is held at the maximum of
    // 8. One more step must not move it.
    EXPECT_DOUBLE_EQ(document->zoom(), 8);
    panel.zoomIn();
    EXPECT_DOUBLE_EQ(document->zoom(), 8);
    panel.fitImage();
    EXPECT_TRUE(document->fit());
    for (int i = 0; i < 11; ++i)
        panel.zoomOut();
    // This also shows that fitting puts the zoom back to 1: eleven steps down from there give
    // about 0.086, held at 0.1, while from 8 they would end near 0.69.
    EXPECT_DOUBLE_EQ(document->zoom(), 0.1);
    panel.fitImage();
    panel.zoomOut();
    // Zooming out leaves the fitted mode just as zooming in does.
    EXPECT_FALSE(document->fit());

    // Copy puts the image on the clipboard.
    panel.button("terminal-preview-copy")->click();
    // The copy has the size of the source image, whatever scale the panel shows it at.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4000, 1000));
}

TEST_F(PreviewViews, copyPutsTheSourceOrTheImageOnTheClipboard)
{
    TerminalPreviewQtPasteboard pasteboard;
    center.open(*tab, std::nullopt, "# Heading");
    ASSERT_TRUE(loaded(tab->id));
    center.document(tab->id)->copy(pasteboard);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "# Heading");

    center.openImage(*tab, solidPng(4, 6), "shot");
    ASSERT_TRUE(loaded(tab->id));
    center.document(tab->id)->copy(pasteboard);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 6));

    // A failed load leaves the clipboard empty.
    center.open(*tab, (home.root() / "missing.md").string(), std::nullopt);
    ASSERT_TRUE(loaded(tab->id));
    center.document(tab->id)->copy(pasteboard);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The picture copied before must be gone, so copying has to clear the clipboard even when
    // there is nothing to put there. Either no data object or one without formats counts as empty.
    EXPECT_TRUE(!data || data->formats().isEmpty());
}

TEST_F(PreviewViews, theSidebarShowsTheSelectedTabsDockedPreviewAndKeepsItsWidth)
{
    QWidget host;
    host.resize(800, 600);
    // The host owns the sidebar and is destroyed at the end of the test, before the fixture's
    // centre that the sidebar refers to.
    auto& sidebar = *new TerminalPreviewSidebar(tab->id, center, &host);
    host.show();
    EXPECT_FALSE(sidebar.isShowingPreview());
    EXPECT_FALSE(sidebar.isVisible());
    center.open(*tab, std::nullopt, "text");
    settle();
    ASSERT_TRUE(sidebar.isShowingPreview());
    EXPECT_EQ(sidebar.width(), TerminalPreviewSidebar::handleWidth + 410);

    // Both values count from the start of the same drag: 410 + 300 = 710, then 410 + 500 = 910,
    // which is held at 720.
    sidebar.dragChanged(-300);
    sidebar.dragChanged(-500);
    EXPECT_DOUBLE_EQ(sidebar.panelWidth(), 720);
    // Back past the limit: the width that matches the pointer.
    sidebar.dragChanged(-100);
    EXPECT_DOUBLE_EQ(sidebar.panelWidth(), 510);
    sidebar.dragEnded();
    // A new drag starts from the 510 just reached: 200 to the right gives 310, and 400 would give
    // 110, which is held at the minimum of 280.
    sidebar.dragChanged(200);
    sidebar.dragChanged(400);
    EXPECT_DOUBLE_EQ(sidebar.panelWidth(), 280);
    sidebar.dragEnded();
    EXPECT_EQ(sidebar.width(), TerminalPreviewSidebar::handleWidth + 280);

    // Another tab without a preview shows nothing; back on the first, the same width.
    sidebar.setSourceID(other->id);
    EXPECT_FALSE(sidebar.isShowingPreview());
    sidebar.setSourceID(tab->id);
    EXPECT_TRUE(sidebar.isShowingPreview());
    EXPECT_DOUBLE_EQ(sidebar.panelWidth(), 280);

    // Detached: the sidebar is empty at once; the window's close brings the same document back.
    const auto document = center.document(tab->id);
    // Raw mode is set as a mark that must survive the trip to the window and back, since it lives
    // in the document and not in the panel.
    document->setRaw(true);
    center.detach(document);
    settle();
    EXPECT_TRUE(center.hasWindow(tab->id));
    EXPECT_TRUE(document->detached());
    EXPECT_FALSE(sidebar.isShowingPreview());
    QWidget* window = nullptr;
    // The visibility test matters because a closed window can stay among the top-level widgets,
    // hidden, until its deletion runs.
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == "terminal-preview-window" && top->isVisible())
            window = top;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(660, 720));
    ASSERT_TRUE(panelOf(window)->button("terminal-preview-dock"));
    center.detach(document); // brings the same window forward
    int windows = 0;
    for (auto* top : QApplication::topLevelWidgets())
        windows += top->objectName() == "terminal-preview-window" && top->isVisible();
    EXPECT_EQ(windows, 1);
    // Closes the window as a user would, so closeEvent() tells the centre, which docks the
    // document again. The same pointer and the kept raw mode show that no new document was made.
    window->close();
    settle();
    EXPECT_FALSE(center.hasWindow(tab->id));
    EXPECT_FALSE(document->detached());
    EXPECT_EQ(center.document(tab->id), document);
    EXPECT_TRUE(document->raw());
    EXPECT_TRUE(sidebar.isShowingPreview());
    EXPECT_DOUBLE_EQ(sidebar.panelWidth(), 280);
}

TEST_F(PreviewViews, theCentreKeepsOneDocumentAndAtMostOneWindowPerTab)
{
    center.open(*tab, std::nullopt, "one");
    center.open(*other, std::nullopt, "two");
    const auto first = center.document(tab->id);
    center.detach(first);
    center.detach(center.document(other->id));
    EXPECT_TRUE(center.hasWindow(tab->id) && center.hasWindow(other->id));

    // A new preview for a detached tab closes its window and shows docked.
    center.open(*tab, std::nullopt, "replaced");
    EXPECT_FALSE(center.hasWindow(tab->id));
    // Opening replaces the document instead of reusing it. The variable first keeps the old one
    // alive, so the two addresses cannot coincide by chance.
    EXPECT_NE(center.document(tab->id), first);
    EXPECT_FALSE(center.document(tab->id)->detached());
    EXPECT_TRUE(center.hasWindow(other->id));

    // The panel's close button in a detached window discards the preview with its window.
    settle();
    QWidget* window = nullptr;
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == "terminal-preview-window" && top->isVisible())
            window = top;
    // The first tab's window is closed by now, so the one found belongs to the other tab.
    ASSERT_TRUE(window);
    panelOf(window)->button("terminal-preview-close")->click();
    settle();
    EXPECT_FALSE(center.document(other->id));
    EXPECT_FALSE(center.hasWindow(other->id));

    // Docking without a window still docks; closing a tab without a preview changes nothing.
    center.document(tab->id)->setDetached(true);
    center.attach(center.document(tab->id));
    EXPECT_FALSE(center.document(tab->id)->detached());
    // A random id matches no tab, so the first tab's document must remain as the only one.
    center.close(Uuid::random());
    EXPECT_EQ(center.documents().size(), 1u);
}

TEST_F(PreviewViews, theGalleryColumnAndItsNotice)
{
    auto& gallery = tab->gallery;
    // The decoder is supplied by the test; the image check on the first tile further down depends
    // on it.
    gallery.decodeImage = TerminalGalleryQtImage::decode;
    QWidget host;
    host.resize(600, 400);
    TerminalGalleryColumn column(tab, {}, {}, &host);
    TerminalGalleryPasteNotice notice(tab, &host);
    host.show();
    settle();
    EXPECT_FALSE(column.isVisible());

    // Not joined: a paste failure shows in the notice, the column stays hidden.
    gallery.setPasteFailure(TerminalGalleryPasteFailure::notJoined);
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.text(), text("gallery.failure.not_joined"));
    EXPECT_TRUE(notice.testAttribute(Qt::WA_TransparentForMouseEvents));
    photograph(host, "gallery-paste-notice");

    // Each frame adds one state: the greeting joins, the list names two entries, the blob brings
    // the picture of the first, and the rejection marks the second.
    gallery.handleFrame("v=1;hello;");
    gallery.handleFrame(
        R"(v=1;list;[{"id":"a","name":"alpha","mutable":true},{"id":"b","name":"beta","mutable":false}])");
    gallery.handleFrame("v=1;blob;a;0;1;" + [] {
        QByteArray base64 = QByteArray::fromStdString(encodedImage(solidImage(30, 20))).toBase64();
        return base64.toStdString();
    }());
    gallery.handleFrame("v=1;reject;b;busy");
    ASSERT_TRUE(gallery.addPending("p", TerminalGalleryQtImage::decode(encodedImage(solidImage(5, 5)))));
    settle();
    EXPECT_TRUE(column.isVisible());
    EXPECT_EQ(column.width(), TerminalGalleryColumn::columnWidth);
    EXPECT_FALSE(notice.isVisible());
    // Two listed entries and the pending one make three tiles, with the first listed entry in
    // front.
    ASSERT_EQ(column.tiles().size(), 3u);
    EXPECT_EQ(column.tiles()[0]->accessibleName(), "alpha");
    EXPECT_FALSE(TerminalGalleryQtImage::imageOf(column.tiles()[0]->item().image).isNull());
    // A deletable entry has its delete button; the rejected one its reason; a pending one neither.
    EXPECT_EQ(column.findChildren<QToolButton*>("terminal-gallery-delete").size(), 2);
    const auto reasons = column.findChildren<QLabel*>("terminal-gallery-rejection");
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_EQ(reasons.front()->text(), text("gallery.reject.busy"));
}

// The dialog first offers every file the preview opens, README.md and pictures alike.
TEST(PreviewFileFilters, theFirstFilterHoldsEveryPreviewableFile)
{
    const auto filters = previewFileFilters();
    ASSERT_EQ(filters.size(), 3);
    for (const char* pattern : {"*.md", "*.markdown", "*.png", "*.jpg"})
        EXPECT_TRUE(filters.front().contains(QString::fromLatin1(pattern))) << filters.front().toStdString();
    EXPECT_FALSE(filters.front().contains(QStringLiteral("*.txt"))) << "plain text is not previewed";
}

TEST_F(PreviewViews, theMainWindowPlacesThePreviewAndTheGalleryOfTheSelectedTab)
{
    std::vector<std::optional<std::string>> asked;
    // Stands in for the file dialog: it notes the folder it was asked to start in and answers at
    // once that nothing was chosen.
    TerminalPreviewCenter::shared().chooseFileDialog = [&](std::optional<std::string> folder,
                                                           std::function<void(std::optional<std::string>)> done) {
        asked.push_back(folder);
        done(std::nullopt);
    };
    ContentView view(ContentView::Stores{w, *profiles, profiles, preferences});
    view.resize(1400, 800);
    view.show();
    settle();
    w->selectedID.set(tab->id);
    settle();
    auto& shared = TerminalPreviewCenter::shared();
    shared.open(*tab, std::nullopt, "shown");
    settle();
    ASSERT_TRUE(view.previewSidebar());
    EXPECT_TRUE(view.previewSidebar()->isShowingPreview());
    // Widens the panel to 510, so that the 410 found later can only come from a new sidebar.
    view.previewSidebar()->dragChanged(-100);

    // Another right-hand panel takes its place; closing it brings a fresh sidebar of 410.
    view.togglePanel(TerminalRightPanel::commandInspector);
    settle();
    EXPECT_FALSE(view.previewSidebar());
    view.closeRightPanel();
    settle();
    ASSERT_TRUE(view.previewSidebar());
    EXPECT_DOUBLE_EQ(view.previewSidebar()->panelWidth(), 410);

    // The preview button closes the right-hand panel first.
    view.togglePanel(TerminalRightPanel::tasks);
    // Set before the button is used, because the folder is passed to the dialog at that moment.
    tab->currentDirectory.set("/usr/share");
    view.openPreviewFile();
    settle();
    EXPECT_FALSE(view.rightPanel().current());
    // The file dialog starts in the tab's folder.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::optional<std::string>("/usr/share"));

    // The gallery follows the selected tab; a closed tab takes its preview along.
    ASSERT_TRUE(view.galleryColumn());
    tab->gallery.handleFrame("v=1;hello;");
    tab->gallery.handleFrame(R"(v=1;list;[{"id":"a","name":"alpha","mutable":true}])");
    settle();
    EXPECT_TRUE(view.galleryColumn()->isVisible());
    // Only the selection changes here; the first tab's gallery keeps its entry, yet the column
    // must hide for a tab that has none.
    w->selectedID.set(other->id);
    settle();
    EXPECT_FALSE(view.galleryColumn()->isVisible());
    ASSERT_TRUE(w->closeTab(tab, true));
    settle();
    EXPECT_FALSE(shared.document(tab->id));
    // The callback refers to a local list of this test and the shared centre outlives it, so the
    // callback must be removed before the test returns.
    shared.chooseFileDialog = nullptr;
}
