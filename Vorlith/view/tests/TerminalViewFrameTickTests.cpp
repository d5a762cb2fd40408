// The frame clock of a view inside a larger window: its ticks paint what the frames changed,
// never the whole window.

#include "Vorlith/view/QtFrameTickSource.h"
#include "Vorlith/view/tests/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

// A neighbour of the view that counts how often it is painted.
class PaintCounter final : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkGray);
    }
};

} // namespace

// Two views in one window share its update events; each tick paints what its frame changed and
// nothing else of the window.
TEST(TerminalViewFrameTick, ticksComeWithTheWindowsUpdatesAndRepaintOnlyTheViews)
{
    application();
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* neighbour = new PaintCounter(&window);
    neighbour->setMinimumSize(120, 200);
    row->addWidget(neighbour);
    std::vector<TerminalView*> views;
    for (int i = 0; i < 2; ++i) {
        views.push_back(new TerminalView(&window, testFont()));
        views.back()->setMinimumSize(300, 200);
        row->addWidget(views.back());
    }
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return neighbour->paints > 0; }));
    pumpFor(100);

    neighbour->paints = 0;
    const auto windowTicks = [](TerminalView* view) {
        const auto* source = dynamic_cast<const QtFrameTickSource*>(view->frameDriver()->source());
        return source ? source->windowTicks() : int64_t{-1};
    };
    // While one view's clock runs on, the other's ticks still come with the window's updates.
    for (const auto& [busy, quiet] : {std::pair{views[0], views[1]}, std::pair{views[1], views[0]}}) {
        SCOPED_TRACE(busy == views[0] ? "first busy" : "second busy");
        const int64_t before = windowTicks(quiet);
        for (int line = 0; line < 20; ++line) {
            busy->feed(std::string_view("busy line\r\n"));
            quiet->feed(std::string_view("output line\r\n"));
            const int64_t frames = quiet->frameDriver()->counters().frames;
            ASSERT_TRUE(pumpUntil([&] { return quiet->frameDriver()->counters().frames > frames; }));
        }
        EXPECT_GT(windowTicks(quiet), before) << "the view's requests are answered by the window";
        EXPECT_EQ(quiet->lineTexts(0, 1), (std::vector<std::string>{"output line"}));
    }
    EXPECT_EQ(neighbour->paints, 0) << "a tick repainted the whole window";
}
