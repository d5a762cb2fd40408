#pragma once

#include "Vorlith/terminal/input/KittyClipboardTypes.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlith {

// The two clipboards as the clipboard protocol sees them: the system clipboard (standard) and the
// primary selection (primary). Each has a change count that grows whenever its contents change,
// so a snapshot can tell that the clipboard moved on. Main thread only.
class KittyClipboardBridge final : public QObject {
public:
    KittyClipboardBridge();

    [[nodiscard]] uint64_t changeCount(KittyClipboardLocation location) const;
    // The clipboard's formats in its own order; none when it offers nothing.
    [[nodiscard]] std::vector<std::string> typeIdentifiers(KittyClipboardLocation location) const;
    [[nodiscard]] std::optional<std::vector<uint8_t>> data(KittyClipboardLocation location,
                                                           const std::string& type) const;
    // Replaces the clipboard's contents with one item carrying every (type, data) pair.
    KittyClipboardWriteResult publish(KittyClipboardLocation location,
                                      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& items);

    // The MIME types of a type list in order, each with the type it came from (first wins).
    struct MimeMapping {
        std::vector<std::string> mimeTypes;
        std::map<std::string, std::string> typeForMime;
    };
    [[nodiscard]] static MimeMapping mimeMapping(const std::vector<std::string>& types);
    // 3 to 255 characters, one "/" neither first nor last, otherwise letters, digits and !#$&+-.^_
    [[nodiscard]] static bool isValidMimeType(const std::string& type);
    // The clipboard write of a program's content: invalidData when a type cannot be stored.
    KittyClipboardWriteResult write(KittyClipboardLocation location, const KittyClipboardWriteContent& content);

private:
    std::array<uint64_t, 2> changeCounts_{1, 1};
};

} // namespace vorlith
