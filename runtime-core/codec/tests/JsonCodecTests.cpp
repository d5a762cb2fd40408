/*
 * Exercises the JSON codec through its public calls: member lookup, integer widths, text forms of
 * UUIDs, dates and bytes, values that cannot be written, error paths and bounded parsing. The
 * tests share only a small record type and a helper that turns a decode failure into the key path
 * it carries. Refused reads are expected as JsonDecodeError and refused writes as JsonEncodeError,
 * so throwing the wrong kind fails a test as well.
 */
#include "runtime-core/codec/JsonCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;

namespace {

// Small record used as a list element and as a map value, so that a failure can arise two levels
// below the document root.
struct Inner {
    std::int32_t count = 0;
    Json toJson(const JsonCoding& c = {}) const
    {
        Json j = Json::object();
        put(j, "count", count, c);
        return j;
    }
    static Inner fromJson(const Json& json, const JsonCoding& c = {})
    {
        // requireObject rejects a non-object before the key is looked up; the array case in the
        // path test expects an empty path for that reason.
        return {required<std::int32_t>(codec::requireObject(json), "count", c)};
    }
};

// Gives the path held by the JsonDecodeError that `read` throws, or the marker "<decoded>" when it
// returns. The marker cannot be the empty string, because that is the expected path of a failure
// at the root.
std::string failingKey(const Json& j, auto read)
{
    try {
        read(j);
    } catch (const JsonDecodeError& e) {
        return e.key();
    }
    return "<decoded>";
}

} // namespace

TEST(JsonCodec, requiredAndOptionalMembersTreatMissingAndNullAlike)
{
    const Json j = Json::parse(R"({"a":1,"n":null,"s":"x"})");
    EXPECT_EQ(required<std::int64_t>(j, "a"), 1);
    EXPECT_THROW((void)required<std::int64_t>(j, "n"), JsonDecodeError);
    EXPECT_THROW((void)required<std::int64_t>(j, "missing"), JsonDecodeError);
    EXPECT_FALSE(optional<std::int64_t>(j, "n"));
    EXPECT_FALSE(optional<std::int64_t>(j, "missing"));
    EXPECT_THROW((void)optional<std::int64_t>(j, "s"), JsonDecodeError) << "present value of the wrong type";
}

