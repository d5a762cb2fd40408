#pragma once

#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// One tab's private agent context file: it tells an agent started in the tab which tab it
// runs in, where to report and which token proves it. Written once per publication, created
// exclusively with mode 0600 in a 0700 folder of this user; the token never reaches a log.
// One owner, one thread. Destroying a published context removes its file.
class TerminalNativeAgentContext {
public:
    static constexpr std::string_view folderName = "native-agent-contexts";

    // The file's content.
    struct Descriptor {
        std::int64_t protocolVersion = 1;
        Uuid tabID;
        std::string root;
        std::string token;

        [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
        [[nodiscard]] static Descriptor fromJson(const Json& json, const JsonCoding& coding = {});
    };

    TerminalNativeAgentContext() = default;
    ~TerminalNativeAgentContext();
    TerminalNativeAgentContext(const TerminalNativeAgentContext&) = delete;
    TerminalNativeAgentContext& operator=(const TerminalNativeAgentContext&) = delete;
    // The moved-from context is left unpublished and removes nothing.
    TerminalNativeAgentContext(TerminalNativeAgentContext&& other) noexcept;
    TerminalNativeAgentContext& operator=(TerminalNativeAgentContext&& other) noexcept;

    // Publishes a descriptor under `root`/native-agent-contexts and returns the file's path;
    // while published, returns the same path and writes nothing. Throws std::system_error:
    // the folder's creation error, or EACCES when the folder is not a private directory of
    // this user or the file cannot be created exclusively; a failed write removes the file.
    std::string prepare(const Uuid& tabID, const std::string& root);

    // True only for the published token, byte for byte, compared in constant time.
    [[nodiscard]] bool authorizes(std::optional<std::string_view> candidate) const;

    // Withdraws the token, then removes the file. Never throws.
    void invalidate() noexcept;

    [[nodiscard]] const std::optional<std::string>& file() const { return file_; }

private:
    std::optional<std::string> token_;
    std::optional<std::string> file_;
};

} // namespace corvane
