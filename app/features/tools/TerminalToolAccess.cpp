/*
 * Issues and checks per-client tokens kept in the keychain, and records access decisions in a log
 * that is rotated by size. A request's client id is normalized first, then its stored token is
 * looked up and compared with the presented one. A write also needs the caller's writes flag, and
 * its outcome is audited whichever way it went. isAuthorized on its own leaves no record, so a
 * caller that wants one must call audit as well.
 */
#include "app/features/tools/TerminalToolAccess.h"

#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolPaths.h"
#include "app/platform/AppIdentity.h"
#include "app/platform/CorvaneKeychain.h"
#include "common/Crypto.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"
#include "runtime-core/text/UnicodeText.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unistd.h>

namespace corvane::TerminalToolAccess {

namespace {

void rotateIfNeeded(const std::string& path)
{
    struct stat info {};
    // A missing file makes lstat fail and needs no rotation, since append creates it afterwards.
    if (::lstat(path.c_str(), &info) != 0 || static_cast<std::uintmax_t>(info.st_size) < auditRotationBytes)
        return;
    // Works from the oldest generation down so that each target is free or expendable: .2 replaces
    // .3, .1 becomes .2, and then the live file becomes .1. In rising order .1 would overwrite .2
    // before it had been moved on.
    for (int generation = auditGenerations - 1; generation >= 1; --generation) {
        const std::string from = path + "." + std::to_string(generation);
        const std::string to = path + "." + std::to_string(generation + 1);
        // ENOENT is normal until enough rotations have happened to fill every generation.
        if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT)
            throw std::system_error(errno, std::generic_category(), from);
    }
    if (::rename(path.c_str(), (path + ".1").c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), path);
}

void append(const std::string& path, const std::string& line)
{
    rotateIfNeeded(path);
    // O_NOFOLLOW makes the open fail when the log path itself is a symbolic link, so records are
    // not written to the link's target.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    const bool written = writeAll(fd, line);
    // errno is saved after each step because the later fchmod and close may overwrite it; throwing
    // waits until the descriptor is closed.
    const int writeError = errno;
    // The mode passed to open applies only when the file is created, so an existing log is set to
    // owner-only access here.
    const bool modeSet = ::fchmod(fd, 0600) == 0;
    const int modeError = errno;
    ::close(fd);
    if (!written)
        throw std::system_error(writeError, std::generic_category(), path);
    if (!modeSet)
        throw std::system_error(modeError, std::generic_category(), path);
}

} // namespace

std::string keychainService() { return std::string(AppIdentity::bundleIdentifier) + ".tool-access"; }

std::string pair(const std::string& clientID)
{
    unsigned char bytes[32];
    if (!secureRandomBytes(bytes, sizeof bytes))
        throw CorvaneKeychainError(-1);
    static constexpr char digits[] = "0123456789abcdef";
    std::string fresh;
    fresh.reserve(64);
    for (const unsigned char b : bytes) {
        // High half first: the byte 0xA7 becomes "a7", so 32 bytes give 64 digits.
        fresh.push_back(digits[b >> 4]);
        fresh.push_back(digits[b & 0x0F]);
    }
    ::explicit_bzero(bytes, sizeof bytes);
    (void)CorvaneKeychain::save(fresh, keychainService(), clientID);
    if (clientID == cliClientID)
        CorvaneKeychain::deleteItem(keychainService(), std::string(legacyCLIAccount));
    return fresh;
}

void revoke(const std::string& clientID)
{
    CorvaneKeychain::deleteItem(keychainService(), clientID);
    // Without this, token() would fall back to the former account and the command-line client
    // would still count as paired.
    if (clientID == cliClientID)
        CorvaneKeychain::deleteItem(keychainService(), std::string(legacyCLIAccount));
}

bool hasToken(const std::string& clientID) { return !token(clientID).empty(); }

std::string token(const std::string& clientID)
{
    std::string stored = CorvaneKeychain::read(keychainService(), clientID);
    if (stored.empty() && clientID == cliClientID)
        stored = CorvaneKeychain::read(keychainService(), std::string(legacyCLIAccount));
    return stored;
}

