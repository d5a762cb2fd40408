#pragma once

#include "Vorlith/view/TerminalView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlith::testing {

// One application for the program, on the offscreen platform.
inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "vorlith-view-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until done() holds; false after a generous time-out.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop for a while (lets queued and delayed work run).
inline void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A host that records what the view tells it.
class RecordingDelegate final : public TerminalViewDelegate {
public:
    void sizeChanged(TerminalView&, int64_t cols, int64_t rows) override { sizes.push_back({cols, rows}); }
    void setTerminalTitle(TerminalView&, const std::string& title) override { titles.push_back(title); }
    void hostCurrentDirectoryUpdated(TerminalView&, const std::optional<std::string>& directory) override
    {
        directories.push_back(directory);
    }
    void send(TerminalView&, std::span<const uint8_t> data) override { sent.emplace_back(data.begin(), data.end()); }
    void scrolled(TerminalView&, double position) override { scrolls.push_back(position); }
    void requestOpenLink(TerminalView&, const std::string&, const std::map<std::string, std::string>&) override {}
    void bell(TerminalView&) override { ++bells; }
    void clipboardCopy(TerminalView&, const std::vector<uint8_t>& content) override
    {
        copies.emplace_back(content.begin(), content.end());
    }
    std::optional<std::vector<uint8_t>> clipboardRead(TerminalView&) override { return clipboard; }
    void programStatusChanged(TerminalView&, const std::vector<TerminalProgramStatus>& statuses) override
    {
        statusLists.push_back(statuses);
    }

    bool confirmPaste(TerminalView&, const std::string& text) override
    {
        pasteQuestions.push_back(text);
        return pasteAnswer;
    }

    [[nodiscard]] std::string sentText() const
    {
        std::string out;
        for (const auto& chunk : sent)
            out += chunk;
        return out;
    }

    std::vector<FrameTerminalSize> sizes;
    std::vector<std::string> titles;
    std::vector<std::optional<std::string>> directories;
    std::vector<std::string> sent;
    std::vector<double> scrolls;
    std::vector<std::string> copies;
    std::vector<std::vector<TerminalProgramStatus>> statusLists;
    std::optional<std::vector<uint8_t>> clipboard;
    int bells = 0;
    std::vector<std::string> pasteQuestions;
    bool pasteAnswer = false;
};

// The view tests' font (the package list installs it).
inline QFont testFont()
{
    QFont font("DejaVu Sans Mono");
    font.setPointSizeF(12);
    return font;
}

// A shown view with a recording host.
class ViewFixture : public ::testing::Test {
protected:
    void makeView(int cols, int rows, std::shared_ptr<corvane::MainQueue> queue = nullptr)
    {
        application();
        view = std::make_unique<TerminalView>(nullptr, testFont(), std::nullopt, std::move(queue));
        delegate = std::make_shared<RecordingDelegate>();
        view->setTerminalDelegate(delegate);
        view->show();
        setGrid(cols, rows);
    }

    // Resizes the view to hold exactly cols × rows cells.
    void setGrid(int cols, int rows)
    {
        const QSizeF cell = *view->cellDimension();
        view->QWidget::resize(static_cast<int>(std::ceil(cols * cell.width() + view->reservedScrollerWidth())),
                              static_cast<int>(std::ceil(rows * cell.height())));
        ASSERT_EQ(view->dimensions(), (FrameTerminalSize{cols, rows}));
    }

    std::unique_ptr<TerminalView> view;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace vorlith::testing
