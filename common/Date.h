#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A point in wall-clock time with sub-second precision. On the runtime socket and in the
// daemon's files it travels as seconds since 2001-01-01T00:00:00Z (the reference date);
// the application's files use ISO-8601 text. Deadlines use the monotonic clock instead.
class Date {
public:
    static constexpr double unixOfReferenceDate = 978307200.0;

    constexpr Date() = default;

    [[nodiscard]] static Date now();
    [[nodiscard]] static constexpr Date fromUnixSeconds(double s) { return Date(s); }
    [[nodiscard]] static constexpr Date fromReferenceSeconds(double s) { return Date(s + unixOfReferenceDate); }
    // "2026-12-17T07:06:46Z", with optional fractional seconds and a numeric offset.
    [[nodiscard]] static std::optional<Date> fromIso8601(std::string_view text);

    [[nodiscard]] constexpr double unixSeconds() const { return unix_; }
    [[nodiscard]] constexpr double referenceSeconds() const { return unix_ - unixOfReferenceDate; }
    // Whole seconds, UTC, "Z" suffix.
    [[nodiscard]] std::string iso8601() const;
    // "2026-12-17T07:06:46.163482513Z": nine digits of the second's fraction, so the text reads
    // back as this same date.
    [[nodiscard]] std::string preciseIso8601() const;

    [[nodiscard]] constexpr Date addingSeconds(double s) const { return Date(unix_ + s); }
    [[nodiscard]] constexpr double secondsSince(Date other) const { return unix_ - other.unix_; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double unixSeconds) : unix_(unixSeconds) {}
    double unix_ = unixOfReferenceDate;
};

// Seconds on the monotonic clock, for deadlines and intervals.
[[nodiscard]] double monotonicSeconds();

} // namespace corvane
