#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolWaits.h"
#include "app/model/session/TerminalSessionRegistry.h"
#include "app/model/session/tests/SessionFixture.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/waits/TerminalWaitError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace corvane::testing;
namespace Waits = TerminalToolWaits;

class ToolWaits : public SessionTest {
protected:
    TerminalToolRequest request(const std::string& json)
    {
        return TerminalToolRequest::fromJson(Json::parse(json), toolJsonCoding);
    }

    // A wait_session request for output of `tab` past revision 0.
    TerminalToolRequest outputWait(const std::string& id, const std::string& owner, const Uuid& tab,
                                   double timeout = 30)
    {
        Json json = {{"id", id}, {"action", "wait_session"}, {"controlID", owner}};
        json["waitSpec"] = {{"condition", "outputChanged"},
                            {"after", registry.events()->cursor().toJson()},
                            {"tabID", tab.toString()},
                            {"revision", 0},
                            {"timeoutSeconds", timeout}};
        return TerminalToolRequest::fromJson(json, toolJsonCoding);
    }

    static std::optional<TerminalWaitError> refusal(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const Failure<TerminalWaitError>& e) {
            return e.error;
        }
        return std::nullopt;
    }

    TerminalSessionRegistry registry;
    const std::string owner = Uuid::random().toString();
};

TEST_F(ToolWaits, AWaitIsAnsweredUnderItsOwnIDWhenItEnds)
{
    auto session = makeSession();
    registry.registerSession(session, TerminalSessionLocation::mainWindow);
    const std::string id = Uuid::random().toString();
    EXPECT_FALSE(Waits::handle(outputWait(id, owner, session->id), &registry, 5));
    EXPECT_TRUE(Waits::finishedWaits(registry, 5).empty());
    session->noteOutputRevision(2);
    const auto answers = Waits::finishedWaits(registry, 6);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].id, id);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].action, "wait_session");
    EXPECT_EQ(answers[0].snapshotSequence, 6);
    ASSERT_TRUE(answers[0].waitResult);
    EXPECT_EQ(answers[0].waitResult->outcome, TerminalWaitOutcome::matched);
    EXPECT_EQ(answers[0].toJson(toolJsonCoding)["waitResult"]["outcome"], "matched");
}

TEST_F(ToolWaits, MalformedAndRefusedWaits)
{
    auto session = makeSession();
    registry.registerSession(session, TerminalSessionLocation::mainWindow);
    const std::string id = Uuid::random().toString();
    auto noOwner = outputWait(id, owner, session->id);
    noOwner.controlID.reset();
    EXPECT_EQ(refusal([&] { (void)Waits::handle(noOwner, &registry, 1); }), TerminalWaitError::invalidSpec);
    auto noSpec = outputWait(id, owner, session->id);
    noSpec.waitSpec.reset();
    EXPECT_EQ(refusal([&] { (void)Waits::handle(noSpec, &registry, 1); }), TerminalWaitError::invalidSpec);
    EXPECT_EQ(refusal([&] { (void)Waits::handle(outputWait(id, owner, session->id, 61), &registry, 1); }),
              TerminalWaitError::invalidSpec);
    EXPECT_EQ(refusal([&] { (void)Waits::handle(outputWait(id, owner, session->id), nullptr, 1); }),
              TerminalWaitError::invalidSpec);

    EXPECT_FALSE(refusal([&] { (void)Waits::handle(outputWait(id, owner, session->id), &registry, 1); }));
    EXPECT_EQ(refusal([&] { (void)Waits::handle(outputWait(id, owner, session->id), &registry, 1); }),
              TerminalWaitError::duplicateID);
    for (int i = 1; i < 16; ++i)
        (void)Waits::handle(outputWait(Uuid::random().toString(), owner, session->id), &registry, 1);
    EXPECT_EQ(
        refusal([&] { (void)Waits::handle(outputWait(Uuid::random().toString(), owner, session->id), &registry, 1); }),
        TerminalWaitError::capacityExceeded);
}

TEST_F(ToolWaits, CancellationsAnswerAtOnceAndEndOnlyTheOwnersWaits)
{
    auto session = makeSession();
    registry.registerSession(session, TerminalSessionLocation::mainWindow);
    const std::string other = Uuid::random().toString();
    const std::string mine = Uuid::random().toString();
    const std::string theirs = Uuid::random().toString();
    (void)Waits::handle(outputWait(mine, owner, session->id), &registry, 1);
    (void)Waits::handle(outputWait(theirs, other, session->id), &registry, 1);

    const auto unknown = Waits::handle(
        request(R"({"id":"c1","action":"cancel_wait","waitID":"nope","controlID":")" + owner + "\"}"), &registry, 2);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->ok);
    EXPECT_EQ(unknown->toJson(toolJsonCoding).size(), 7U) << "the envelope and the action only";
    EXPECT_EQ(refusal([&] { (void)Waits::handle(request(R"({"id":"c2","action":"cancel_wait"})"), &registry, 2); }),
              TerminalWaitError::invalidSpec);

    const auto all = Waits::handle(request(R"({"id":"c3","action":"cancel_all_waits","controlID":")" + owner + "\"}"),
                                   &registry, 2);
    ASSERT_TRUE(all);
    const auto answers = Waits::finishedWaits(registry, 3);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].id, mine);
    EXPECT_EQ(answers[0].waitResult->outcome, TerminalWaitOutcome::cancelled);
    EXPECT_TRUE(answers[0].ok);

    EXPECT_FALSE(Waits::handle(request(R"({"id":"x","action":"list_tabs"})"), &registry, 3));
    EXPECT_FALSE(Waits::handle(request(R"({"id":"x","action":"cancel_all_waits"})"), nullptr, 3))
        << "left to the dispatcher without a workspace";
}

TEST_F(ToolWaits, AZeroTimeoutEndsAtOnce)
{
    auto session = makeSession();
    registry.registerSession(session, TerminalSessionLocation::mainWindow);
    (void)Waits::handle(outputWait(Uuid::random().toString(), owner, session->id, 0), &registry, 1);
    const auto answers = Waits::finishedWaits(registry, 1);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].waitResult->outcome, TerminalWaitOutcome::timeout);
}

} // namespace
} // namespace corvane
