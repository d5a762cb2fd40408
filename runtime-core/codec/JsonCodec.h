#pragma once

#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/EnumTable.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Records write and read themselves through these helpers:
//   Json toJson(const JsonCoding& c = {}) const {
//       Json j = Json::object();
//       put(j, "id", id, c);          // optional members are left out when absent
//       return j;
//   }
//   static Record fromJson(const Json& json, const JsonCoding& c = {}) {
//       const Json& j = codec::requireObject(json);
//       return {.id = required<Uuid>(j, "id", c), .note = optional<std::string>(j, "note", c)};
//   }
namespace corvane {

using Json = nlohmann::json;

// A record failed to decode. `key` is the path of the member that failed
// ("launch.columns", "sessions[2].id"); empty when the value itself was wrong.
class JsonDecodeError : public std::runtime_error {
public:
    JsonDecodeError(std::string key, const std::string& problem);
    [[nodiscard]] const std::string& key() const { return key_; }
    [[nodiscard]] const std::string& problem() const { return problem_; }
    // The same error one level further out.
    [[nodiscard]] JsonDecodeError under(std::string_view outerKey) const;

private:
    std::string key_{};
    std::string problem_{};
};

// A value JSON cannot represent (a non-finite number, text that is not UTF-8).
class JsonEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How dates are written: seconds since 2001-01-01 on the runtime socket and in the
// daemon's files, ISO-8601 text in the application's own files, in whole seconds or, where a
// record needs its dates back exactly, with the second's fraction. Both texts read in either form.
enum class JsonDateForm { referenceSeconds, iso8601, iso8601Fractional };

struct JsonCoding {
    JsonDateForm dates = JsonDateForm::referenceSeconds;
};

// Bytes travel as standard base64 text; the wrapper keeps them apart from plain text.
struct JsonBytes {
    std::string bytes{};
    bool operator==(const JsonBytes&) const = default;
};

template <class T>
concept JsonRecord = requires(const T& t, const Json& j, const JsonCoding& c)
{
    {
        t.toJson(c)
        } -> std::same_as<Json>;
    {
        T::fromJson(j, c)
        } -> std::same_as<T>;
};

namespace codec {

[[noreturn]] void fail(const std::string& problem);
const char* typeName(const Json& value);

// The object a record is read from; anything else fails.
const Json& requireObject(const Json& value);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

double finiteOrThrow(double value);
Json encodeDate(const Date& date, const JsonCoding& coding);
Date decodeDate(const Json& value, const JsonCoding& coding);
std::int64_t decodeSigned(const Json& value, std::int64_t min, std::int64_t max);
std::uint64_t decodeUnsigned(const Json& value);
std::string encodeBase64(const std::string& bytes);
std::string decodeBase64(const Json& value);

template <class T>
T decode(const Json& value, const JsonCoding& coding = {});

template <class T>
Json encode(const T& value, const JsonCoding& coding = {})
{
    if constexpr (std::is_same_v<T, bool>) {
        return Json(value);
    } else if constexpr (std::is_integral_v<T>) {
        return Json(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return Json(finiteOrThrow(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Json(value);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return Json(value.toString());
    } else if constexpr (std::is_same_v<T, Date>) {
        return encodeDate(value, coding);
    } else if constexpr (std::is_same_v<T, JsonBytes>) {
        return Json(encodeBase64(value.bytes));
    } else if constexpr (TabledEnum<T>) {
        return Json(std::string(toString(value)));
    } else if constexpr (IsVector<T>::value) {
        Json array = Json::array();
        for (const auto& element : value)
            array.push_back(encode(element, coding));
        return array;
    } else if constexpr (IsStringMap<T>::value) {
        Json object = Json::object();
        for (const auto& [k, v] : value)
            object[k] = encode(v, coding);
        return object;
    } else {
        static_assert(JsonRecord<T>, "no JSON form for this type");
        return value.toJson(coding);
    }
}

template <class T>
T decode(const Json& value, const JsonCoding& coding)
{
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            fail(std::string("expected a Boolean, found ") + typeName(value));
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        static_assert(std::is_same_v<T, std::uint64_t>, "unsigned members are 64-bit");
        return decodeUnsigned(value);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(decodeSigned(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number())
            fail(std::string("expected a number, found ") + typeName(value));
        return value.get<double>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            fail(std::string("expected text, found ") + typeName(value));
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, Uuid>) {
        if (!value.is_string())
            fail(std::string("expected a UUID, found ") + typeName(value));
        auto id = Uuid::parse(value.get_ref<const std::string&>());
        if (!id)
            fail("malformed UUID");
        return *id;
    } else if constexpr (std::is_same_v<T, Date>) {
        return decodeDate(value, coding);
    } else if constexpr (std::is_same_v<T, JsonBytes>) {
        return JsonBytes{decodeBase64(value)};
    } else if constexpr (TabledEnum<T>) {
        if (!value.is_string())
            fail(std::string("expected text, found ") + typeName(value));
        const auto& text = value.get_ref<const std::string&>();
        auto e = fromString<T>(text);
        if (!e)
            fail("unknown value \"" + text.substr(0, 64) + (text.size() > 64 ? "...\"" : "\""));
        return *e;
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array())
            fail(std::string("expected an array, found ") + typeName(value));
        T out;
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            try {
                out.push_back(decode<typename T::value_type>(value[i], coding));
            } catch (const JsonDecodeError& e) {
                throw e.under("[" + std::to_string(i) + "]");
            }
        }
        return out;
    } else if constexpr (IsStringMap<T>::value) {
        if (!value.is_object())
            fail(std::string("expected an object, found ") + typeName(value));
        T out;
        for (auto it = value.begin(); it != value.end(); ++it) {
            try {
                out.emplace(it.key(), decode<typename T::mapped_type>(it.value(), coding));
            } catch (const JsonDecodeError& e) {
                throw e.under(it.key());
            }
        }
        return out;
    } else {
        static_assert(JsonRecord<T>, "no JSON form for this type");
        return T::fromJson(value, coding);
    }
}

} // namespace codec

// A required member: missing, null or of the wrong form fails with the member's key.
template <class T>
[[nodiscard]] T required(const Json& object, const char* key, const JsonCoding& coding = {})
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw JsonDecodeError(key, "required member is missing");
    try {
        return codec::decode<T>(*it, coding);
    } catch (const JsonDecodeError& e) {
        throw e.under(key);
    }
}

// An optional member: missing or null reads as absent; a present value of the wrong form fails.
template <class T>
[[nodiscard]] std::optional<T> optional(const Json& object, const char* key, const JsonCoding& coding = {})
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    try {
        return codec::decode<T>(*it, coding);
    } catch (const JsonDecodeError& e) {
        throw e.under(key);
    }
}

template <class T>
void put(Json& object, const char* key, const T& value, const JsonCoding& coding = {})
{
    object[key] = codec::encode(value, coding);
}

// Absent members are left out, never written as null.
template <class T>
void put(Json& object, const char* key, const std::optional<T>& value, const JsonCoding& coding = {})
{
    if (value)
        object[key] = codec::encode(*value, coding);
}

// Compact text of one JSON value; fails on text that is not UTF-8.
[[nodiscard]] std::string dumpCompact(const Json& value);

// Parses one document after checking that arrays and objects nest at most `maxDepth`
// deep, so hostile input is refused before any of it is built.
[[nodiscard]] Json parseBounded(std::string_view text, std::size_t maxDepth = 32);

// True when no array or object in `text` nests deeper than `maxDepth`.
[[nodiscard]] bool nestingWithin(std::string_view text, std::size_t maxDepth);

} // namespace corvane
