/*
 * Checks the values behind a file transfer's display: the progress fraction, and the phase,
 * activity and title of each kind of status. Expected titles are looked up through L10n like the
 * real ones, so the tests do not depend on the wording.
 */
#include "app/model/session/TerminalFileTransferStatus.h"

#include "app/model/L10n.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

TEST(TerminalFileTransferStatus, progressKeepsItsFractionWithinZeroAndOne)
{
    using Progress = TerminalFileTransferProgress;
    // NaN compares false with every number, so a plain range check can let it through; it has to
    // become 0. A missing fraction stays missing, as unknown progress is not the same as none.
    const std::pair<std::optional<double>, std::optional<double>> cases[] = {
        {1.7, 1.0},
        {-0.2, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {0.25, 0.25},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [given, kept] : cases)
        EXPECT_EQ(Progress::make(given).percent, kept) << given.value_or(-1);
}

TEST(TerminalFileTransferStatus, constructorsAndTitles)
{
    using Kind = TerminalFileTransferKind;
    using Phase = TerminalFileTransferPhase;
    using Progress = TerminalFileTransferProgress;
    using Status = TerminalFileTransferStatus;
    struct Case {
        Status status;
        Phase phase;
        bool active;
        std::string title;
    };
    // A failure's title is its reason when there is one. The last row is built field by field to
    // leave the reason out and reach the general text.
    const Case cases[] = {
        {Status::checkingRemote(Kind::upload), Phase::checkingRemote, true,
         L10n::string("file_transfer.upload.checking")},
        {Status::transferring(Kind::download), Phase::transferring, true,
         L10n::string("file_transfer.download.running")},
        {Status::completed(Kind::upload), Phase::completed, false, L10n::string("file_transfer.upload.completed")},
        {Status::failed(Kind::download, "no sz there"), Phase::failed, false, "no sz there"},
        {Status{.kind = Kind::upload, .phase = Phase::failed}, Phase::failed, false,
         L10n::string("file_transfer.upload.failed")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.phase, c.phase) << c.title;
        EXPECT_EQ(c.status.isActive(), c.active) << c.title;
        EXPECT_EQ(c.status.title(), c.title);
        // The comparison above would also hold if both sides were the bare key, so a title
        // starting with the key's prefix is ruled out here.
        EXPECT_NE(c.status.title().find("file_transfer."), 0u) << "the key has a text";
    }
    // A full bar at the end; a reason only on failure.
    EXPECT_EQ(Status::completed(Kind::download).progress, Progress::make(1.0));
    EXPECT_EQ(Status::failed(Kind::upload, "x").progress, std::nullopt);
    EXPECT_EQ(Status::transferring(Kind::upload).reason, std::nullopt);

    const auto a = Status::transferring(Kind::upload, Progress::make(0.5, "a.bin", "Bytes Sent: 1/2"));
    auto b = a;
    EXPECT_EQ(a, b);
    // Only the spacing differs and the fraction is the same, so the inequality can come from the
    // detail alone.
    b.progress->detail = "Bytes Sent: 1 / 2";
    EXPECT_NE(a, b) << "the detail counts";
}

} // namespace
} // namespace corvane
