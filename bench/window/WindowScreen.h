#pragma once

// The virtual screen as the window benchmarks see it from outside: the prompt's colour block
// that finds a program's shell on the screen, frames grabbed with XGetImage (XShmGetImage for
// the screen-wide search), keys pressed through XTest, and key-to-echo timing.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/window/WindowProcesses.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvane::bench::window {

using Clock = std::chrono::steady_clock;

inline void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A strong magenta that nothing else on the screen has, as a direct colour so that no palette
// (a skin's, or a derived 256-colour cube) changes it; xterm without direct colours takes the
// nearest palette entry, which is the same magenta.
inline constexpr std::string_view promptLine = R"(PS1='\[\e[48;2;255;0;255m\]    \[\e[0m\] $ ')";

// Makes `root` a fresh home for a measured program: the prompt with its colour block, a steady
// cursor, `scrollback` lines of scrollback, and the folders the application expects, the
// runtime one named in XDG_RUNTIME_DIR.
inline void prepareBenchHome(const std::filesystem::path& root, int scrollback)
{
    std::ofstream(root / ".bashrc") << promptLine << "\n";
    const auto config = root / "config" / "Corvane";
    std::filesystem::create_directories(config);
    std::filesystem::permissions(config, std::filesystem::perms::owner_all);
    std::ofstream(config / "defaults.json")
        << R"({"terminal.cursorBlink": false, "terminal.scrollbackLines": )" << scrollback << "}\n";
    const auto run = root / "run";
    std::filesystem::create_directories(run);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
}

// Starts a private Xvfb of the given size and points this process (and the programs it starts)
// at it: Qt on xcb, no Wayland, bash as the shell. Each of the tools must be there first; an
// empty display, with the reason on stderr, when one is missing or Xvfb does not start.
inline std::pair<pid_t, std::string>
startBenchDisplay(const std::string& geometry, std::initializer_list<const char*> tools, const char* installHint)
{
    for (const char* tool : tools) {
        if (::access(tool, X_OK) != 0) {
            std::fprintf(stderr, "%s is needed (%s)\n", tool, installHint);
            return {-1, {}};
        }
    }
    auto started = corvane::testing::startVirtualDisplay(geometry);
    if (started.second.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return started;
    }
    ::setenv("DISPLAY", started.second.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SHELL", "/bin/bash", 1);
    return started;
}

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Strong magenta (#ff00ff), allowing for blending at the block's edges.
inline bool isPromptColour(std::uint32_t pixel)
{
    const int r = static_cast<int>((pixel >> 16) & 0xff);
    const int g = static_cast<int>((pixel >> 8) & 0xff);
    const int b = static_cast<int>(pixel & 0xff);
    return r > 160 && b > 160 && g < 100 && std::abs(r - b) < 40;
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
};

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

// The virtual screen as a client sees it.
class ScreenReader {
public:
    explicit ScreenReader(const std::string& name) : display_(XOpenDisplay(name.c_str()))
    {
        if (display_) {
            root_ = DefaultRootWindow(display_);
            width_ = DisplayWidth(display_, DefaultScreen(display_));
            height_ = DisplayHeight(display_, DefaultScreen(display_));
            attachScreenImage();
        }
    }
    ~ScreenReader()
    {
        if (screen_) {
            XShmDetach(display_, &segment_);
            XDestroyImage(screen_);
            ::shmdt(segment_.shmaddr);
        }
        if (display_)
            XCloseDisplay(display_);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    [[nodiscard]] bool open() const { return display_ != nullptr; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    // The part of the rectangle on the screen (XGetImage refuses anything beyond it).
    [[nodiscard]] Image grab(int x, int y, int w, int h) const
    {
        const int left = std::max(0, x);
        const int top = std::max(0, y);
        const int right = std::min(width_, x + w);
        const int bottom = std::min(height_, y + h);
        if (right <= left || bottom <= top)
            return nullptr;
        return Image(XGetImage(display_, root_, left, top, static_cast<unsigned>(right - left),
                               static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap));
    }

    // The prompt's colour block, anywhere on the screen.
    [[nodiscard]] std::optional<Box> findPromptBlock() const
    {
        // Through shared memory when the server has it: the screen is polled every few
        // milliseconds while a program starts, and 5 MB over the socket each time would keep the
        // server from the starting program's own requests.
        Image copied;
        const XImage* image = nullptr;
        if (screen_ && XShmGetImage(display_, root_, screen_, 0, 0, AllPlanes)) {
            image = screen_;
        } else {
            copied = grab(0, 0, width_, height_);
            image = copied.get();
        }
        if (!image || image->bits_per_pixel != 32)
            return std::nullopt;
        std::optional<Box> box;
        for (int y = 0; y < height_; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < width_; ++x) {
                if (!isPromptColour(row[x]))
                    continue;
                if (!box)
                    box = Box{x, y, x, y};
                box->left = std::min(box->left, x);
                box->right = std::max(box->right, x);
                box->bottom = y;
            }
        }
        return box;
    }

    void pointAt(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, 0);
        XSync(display_, False);
    }

    void press(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XFlush(display_);
    }

private:
    void attachScreenImage()
    {
        if (!XShmQueryExtension(display_))
            return;
        const int screen = DefaultScreen(display_);
        XImage* image = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                        static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr,
                                        &segment_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        if (!image)
            return;
        segment_.shmid = ::shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
                                  IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            XDestroyImage(image);
            return;
        }
        segment_.shmaddr = image->data = static_cast<char*>(::shmat(segment_.shmid, nullptr, 0));
        segment_.readOnly = False;
        const bool attached = segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &segment_);
        XSync(display_, False);
        ::shmctl(segment_.shmid, IPC_RMID, nullptr); // freed once both sides detach
        if (!attached) {
            if (segment_.shmaddr != reinterpret_cast<char*>(-1))
                ::shmdt(segment_.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            return;
        }
        screen_ = image;
    }

    Display* display_;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
    XShmSegmentInfo segment_{};
    XImage* screen_ = nullptr; // the whole screen in shared memory, when the server offers it
};

inline bool sameImage(const Image& a, const Image& b)
{
    return a && b && a->height == b->height && a->bytes_per_line == b->bytes_per_line
           && std::memcmp(a->data, b->data, static_cast<std::size_t>(a->bytes_per_line) * a->height) == 0;
}

// Presses x and BackSpace in turn and times each until the prompt's row changes.
inline std::vector<double> keystrokes(ScreenReader& screen, const Box& prompt, int presses, int& missed)
{
    const int x = prompt.right + 1;
    const int y = prompt.top;
    const int w = screen.width() - x;
    const int h = prompt.bottom - prompt.top + 1;
    screen.pointAt(x + 20, (prompt.top + prompt.bottom) / 2);
    sleepFor(0.3);
    std::vector<double> latencies;
    for (int i = 0; i < presses; ++i) {
        const Image before = screen.grab(x, y, w, h);
        const auto start = Clock::now();
        screen.press(i % 2 == 0 ? XK_x : XK_BackSpace);
        bool changed = false;
        while (secondsSince(start) < 2) {
            if (!sameImage(before, screen.grab(x, y, w, h))) {
                changed = true;
                break;
            }
            sleepFor(0.0005); // leaves the X server time to draw
        }
        if (changed)
            latencies.push_back(secondsSince(start));
        else
            ++missed;
        sleepFor(0.03); // the frame settles before the next press
    }
    return latencies;
}

} // namespace corvane::bench::window
