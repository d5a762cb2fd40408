#pragma once

// OpenSSL's libcrypto is loaded with the first call that needs it (a digest or a sealed
// box), not with the program: the daemon never makes one unless a client asks for it, and the
// library costs some 3 MiB of a process's memory once loaded. CryptoLibrary.cpp defines the
// few libcrypto functions the programs call, each forwarding to the loaded library; when the
// library cannot be loaded every one of them fails as OpenSSL reports a failure (and wipes
// still wipe), with a log line.

namespace corvane {

// Whether libcrypto is loaded in this process yet.
[[nodiscard]] bool cryptoLibraryLoaded() noexcept;

} // namespace corvane
