#include "app/features/preview/links/TerminalLinkImageDownloader.h"

#include "app/platform/XdgPaths.h"
#include "common/PrivateFiles.h"
#include "common/Uuid.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace corvane {

namespace {

bool isDirectory(const char* path)
{
    struct stat status {};
    return path && path[0] == '/' && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

void ensurePrivate(const std::string& folder)
{
    if (const auto error = ensurePrivateDirectory(folder); error != PrivateFileError::none)
        throw std::runtime_error(folder + ": " + toString(error));
}

// Missing folders of a path made 0700, as the XDG rules ask for the user's own folders.
void makeParents(const std::string& path)
{
    std::string prefix;
    for (const auto& part : std::filesystem::path(path)) {
        prefix = prefix.empty() || prefix == "/" ? prefix + part.string() : prefix + "/" + part.string();
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error(prefix + ": " + std::strerror(errno));
    }
}

std::string percentDecoded(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()).toStdString(); }

} // namespace

std::string TerminalLinkImageDownloadError::description() const
{
    switch (kind) {
    case Kind::badStatus: return "badStatus(" + std::to_string(status) + ")";
    case Kind::notAnImage: return "notAnImage(" + mimeType.value_or("") + ")";
    case Kind::transport: return "transport(" + message + ")";
    case Kind::tooLarge: return "tooLarge";
    }
    return {};
}

void TerminalLinkImageDownloader::start(const QUrl& url, Completion completion)
{
    // Owned by its own request: deleted once the completion has been handed on.
    (void)new TerminalLinkImageDownloader(url, std::move(completion));
}

TerminalLinkImageDownloader::TerminalLinkImageDownloader(const QUrl& url, Completion completion)
    : QObject(QCoreApplication::instance()), url_(url), completion_(std::move(completion))
{
    // A manager of its own: cookies and credentials live in memory and end with this download.
    session_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(requestTimeoutMilliseconds);
    reply_ = session_->get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { responseArrived(); });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { dataArrived(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });
    resourceTimer_ = new QTimer(this);
    resourceTimer_->setSingleShot(true);
    connect(resourceTimer_, &QTimer::timeout, this, [this] {
        fail({.kind = TerminalLinkImageDownloadError::Kind::transport, .message = "The request timed out."});
    });
    resourceTimer_->start(resourceTimeoutMilliseconds);
}

void TerminalLinkImageDownloader::fail(TerminalLinkImageDownloadError error)
{
    if (failure_)
        return;
    failure_ = std::move(error);
    if (reply_ && reply_->isRunning())
        reply_->abort();
}

void TerminalLinkImageDownloader::responseArrived()
{
    if (failure_ || !reply_)
        return;
    const QVariant statusValue = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    // A redirect that is followed is not the response.
    if (status >= 300 && status < 400 && reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    if (status < 200 || status > 299)
        return fail({.kind = TerminalLinkImageDownloadError::Kind::badStatus, .status = status});
    const QByteArray type = reply_->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    mimeType_.reset();
    if (!type.isEmpty())
        mimeType_ = type.split(';').front().trimmed().toLower().toStdString();
    if (!mimeType_ || !mimeType_->starts_with("image/"))
        return fail({.kind = TerminalLinkImageDownloadError::Kind::notAnImage, .mimeType = mimeType_});
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > static_cast<qint64>(maxImageBytes))
        return fail({.kind = TerminalLinkImageDownloadError::Kind::tooLarge});
}

void TerminalLinkImageDownloader::dataArrived()
{
    if (failure_ || !reply_)
        return;
    const QByteArray chunk = reply_->readAll();
    receivedData_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    if (receivedData_.size() > maxImageBytes)
        fail({.kind = TerminalLinkImageDownloadError::Kind::tooLarge});
}

void TerminalLinkImageDownloader::finished()
{
    if (done_)
        return;
    done_ = true;
    resourceTimer_->stop();
    if (!failure_)
        dataArrived();
    Result result;
    if (failure_) {
        result = *failure_;
    } else if (reply_->error() != QNetworkReply::NoError) {
        result = TerminalLinkImageDownloadError{.kind = TerminalLinkImageDownloadError::Kind::transport,
                                                .message = reply_->errorString().toStdString()};
    } else {
        try {
            result = save();
        } catch (const std::exception& e) {
            result = TerminalLinkImageDownloadError{.kind = TerminalLinkImageDownloadError::Kind::transport,
                                                    .message = e.what()};
        }
    }
    reply_->deleteLater();
    reply_ = nullptr;
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [completion = std::move(completion_), result = std::move(result)]() mutable {
                           if (completion)
                               completion(std::move(result));
                       });
    deleteLater();
}

std::string TerminalLinkImageDownloader::rootFolder()
{
    std::string parent;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isDirectory(runtime)) {
        parent = std::string(runtime) + "/corvane";
    } else {
        makeParents(xdg::cacheHome());
        parent = xdg::cacheHome() + "/Corvane";
    }
    ensurePrivate(parent);
    const std::string root = parent + "/" + folderName;
    ensurePrivate(root);
    return root;
}

void TerminalLinkImageDownloader::prune(const std::string& root, double nowSeconds)
{
    DIR* directory = ::opendir(root.c_str());
    if (!directory)
        return;
    std::vector<std::string> old;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        const std::string path = root + "/" + name;
        if (::lstat(path.c_str(), &status) != 0)
            continue;
        if (static_cast<double>(status.st_mtime) < nowSeconds - pruneAgeSeconds)
            old.push_back(path);
    }
    ::closedir(directory);
    for (const auto& path : old) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

std::string TerminalLinkImageDownloader::fileName(const QUrl& url, const std::optional<std::string>& mimeType)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    std::string name = percentDecoded(path.mid(path.lastIndexOf('/') + 1));
    // Nothing that names another folder or no file at all.
    if (name.empty() || name == "/" || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos)
        name = "image";
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 < name.size();
    if (!hasExtension && mimeType) {
        std::string subtype = mimeType->substr(mimeType->rfind('/') + 1);
        if (subtype == "jpeg") {
            subtype = "jpg";
        } else {
            for (auto at = subtype.find("+xml"); at != std::string::npos; at = subtype.find("+xml"))
                subtype.erase(at, 4);
        }
        if (!subtype.empty())
            name += "." + subtype;
    }
    return name;
}

std::string TerminalLinkImageDownloader::save() const
{
    const std::string root = rootFolder();
    prune(root, static_cast<double>(std::time(nullptr)));
    const std::string folder = root + "/" + Uuid::random().toString();
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw std::runtime_error(folder + ": " + std::strerror(errno));
    const std::string file = folder + "/" + fileName(url_, mimeType_);
    if (const auto error = writePrivateFileAtomically(file, receivedData_); error != PrivateFileError::none)
        throw std::runtime_error(file + ": " + toString(error));
    return file;
}

} // namespace corvane
