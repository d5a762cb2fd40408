#pragma once

#include "app/model/session/TerminalSessionServices.h"
#include "common/Date.h"
#include "common/Uuid.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The input archive of one AI control episode of one tab: a JSON-lines file, appended to and
// synchronised line by line, that records every finished line of visible AI input (redacted
// whole when it holds a secret) and leaves out hidden input and private-key blocks. Its
// folder is private (0700, the user's own), its file 0600. Main thread.
class TerminalAIArchive final : public TerminalAIArchiving {
public:
    static constexpr std::size_t maximumLineBytes = 65536;
    // Archives older than this are removed whenever an archive is opened.
    static constexpr double retentionSeconds = 30.0 * 24 * 60 * 60;

    // "AI Archives" beside the tool folder; creates nothing.
    [[nodiscard]] static std::string directory();
    // Where and how a tab opens its archives.
    [[nodiscard]] static TerminalAIArchiveFactory factory();

    // Makes the folder and the file and writes the "takeover" line. Throws std::system_error;
    // a folder that is not the user's own, or a link, is refused.
    TerminalAIArchive(const Uuid& tabID, const std::string& directory, Date now = Date::now());
    ~TerminalAIArchive() override;
    TerminalAIArchive(const TerminalAIArchive&) = delete;
    TerminalAIArchive& operator=(const TerminalAIArchive&) = delete;

    void record(std::string_view bytes, bool echoEnabled) override;
    void flush() override;
    void append(std::string_view event, std::optional<std::string_view> input) override;

    [[nodiscard]] const std::string& path() const { return path_; }

    // Makes the folder (and missing parents) 0700 and checks it is a folder of the user's
    // own. Throws std::system_error.
    static void prepareDirectory(const std::string& directory);
    // Removes the archive files of `directory` last written before now minus the retention;
    // returns how many. Other files and a folder that fails the checks are left alone.
    static std::size_t prune(const std::string& directory, Date now);

private:
    int fd_ = -1;
    std::string path_;
    std::string pending_;
    bool suppressed_ = false;
    bool omittingPrivateKey_ = false;
};

} // namespace corvane
