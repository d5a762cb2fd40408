/*
 * Sorts a link's text into allow, confirm or deny. A plain path first goes through
 * resolvedLinkText, which turns an existing file into a file URL; decision() then parses the text
 * and branches on its scheme, and fileDecision looks file targets up on disk. The URL in a
 * decision is the one to open and may differ from the input: symbolic links are resolved and mail
 * attachment parameters removed. linkDisplayText resolves file paths in the same way, so what is
 * shown matches what was judged.
 */
#include "Vorlith/view/UntrustedTerminalLink.h"

#include "Vorlith/unicode/Utf8.h"
#include "common/HostNames.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QUrlQuery>

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vorlith {

namespace {

using Decision = UntrustedTerminalLink::Decision;
using DenialReason = UntrustedTerminalLink::DenialReason;

// Extensions of bundles, launchers and installers that run code when opened.
constexpr std::array<std::string_view, 18> runnableExtensions{
    "action", "app", "applescript", "class",    "command", "desktop", "inetloc", "jar",      "mobileconfig",
    "mpkg",   "pkg", "scpt",        "terminal", "tool",    "url",     "webloc",  "workflow", "appimage"};

// Content types of applications, executables, launchers, scripts and installers (their
// subtypes included).
constexpr std::array<const char*, 17> runnableMimeTypes{"application/x-executable",
                                                        "application/x-sharedlib",
                                                        "application/x-pie-executable",
                                                        "application/x-shellscript",
                                                        "application/x-desktop",
                                                        "application/vnd.appimage",
                                                        "application/x-iso9660-appimage",
                                                        "application/x-ms-dos-executable",
                                                        "application/x-msdownload",
                                                        "application/x-msi",
                                                        "application/x-java-archive",
                                                        "application/java-archive",
                                                        "application/vnd.debian.binary-package",
                                                        "application/x-rpm",
                                                        "application/vnd.flatpak",
                                                        "application/vnd.flatpak.ref",
                                                        "application/vnd.snap"};

QString qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// "scheme:" at the start (RFC 3986: a letter, then letters, digits, "+", "-", ".").
bool hasSchemeSyntax(std::string_view text)
{
    // The cast matters: the cctype functions are undefined for negative values, which bytes from
    // 0x80 up are where char is signed.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front())))
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':')
            return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// The text as a URL with a scheme; none when it does not parse or has no scheme.
std::optional<QUrl> urlWithScheme(std::string_view text)
{
    if (!hasSchemeSyntax(text))
        return std::nullopt;
    // StrictMode refuses a faulty URL where the tolerant mode would repair it, so what is judged
    // is what was written.
    QUrl url(qstring(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::string fileUrlText(const QString& path)
{
    return utf8(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) keeps the slash, so "~/x" becomes the home directory plus "/x". The form "~name/x"
    // stays as written.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The empty check also serves withoutLineSuffix, which leaves an empty path for a text such as
// ":12".
bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

// The path before a trailing ":line" or ":line:column", or none.
std::optional<QString> withoutLineSuffix(const QString& path)
{
    // Index where the run of ASCII digits before end begins; equal to end when there is none. The
    // 0x80 limit is needed because isDigit() accepts digits of other scripts too.
    auto digitsBefore = [&](qsizetype end) {
        qsizetype start = end;
        while (start > 0 && path[start - 1].isDigit() && path[start - 1].unicode() < 0x80)
            --start;
        return start;
    };
    qsizetype start = digitsBefore(path.size());
    if (start == path.size() || start == 0 || path[start - 1] != QLatin1Char(':'))
        return std::nullopt;
    qsizetype cut = start - 1;
    // cut now drops the last number. A second number before it means that the last was a column:
    // for "/a.c:12:5" cut is first 7, lineStart is 5, and cut ends at 4, leaving "/a.c".
    const qsizetype lineStart = digitsBefore(cut);
    if (lineStart < cut && lineStart > 0 && path[lineStart - 1] == QLatin1Char(':'))
        cut = lineStart - 1;
    return path.left(cut);
}

// The first bytes of a regular file say it runs: "#!" (a script) or ELF (programs, AppImages).
bool hasRunnableMagic(const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    unsigned char head[4] = {};
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (n >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    return n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

// Expects a resolved path and its stat result; one match is enough. The extension test comes
// before the directory test because bundles such as "Tool.app" are folders.
bool canRunCode(const QString& path, const struct stat& info)
{
    const bool directory = S_ISDIR(info.st_mode);
    const std::string extension = utf8(QFileInfo(path).suffix().toLower());
    for (const std::string_view runnable : runnableExtensions)
        if (extension == runnable)
            return true;
    static const QMimeDatabase mimeDatabase;
    const QMimeType type = mimeDatabase.mimeTypeForFile(path);
    if (type.isValid())
        for (const char* runnable : runnableMimeTypes)
            if (type.inherits(QLatin1String(runnable)))
                return true;
    // Directories leave here because their execute bits mean permission to enter: with mode 0755
    // an ordinary folder would otherwise count as runnable.
    if (directory)
        return false;
    if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return true;
    return hasRunnableMagic(path);
}

// Judges a file URL by the file it finally leads to. The tests on the file and the returned URL
// use the canonical path, so a link named notes.txt that points to run.sh is judged as run.sh.
Decision fileDecision(const QUrl& url)
{
    if (!url.isLocalFile() || url.hasQuery() || url.hasFragment())
        return Decision::deny(DenialReason::malformedURL);
    // No host, "localhost" or this machine's own name (which `ls --hyperlink` and compilers write).
    const QString host = url.host();
    if (!host.isEmpty() && !corvane::isThisMachinesHostName(utf8(host)))
        return Decision::deny(DenialReason::malformedURL);
    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    if (path.isEmpty())
        return Decision::deny(DenialReason::inaccessibleFile);
    // canonicalFilePath() is empty for a missing file or a dangling symbolic link.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    struct stat info {};
    if (resolved.isEmpty() || ::stat(QFile::encodeName(resolved).constData(), &info) != 0)
        return Decision::deny(DenialReason::inaccessibleFile);
    // Has to come before canRunCode, which may open the file: opening a FIFO for reading would
    // block until a writer appears.
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        return Decision::deny(DenialReason::inaccessibleFile);
    if (canRunCode(resolved, info))
        return Decision::deny(DenialReason::unsafeFile);
    return Decision::allow(utf8(QUrl::fromLocalFile(resolved).toString(QUrl::FullyEncoded)));
}

// Mail clients may attach local files named in the link; such parameters are dropped.
std::string withoutAttachments(const QUrl& url, const std::string& text)
{
    if (!url.hasQuery())
        return text;
    // Two parallel lists of the same items: the decoded keys are compared, so "%61ttach" is found
    // as "attach", while the encoded pairs are put back. "?subject=Hi&attach=x" becomes
    // "?subject=Hi".
    const QUrlQuery query(url);
    const auto decoded = query.queryItems(QUrl::FullyDecoded);
    const auto encoded = query.queryItems(QUrl::FullyEncoded);
    QUrlQuery kept;
    bool dropped = false;
    for (qsizetype i = 0; i < decoded.size() && i < encoded.size(); ++i) {
        const QString key = decoded[i].first.trimmed().toLower();
        if (key == QLatin1String("attach") || key == QLatin1String("attachment")) {
            dropped = true;
            continue;
        }
        kept.addQueryItem(encoded[i].first, encoded[i].second);
    }
    // With nothing dropped the text goes back exactly as given, without any re-encoding.
    if (!dropped)
        return text;
    QUrl cleaned(url);
    // A null query removes the "?" as well.
    cleaned.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded));
    return utf8(cleaned.toString(QUrl::FullyEncoded));
}

} // namespace

const char* denialExplanation(DenialReason reason) noexcept
{
    switch (reason) {
    case DenialReason::malformedURL: return "The target is not an absolute URL with a scheme.";
    case DenialReason::unsafeCharacters: return "The target contains invisible characters or line breaks.";
    case DenialReason::invalidWebURL: return "The web target does not have a valid host.";
    case DenialReason::inaccessibleFile:
        return "The local target does not exist or is not a regular file or directory.";
    case DenialReason::unsafeFile: return "This local target can run code.";
    }
    return "";
}

bool isUnsafeLinkScalar(uint32_t c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) || c == 0x2028
           || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool containsUnsafeLinkCharacter(std::string_view text)
{
    bool unsafe = false;
    forEachUtf8Scalar(text, [&](uint32_t scalar) { unsafe = unsafe || isUnsafeLinkScalar(scalar); });
    return unsafe;
}

// The first matching test decides, so the order sets the reason reported: hidden characters are
// named even when the text is no URL either. Schemes without a rule of their own end in confirm.
UntrustedTerminalLink::Decision UntrustedTerminalLink::decision() const
{
    if (string.empty())
        return Decision::deny(DenialReason::malformedURL);
    if (containsUnsafeLinkCharacter(string))
        return Decision::deny(DenialReason::unsafeCharacters);
    const auto url = urlWithScheme(string);
    if (!url)
        return Decision::deny(DenialReason::malformedURL);
    const QString scheme = url->scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url->host().isEmpty())
            return Decision::deny(DenialReason::invalidWebURL);
        return Decision::allow(string);
    }
    if (scheme == QLatin1String("mailto")) {
        if (url->path().isEmpty())
            return Decision::deny(DenialReason::malformedURL);
        return Decision::confirm(withoutAttachments(*url, string));
    }
    if (scheme == QLatin1String("file"))
        return fileDecision(*url);
    return Decision::confirm(string);
}

std::optional<std::string> localFileURL(const std::string& linkText)
{
    if (urlWithScheme(linkText))
        return linkText;
    const QString expanded = expandTilde(qstring(linkText));
    if (fileExists(expanded))
        return fileUrlText(expanded);
    if (const auto base = withoutLineSuffix(expanded); base && fileExists(*base))
        return fileUrlText(*base);
    return std::nullopt;
}

std::string resolvedLinkText(const std::string& text, bool isExplicit)
{
    // Hidden characters have to be caught before the conversion, since a file URL would carry them
    // percent-encoded and decision() would no longer see them. The text is returned as it is, for
    // decision() to refuse.
    if (isExplicit || containsUnsafeLinkCharacter(text) || urlWithScheme(text))
        return text;
    // A path without a file stays plain text, which decision() then denies as malformed for want
    // of a scheme.
    return localFileURL(text).value_or(text);
}

std::string linkDisplayText(const std::string& text)
{
    std::string shown;
    if (hasSchemeSyntax(text)) {
        const QUrl url(qstring(text), QUrl::TolerantMode);
        if (url.isLocalFile()) {
            const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
            const QString resolved = QFileInfo(path).canonicalFilePath();
            // A target that does not exist has no canonical path, so its cleaned path is shown.
            shown = utf8(resolved.isEmpty() ? path : resolved);
        } else {
            shown = text;
        }
    } else {
        shown = utf8(QDir::cleanPath(QFileInfo(qstring(text)).absoluteFilePath()));
    }
    std::string out;
    forEachUtf8Scalar(shown, [&](uint32_t scalar) {
        if (isUnsafeLinkScalar(scalar)) {
            char code[16];
            std::snprintf(code, sizeof code, "\\u{%X}", static_cast<unsigned>(scalar));
            out += code;
        } else {
            appendUtf8(out, scalar);
        }
    });
    return out;
}

} // namespace vorlith
