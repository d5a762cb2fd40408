/*
 * Turns OSC 5522 bodies into typed metadata and builds the framed replies. An incoming body is
 * split at its first semicolon, and its metadata half becomes an operation with decoded fields or
 * one of two kinds of failure. The base64 decoder keeps its state between runs so that data can
 * arrive in pieces; metadata parsing uses it too, for one complete value at a time. The reply
 * builders compose bodies from a common status prefix and append each one, as its own escape
 * sequence, to a single byte buffer.
 */
#include "Vorlith/protocols/KittyClipboardMessages.h"

#include "common/Base64.h"
#include "common/Utf8.h"

#include <algorithm>
#include <array>

namespace vorlith {

namespace {

// Indexed by enum value in both directions, so the order must follow KittyClipboardOperation:
// wdata is 2 and takes the third text.
constexpr std::array<std::string_view, 4> operationTexts = {"read", "write", "wdata", "walias"};
// Indexed by KittyClipboardStatus without a range check, so a new status needs its text at the
// same position.
constexpr std::array<std::string_view, 9> statusTexts = {"OK",    "DATA",   "DONE", "EPERM", "ENOSYS",
                                                         "EBUSY", "EINVAL", "EIO",  "EFBIG"};

constexpr size_t metadataValueLimit = 4096;
constexpr size_t idLimit = 512;
// Counts raw bytes before encoding, not base64 characters.
constexpr size_t dataSlice = 4096;

const std::array<int8_t, 256>& decodeTable()
{
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        // -1 marks bytes outside the alphabet. '=' is one of them, so decode has to handle it
        // before the lookup.
        t.fill(-1);
        constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < alphabet.size(); ++i)
            t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    return table;
}

bool isAsciiAlphanumeric(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A base64 metadata value: complete quartets, at most 4096 bytes of UTF-8.
std::optional<std::string> decodeMetadataValue(std::string_view value)
{
    // A missing key and an empty value both arrive here as an empty view and are accepted as an
    // empty string.
    if (value.empty())
        return std::string();
    KittyClipboardBase64Decoder decoder;
    // The boundary test catches input that stops early: "QUI" decodes without an error but leaves
    // quartetCount at 3.
    if (decoder.decode(value, metadataValueLimit) != KittyClipboardBase64Decoder::Result::ok
        || !decoder.atQuartetBoundary())
        return std::nullopt;
    std::string text(decoder.decoded.begin(), decoder.decoded.end());
    if (!corvane::isValidUtf8(text))
        return std::nullopt;
    return text;
}

// ESC ] 5522;body ESC \ (never BEL).
void appendMessage(std::vector<uint8_t>& out, std::string_view body)
{
    static constexpr std::string_view prefix = "\x1b]5522;";
    static constexpr std::string_view terminator = "\x1b\\";
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), terminator.begin(), terminator.end());
}

std::string statusBody(std::string_view operation, KittyClipboardStatus status, std::string_view id)
{
    // read, done and id "a1" give "type=read:status=DONE:id=a1". The id is written unescaped, so
    // it must contain no ':' or ';', which sanitizeKittyClipboardId ensures.
    std::string body = "type=";
    body += operation;
    body += ":status=";
    body += toString(status);
    if (!id.empty()) {
        body += ":id=";
        body += id;
    }
    return body;
}

} // namespace

std::string_view toString(KittyClipboardOperation operation) noexcept
{
    return operationTexts[static_cast<size_t>(operation)];
}

std::optional<KittyClipboardOperation> kittyClipboardOperationFromString(std::string_view text) noexcept
{
    for (size_t i = 0; i < operationTexts.size(); ++i)
        if (operationTexts[i] == text)
            return static_cast<KittyClipboardOperation>(i);
    return std::nullopt;
}

std::string_view toString(KittyClipboardStatus status) noexcept { return statusTexts[static_cast<size_t>(status)]; }

KittyClipboardMessage KittyClipboardMessage::split(std::string_view body) noexcept
{
    // Later semicolons stay in the payload: "a;b;c" gives "a" and "b;c". Both views point into
    // body and are valid only as long as its bytes are.
    const size_t semicolon = body.find(';');
    if (semicolon == std::string_view::npos)
        return {body, std::nullopt};
    return {body.substr(0, semicolon), body.substr(semicolon + 1)};
}

