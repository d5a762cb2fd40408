/*
 * Sends whole preview requests to the tool service and checks both the answer and the document the
 * center then holds for the tab. send() fills in a valid epoch and deadline unless the case brings
 * its own, so a case can spoil one thing at a time. The center lives through a whole test, which
 * lets a refused request be checked against the preview accepted before it.
 */
#include "app/platform/images/tests/EncodedImages.h"
#include "app/features/preview/TerminalPreviewCenter.h"
#include "app/features/preview/TerminalPreviewToolService.h"

#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "common/Base64.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

std::string pngBase64() { return base64Encode(solidPicture(3, 3)); }

class PreviewToolService : public WorkspaceTest {
protected:
    PreviewToolService()
    {
        workspace = makeWorkspace();
        tab = workspace->openNewTab();
        // Opened last and therefore selected, which lets a test show that a preview for the first
        // tab leaves the selection alone.
        other = workspace->openNewTab();
        std::ofstream(file("notes.md")) << "# Notes";
        std::ofstream(file("NOTES.MD")) << "# Notes";
        std::ofstream(file("plain.txt")) << "text";
        // 3 MiB is over the markdown limit but allowed for an image, so the same size is refused
        // as big.md and accepted as big.png.
        std::ofstream(file("big.md")) << std::string(3 * 1024 * 1024, 'm');
        std::ofstream(file("big.png")) << std::string(3 * 1024 * 1024, 'p');
        fs::create_directories(file("folder.md"));
    }

    std::string file(const std::string& name) const { return (home.root() / name).string(); }

    // Without a tabID the request names the first tab. With withRecord false the request carries
    // no preview record at all, and the preview argument is unused.
    TerminalToolResponse send(Json preview, std::optional<std::string> tabID = std::nullopt, bool withRecord = true)
    {
        TerminalToolRequest request;
        request.id = "req-1";
        request.action = "preview";
        request.tab = tabID.value_or(tab->id.toString());
        if (withRecord) {
            // A key set to null counts as contained, so the "no epoch" case reaches the service as
            // null and isn't filled in here.
            if (!preview.contains("uiEpoch"))
                preview["uiEpoch"] = workspace->sessionRegistry.events()->appEpoch().toString();
            if (!preview.contains("deadlineMonotonic"))
                preview["deadlineMonotonic"] = now + 5;
            request.previewRequest = TerminalToolJsonObject{preview};
        }
        // The 7 is the snapshot sequence that the answer has to repeat. The time is passed in, so
        // deadlines are measured against the fixture's fixed clock.
        return TerminalPreviewToolService::handle(request, *workspace, 7, center, now);
    }

    bool accepted(Json preview) { return send(std::move(preview)).ok; }

    TerminalPreviewCenter center;
    // With this value, deadlines above 1000 and up to 1060 are accepted.
    double now = 1000;
    std::shared_ptr<TerminalWorkspace> workspace;
    std::shared_ptr<TerminalSession> tab;
    std::shared_ptr<TerminalSession> other;
};

} // namespace

TEST_F(PreviewToolService, anAcceptedRequestReplacesTheSourceTabsPreview)
{
    const auto response = send({{"markdown", "# Hello"}});
    ASSERT_TRUE(response.ok);
    EXPECT_EQ(response.id, "req-1");
    EXPECT_EQ(response.action, "preview");
    EXPECT_EQ(response.snapshotSequence, 7);
    EXPECT_EQ(response.tabID, tab->id.toString());
    EXPECT_EQ(response.message, L10n::string("preview.accepted"));
    EXPECT_FALSE(response.error);
    ASSERT_TRUE(center.document(tab->id));
    EXPECT_EQ(center.document(tab->id)->selectedText, "# Hello");
    EXPECT_FALSE(center.document(other->id));
    // The action never selects the tab.
    EXPECT_EQ(workspace->selectedID(), other->id);

    // The folder "sub" doesn't exist, so the path can't be opened as written. It is shortened to
    // notes.md first, and the document keeps the short form.
    ASSERT_TRUE(send({{"path", file("sub/../notes.md")}}).ok);
    EXPECT_EQ(center.document(tab->id)->path, file("notes.md"));
    ASSERT_TRUE(send({{"image", pngBase64()}, {"title", "chart"}}).ok);
    EXPECT_EQ(center.document(tab->id)->displayTitle(), "chart");
    EXPECT_EQ(decodedSize(center.document(tab->id)->providedImage.value_or("")), (ImageSize{3, 3}));
    // A title beside close is ignored and doesn't make the request ambiguous.
    ASSERT_TRUE(send({{"close", true}, {"title", "ignored"}}).ok);
    EXPECT_FALSE(center.document(tab->id));
}