TEST(JsonCodec, integersReadBackExactlyInTheirDeclaredWidth)
{
    // Rows sit on the type limits: 2147483648 is one past the int32 maximum, -2147483649 one below
    // its minimum, and 9223372036854775813 is 2^63 + 5, too big for int64 but not for uint64.
    // "1.0" must fail like "1.5": a number written with a fraction is no integer, even when its
    // value is whole.
    struct Case {
        const char* json;
        bool u64, i64, i32;
    } cases[] = {
        {"0", true, true, true},
        {"18446744073709551615", true, false, false},
        {"9223372036854775813", true, false, false},
        {"18446744073709551616", false, false, false}, // past 2^64-1
        {"-1", false, true, true},
        {"2147483648", true, true, false},
        {"-2147483649", false, true, false},
        {"1.5", false, false, false},
        {"1.0", false, false, false},
        {"\"1\"", false, false, false},
        {"true", false, false, false},
    };
    for (const auto& c : cases) {
        const Json v = Json::parse(c.json);
        // A width accepts the text exactly when the marker comes back, so each flag is compared
        // with that.
        EXPECT_EQ(c.u64, (failingKey(v, [](const Json& x) { codec::decode<std::uint64_t>(x); }) == "<decoded>"))
            << c.json;
        EXPECT_EQ(c.i64, (failingKey(v, [](const Json& x) { codec::decode<std::int64_t>(x); }) == "<decoded>"))
            << c.json;
        EXPECT_EQ(c.i32, (failingKey(v, [](const Json& x) { codec::decode<std::int32_t>(x); }) == "<decoded>"))
            << c.json;
    }
    // Doubles are 2048 apart just above 2^63, so a detour through double would lose the 5. The
    // maximum on the next line would likewise round up to 2^64.
    EXPECT_EQ(codec::decode<std::uint64_t>(Json::parse("9223372036854775813")), (1ull << 63) + 5);
    EXPECT_EQ(dumpCompact(codec::encode(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
}

TEST(JsonCodec, sharedFormsOfUuidsDatesAndBytes)
{
    const auto id = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    // Reading takes lower case, writing gives upper case.
    EXPECT_EQ(codec::encode(id), Json("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(codec::decode<Uuid>(Json("0f8fad5b-d9cb-469f-a165-70867728950e")), id);
    EXPECT_THROW(codec::decode<Uuid>(Json("0f8fad5b")), JsonDecodeError);

    // A quarter second is exact in binary, so the text and the value can be compared without
    // tolerance.
    const auto date = Date::fromReferenceSeconds(788918400.25);
    EXPECT_EQ(dumpCompact(codec::encode(date)), "788918400.25");
    EXPECT_EQ(codec::decode<Date>(Json::parse("788918400.25")), date);
    EXPECT_EQ(codec::decode<Date>(Json::parse("10")), Date::fromReferenceSeconds(10));
    // With the default coding a date is a number of seconds, so ISO text is refused here.
    EXPECT_THROW(codec::decode<Date>(Json("2026-01-01T00:00:00Z")), JsonDecodeError);
    const auto now = Date::now();
    const JsonCoding iso{JsonDateForm::iso8601};
    // Second 0 is the start of 2001 in UTC, not of 1970.
    EXPECT_EQ(codec::encode(Date::fromReferenceSeconds(0), iso), Json("2001-01-01T00:00:00Z"));
    EXPECT_EQ(codec::decode<Date>(Json("2001-01-01T00:00:10Z"), iso), Date::fromReferenceSeconds(10));
    // The fractional form writes the second's fraction and reads either text.
    const JsonCoding fractional{JsonDateForm::iso8601Fractional};
    EXPECT_EQ(codec::encode(Date::fromReferenceSeconds(10.25), fractional), Json("2001-01-01T00:00:10.250000000Z"));
    // The plain ISO form drops the quarter second when writing; the reads below show that it still
    // accepts a fraction.
    EXPECT_EQ(codec::encode(Date::fromReferenceSeconds(10.25), iso), Json("2001-01-01T00:00:10Z"));
    EXPECT_EQ(codec::decode<Date>(Json("2001-01-01T00:00:10Z"), fractional), Date::fromReferenceSeconds(10));
    EXPECT_EQ(codec::decode<Date>(Json("2001-01-01T00:00:10.250000000Z"), iso), Date::fromReferenceSeconds(10.25));
    EXPECT_EQ(codec::decode<Date>(codec::encode(now, fractional), fractional), now) << "dates round-trip exactly";
    EXPECT_THROW(codec::decode<Date>(Json(10.25), fractional), JsonDecodeError);
    EXPECT_THROW(codec::encode(Date::fromUnixSeconds(std::numeric_limits<double>::infinity()), fractional),
                 JsonEncodeError);
    // This trip goes through printed text, so the number must be written with enough digits to
    // restore the same double.
    EXPECT_EQ(codec::decode<Date>(Json::parse(dumpCompact(codec::encode(now)))), now) << "dates round-trip exactly";

    // Three bytes fill four base64 characters without padding; the three-character text below is
    // incomplete and must fail.
    EXPECT_EQ(codec::encode(JsonBytes{"abc"}), Json("YWJj"));
    EXPECT_EQ(codec::decode<JsonBytes>(Json("YWJj")).bytes, "abc");
    EXPECT_THROW(codec::decode<JsonBytes>(Json("YWJ")), JsonDecodeError);
}

TEST(JsonCodec, nonFiniteNumbersAndInvalidTextCannotBeWritten)
{
    EXPECT_THROW(codec::encode(std::nan("")), JsonEncodeError);
    EXPECT_THROW(codec::encode(std::numeric_limits<double>::infinity()), JsonEncodeError);
    EXPECT_THROW(codec::encode(Date::fromReferenceSeconds(std::numeric_limits<double>::infinity())), JsonEncodeError);
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this string has no valid JSON text.
    EXPECT_THROW((void)dumpCompact(Json(std::string("\xff\xfe"))), JsonEncodeError);
    EXPECT_EQ(dumpCompact(Json("a\nb")), "\"a\\nb\"");
}

TEST(JsonCodec, decodeErrorsNameThePathOfTheFailingMember)
{
    const Json j = Json::parse(R"({"items":[{"count":1},{"count":"two"}],"map":{"k":{"count":null}}})");
    // List indexes count from zero and appear in brackets; a map key is joined with a dot, like a
    // member name.
    EXPECT_EQ(failingKey(j, [](const Json& x) { (void)required<std::vector<Inner>>(x, "items"); }), "items[1].count");
    EXPECT_EQ(failingKey(j, [](const Json& x) { (void)required<std::map<std::string, Inner>>(x, "map"); }),
              "map.k.count");
    EXPECT_EQ(failingKey(Json::parse("[]"), [](const Json& x) { (void)Inner::fromJson(x); }), "");
}

TEST(JsonCodec, parsingRefusesDeepNestingAndMalformedText)
{
    // Both texts are balanced, so depth alone separates them: 32 levels are allowed and 33 are
    // not.
    const std::string deep33 = std::string(33, '[') + std::string(33, ']');
    const std::string deep32 = std::string(32, '[') + std::string(32, ']');
    EXPECT_THROW((void)parseBounded(deep33), JsonDecodeError);
    EXPECT_NO_THROW((void)parseBounded(deep32));
    // The brace is the one level that counts. The escaped quote must not end the string, or the
    // four brackets after it would be counted.
    EXPECT_TRUE(nestingWithin(R"({"a":"[[[[[[[[\"[[[["})", 1)) << "brackets inside strings do not count";
    EXPECT_FALSE(nestingWithin(std::string(100000, '{'), 32));
    for (const char* bad : {"", "{", "{\"a\":}", "{} {}", "nul"})
        EXPECT_THROW((void)parseBounded(bad), JsonDecodeError) << bad;
    using namespace std::string_view_literals;
    // The sv suffix keeps each literal's full length; as a plain C string "{}\0" would end at the
    // NUL and look like a valid "{}".
    for (const auto withNul : {"{}\0"sv, "{}\0{\"a\":1}"sv, "{\"a\":\0 1}"sv, "{\"a\":\"x\0y\"}"sv, "\0{}"sv})
        EXPECT_THROW((void)parseBounded(withNul), JsonDecodeError) << "NUL at " << withNul.find('\0');
    // The length 3 is needed because the literal would otherwise stop at its NUL.
    EXPECT_EQ(parseBounded(R"({"a":"x\u0000y"})")["a"].get<std::string>(), std::string("x\0y", 3))
        << "an escaped NUL is text";
}
