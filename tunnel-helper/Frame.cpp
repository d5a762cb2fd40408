/*
 * Writes and reads the tunnel's frames, JSON objects that are written one to a line. Writing
 * builds the text by hand around a token and type that need no escaping. Reading goes through
 * FrameReader::next, which first tries matchCanonicalFrame on the buffered bytes and hands any
 * other spelling to the JSON parser, with FrameSax collecting the fields. Both ways draw on the
 * same DescriptorBuffer, and the matcher takes no bytes out of it itself, so the parser can start
 * again at the frame's first byte.
 */
#include "tunnel-helper/Frame.h"

#include "common/Base64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <unistd.h>

namespace corvane::tunnel {

namespace {

// Leaves the object open for the caller to add fields and the closing brace. `type` goes in
// unescaped too, so it must hold nothing JSON would escape.
void appendHead(std::string& out, std::string_view token, std::string_view type)
{
    out += R"({"v":1,"token":")";
    out += token; // letters and digits only
    out += R"(","type":")";
    out += type;
    out += '"';
}

void appendChannel(std::string& out, std::uint32_t channel)
{
    out += R"(,"channel":)";
    out += std::to_string(channel);
}

// The padding sign '=' gives -1 like any foreign character, so callers that accept padding test
// for it themselves.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Receives one JSON value and keeps the fields of a frame. Returning false stops the parse.
class FrameSax {
public:
    // Keeps references only: the frame and the error text must outlive the parse.
    FrameSax(Frame& frame, std::string& error) : frame_(frame), error_(error) {}

    bool null() { return true; } // a null field, or a null value: nothing to set

    bool boolean(bool) { return scalar("boolean"); }

    // The parser calls this for numbers with a minus sign and number_unsigned for the others, so a
    // channel that arrives here is out of range whatever its value.
    bool number_integer(std::int64_t value)
    {
        if (depth_ != 1 || field_ == Field::none)
            return scalar("number");
        if (field_ == Field::version) {
            frame_.version = value;
            return true;
        }
        if (field_ == Field::channel)
            return fail("channel " + std::to_string(value) + " is out of range");
        return mismatch("number");
    }

    bool number_unsigned(std::uint64_t value)
    {
        if (depth_ != 1 || field_ == Field::none)
            return scalar("number");
        if (field_ == Field::version) {
            // The version is kept signed, so the upper half of the unsigned range has to be
            // refused before the cast.
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return fail("version " + std::to_string(value) + " is out of range");
            frame_.version = static_cast<std::int64_t>(value);
            return true;
        }
        if (field_ == Field::channel) {
            // 4294967295 is the last channel accepted; without this check 4294967296 would be cut
            // down to channel 0.
            if (value > std::numeric_limits<std::uint32_t>::max())
                return fail("channel " + std::to_string(value) + " is out of range");
            frame_.channel = static_cast<std::uint32_t>(value);
            return true;
        }
        return mismatch("number");
    }

    bool number_float(double, const std::string& text)
    {
        // Besides 1.5 this also catches 1.0 and 1e3, and integers too long for 64 bits, which the
        // parser delivers as floats. The message quotes the number as it was written.
        if (depth_ == 1 && (field_ == Field::version || field_ == Field::channel))
            return fail("number " + text + " is not an integer for field \"" + fieldName() + "\"");
        return scalar("number");
    }

    bool string(std::string& value)
    {
        if (depth_ != 1 || field_ == Field::none)
            return scalar("string");
        switch (field_) {
        case Field::token: frame_.token.swap(value); return true;
        case Field::type: frame_.type.swap(value); return true;
        case Field::data: frame_.data.swap(value); return true; // the parser reuses the swapped room
        case Field::message: frame_.message.swap(value); return true;
        default: return mismatch("string");
        }
    }

    bool binary(std::vector<std::uint8_t>&) { return true; } // never produced by JSON text

    // The outermost object is the frame and takes the depth from 0 to 1. An object under an
    // unknown key goes deeper, where its values are accepted and dropped; one under a known key is
    // an error.
    bool start_object(std::size_t)
    {
        if (depth_ == 1 && field_ != Field::none)
            return mismatch("object");
        ++depth_;
        field_ = Field::none;
        return true;
    }