std::optional<std::string> normalizedClientID(const std::optional<std::string>& clientID)
{
    if (!clientID || !text::isValidUtf8(*clientID))
        return std::nullopt;
    const std::string trimmed(text::trimmed(*clientID));
    const std::u16string wide = text::toUtf16(trimmed);
    std::size_t scalars = 0;
    for (std::size_t i = 0; i < wide.size();) {
        UChar32 c;
        // Steps by code point, not by UTF-16 unit, so a letter stored as a surrogate pair counts
        // once towards the limit. u_isalnum follows Unicode, so letters such as "é" are accepted
        // too.
        U16_NEXT(wide.data(), i, wide.size(), c);
        ++scalars;
        if (!(u_isalnum(c) || c == '.' || c == '_' || c == '-'))
            return std::nullopt;
    }
    if (scalars == 0 || scalars > maximumClientIDLength)
        return std::nullopt;
    return trimmed;
}

bool tokensMatch(std::string_view stored, std::string_view presented)
{
    // A length difference is noted up front instead of returning early. It also decides cases the
    // loop cannot: "ab" against "ab" plus a zero byte gives only zero differences, because missing
    // bytes read as 0, yet the starting 1 still makes it a mismatch.
    unsigned char accumulator = stored.size() == presented.size() ? 0 : 1;
    const std::size_t length = std::max(stored.size(), presented.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        const auto b = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
        accumulator |= static_cast<unsigned char>(a ^ b);
    }
    return accumulator == 0;
}

bool isAuthorized(const std::optional<std::string>& clientID, const std::optional<std::string>& presented)
{
    const auto id = normalizedClientID(clientID);
    // These checks come before the keychain read, and the size cap also bounds how long the
    // comparison can run.
    if (!id || !presented || presented->empty() || presented->size() > maximumTokenBytes)
        return false;
    std::string stored = token(*id);
    const bool match = !stored.empty() && tokensMatch(stored, *presented);
    ::explicit_bzero(stored.data(), stored.size());
    return match;
}

void audit(const std::optional<std::string>& clientID, std::string_view action, bool authorized)
{
    audit(clientID, action, authorized, TerminalToolLocation(TerminalToolPaths::toolsDirectory()));
}

void audit(const std::optional<std::string>& clientID, std::string_view action, bool authorized,
           const TerminalToolLocation& location)
{
    std::string line;
    try {
        Json record = Json::object();
        record["timestamp"] = codec::encodeDate(Date::now(), toolJsonCoding);
        // An id that fails normalization is logged as "unpaired", so its raw text stays out of the
        // record; a well-formed id is logged as it is even when it has no token.
        record["clientID"] = normalizedClientID(clientID).value_or("unpaired");
        record["action"] = std::string(action);
        record["result"] = authorized ? "authorized" : "denied";
        line = dumpCompact(record) + "\n";
    } catch (const std::exception&) {
        return;
    }
    try {
        TerminalToolLocation(location.root).prepareDirectories();
        append(location.root + "/" + std::string(auditFileName), line);
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane tool access audit failed: ") + e.what());
    }
}

bool authorizeWrite(const std::optional<std::string>& clientID, const std::optional<std::string>& token,
                    std::string_view action, bool writesEnabled)
{
    return authorizeWrite(clientID, token, action, writesEnabled,
                          TerminalToolLocation(TerminalToolPaths::toolsDirectory()));
}

bool authorizeWrite(const std::optional<std::string>& clientID, const std::optional<std::string>& token,
                    std::string_view action, bool writesEnabled, const TerminalToolLocation& location)
{
    const bool authorized = writesEnabled && isAuthorized(clientID, token);
    audit(clientID, action, authorized, location);
    return authorized;
}

std::string auditLogURL() { return TerminalToolPaths::toolsDirectory() + "/" + std::string(auditFileName); }

} // namespace corvane::TerminalToolAccess
