#pragma once

// A program that prints 64 MiB anyone can check, for tests of slow readers.

#include "common/Crypto.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::testing {

// 64 MiB without line feeds (the terminal passes every byte as it is), each 64 KiB block the
// hex digest of its number repeated; the program writes the digest of all it wrote to argv[1].
inline constexpr const char* deterministicStreamProgram = R"(import hashlib, sys
out = sys.stdout.buffer
whole = hashlib.sha256()
for i in range(1024):
    block = (hashlib.sha256(str(i).encode()).hexdigest() * 1024).encode()
    out.write(block)
    whole.update(block)
out.flush()
with open(sys.argv[1] + ".part", "w") as f:
    f.write(whole.hexdigest())
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
)";
inline constexpr std::size_t deterministicStreamBytes = 64u << 20;

// Lower-case hex of the SHA-256, as the program writes it.
inline std::string sha256Hex(std::string_view data)
{
    const Sha256Digest digest = sha256(data);
    return toHex(digest.data(), digest.size());
}

} // namespace corvane::testing
