#include "app/features/ai/AIEndpoint.h"

#include "app/model/preferences/AIProviderKind.h"
#include "runtime-core/text/UnicodeText.h"

#include <QUrlQuery>

namespace corvane {

namespace {

std::optional<QUrl> parseBase(std::string_view trimmed)
{
    QUrl url(QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace

std::optional<AIExplainError> AIEndpoint::checkBase(std::string_view baseURL)
{
    const auto trimmed = text::trimmed(baseURL);
    if (trimmed.empty())
        return AIExplainError::missingBaseURL;
    if (!parseBase(trimmed))
        return AIExplainError::invalidURL;
    return std::nullopt;
}

AIResult<QUrl> AIEndpoint::url(std::string_view baseURL, std::string_view path)
{
    if (const auto problem = checkBase(baseURL))
        return *problem;
    QUrl url = *parseBase(text::trimmed(baseURL));
    const QString suffix = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    const QString current = url.path(QUrl::FullyEncoded);
    if (!current.toLower().endsWith(suffix.toLower())) {
        QString joined = current;
        while (joined.startsWith('/'))
            joined.remove(0, 1);
        while (joined.endsWith('/'))
            joined.chop(1);
        joined += suffix;
        if (!joined.startsWith('/'))
            joined.prepend('/');
        url.setPath(joined, QUrl::TolerantMode);
    }
    if (!url.isValid())
        return AIExplainError::invalidURL;
    return url;
}

std::optional<AIExplainError> AIEndpoint::checkKeyTransport(const QUrl& url, std::string_view apiKey)
{
    if (apiKey.empty())
        return std::nullopt;
    if (checkAIBaseURL(url.toString(QUrl::FullyEncoded).toStdString()))
        return AIExplainError::insecureURL;
    return std::nullopt;
}

QUrl AIEndpoint::withQuery(const QUrl& url, const std::vector<std::pair<std::string, std::string>>& items)
{
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(name)));
        query += '=';
        query += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value)));
    }
    QUrl out = url;
    out.setQuery(query, QUrl::StrictMode);
    return out;
}

} // namespace corvane