KittyClipboardMetadata::ParseResult KittyClipboardMetadata::parse(std::string_view metadata)
{
    // An item without '=' is only noted here, so that the loop can still find the type and id
    // needed to report the failure.
    bool malformed = false;
    std::optional<std::string_view> type, loc, id, mime, name, pw;
    size_t start = 0;
    while (true) {
        const size_t colon = metadata.find(':', start);
        const std::string_view item = metadata.substr(start, colon == std::string_view::npos ? std::string_view::npos
                                                                                             : colon - start);
        // The first '=' ends the key, so "mime=Lg==" keeps the padding in its value "Lg==".
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            malformed = true;
        } else {
            const std::string_view key = item.substr(0, equals);
            const std::string_view value = item.substr(equals + 1);
            // Unknown keys are ignored, and when a key is repeated the last value wins.
            if (key == "type")
                type = value;
            else if (key == "loc")
                loc = value;
            else if (key == "id")
                id = value;
            else if (key == "mime")
                mime = value;
            else if (key == "name")
                name = value;
            else if (key == "pw")
                pw = value;
        }
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }

    const auto operation = type ? kittyClipboardOperationFromString(*type) : std::nullopt;
    // Checked before malformed: without a known type there is no operation to report, so the
    // result is InvalidSyntax, which carries nothing.
    if (!operation)
        return InvalidSyntax{};
    KittyClipboardMetadata result;
    result.operation = *operation;
    result.id = id ? sanitizeKittyClipboardId(*id) : std::string();
    const auto invalid = [&] { return InvalidValue{*operation, result.id}; };
    if (malformed)
        return invalid();
    // An empty loc counts as absent and leaves the standard location; a value other than "primary"
    // is invalid.
    if (loc && !loc->empty()) {
        if (*loc != "primary")
            return invalid();
        result.location = KittyClipboardLocation::primary;
    }
    for (auto [value, field] :
         {std::pair{mime, &result.mime}, std::pair{name, &result.name}, std::pair{pw, &result.password}}) {
        const auto decoded = decodeMetadataValue(value.value_or(std::string_view()));
        if (!decoded)
            return invalid();
        *field = *decoded;
    }
    return result;
}

KittyClipboardBase64Decoder::Result KittyClipboardBase64Decoder::decode(std::string_view run, size_t limit)
{
    if (run.empty())
        return Result::ok;
    // Going over the limit is lasting: decoded keeps its bytes, so later non-empty runs with the
    // same limit fail here too.
    if (decoded.size() > limit)
        return Result::tooLarge;
    const auto& table = decodeTable();
    const auto finishQuartet = [&] {
        accumulator = 0;
        quartetCount = 0;
        padding = 0;
    };
    for (const char c : run) {
        if (c == '=') {
            // Padding can only be the third or fourth character of a quartet, which also keeps
            // padding at 2 or less.
            if (quartetCount < 2)
                return Result::invalid;
            ++padding;
            ++quartetCount;
            accumulator <<= 6;
            if (quartetCount == 4) {
                if (padding == 2) {
                    // Two characters carry 12 bits, of which the low 4 must be zero. "QQ==" is 16,
                    // 16, which gives byte 65 with no bits left over; "QR==" leaves a 1 and is
                    // refused.
                    if ((accumulator >> 12) & 0xF)
                        return Result::invalid;
                    decoded.push_back(static_cast<uint8_t>(accumulator >> 16));
                } else {
                    // Three characters carry 18 bits for two bytes, so the last 2 bits must be
                    // zero. "QUI=" ends in 8, whose low bits are clear, and yields "AB".
                    if ((accumulator >> 6) & 0x3)
                        return Result::invalid;
                    decoded.push_back(static_cast<uint8_t>(accumulator >> 16));
                    decoded.push_back(static_cast<uint8_t>(accumulator >> 8));
                }
                // Clearing padding lets another quartet follow a padded one, so separately padded
                // pieces can be decoded in sequence.
                finishQuartet();
            }
        } else {
            const int8_t value = table[static_cast<uint8_t>(c)];
            // After one '=' only a second may complete the quartet, so "QQ=A" is invalid.
            if (padding > 0 || value < 0)
                return Result::invalid;
            accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
            if (++quartetCount == 4) {
                decoded.push_back(static_cast<uint8_t>(accumulator >> 16));
                decoded.push_back(static_cast<uint8_t>(accumulator >> 8));
                decoded.push_back(static_cast<uint8_t>(accumulator));
                finishQuartet();
            }
        }
        // Tested after each character, so decoded overshoots the limit by at most the 3 bytes of
        // one quartet.
        if (decoded.size() > limit)
            return Result::tooLarge;
    }
    return Result::ok;
}

