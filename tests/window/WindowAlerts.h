#pragma once

// Reading a text field of an alert in the real window: the focused field's selection is copied
// with Ctrl+C, and xclip reads the clipboard back.

#include "tests/window/WindowProcesses.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvane::testing {

inline bool hasXclip() { return ::access("/usr/bin/xclip", X_OK) == 0; }

inline std::string clipboardText(const std::filesystem::path& scratch)
{
    const auto out = scratch / "clipboard-text";
    std::filesystem::remove(out);
    (void)std::system(("xclip -o -selection clipboard > '" + out.string() + "' 2>/dev/null").c_str());
    return readText(out);
}

// Copies the focused field's selection (Ctrl+C) and gives it once `expected` shows in it, or
// what the clipboard holds after the wait.
inline std::string alertText(const std::filesystem::path& scratch, const std::string& expected)
{
    std::string text;
    (void)waitUntil([&] {
        (void)runProgram({"xdotool", "key", "ctrl+c"});
        text = clipboardText(scratch);
        return text.find(expected) != std::string::npos;
    });
    return text;
}

} // namespace corvane::testing
