#include "app/ui/update/AppcastParser.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace corvane::ui {

namespace {

constexpr auto sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

std::string secureLink(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace

std::optional<std::vector<AppcastItem>> parseAppcast(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    std::vector<AppcastItem> items;
    bool sawRss = false;
    std::optional<AppcastItem> item;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const bool sparkle = reader.namespaceUri() == QLatin1String(sparkleNamespace);
            if (!sawRss) {
                if (name != QLatin1String("rss"))
                    return std::nullopt;
                sawRss = true;
                continue;
            }
            if (name == QLatin1String("item") && !sparkle) {
                item = AppcastItem{};
                continue;
            }
            if (!item)
                continue;
            if (name == QLatin1String("enclosure")) {
                const auto attributes = reader.attributes();
                if (item->version.empty())
                    item->version = attributes.value(QLatin1String(sparkleNamespace), QStringLiteral("version"))
                                        .toString()
                                        .toStdString();
                if (item->shortVersionString.empty())
                    item->shortVersionString = attributes
                                                   .value(QLatin1String(sparkleNamespace),
                                                          QStringLiteral("shortVersionString"))
                                                   .toString()
                                                   .toStdString();
                continue;
            }
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (!sparkle && name == QLatin1String("title"))
                item->title = text.toStdString();
            else if (!sparkle && name == QLatin1String("link"))
                item->downloadPage = secureLink(text);
            else if (sparkle && name == QLatin1String("version"))
                item->version = text.toStdString();
            else if (sparkle && name == QLatin1String("shortVersionString"))
                item->shortVersionString = text.toStdString();
            else if (sparkle && name == QLatin1String("releaseNotesLink"))
                item->releaseNotesLink = secureLink(text);
            else if (sparkle && name == QLatin1String("minimumSystemVersion"))
                item->minimumSystemVersion = text.toStdString();
            else if (sparkle && name == QLatin1String("channel"))
                item->channel = text.toStdString();
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && item) {
            items.push_back(std::move(*item));
            item.reset();
        }
    }
    if (reader.hasError() || !sawRss)
        return std::nullopt;
    return items;
}

} // namespace corvane::ui