    bool key(std::string& name)
    {
        // Keys of nested objects are not looked up, so in {"x":{"type":"a"}} the inner "type" does
        // not set the frame's. A name given twice at the top level takes its last value that is
        // not null.
        if (depth_ == 1)
            field_ = fieldNamed(name);
        return true;
    }

    bool end_object()
    {
        --depth_;
        return true;
    }

    bool start_array(std::size_t)
    {
        // Without this, the elements of a top-level array would sit at depth 1 and an object in it
        // at depth 2, and all would be ignored as unknown content.
        if (depth_ == 0)
            return fail("cannot decode an array into a frame");
        if (depth_ == 1 && field_ != Field::none)
            return mismatch("array");
        ++depth_;
        return true;
    }

    bool end_array()
    {
        --depth_;
        return true;
    }

    // Reached for malformed text only. When a handler returns false the parser just stops, so the
    // message from `fail` stays in place.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex)
    {
        error_ = ex.what();
        return false;
    }

private:
    enum class Field { none, version, token, type, channel, data, message };

    static Field fieldNamed(std::string_view name)
    {
        if (name == "v")
            return Field::version;
        if (name == "token")
            return Field::token;
        if (name == "type")
            return Field::type;
        if (name == "channel")
            return Field::channel;
        if (name == "data")
            return Field::data;
        if (name == "message")
            return Field::message;
        return Field::none;
    }

    [[nodiscard]] std::string fieldName() const
    {
        switch (field_) {
        case Field::version: return "v";
        case Field::token: return "token";
        case Field::type: return "type";
        case Field::channel: return "channel";
        case Field::data: return "data";
        case Field::message: return "message";
        case Field::none: break;
        }
        return {};
    }

    // A scalar outside the frame's own fields: at the top level it is not a frame, deeper it is ignored.
    bool scalar(const char* kind)
    {
        if (depth_ == 0)
            return fail(std::string("cannot decode a ") + kind + " into a frame");
        // For example, {"v":true} gives: cannot decode a boolean into field "v" of type integer.
        if (depth_ == 1 && field_ != Field::none)
            return mismatch(kind);
        return true;
    }

    bool mismatch(const char* kind)
    {
        const bool text = field_ != Field::version && field_ != Field::channel;
        return fail(std::string("cannot decode a ") + kind + " into field \"" + fieldName() + "\" of type "
                    + (text ? "string" : "integer"));
    }

    // Returns false so that a handler can record the message and stop the parse in one statement.
    bool fail(std::string message)
    {
        error_ = std::move(message);
        return false;
    }

    Frame& frame_;
    std::string& error_;
    // 0 before the outermost value, 1 directly inside the frame's object, more within nested
    // values. Fields are set at depth 1 only.
    int depth_ = 0;
    // The field whose value comes next; `none` after an unknown key, which lets its value be
    // skipped.
    Field field_ = Field::none;
};

} // namespace

// The version written is 1 whatever `frame.version` holds, and an empty data or message is left
// out. `data` is written as it stands, so it must already be Base64 if the receiver is to decode
// it. The JSON library throws on text that is not UTF-8.
std::string encodeFrame(const Frame& frame)
{
    std::string out;
    appendHead(out, frame.token, frame.type);
    if (frame.channel)
        appendChannel(out, *frame.channel);
    if (!frame.data.empty())
        out += R"(,"data":)" + nlohmann::json(frame.data).dump();
    if (!frame.message.empty())
        out += R"(,"message":)" + nlohmann::json(frame.message).dump();
    out += "}\n";
    return out;
}

// Takes raw bytes, unlike encodeFrame, and encodes them straight into `out` behind what is already
// there. Base64 needs no JSON escaping, so the quotes can be written by hand. The data field is
// present even for no bytes.
void appendDataFrame(std::string& out, std::string_view token, std::uint32_t channel, std::string_view bytes)
{
    appendHead(out, token, "data");
    appendChannel(out, channel);
    out += R"(,"data":")";
    appendBase64(out, bytes);
    out += "\"}\n";
}

