/*
 * Supplies the non-template half of a JSON codec: checks and conversions for single values, plus
 * the steps between text and a Json tree. Incoming text goes through parseBounded, then the
 * header's decode templates call the helpers here. A helper reports a bad value with an empty key,
 * and each enclosing member or element adds its own part through under() as the error travels
 * outward. On the way out, encode builds the tree and dumpCompact writes it. The functions share
 * no state.
 */
#include "runtime-core/codec/JsonCodec.h"

#include "common/Base64.h"

#include <cmath>

namespace corvane {

// The base class is initialized before key_, so the message is built while key still holds its
// text; only then is key moved.
JsonDecodeError::JsonDecodeError(std::string key, const std::string& problem)
    : std::runtime_error(key.empty() ? problem : key + ": " + problem), key_(std::move(key)), problem_(problem)
{}

JsonDecodeError JsonDecodeError::under(std::string_view outerKey) const
{
    std::string path(outerKey);
    // An index joins directly and a name takes a dot: "sessions" with "[2].id" gives
    // "sessions[2].id", "launch" with "columns" gives "launch.columns".
    if (!key_.empty())
        path += key_.front() == '[' ? key_ : "." + key_;
    // Passes on the bare problem, not what(), which already contains the shorter path.
    return JsonDecodeError(std::move(path), problem_);
}

namespace codec {

void fail(const std::string& problem) { throw JsonDecodeError({}, problem); }

const char* typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "text";
    case Json::value_t::boolean: return "a Boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a fraction";
    default: return "an unsupported value";
    }
}

const Json& requireObject(const Json& value)
{
    if (!value.is_object())
        fail(std::string("expected an object, found ") + typeName(value));
    return value;
}

double finiteOrThrow(double value)
{
    // The library's dump would write NaN or infinity as null, which optional() reads back as
    // absent.
    if (!std::isfinite(value))
        throw JsonEncodeError("a non-finite number cannot be written as JSON");
    return value;
}

Json encodeDate(const Date& date, const JsonCoding& coding)
{
    if (coding.dates == JsonDateForm::iso8601) {
        finiteOrThrow(date.unixSeconds());
        return Json(date.iso8601());
    }
    if (coding.dates == JsonDateForm::iso8601Fractional) {
        finiteOrThrow(date.unixSeconds());
        return Json(date.preciseIso8601());
    }
    return Json(finiteOrThrow(date.referenceSeconds()));
}

Date decodeDate(const Json& value, const JsonCoding& coding)
{
    // Both text forms share one parser, so a reader need not know which of the two wrote the date.
    if (coding.dates != JsonDateForm::referenceSeconds) {
        if (!value.is_string())
            fail(std::string("expected an ISO-8601 date, found ") + typeName(value));
        auto date = Date::fromIso8601(value.get_ref<const std::string&>());
        if (!date)
            fail("malformed ISO-8601 date");
        return *date;
    }
    if (!value.is_number())
        fail(std::string("expected a date in seconds, found ") + typeName(value));
    return Date::fromReferenceSeconds(value.get<double>());
}

std::int64_t decodeSigned(const Json& value, std::int64_t min, std::int64_t max)
{
    // Parsed non-negative integers are stored as unsigned, so they are compared with max before
    // the cast; 300 fails for a max of 127. This needs max >= 0 and min <= 0, which signed limits
    // meet.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max))
            fail("integer out of range");
        return static_cast<std::int64_t>(v);
    }
    if (!value.is_number_integer())
        fail(std::string("expected an integer, found ") + typeName(value));
    const auto v = value.get<std::int64_t>();
    if (v < min || v > max)
        fail("integer out of range");
    return v;
}

std::uint64_t decodeUnsigned(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // In parsed text, an integer not stored as unsigned is negative.
    if (value.is_number_integer())
        fail("expected a non-negative integer");
    fail(std::string("expected a non-negative integer, found ") + typeName(value));
}

std::string encodeBase64(const std::string& bytes) { return base64Encode(bytes); }

std::string decodeBase64(const Json& value)
{
    if (!value.is_string())
        fail(std::string("expected base64 text, found ") + typeName(value));
    auto bytes = base64Decode(value.get_ref<const std::string&>());
    if (!bytes)
        fail("malformed base64 text");
    return std::move(*bytes);
}

} // namespace codec

std::string dumpCompact(const Json& value)
{
    try {
        // Indent -1 keeps everything on one line, and the strict handler throws on invalid UTF-8
        // instead of replacing it.
        return value.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        throw JsonEncodeError(e.what());
    }
}

bool nestingWithin(std::string_view text, std::size_t maxDepth)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Brackets inside strings do not count, and an escaped quote does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            // A stray closer must not wrap the unsigned depth; bracket matching is left to the
            // parser.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return true;
}

Json parseBounded(std::string_view text, std::size_t maxDepth)
{
    // The parser takes a NUL for the end of the text and would accept whatever precedes it;
    // JSON text never holds one (inside strings it is escaped).
    if (text.find('\0') != std::string_view::npos)
        throw JsonDecodeError({}, "JSON text holds a NUL byte");
    if (!nestingWithin(text, maxDepth))
        throw JsonDecodeError({}, "JSON nests deeper than " + std::to_string(maxDepth) + " levels");
    // With exceptions off, bad text yields a discarded value, reported below as a JsonDecodeError.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        throw JsonDecodeError({}, "malformed JSON");
    return value;
}

} // namespace corvane
