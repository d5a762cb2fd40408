/*
 * Turns a preview request from the bridge into a call on the preview centre. The checks run from
 * the source tab to the payload, the epoch, the deadline and the kind of content, and the centre
 * is called last, so a request that is refused has asked nothing of it. Helpers throw Refused from
 * any depth, and handle catches it in one place. The short functions at the end supply the
 * workspace, the shared centre and the clock.
 */
#include "app/features/preview/TerminalPreviewToolService.h"

#include "app/features/preview/TerminalPreviewCenter.h"
#include "app/features/preview/TerminalPreviewLoader.h"
#include "app/features/preview/TerminalPreviewRequest.h"
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "common/Base64.h"
#include "common/Date.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace corvane::TerminalPreviewToolService {

namespace {

TerminalToolResponse answer(const TerminalToolRequest& request, std::int64_t snapshotSequence, bool ok)
{
    TerminalToolResponse response;
    response.id = request.id;
    response.action = request.action;
    response.ok = ok;
    response.snapshotSequence = snapshotSequence;
    if (!ok)
        response.error = L10n::string("preview.request_error");
    return response;
}

// Which check failed is not told: every refusal is this one answer, and changes nothing.
struct Refused {};

// A missing tab, text that is not a UUID and the id of no listed tab all end in Refused. The
// shared pointer keeps the session alive while the request is handled.
std::shared_ptr<TerminalSession> sourceTab(const TerminalToolRequest& request, TerminalWorkspace& workspace)
{
    const auto id = request.tab ? Uuid::parse(*request.tab) : std::nullopt;
    if (!id)
        throw Refused{};
    for (const auto& tab : workspace.tabs())
        if (tab->id == *id)
            return tab;
    throw Refused{};
}

void openImage(const TerminalPreviewRequest& preview, const TerminalSession& source, TerminalPreviewCenter& center)
{
    // Checked before decoding, so that an oversized text does not cost the memory of its decoded
    // form. 20,971,520 bytes take 27,962,028 characters with padding; the limit is 27,962,034.
    if (preview.image->size() > maxBase64Length)
        throw Refused{};
    const auto data = base64DecodeIgnoringUnknown(*preview.image);
    // The encoded limit lets a few bytes too many through, so the decoded size is checked by
    // itself.
    if (!data || data->empty() || data->size() > imageLimit)
        throw Refused{};
    EncodedImage image;
    try {
        // The picture is decoded before the centre is called, so bytes that are no image are
        // refused in the answer instead of failing later.
        image = TerminalPreviewLoader::normalizedPicture(*data);
    } catch (const std::exception&) {
        throw Refused{};
    }
    if (image.size.width <= 0 || image.size.height <= 0)
        throw Refused{};
    center.openImage(source, std::move(image), imageTitle(preview.title));
}

void openFile(const TerminalPreviewRequest& preview, const TerminalSession& source, TerminalPreviewCenter& center)
{
    // A remote tab's path names a file on another machine.
    if (source.executionContext().targetKind == TerminalExecutionTargetKind::ssh)
        throw Refused{};
    const auto& path = *preview.path;
    // A relative path has no folder to start from here. A NUL would end the string early in lstat,
    // which would then check another file than the one named.
    if (!path.starts_with('/') || path.find('\0') != std::string::npos)
        throw Refused{};
    // Works on the text alone: "/a/b/../c.md/" becomes "/a/c.md/", and the loop then drops the
    // final slash but keeps a lone "/".
    std::string standard = std::filesystem::path(path).lexically_normal().string();
    while (standard.size() > 1 && standard.ends_with('/'))
        standard.pop_back();
    if (!TerminalPreviewLoader::previewKind(standard))
        throw Refused{};
    struct stat status {};
    // lstat does not follow a link in the last component, so a link fails the regular file test
    // below even if its target would pass.
    if (::lstat(standard.c_str(), &status) != 0)
        throw Refused{};
    const std::size_t limit = TerminalPreviewLoader::isMarkdownPath(standard) ? markdownLimit : imageLimit;
    if (!S_ISREG(status.st_mode) || status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit)
        throw Refused{};
    center.open(source, standard, std::nullopt);
}

} // namespace