std::optional<std::string> decodePayload(std::string_view text)
{
    // Declared out here because `text` may point into it until the final decode.
    std::string joined;
    if (text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos) {
        joined.reserve(text.size());
        for (const char c : text)
            if (c != '\r' && c != '\n')
                joined += c;
        text = joined;
    }
    // The bits that padding leaves over must be zero, so every text has one decoding.
    if (text.size() >= 4 && text.size() % 4 == 0 && text.back() == '=') {
        // With two signs the last digit carries 4 spare bits, with one sign 2. "QQ==" passes, as Q
        // is 16 and its low four bits are zero; "QR==" has 17 there and is refused. In "A===" the
        // digit looked at is itself '=', which gives -1 and is refused too.
        const bool two = text[text.size() - 2] == '=';
        const int last = base64Value(text[text.size() - (two ? 3 : 2)]);
        if (last < 0 || (last & (two ? 0x0F : 0x03)) != 0)
            return std::nullopt;
    }
    return base64Decode(text);
}

// Adds at least one byte behind the unread ones and returns true, or returns false at the end of
// input or on a read error, with the unread bytes kept. The storage may move, so earlier views of
// the buffer are no longer valid afterwards.
bool DescriptorBuffer::readMore()
{
    if (ended_)
        return false;
    // Keep the unread bytes at the front, then read behind them.
    const std::size_t unread = static_cast<std::size_t>(egptr() - gptr());
    // The ranges can overlap, hence memmove. This comes before the resize, which would leave
    // gptr() pointing at the old storage.
    if (unread > 0 && gptr() != storage_.data())
        std::memmove(storage_.data(), gptr(), unread);
    if (storage_.size() < unread + kReadSize)
        storage_.resize(std::max(storage_.size() * 2, unread + kReadSize));
    for (;;) {
        const ssize_t n = ::read(fd_, storage_.data() + unread, kReadSize);
        if (n < 0 && errno == EINTR)
            continue;
        // End of input and failure both end the buffer for good; `readError_` alone tells them
        // apart.
        if (n <= 0) {
            if (n < 0)
                readError_ = errno;
            ended_ = true;
            setg(storage_.data(), storage_.data(), storage_.data() + unread);
            return false;
        }
        setg(storage_.data(), storage_.data(), storage_.data() + unread + static_cast<std::size_t>(n));
        return true;
    }
}

DescriptorBuffer::int_type DescriptorBuffer::underflow()
{
    // to_int_type keeps a byte of value 0xFF distinct from the end of input.
    if (gptr() < egptr() || readMore())
        return traits_type::to_int_type(*gptr());
    return traits_type::eof();
}

