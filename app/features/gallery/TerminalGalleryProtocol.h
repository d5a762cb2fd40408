#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The image gallery's wire format: OSC 7771 sequences whose body is "v=1;" followed by an
// operation and ';'-separated fields. A program writes hello, bye, list, ack, reject, remove
// and blob into its output; the application types drop and delete into its input. Pure
// functions; callable from any thread.
namespace corvane::TerminalGalleryProtocol {

inline constexpr std::int64_t oscCode = 7771;
inline constexpr int version = 1;
inline constexpr std::size_t maxImages = 12;
inline constexpr std::size_t maxImageBytes = 8'388'608;
inline constexpr std::size_t maxFrameBytes = 60'000;
inline constexpr double pendingTimeout = 5;
// ESC ] 7771 ;
inline constexpr std::string_view introducer = "\x1b]7771;";

enum class Operation { hello, bye, list, ack, reject, remove, blob, drop, deleteImage };

// One incoming frame: the operation and the fields after it, each exactly as written.
struct Frame {
    Operation operation = Operation::hello;
    std::vector<std::string> fields{};
    friend bool operator==(const Frame&, const Frame&) = default;
};

// One entry of a list frame.
struct ListedImage {
    std::string id{};
    std::string name{};
    bool isMutable = false;
    friend bool operator==(const ListedImage&, const ListedImage&) = default;
};

// One message to the program: complete sequences written in order, and the short text
// (introducer, operation, ';', id) that stands for the whole message on the input road.
struct Outgoing {
    std::vector<std::string> frames{};
    std::string validationText{};
    friend bool operator==(const Outgoing&, const Outgoing&) = default;
};

// The payload of one incoming sequence (after "7771;", without the terminator).
[[nodiscard]] std::optional<Frame> parseFrame(std::string_view payload);
// The images of a valid list frame; none when any entry breaks a rule.
[[nodiscard]] std::optional<std::vector<ListedImage>> parseList(const Frame& frame);
// 1 to 64 ASCII letters, digits and '-'.
[[nodiscard]] bool isValidID(std::string_view text);

// The drop frames of a pasted image (1 to 8 MiB) for a paste id; none when a rule fails.
[[nodiscard]] std::optional<Outgoing> makeDrop(std::string_view id, std::string_view image);
// The one delete frame of an image id.
[[nodiscard]] std::optional<Outgoing> makeDelete(std::string_view id);

// Whether `frame` is one well-formed drop or delete sequence whose summary is `validation`.
[[nodiscard]] bool isValidOutgoingFrame(std::string_view frame, std::string_view validation);
// Whether `bytes` are the summary of a drop or delete message.
[[nodiscard]] bool isGalleryValidationText(std::string_view bytes);

} // namespace corvane::TerminalGalleryProtocol

namespace corvane {

template <>
struct EnumTable<TerminalGalleryProtocol::Operation> {
    using O = TerminalGalleryProtocol::Operation;
    static constexpr std::array<std::pair<O, std::string_view>, 9> entries{{
        {O::hello, "hello"},
        {O::bye, "bye"},
        {O::list, "list"},
        {O::ack, "ack"},
        {O::reject, "reject"},
        {O::remove, "remove"},
        {O::blob, "blob"},
        {O::drop, "drop"},
        {O::deleteImage, "delete"},
    }};
};

} // namespace corvane
