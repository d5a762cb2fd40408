/*
 * Runs an interactive bash inside a terminal view hosted by a real window, waits for its prompt to
 * appear on the screen, then sends a command line and checks the shell's exit code and the grid
 * size it reports.
 */
#include "Vorlith/view/tests/ViewTestSupport.h"

#include "Vorlith/view/LocalProcessTerminalView.h"

#include <gtest/gtest.h>

#include <QMainWindow>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

bool screenContains(TerminalView& view, const std::string& text)
{
    for (const auto& line : view.lineTexts(0, view.dimensions().rows))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(LocalProcessTerminalView, aWindowHostingARealShellShowsItsPromptAndRunsTypedCommands)
{
    application();
    QMainWindow window;
    auto* view = new LocalProcessTerminalView(&window);
    window.setCentralWidget(view);
    window.resize(640, 400);
    window.show();
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // exit code, so a termination without a code still ends the wait below.
    std::optional<std::optional<int32_t>> exit;
    view->processTerminated = [&](std::optional<int32_t> code) { exit = code; };
    const auto size = view->dimensions();
    ASSERT_GT(size.cols, 10);

    const std::vector<std::string> environment{"PS1=corvane-prompt$ ", "TERM=xterm-256color", "HOME=/tmp",
                                               "PATH=/usr/bin:/bin"};
    ASSERT_FALSE(view->startProcess("/bin/bash", {"--norc", "--noprofile", "-i"}, environment));
    ASSERT_TRUE(pumpUntil([&] { return screenContains(*view, "corvane-prompt$"); }));

    // Typed bytes reach the shell through the input sender; its size is the view's grid.
    view->sendText("stty size; exit 7\r");
    ASSERT_TRUE(pumpUntil([&] { return exit.has_value(); }));
    EXPECT_EQ(*exit, std::optional<int32_t>(7));
    // stty prints rows before columns, so a grid of 80 columns and 24 rows is looked for as "24
    // 80".
    EXPECT_TRUE(screenContains(*view, std::to_string(size.rows) + " " + std::to_string(size.cols)));
}