// Matches one exact spelling: no spaces, fields in the order v, token, type, then optionally
// channel and data. `more` means the text ended while it still fitted, `other` that the parser
// must decide, as for a frame with a message. `length` is set only for `frame`, but the fields of
// `frame` may be partly filled in the other cases.
CanonicalMatch matchCanonicalFrame(std::string_view text, Frame& frame, std::size_t& length)
{
    std::size_t at = 0;
    bool short_ = false; // the text ended while it still matched
    // Moves `at` only on a full match, so after a failed optional field the next one is tried at
    // the same place.
    const auto literal = [&](std::string_view expected) {
        const auto have = text.substr(at, expected.size());
        if (have != expected.substr(0, have.size()))
            return false;
        if (have.size() < expected.size()) {
            short_ = true;
            return false;
        }
        at += expected.size();
        return true;
    };
    // 1 to `maxDigits` digits, no leading zero but for "0" itself.
    const auto number = [&](std::size_t maxDigits, std::uint64_t& value) {
        const std::size_t start = at;
        value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (at - start == maxDigits)
                return false;
            value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
        }
        // Digits at the very end of the text may go on in the next read, so "12" cannot yet be
        // taken as 12.
        if (at == text.size()) {
            short_ = true;
            return false;
        }
        return at > start && !(at - start > 1 && text[start] == '0');
    };
    // May come out empty. It has no failure of its own: a character outside the set, such as a
    // backslash, ends the word and makes the next literal fail.
    const auto word = [&](std::string& out) {
        const std::size_t start = at;
        while (at < text.size()
               && ((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z')
                   || (text[at] >= '0' && text[at] <= '9') || text[at] == '_'))
            ++at;
        out.assign(text.substr(start, at - start));
    };
    const auto verdict = [&] { return short_ ? CanonicalMatch::more : CanonicalMatch::other; };

    std::uint64_t value = 0;
    // 18 digits always fit a signed 64-bit integer; a longer version goes to the parser.
    if (!literal(R"({"v":)") || !number(18, value))
        return verdict();
    frame.version = static_cast<std::int64_t>(value);
    if (!literal(R"(,"token":")"))
        return verdict();
    word(frame.token);
    if (!literal(R"(","type":")"))
        return verdict();
    word(frame.type);
    if (!literal("\""))
        return verdict();
    // The caller may pass the same frame again, so a channel from the frame before must not
    // survive when this one has none.
    frame.channel.reset();
    if (literal(R"(,"channel":)")) {
        if (!number(10, value))
            return verdict();
        if (value > std::numeric_limits<std::uint32_t>::max())
            return CanonicalMatch::other; // the parser words the error
        frame.channel = static_cast<std::uint32_t>(value);
    } else if (short_) {
        // The text ended inside what may be the channel's name, so its absence is not settled yet.
        return CanonicalMatch::more;
    }
    frame.data.clear();
    frame.message.clear();
    if (literal(R"(,"data":")")) {
        for (;;) {
            const std::size_t start = at;
            while (at < text.size() && (base64Value(text[at]) >= 0 || text[at] == '='))
                ++at;
            frame.data.append(text.substr(start, at - start));
            if (at == text.size())
                return CanonicalMatch::more;
            if (text[at] == '"')
                break;
            // The one escape accepted is "\/", which JSON allows for a slash: "ab\/c" is stored as
            // "ab/c". A lone backslash at the end of the text asks for more.
            if (!literal("\\/"))
                return verdict();
            frame.data += '/';
        }
        ++at;
    } else if (short_) {
        return CanonicalMatch::more;
    }
    if (!literal("}"))
        return verdict();
    length = at;
    return CanonicalMatch::frame;
}

FrameReader::FrameReader(int fd) : buffer_(fd), stream_(&buffer_) {}

// Waits for one whole frame. `end` is given only when nothing but white space comes before the end
// of input; a frame cut off there goes to the parser and fails.
FrameReader::Status FrameReader::next(Frame& frame, std::string& error)
{
    for (;;) {
        // sgetc looks without taking, so the frame's first byte is still in the buffer for the
        // matcher.
        const auto c = buffer_.sgetc();
        if (c == std::char_traits<char>::eof()) {
            if (buffer_.readError() != 0) {
                error = std::string("read standard input: ") + std::strerror(buffer_.readError());
                return Status::failed;
            }
            return Status::end;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        buffer_.sbumpc();
    }
    for (;;) {
        std::size_t length = 0;
        const auto match = matchCanonicalFrame(buffer_.unread(), frame, length);
        if (match == CanonicalMatch::frame) {
            buffer_.consume(length);
            return Status::frame;
        }
        if (match == CanonicalMatch::other)
            break;
        // Such a frame ends at its only "}": read on until one comes before matching again.
        std::size_t scanned = buffer_.unread().size();
        bool more = true;
        // `scanned` counts from the first unread byte, so it stays right when readMore moves the
        // bytes. Only new bytes are searched, and a long frame arriving in many reads is not
        // matched from its start each time.
        while ((more = buffer_.readMore()) && buffer_.unread().find('}', scanned) == std::string_view::npos)
            scanned = buffer_.unread().size();
        if (!more)
            break;
    }
    // The matcher may have filled some fields before giving up, and fields absent from the JSON
    // would keep those values.
    frame = Frame{};
    FrameSax sax(frame, error);
    // An earlier parse may have left the stream marked as ended or failed.
    stream_.clear();
    // Not strict: the parse stops at the end of the first value and leaves the rest in the buffer.
    if (nlohmann::json::sax_parse(stream_, &sax, nlohmann::json::input_format_t::json, false))
        return Status::frame;
    // The parser sees a failed read as text that just stops, so its syntax message gives way to
    // the system's reason.
    if (buffer_.readError() != 0)
        error = std::string("read standard input: ") + std::strerror(buffer_.readError());
    return Status::failed;
}

} // namespace corvane::tunnel