// A title that breaks a rule is dropped, not refused: the image still opens, with an empty title.
std::string imageTitle(const std::optional<std::string>& title)
{
    if (!title || title->empty() || !isValidUtf8(*title))
        return {};
    // Testing single bytes is enough because the text is valid UTF-8: the bytes of a longer
    // character are 0x80 or above and match none of these.
    const bool forbidden = std::any_of(title->begin(), title->end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || c == '/' || c == '\\';
    });
    // Counts characters as a reader sees them: "e" with a combining acute accent is three bytes
    // but one character.
    if (forbidden || text::graphemeCount(*title) > maxTitleCharacters)
        return {};
    return *title;
}

TerminalToolResponse handle(const TerminalToolRequest& request, TerminalWorkspace& workspace,
                            std::int64_t snapshotSequence, TerminalPreviewCenter& center, double now)
{
    try {
        const auto source = sourceTab(request, workspace);
        if (!request.previewRequest)
            throw Refused{};
        TerminalPreviewRequest preview;
        try {
            preview = TerminalPreviewRequest::fromJson(request.previewRequest->value);
        } catch (const std::exception&) {
            throw Refused{};
        }
        const auto& events = workspace.sessionRegistry.events();
        // A request without an epoch and a registry without events are refused like a mismatch, so
        // the epochs are compared only when both exist.
        if (!preview.uiEpoch || !events || *preview.uiEpoch != events->appEpoch())
            throw Refused{};
        const auto deadline = preview.deadlineMonotonic;
        // NaN makes both comparisons false and would pass them, hence the isfinite test. With now
        // at 100, a deadline above 100 and up to 160 is accepted.
        if (!deadline || !std::isfinite(*deadline) || *deadline <= now || *deadline > now + deadlineWindow)
            throw Refused{};
        // An absent close and a false one both fail this test, so "close": false beside a path
        // still opens the path.
        if (preview.close == true) {
            if (preview.path || preview.markdown || preview.image)
                throw Refused{};
            center.close(source->id);
        } else {
            const int kinds = int(preview.path.has_value()) + int(preview.markdown.has_value())
                              + int(preview.image.has_value());
            if (kinds != 1)
                throw Refused{};
            if (preview.markdown) {
                if (preview.markdown->size() > markdownLimit)
                    throw Refused{};
                center.open(*source, std::nullopt, *preview.markdown);
            } else if (preview.image) {
                openImage(preview, *source, center);
            } else {
                openFile(preview, *source, center);
            }
        }
        auto response = answer(request, snapshotSequence, true);
        response.tabID = source->id.toString();
        response.message = L10n::string("preview.accepted");
        return response;
    } catch (const Refused&) {
        return answer(request, snapshotSequence, false);
    }
}

TerminalToolServices::Service service(std::weak_ptr<TerminalWorkspace> workspace)
{
    return [workspace = std::move(workspace)](const TerminalToolRequest& request, std::int64_t sequence,
                                              const TerminalToolServices::Authorize&) {
        // The service holds the workspace weakly and does not prolong its life; the lock keeps it
        // alive for this one call.
        if (auto shown = workspace.lock())
            return handle(request, *shown, sequence);
        auto response = answer(request, sequence, false);
        response.error = L10n::string("tools.error.no_workspace");
        return response;
    };
}

TerminalToolResponse handle(const TerminalToolRequest& request, TerminalWorkspace& workspace,
                            std::int64_t snapshotSequence)
{
    return handle(request, workspace, snapshotSequence, TerminalPreviewCenter::shared(), monotonicSeconds());
}

} // namespace corvane::TerminalPreviewToolService
