#pragma once

#include <cstdint>
#include <string>

// One row of eight-character words in changing palette and direct colours, some bold,
// underlined or inverse, the same for every renderer benchmark. A wide word, when given,
// replaces word `wideAt`.
inline std::string colouredLine(int64_t row, int64_t cols, int64_t wideAt = -1, const char* wideWord = nullptr)
{
    std::string out;
    for (int64_t word = 0; word < cols / 8; ++word) {
        const int64_t k = row * 31 + word;
        switch (k % 5) {
        case 0: out += "\x1b[0;3" + std::to_string(k % 8) + "m"; break;
        case 1: out += "\x1b[0;1;9" + std::to_string(k % 8) + "m"; break;
        case 2: out += "\x1b[0;38;2;" + std::to_string(k * 7 % 256) + ";120;200m"; break;
        case 3: out += "\x1b[0;4;4" + std::to_string(k % 8) + "m"; break;
        default: out += "\x1b[0;7m"; break;
        }
        std::string text = "w" + std::to_string(k);
        text.resize(8, '.');
        if (word == wideAt && wideWord)
            text = wideWord;
        out += text;
    }
    return out;
}