std::string sanitizeKittyClipboardId(std::string_view value)
{
    std::string id;
    for (const char c : value) {
        // The limit counts kept characters; dropped ones use up none of it. "a b;c" becomes "abc"
        // rather than being refused.
        if (id.size() == idLimit)
            break;
        if (isAsciiAlphanumeric(c) || c == '+' || c == '-' || c == '.' || c == '_')
            id.push_back(c);
    }
    return id;
}

bool isValidKittyClipboardMimeType(std::string_view mime) noexcept
{
    if (mime.size() < 3 || mime.size() > 255)
        return false;
    const size_t slash = mime.find('/');
    // "a/b" is the shortest form that passes; "/ab", "ab/" and "a/b/c" all fail here.
    if (slash == std::string_view::npos || slash == 0 || slash == mime.size() - 1
        || mime.find('/', slash + 1) != std::string_view::npos)
        return false;
    constexpr std::string_view punctuation = "!#$&+-.^_";
    return std::all_of(mime.begin(), mime.end(), [&](char c) {
        // '/' can be let through because the check above has already established that there is
        // exactly one.
        return c == '/' || isAsciiAlphanumeric(c) || punctuation.find(c) != std::string_view::npos;
    });
}

std::string lowerKittyClipboardMimeType(std::string_view mime)
{
    std::string lowered(mime);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return lowered;
}

void forEachKittyClipboardWord(std::span<const uint8_t> text, const std::function<bool(std::string_view)>& visit)
{
    const auto isSpace = [](uint8_t b) { return (b >= 9 && b <= 13) || b == 32; };
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !isSpace(text[i]))
            ++i;
        // Trailing whitespace leaves i equal to start, so no empty word is visited. The view
        // points into text, so a visitor that keeps a word must copy it.
        if (i > start && !visit({reinterpret_cast<const char*>(text.data()) + start, i - start}))
            return;
    }
}

std::vector<uint8_t> kittyClipboardReply(KittyClipboardOperation operation, KittyClipboardStatus status,
                                         std::string_view id)
{
    std::vector<uint8_t> out;
    appendMessage(out, statusBody(toString(operation), status, id));
    return out;
}

std::vector<uint8_t> kittyClipboardListReply(const std::vector<std::string>& mimeTypes, KittyClipboardLocation location,
                                             std::string_view id, std::string_view token)
{
    std::string ok = "type=read:status=OK";
    if (location == KittyClipboardLocation::primary)
        ok += ":loc=primary";
    if (!id.empty()) {
        ok += ":id=";
        ok += id;
    }
    if (!token.empty()) {
        // The token is base64-encoded, unlike the id, so it may contain ':' or ';' without
        // breaking the metadata.
        ok += ":pw=";
        corvane::appendBase64(ok, token);
    }
    std::string data = statusBody("read", KittyClipboardStatus::data, id) + ":mime=Lg==;"; // "."
    // With no types the DATA message is still sent, its payload empty after the ';'. Otherwise the
    // types are joined by spaces and ended by a newline before being encoded as one text.
    if (!mimeTypes.empty()) {
        std::string list;
        for (size_t i = 0; i < mimeTypes.size(); ++i) {
            if (i)
                list += ' ';
            list += mimeTypes[i];
        }
        list += '\n';
        corvane::appendBase64(data, list);
    }
    std::vector<uint8_t> out;
    appendMessage(out, ok);
    appendMessage(out, data);
    appendMessage(out, statusBody("read", KittyClipboardStatus::done, id));
    return out;
}

std::vector<uint8_t> kittyClipboardDataReply(std::string_view id, const std::vector<KittyClipboardRepresentation>& data)
{
    std::vector<uint8_t> out;
    appendMessage(out, statusBody("read", KittyClipboardStatus::ok, id));
    const std::string dataHead = statusBody("read", KittyClipboardStatus::data, id) + ":mime=";
    std::string message;
    for (const KittyClipboardRepresentation& representation : data) {
        const std::string_view bytes(reinterpret_cast<const char*>(representation.data.data()),
                                     representation.data.size());
        size_t offset = 0;
        // The body runs at least once, so an empty representation still gets one DATA message
        // naming its type. 5000 bytes make two messages, of 4096 and 904 bytes, each encoded on
        // its own.
        do {
            const std::string_view slice = bytes.substr(offset, dataSlice);
            message = dataHead;
            corvane::appendBase64(message, representation.mimeType);
            message += ';';
            corvane::appendBase64(message, slice);
            appendMessage(out, message);
            offset += slice.size();
        } while (offset < bytes.size());
    }
    appendMessage(out, statusBody("read", KittyClipboardStatus::done, id));
    return out;
}

} // namespace vorlith
