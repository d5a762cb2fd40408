/*
 * Translates between gallery messages and their escape-sequence text, and checks both directions.
 * Incoming payloads go through parseFrame, whose result parseList can turn into images. Outgoing
 * drops and deletes share encode, which splits base64 data into numbered frames and adds one
 * summary; isValidOutgoingFrame later rebuilds that summary from a frame to tie the two together.
 * Failures are reported as an empty optional or false, and a message is never returned in part.
 */
#include "app/features/gallery/TerminalGalleryProtocol.h"

#include "common/Base64.h"
#include "common/Utf8.h"
#include "runtime-core/text/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace corvane::TerminalGalleryProtocol {

namespace {

constexpr std::string_view versionField = "v=1";
constexpr char bel = '\a';
// A frame's fixed part (P) must leave room for the numbers, one base64 character and BEL.
constexpr std::size_t maxPrefixBytes = 59'966;
// Bounds prefix plus base64. Two numbers of up to three digits, two `;` and BEL add at most 9
// bytes, so a frame reaches 59,984 bytes at most, under the 60,000 limit. The prefix limit keeps
// the capacity per piece at 9 or more, so the division in encode never meets zero.
constexpr std::size_t chunkBudget = 59'975;
constexpr std::size_t maxPieces = 999;
constexpr std::size_t maxIDLength = 64;
constexpr std::size_t maxNameCharacters = 255;

// Keeps empty fields: `a;;b` gives three parts and an empty text gives one. The parts are views,
// so the text must outlive them.
std::vector<std::string_view> splitFields(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(';');
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// A non-empty run of ASCII digits; values past the range of interest saturate.
std::optional<std::uint64_t> decimal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Clamping at each step keeps the product within 64 bits however long the digit run is.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 1'000'000'000);
    }
    return value;
}

// Checks the alphabet alone, not padding or length, and an empty text passes, so the caller tests
// for emptiness itself.
bool isBase64Text(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
               || c == '=';
    });
}

// UTF-8 is checked before graphemes are counted. The unsigned cast matters where char is signed:
// bytes of 0x80 and above would turn negative and look like control characters.
bool isValidName(const std::string& name)
{
    if (name.empty() || !isValidUtf8(name))
        return false;
    if (std::any_of(name.begin(), name.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b < 0x20 || b == 0x7F;
        }))
        return false;
    return text::graphemeCount(name) <= maxNameCharacters;
}

std::optional<Outgoing> encode(Operation operation, std::string_view id, std::string_view data)
{
    const std::string op(toString(operation));
    const std::string prefix = std::string(introducer) + std::string(versionField) + ";" + op + ";" + std::string(id)
                               + ";";
    if (prefix.size() > maxPrefixBytes)
        return std::nullopt;
    const std::string encoded = base64Encode(data);
    const std::size_t capacity = chunkBudget - prefix.size();
    // Rounds up, with at least one piece so that a delete, which has no data, still yields a frame
    // ending in `0;1;` and BEL. For a drop with a 64-byte id the prefix is 81 bytes and the
    // capacity 59,894, so the largest image, about 11.18 million base64 characters, needs 187
    // pieces.
    const std::size_t total = std::max<std::size_t>(1, (encoded.size() + capacity - 1) / capacity);
    if (total > maxPieces)
        return std::nullopt;
    Outgoing out;
    out.frames.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        const std::size_t from = std::min(i * capacity, encoded.size());
        const std::size_t to = std::min((i + 1) * capacity, encoded.size());
        std::string frame = prefix + std::to_string(i) + ";" + std::to_string(total) + ";";
        frame.append(encoded, from, to - from);
        frame.push_back(bel);
        if (frame.size() > maxFrameBytes)
            return std::nullopt;
        out.frames.push_back(std::move(frame));
    }
    // The summary leaves out the version field that the frames carry; isValidOutgoingFrame and
    // isGalleryValidationText expect exactly this form.
    out.validationText = std::string(introducer) + op + ";" + std::string(id);
    return out;
}

} // namespace

