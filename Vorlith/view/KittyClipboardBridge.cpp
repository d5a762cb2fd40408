/*
 * Puts Qt's clipboard behind an interface of MIME strings and byte vectors. Reading lists the
 * formats or copies out one format's bytes; writing checks each type first and then replaces the
 * contents with a single QMimeData. Change counts are advanced by the clipboard's own signal, not
 * by the writing path. The type mapping never touches the clipboard: it reduces format names to
 * normalized MIME types and keeps the original name for each, which is the name a later read has
 * to ask for.
 */
#include "Vorlith/view/KittyClipboardBridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cctype>

namespace vorlith {

namespace {

QClipboard::Mode modeOf(KittyClipboardLocation location)
{
    return location == KittyClipboardLocation::standard ? QClipboard::Clipboard : QClipboard::Selection;
}

// Changes only ASCII A to Z, so the result does not depend on the locale and other bytes pass
// through.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text)
{
    // For " a/b " first is 1 and last is 3, giving three characters; text of nothing but blanks
    // yields an empty string.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

KittyClipboardBridge::KittyClipboardBridge()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Passing this as the context object ends the connection when the bridge is destroyed. Modes
    // other than these two are not counted.
    QObject::connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++changeCounts_[0];
        else if (mode == QClipboard::Selection)
            ++changeCounts_[1];
    });
}

uint64_t KittyClipboardBridge::changeCount(KittyClipboardLocation location) const
{
    return changeCounts_[location == KittyClipboardLocation::standard ? 0 : 1];
}

std::vector<std::string> KittyClipboardBridge::typeIdentifiers(KittyClipboardLocation location) const
{
    std::vector<std::string> out;
    if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData(modeOf(location)))
        for (const QString& format : mime->formats())
            out.push_back(format.toStdString());
    return out;
}

std::optional<std::vector<uint8_t>> KittyClipboardBridge::data(KittyClipboardLocation location,
                                                               const std::string& type) const
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(modeOf(location));
    // An absent format gives no value, while a format that is present with no bytes gives an empty
    // vector.
    if (!mime || !mime->hasFormat(QString::fromStdString(type)))
        return std::nullopt;
    const QByteArray bytes = mime->data(QString::fromStdString(type));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

KittyClipboardWriteResult
KittyClipboardBridge::publish(KittyClipboardLocation location,
                              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& items)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Checked before the QMimeData is made, so this early return has nothing to free.
    if (location == KittyClipboardLocation::primary && !clipboard->supportsSelection())
        return KittyClipboardWriteResult::ioError;
    auto* mime = new QMimeData();
    for (const auto& [type, bytes] : items)
        mime->setData(QString::fromStdString(type),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership of the QMimeData, so it must not be deleted or used
    // afterwards.
    clipboard->setMimeData(mime, modeOf(location));
    return KittyClipboardWriteResult::success;
}

bool KittyClipboardBridge::isValidMimeType(const std::string& type)
{
    if (type.size() < 3 || type.size() > 255)
        return false;
    const auto slash = type.find('/');
    // "text/" fails because its slash is at 4, the last index; "a/b/c" fails on the second slash.
    if (slash == std::string::npos || slash == 0 || slash == type.size() - 1
        || type.find('/', slash + 1) != std::string::npos)
        return false;
    return std::all_of(type.begin(), type.end(), [](char c) {
        // isalnum is undefined for negative values, which bytes above 0x7F can be as plain char.
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '/' || std::string_view("!#$&+-.^_").find(c) != std::string_view::npos;
    });
}

KittyClipboardBridge::MimeMapping KittyClipboardBridge::mimeMapping(const std::vector<std::string>& types)
{
    MimeMapping out;
    for (const std::string& type : types) {
        // Formats here are MIME types already; parameters ("text/plain;charset=utf-8") are dropped.
        std::string mime = trimmed(type.substr(0, type.find(';')));
        if (!isValidMimeType(mime))
            continue;
        mime = lowered(mime);
        // "text/plain;charset=utf-8" followed by "text/plain" gives one entry, mapped to the
        // longer name that came first.
        if (out.typeForMime.count(mime))
            continue;
        out.mimeTypes.push_back(mime);
        out.typeForMime.emplace(mime, type);
    }
    return out;
}

KittyClipboardWriteResult KittyClipboardBridge::write(KittyClipboardLocation location,
                                                      const KittyClipboardWriteContent& content)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> items;
    for (const KittyClipboardRepresentation& representation : content.resolvedRepresentations()) {
        const std::string mime = lowered(representation.mimeType);
        // Returning here leaves the clipboard untouched, even when earlier types were valid.
        // Parameters are not stripped on this path, so "text/plain;charset=utf-8" is refused for
        // its semicolon.
        if (!isValidMimeType(mime))
            return KittyClipboardWriteResult::invalidData;
        items.emplace_back(mime, representation.data);
    }
    return publish(location, items);
}

} // namespace vorlith
