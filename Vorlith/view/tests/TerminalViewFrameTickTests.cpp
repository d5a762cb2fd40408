// The frame clock of a view inside a larger window: its ticks paint what the frames changed,
// never the whole window.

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

TEST(TerminalViewFrameTick, ticksRepaintOnlyTheViewAndNotItsWindow)
{
    application();
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* neighbour = new PaintCounter(&window);
    neighbour->setMinimumSize(120, 200);
    row->addWidget(neighbour);
    auto* view = new TerminalView(&window, testFont());
    view->setMinimumSize(400, 200);
    row->addWidget(view);
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return neighbour->paints > 0 && view->diagnosticsSnapshot().frames > 0; }));
    pumpFor(100);

    neighbour->paints = 0;
    const auto before = view->frameDriver()->counters();
    // Output keeps the clock running; each line is a frame of its own.
    for (int line = 0; line < 20; ++line) {
        view->feed(std::string_view("output line\r\n"));
        const int64_t frames = view->frameDriver()->counters().frames;
        ASSERT_TRUE(pumpUntil([&] { return view->frameDriver()->counters().frames > frames; }));
    }
    const auto after = view->frameDriver()->counters();
    EXPECT_GE(after.ticks - before.ticks, 20);
    EXPECT_EQ(neighbour->paints, 0) << "a tick repainted the whole window";
    EXPECT_EQ(view->lineTexts(0, 1), (std::vector<std::string>{"output line"}));
}