std::optional<Frame> parseFrame(std::string_view payload)
{
    if (!isValidUtf8(payload))
        return std::nullopt;
    const auto parts = splitFields(payload);
    // Requiring three parts guarantees at least one field, possibly empty, which lets callers read
    // the first field without a check. `v=1;hello` is therefore refused, while `v=1;hello;` is
    // accepted.
    if (parts.size() < 3 || parts[0] != versionField)
        return std::nullopt;
    const auto operation = fromString<Operation>(parts[1]);
    if (!operation)
        return std::nullopt;
    Frame frame{*operation, {}};
    frame.fields.assign(parts.begin() + 2, parts.end());
    return frame;
}

std::optional<std::vector<ListedImage>> parseList(const Frame& frame)
{
    if (frame.operation != Operation::list || frame.fields.empty())
        return std::nullopt;
    // Exceptions are turned off here, so malformed JSON comes back as a discarded value.
    const auto json = nlohmann::json::parse(frame.fields.front(), nullptr, false);
    if (json.is_discarded() || !json.is_array() || json.size() > maxImages)
        return std::nullopt;
    std::vector<ListedImage> images;
    std::set<std::string, std::less<>> seen;
    for (const auto& element : json) {
        if (!element.is_object())
            return std::nullopt;
        const auto id = element.find("id");
        const auto name = element.find("name");
        const auto isMutable = element.find("mutable");
        if (id == element.end() || name == element.end() || isMutable == element.end() || !id->is_string()
            || !name->is_string() || !isMutable->is_boolean())
            return std::nullopt;
        auto idText = id->get<std::string>();
        auto nameText = name->get<std::string>();
        // A repeated id refuses the whole list, which keeps ids unique among the images returned.
        if (!isValidID(idText) || seen.contains(idText) || !isValidName(nameText))
            return std::nullopt;
        seen.insert(idText);
        images.push_back({std::move(idText), std::move(nameText), isMutable->get<bool>()});
    }
    return images;
}

bool isValidID(std::string_view text)
{
    // Every allowed character is ASCII, so bytes count scalars here.
    return !text.empty() && text.size() <= maxIDLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::optional<Outgoing> makeDrop(std::string_view id, std::string_view image)
{
    if (!isValidID(id) || image.empty() || image.size() > maxImageBytes)
        return std::nullopt;
    return encode(Operation::drop, id, image);
}

std::optional<Outgoing> makeDelete(std::string_view id)
{
    if (!isValidID(id))
        return std::nullopt;
    return encode(Operation::deleteImage, id, {});
}

bool isValidOutgoingFrame(std::string_view frame, std::string_view validation)
{
    const std::string head = std::string(introducer) + std::string(versionField) + ";";
    if (frame.size() > maxFrameBytes || !frame.starts_with(head) || !frame.ends_with(bel))
        return false;
    // The head ends in `;` and the frame in BEL, so the frame is at least one byte longer than the
    // head and the subtraction cannot wrap.
    const std::string_view body = frame.substr(head.size(), frame.size() - head.size() - 1);
    if (!isValidUtf8(body))
        return false;
    const auto parts = splitFields(body);
    // The five parts are operation, id, index, total and data. Each is limited to a fixed word or
    // a narrow character set below, so an accepted body cannot hold a second escape sequence.
    if (parts.size() != 5)
        return false;
    const auto operation = fromString<Operation>(parts[0]);
    if (!operation || (*operation != Operation::drop && *operation != Operation::deleteImage) || !isValidID(parts[1]))
        return false;
    const std::string summary = std::string(introducer) + std::string(parts[0]) + ";" + std::string(parts[1]);
    if (summary != validation)
        return false;
    if (*operation == Operation::deleteImage)
        return parts[2] == "0" && parts[3] == "1" && parts[4].empty();
    const auto index = decimal(parts[2]);
    const auto total = decimal(parts[3]);
    // The index counts from zero: `0;1` passes and `1;1` does not.
    return index && total && *total >= 1 && *total <= maxPieces && *index < *total && !parts[4].empty()
           && isBase64Text(parts[4]);
}

bool isGalleryValidationText(std::string_view bytes)
{
    if (!bytes.starts_with(introducer))
        return false;
    const std::string_view rest = bytes.substr(introducer.size());
    if (!isValidUtf8(rest))
        return false;
    const auto parts = splitFields(rest);
    // A real frame fails here, because its version field makes more than two parts.
    return parts.size() == 2 && (parts[0] == "drop" || parts[0] == "delete") && isValidID(parts[1]);
}

} // namespace corvane::TerminalGalleryProtocol
