#pragma once

namespace corvane {

// Entry of corvane-runtime: exactly "--root DIR".
struct TerminalRuntimeMain {
    // 0 after an orderly shutdown; 1 after one line on standard error for any failure.
    static int main(int argc, char** argv);
};

} // namespace corvane