TEST_F(PreviewToolService, everyFailedCheckIsTheSameRefusalAndChangesNothing)
{
    // This document is the marker for the whole test: after each refusal in the table it must
    // still be there with its text unchanged.
    ASSERT_TRUE(send({{"markdown", "kept"}}).ok);
    // Close and a path together are two instructions, so neither is carried out. The refusal still
    // carries the sequence, but no tab and no message.
    const auto refusal = send({{"close", true}, {"path", file("notes.md")}});
    EXPECT_FALSE(refusal.ok);
    EXPECT_EQ(refusal.error, L10n::string("preview.request_error"));
    EXPECT_FALSE(refusal.tabID);
    EXPECT_FALSE(refusal.message);
    EXPECT_EQ(refusal.snapshotSequence, 7);

    const std::string base64 = pngBase64();
    // Each row is wrong in one respect, and send() completes the rest. The deadline rows lie just
    // outside the range: 1000 is no longer in the future, and 1060.1 is over 60 seconds away.
    // "!!!!" holds no base64 characters, so nothing is left to decode.
    const struct {
        const char* what;
        Json preview;
    } refused[] = {
        {"close false alone", {{"close", false}}},
        {"nothing", Json::object()},
        {"two kinds", {{"markdown", "a"}, {"image", base64}}},
        {"no epoch", {{"uiEpoch", nullptr}, {"markdown", "a"}}},
        {"old epoch", {{"uiEpoch", Uuid::random().toString()}, {"markdown", "a"}}},
        {"deadline now", {{"deadlineMonotonic", now}, {"markdown", "a"}}},
        {"deadline far", {{"deadlineMonotonic", now + 60.1}, {"markdown", "a"}}},
        {"deadline past", {{"deadlineMonotonic", now - 1}, {"markdown", "a"}}},
        {"markdown over 2 MiB", {{"markdown", std::string(2'097'153, 'm')}}},
        {"base64 of nothing", {{"image", "!!!!"}}},
        {"not an image", {{"image", base64Encode("plain text")}}},
        {"base64 too long", {{"image", std::string(27'962'035, 'A')}}},
        {"relative path", {{"path", "notes.md"}}},
        {"folder", {{"path", file("folder.md")}}},
        {"text file", {{"path", file("plain.txt")}}},
        {"missing file", {{"path", file("gone.md")}}},
        {"markdown file over 2 MiB", {{"path", file("big.md")}}},
        {"wrong type", {{"markdown", 5}}},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(accepted(c.preview)) << c.what;
        // Stops the test here, because the next check reads through the document.
        ASSERT_TRUE(center.document(tab->id)) << c.what;
        EXPECT_EQ(center.document(tab->id)->selectedText, "kept") << c.what;
    }
    // The tab must be a well-formed id and also belong to an open tab; the third call has a good
    // tab but no preview record.
    EXPECT_FALSE(send({{"markdown", "a"}}, "not-a-uuid").ok);
    EXPECT_FALSE(send({{"markdown", "a"}}, Uuid::random().toString()).ok);
    EXPECT_FALSE(send({}, std::nullopt, false).ok);

    // A path means nothing for a tab whose shell runs on another machine.
    TerminalExecutionContext remote;
    remote.targetKind = TerminalExecutionTargetKind::ssh;
    tab->executionContext.set(remote);
    // The file exists on this machine, so only the tab's ssh target refuses it. Markdown brings
    // its content along and still works.
    EXPECT_FALSE(accepted({{"path", file("notes.md")}}));
    EXPECT_TRUE(accepted({{"markdown", "fine over ssh"}}));
}

TEST_F(PreviewToolService, limitsCountBytesAndTitlesAreKeptOnlyWhenClean)
{
    // Both values sit exactly on their limits: 60 seconds ahead and 2,097,152 bytes.
    EXPECT_TRUE(accepted({{"deadlineMonotonic", now + 60.0}, {"markdown", std::string(2'097'152, 'm')}}));
    // 2 MiB of bytes, fewer characters.
    std::string wide;
    // The character takes three bytes in UTF-8. The loop stops at 2,097,150 bytes, and "xx" fills
    // the last two. One more byte is refused although the text has only about 699,000 characters.
    while (wide.size() + 3 <= 2'097'152)
        wide += "\u20ac";
    wide += "xx";
    EXPECT_TRUE(accepted({{"markdown", wide}}));
    EXPECT_FALSE(accepted({{"markdown", wide + "x"}}));
    EXPECT_TRUE(accepted({{"path", file("NOTES.MD")}}));
    // The file holds no real picture. A path is accepted without decoding the image, unlike inline
    // image data, which must be one.
    EXPECT_TRUE(accepted({{"path", file("big.png")}}));

    // Characters outside the alphabet are skipped.
    std::string broken = pngBase64();
    broken.insert(8, "\n \t");
    EXPECT_TRUE(accepted({{"image", broken}}));

    // 119 letters and one two-byte character make 120 characters in 121 bytes. It is kept, while
    // 121 plain letters are not, so titles are counted in characters.
    const std::string title120 = std::string(119, 't') + "\u00e9";
    const struct {
        Json title;
        std::string kept;
    } titles[] = {
        {title120, title120}, {std::string(121, 't'), ""}, {"a/b", ""}, {"a\\b", ""}, {"tab\there", ""}, {"", ""},
        {nullptr, ""},
    };
    // An unusable title never refuses the request; the image is accepted and shown with an empty
    // title.
    for (const auto& t : titles) {
        Json preview{{"image", pngBase64()}};
        // The null row stands for a request without the key, so nothing is sent for it.
        if (!t.title.is_null())
            preview["title"] = t.title;
        ASSERT_TRUE(accepted(preview)) << t.title;
        EXPECT_EQ(center.document(tab->id)->displayTitle(), t.kept) << t.title;
    }
}
