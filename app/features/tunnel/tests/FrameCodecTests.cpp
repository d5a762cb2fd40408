// The application's writer and reader of tunnel frames: exact bytes written, lines read out of
// the terminal stream whole, split or mixed with other text, and the buffer limit.

#include "app/features/tunnel/SessionTunnelFrameCodec.h"
#include "common/Base64.h"

#include <gtest/gtest.h>

using namespace corvane;
using Message = SessionTunnelProtocolMessage;
using Decoder = SessionTunnelFrameCodec::Decoder;

namespace {

TEST(TunnelFrameCodec, encodingWritesTheKeysInOrderAndLeavesOutAbsentOnes)
{
    struct Case {
        Message message;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{.token = "abc", .type = "close", .channel = 7}, R"({"v":1,"token":"abc","type":"close","channel":7})"},
        {{.token = "abc", .type = "shutdown"}, R"({"v":1,"token":"abc","type":"shutdown"})"},
        {{.token = "abc", .type = "data", .channel = 4294967295u, .data = "a/b+=="},
         R"({"v":1,"token":"abc","type":"data","channel":4294967295,"data":"a\/b+=="})"},
        {{.version = 2, .token = "t", .type = "close", .channel = 0, .message = "say \"no\"\n\x01 é"},
         "{\"v\":2,\"token\":\"t\",\"type\":\"close\",\"channel\":0,\"message\":\"say \\\"no\\\"\\n\\u0001 é\"}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionTunnelFrameCodec::encode(c.message), c.expected + "\n");
        // What is written reads back as the same frame.
        Decoder decoder;
        const auto frames = decoder.feed(c.expected + "\n");
        ASSERT_EQ(frames.size(), 1u) << c.expected;
        EXPECT_EQ(frames[0], c.message);
    }
    EXPECT_FALSE(SessionTunnelFrameCodec::encode({.token = "t", .type = "x", .message = std::string("\xff")}));
}

TEST(TunnelFrameCodec, dataFramesMatchTheGeneralWriter)
{
    const std::string bytes = "\xff\xfe\xfd?>" + std::string(300, '\x3f');
    std::string fast;
    SessionTunnelFrameCodec::appendDataFrame(fast, "tok", 12, bytes);
    EXPECT_EQ(fast, SessionTunnelFrameCodec::encode(
                        {.token = "tok", .type = "data", .channel = 12, .data = base64Encode(bytes)}));
}

TEST(TunnelFrameCodec, linesDecodeOnlyWhenTheyAreExactlyOneFrame)
{
    struct Case {
        std::string line;
        std::optional<Message> expected;
    };
    const std::vector<Case> cases{
        {R"({"v":1,"token":"t","type":"ready"})", Message{.token = "t", .type = "ready"}},
        {R"(  {"type":"ready","token":"t","v":1,"extra":[1,{"x":2}]}  )", Message{.token = "t", .type = "ready"}},
        {R"({"v":2,"token":"other","type":"ready"})", Message{.version = 2, .token = "other", .type = "ready"}},
        {R"({"v":1,"token":"t","type":"data","channel":3,"data":"QQ\u003d\u003d"})",
         Message{.token = "t", .type = "data", .channel = 3, .data = "QQ=="}},
        {R"({"v":1,"token":"t","type":"data","channel":null,"data":null,"message":null})",
         Message{.token = "t", .type = "data"}},
        {R"({"v":1,"token":"t","type":"open","channel":4294967295})",
         Message{.token = "t", .type = "open", .channel = 4294967295u}},
        {R"({"v":1,"token":"t","type":"open","channel":-1})", std::nullopt},
        {R"({"v":1,"token":"t","type":"open","channel":4294967296})", std::nullopt},
        {R"({"v":1,"token":"t","type":"open","channel":1.5})", std::nullopt},
        {R"({"v":"1","token":"t","type":"ready"})", std::nullopt},
        {R"({"v":1,"type":"ready"})", std::nullopt},
        {R"({"v":1,"token":null,"type":"ready"})", std::nullopt},
        {R"({"v":1,"token":"t","type":"data","data":5})", std::nullopt},
        {R"(user@host:~$ {"v":1,"token":"t","type":"ready"})", std::nullopt},
        {R"({"v":1,"token":"t","type":"ready"} trailing)", std::nullopt},
        {R"([{"v":1,"token":"t","type":"ready"}])", std::nullopt},
        {"plain text", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decoder::decodeLine(c.line), c.expected) << c.line;
}

TEST(TunnelFrameCodec, theDecoderCutsLinesAcrossChunks)
{
    const std::string ready = R"({"v":1,"token":"t","type":"ready"})";
    Decoder decoder;
    // A frame split over two chunks comes once, with the chunk that brings its LF.
    EXPECT_TRUE(decoder.feed(ready.substr(0, 10)).empty());
    EXPECT_TRUE(decoder.feed("").empty());
    const auto split = decoder.feed(ready.substr(10) + "\r\n");
    ASSERT_EQ(split.size(), 1u);
    EXPECT_EQ(split[0].type, "ready");
    // Three whole frames and half of a fourth, with prompt lines and empty lines between.
    const auto three = decoder.feed("$ echo\r\n" + ready + "\n\n" + ready + "\r\n" + "prompt " + ready + "\n" + ready
                                    + "\n{\"v\":1,");
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(decoder.bufferedBytes(), 7u);
    const auto rest = decoder.feed(R"("token":"t","type":"pong"})"
                                   "\n");
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].type, "pong");
    EXPECT_EQ(decoder.bufferedBytes(), 0u);
}

TEST(TunnelFrameCodec, aBufferPastTheLimitIsDroppedAndReadingGoesOn)
{
    const std::string ready = R"({"v":1,"token":"t","type":"ready"})";
    const auto limit = SessionTunnelFrameCodec::maximumBufferedBytes;
    {
        // Exactly at the limit the chunk is processed.
        Decoder decoder;
        const std::string chunk = ready + "\n" + std::string(limit - ready.size() - 1, 'x');
        EXPECT_EQ(decoder.feed(chunk).size(), 1u);
    }
    Decoder decoder;
    EXPECT_TRUE(decoder.feed(std::string(limit - ready.size() - 1, 'x')).empty());
    // One byte more: nothing, not even the complete frame in the chunk.
    EXPECT_TRUE(decoder.feed("\n" + ready + "\nx").empty());
    EXPECT_EQ(decoder.bufferedBytes(), 0u);
    // The rest of the cut line fails alone; frames after its LF are read again.
    EXPECT_EQ(decoder.feed("tail of the long line\n" + ready + "\n").size(), 1u);
}

} // namespace
