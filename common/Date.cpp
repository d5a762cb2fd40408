/*
 * Reads the clocks and converts between seconds since 1970 and ISO 8601 text in UTC. Both writers
 * split off the whole seconds and share isoText. The parser checks the fixed part by position,
 * then an optional fraction and a required zone, and turns the calendar date into days by integer
 * arithmetic, without the C library's time zone.
 */
#include "common/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace corvane {

Date Date::now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(since).count());
}

// Only differences between two results mean anything: the starting point is arbitrary, but setting
// the system's clock does not disturb it.
double monotonicSeconds()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

namespace {

std::string isoText(double wholeSeconds, std::optional<long long> nanoseconds)
{
    // The cast cuts toward zero, so callers pass a value already rounded down.
    const auto whole = static_cast<std::time_t>(wholeSeconds);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    // The year always has four digits (strftime's %Y writes 772 for 0772), so the text reads back.
    char buffer[64];
    if (nanoseconds)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, *nanoseconds);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

} // namespace

// Rounding down matters before 1970: -0.5 becomes -1 and reads 1969-12-31T23:59:59Z, not the first
// second of 1970.
std::string Date::iso8601() const { return isoText(std::floor(unix_), std::nullopt); }

std::string Date::preciseIso8601() const
{
    double whole = std::floor(unix_);
    auto nanoseconds = std::llround((unix_ - whole) * 1e9);
    // Rounding can reach a full second: 5.9999999999 gives 1,000,000,000 nanoseconds, which would
    // print ten digits. It is carried, giving second 6 and nanoseconds 0.
    if (nanoseconds >= 1'000'000'000) {
        whole += 1;
        nanoseconds -= 1'000'000'000;
    }
    return isoText(whole, nanoseconds);
}

namespace {

bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out)
{
    // Checked here so that the parser can ask for positions past the end. After a false result,
    // out is not to be used.
    if (pos + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Division cuts toward zero, so 399 is taken off first for negative years: -1 falls in era -1,
    // not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 counts as year 1969: era 4, year 369 of it, day 306, so 584388 + 135080 - 719468
    // = 0.
    return era * 146097 + doe - 719468;
}

} // namespace

std::optional<Date> Date::fromIso8601(std::string_view t)
{
    int year, month, day, hour, minute, second;
    // The length test comes before the direct indexing, which reaches t[16].
    if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) || t[7] != '-'
        || !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, hour) || t[13] != ':'
        || !digits(t, 14, 2, minute) || t[16] != ':' || !digits(t, 17, 2, second))
        return std::nullopt;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::size_t pos = 19;
    double fraction = 0;
    if (pos < t.size() && t[pos] == '.') {
        double scale = 0.1;
        ++pos;
        const std::size_t start = pos;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
            fraction += (t[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }
    int offset = 0;
    if (pos < t.size() && (t[pos] == 'Z' || t[pos] == 'z')) {
        ++pos;
    } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
        const int sign = t[pos] == '+' ? 1 : -1;
        int oh, om;
        if (!digits(t, pos + 1, 2, oh))
            return std::nullopt;
        std::size_t mpos = pos + 3;
        // The colon is optional, so +05:30 and +0530 both give 19800 seconds.
        if (mpos < t.size() && t[mpos] == ':')
            ++mpos;
        if (!digits(t, mpos, 2, om))
            return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
        pos = mpos + 2;
    } else {
        // A time without a zone is refused rather than taken as UTC or local time.
        return std::nullopt;
    }
    if (pos != t.size())
        return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00.
    const double unix = static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600.0 + minute * 60.0
                        + second + fraction - offset;
    return fromUnixSeconds(unix);
}

} // namespace corvane
