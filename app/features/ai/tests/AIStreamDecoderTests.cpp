/*
 * Runs complete provider streams, error bodies and error texts through the AI client helpers and
 * compares the results with literal expectations. For the stream tests, decode() appends the body
 * part by part to one decoder and drain() pulls steps after each part, both filling a shared
 * Outcome. The table from cases() is replayed whole, cut in two at each position and byte by byte,
 * so the result must not depend on how the network slices the body. The remaining tests cover size
 * limits, the collecting and reading of error bodies, and the localized message with its hint for
 * each HTTP status.
 */
#include "app/features/ai/AIStreamDecoder.h"
#include "app/model/L10n.h"

#include <gtest/gtest.h>

using namespace corvane;
using Kind = AIStreamDecoder::Step::Kind;

namespace {

struct Outcome {
    std::vector<std::string> pieces;
    // needMore doubles as "not ended yet": drain() overwrites it only with a terminal kind, and
    // decode() tests it to know whether to go on.
    Kind end = Kind::needMore;
    std::optional<AIClientError> error;
    std::string answer;
};

// Pulls steps until the decoder wants more input or ends. The outcome is passed by reference and
// added to, so pieces from earlier parts stay in front of the new ones.
Outcome drain(AIStreamDecoder& decoder, Outcome& outcome)
{
    for (;;) {
        auto step = decoder.next();
        if (step.kind == Kind::piece) {
            outcome.pieces.push_back(step.piece);
            // One append can complete several data lines, each giving a piece, so the loop keeps
            // asking until a step is something other than a piece.
            continue;
        }
        if (step.kind != Kind::needMore) {
            outcome.end = step.kind;
            outcome.error = step.error;
        }
        break;
    }
    // Assigned, not appended: the decoder's answer already holds all text so far, and adding it
    // after each part would repeat the earlier pieces.
    outcome.answer = decoder.answer();
    return outcome;
}

// Feeds the body in the given pieces, then ends it.
Outcome decode(AIStreamFamily family, const std::vector<std::string>& parts, std::size_t limit = 1 << 20)
{
    AIStreamDecoder decoder(family, limit);
    Outcome outcome;
    for (const auto& part : parts) {
        decoder.append(part);
        drain(decoder, outcome);
        // After a terminal step the remaining parts are not appended, as a client would stop
        // reading; finish() is not called either.
        if (outcome.end != Kind::needMore)
            return outcome;
    }
    // Ending the input lets the decoder take a last line that has no newline and decide between
    // done and an empty answer, so a second drain is needed.
    decoder.finish();
    return drain(decoder, outcome);
}

struct Case {
    const char* name;
    AIStreamFamily family;
    std::string body;
    std::vector<std::string> pieces;
    Kind end;
    // Stays empty for the cases that end in done; a failed case names the exact error.
    std::optional<AIClientError> error = std::nullopt;
};

std::vector<Case> cases()
{
    using F = AIStreamFamily;
    // Expected when the stream ends with no text, or with only white space in it.
    const AIClientError empty(AIExplainError::emptyResponse);
    // The pieces follow data lines, not JSON fragments: a line whose two choices carry "status"
    // and "!" yields the single piece "status!", and Gemini's two candidates with a, b and c, d
    // yield "abcd". Text before a bad line is still delivered, so the error object case expects
    // "ok" and then a decoding failure. White space pieces are delivered too, yet the stream ends
    // as empty.
    return {
        {"openAIWithDone",
         F::openAI,
         "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\"git \"}}]}\n\n"
         ": keep-alive comment\n"
         "data:{\"choices\":[{\"delta\":{\"content\":\"status\"}},{\"delta\":{\"content\":\"!\"}}]}\r\n\r\n"
         "data: [DONE]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"after\"}}]}\n\n",
         {"git ", "status!"},
         Kind::done},
        {"doneWithBlanksAndCRLF",
         F::openAI,
         "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\r\n   data:[DONE]   \r\nignored",
         {"x"},
         Kind::done},
        {"bodyEndsWithoutDoneAndWithoutNewline",
         F::openAI,
         "data: {\"choices\":[{\"delta\":{\"content\":\" a\\n\"}}]}",
         {" a\n"},
         Kind::done},
        {"prefixInCapitalsOrWithoutColonIsSkipped",
         F::openAI,
         "DATA: {\"choices\":[{\"delta\":{\"content\":\"no\"}}]}\ndata {\"x\":1}\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\"yes\"}}]}\n",
         {"yes"},
         Kind::done},
        {"emptyChoicesGoOn",
         F::openAI,
         "data: {\"choices\":[]}\ndata: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n",
         {"ok"},
         Kind::done},
        {"errorObjectAsDataLineFailsDecoding",
         F::openAI,
         "data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\ndata: {\"error\":{\"message\":\"boom\"}}\n",
         {"ok"},
         Kind::failed,
         AIClientError::decoding()},
        {"jsonSpreadOverTwoDataLinesFails",
         F::openAI,
         "data: {\"choices\":\ndata: []}\n",
         {},
         Kind::failed,
         AIClientError::decoding()},
        {"wrongTypeFails",
         F::openAI,
         "data: {\"choices\":[{\"delta\":{\"content\":5}}]}\n",
         {},
         Kind::failed,
         AIClientError::decoding()},
        {"nullMembersCountAsAbsent",
         F::openAI,
         "data: {\"choices\":[{\"delta\":null},{\"delta\":{\"content\":null}},{\"delta\":{\"content\":\"z\"}}]}\n",
         {"z"},
         Kind::done},
        {"whiteSpacePiecesAloneAreEmpty",
         F::openAI,
         "data: {\"choices\":[{\"delta\":{\"content\":\"  \"}}]}\ndata: "
         "{\"choices\":[{\"delta\":{\"content\":\"\\n\"}}]}\n",
         {"  ", "\n"},
         Kind::failed,
         empty},
        {"anthropicDeltas",
         F::anthropic,
         "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"m\"}}\n\n"
         "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
         "\"delta\":{\"type\":\"text_delta\",\"text\":\"ls -la\"}}\n\n"
         "event: ping\ndata: {\"type\":\"ping\"}\n\n"
         "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n\n"
         "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
         {"ls -la"},
         Kind::done},
        {"anthropicWithoutText",
         F::anthropic,
         "data: {\"type\":\"message_start\"}\ndata: {\"type\":\"ping\"}\n"
         "data: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\"}}\n",
         {},
         Kind::failed,
         empty},
        {"geminiTwoCandidatesTwoParts",
         F::gemini,
         "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"a\"},{\"text\":\"b\"}],\"role\":\"model\"}},"
         "{\"content\":{\"parts\":[{\"text\":\"c\"},{\"inlineData\":{}},{\"text\":\"d\"}]}}]}\r\n\r\n",
         {"abcd"},
         Kind::done},
        {"geminiWithoutCandidatesFails",
         F::gemini,
         "data: {\"promptFeedback\":{}}\n",
         {},
         Kind::failed,
         AIClientError::decoding()},
        {"nothingAtAll", F::gemini, "", {}, Kind::failed, empty},
        {"invalidUtf8IsRepairedNotFatal",
         F::openAI,
         "data: {\"choices\":[{\"delta\":{\"content\":\"a\xff\"}}]}\n",
         {"a\xEF\xBF\xBD"},
         Kind::done},
    };
}

} // namespace

// The unsplit run is checked against the table first; the split runs are then compared with it, so
// a wrong expectation shows up once and not at each cut.
TEST(AIStreamDecoder, decodesEachFamilyWholeAndSplitAtEveryByte)
{
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto whole = decode(c.family, {c.body});
        EXPECT_EQ(whole.pieces, c.pieces);
        EXPECT_EQ(whole.end, c.end);
        EXPECT_EQ(whole.error, c.error);
        std::string joined;
        for (const auto& piece : c.pieces)
            joined += piece;
        // Holds for failed cases as well: the white space case ends in an error, but its answer is
        // still two blanks and a newline.
        EXPECT_EQ(whole.answer, joined) << "the answer is every piece in order, untrimmed";
        // Both ends are included, so a body of n bytes gives n + 1 cuts, the first and last with
        // an empty half. Some cuts fall inside "data:", between \r and \n, or inside a JSON
        // escape. ASSERT stops at the first bad cut instead of reporting hundreds.
        for (std::size_t at = 0; at <= c.body.size(); ++at) {
            const auto split = decode(c.family, {c.body.substr(0, at), c.body.substr(at)});
            ASSERT_EQ(split.pieces, whole.pieces) << "split at " << at;
            ASSERT_EQ(split.end, whole.end) << "split at " << at;
            ASSERT_EQ(split.error, whole.error) << "split at " << at;
        }
        // One byte per append is the hardest slicing: the decoder has to keep an unfinished line
        // over many calls that each return needMore.
        std::vector<std::string> bytes;
        for (char ch : c.body)
            bytes.emplace_back(1, ch);
        const auto byByte = decode(c.family, bytes);
        EXPECT_EQ(byByte.pieces, whole.pieces);
        EXPECT_EQ(byByte.end, whole.end);
    }
}

TEST(AIStreamDecoder, capsTheAnswerAndAnUnterminatedLine)
{
    // Two chunks of 600 make 1200 bytes of answer, exactly the limit passed below; the JSON around
    // the text does not count towards it.
    const std::string piece(600, 'x');
    const std::string chunk = "data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n";
    // Exactly at the cap is fine; one byte beyond fails and nothing more is delivered.
    auto atCap = decode(AIStreamFamily::openAI, {chunk, chunk}, 1200);
    EXPECT_EQ(atCap.end, Kind::done);
    // The single "y" would be byte 1201, so the third line fails and its piece is held back,
    // leaving the two already delivered.
    auto beyond = decode(AIStreamFamily::openAI,
                         {chunk, chunk, "data: {\"choices\":[{\"delta\":{\"content\":\"y\"}}]}\n"}, 1200);
    EXPECT_EQ(beyond.pieces.size(), 2u);
    EXPECT_EQ(beyond.end, Kind::failed);
    EXPECT_EQ(beyond.error, AIClientError(AIExplainError::responseTooLarge));

    // The third argument limits a line that has no newline yet. 106 bytes against 64 must fail at
    // once in next(); otherwise a body without line breaks could grow the buffer without end.
    AIStreamDecoder decoder(AIStreamFamily::openAI, 1 << 20, 64);
    decoder.append("data: " + std::string(100, 'a'));
    const auto step = decoder.next();
    EXPECT_EQ(step.kind, Kind::failed);
    EXPECT_EQ(step.error, AIClientError(AIExplainError::responseTooLarge));
    EXPECT_EQ(AIStreamDecoder::defaultAnswerLimit, 1024u * 1024u);
}

TEST(AIErrorBody, collectsLinesWithoutSeparatorUntilAboutFiveHundredCharacters)
{
    // The line breaks, including \r\n, vanish while the indentation stays, hence the two blanks
    // after the brace. The closing brace has no newline and is added only by finish().
    AIErrorBodyCollector three;
    EXPECT_TRUE(three.append("{\n  \"error\": \"bad\"\r\n"));
    EXPECT_TRUE(three.append("}"));
    EXPECT_EQ(three.finish(), "{  \"error\": \"bad\"}");

    AIErrorBodyCollector empty;
    EXPECT_EQ(empty.finish(), "");

    AIErrorBodyCollector long_;
    const std::string line(2000, 'e');
    EXPECT_TRUE(long_.append(line)); // no line break yet: nothing is complete
    // The newline completes the line of 2000 characters, which passes the mark, so append()
    // returns false to tell the caller to stop. "more" is in the same chunk but no longer
    // collected.
    EXPECT_FALSE(long_.append("\nmore\n")) << "the crossing line ends the read";
    EXPECT_EQ(long_.finish(), line) << "the line that crosses the mark stays whole";
}

TEST(AIErrorBody, messageOfTheErrorObjectOnly)
{
    EXPECT_EQ(AIErrorBody::message(R"({"error":{"message":"Invalid key","type":"auth"}})"), "Invalid key");
    // A message of 800 characters is cut to its first 500.
    EXPECT_EQ(AIErrorBody::message(R"({"error":{"message":")" + std::string(800, 'm') + "\"}}"), std::string(500, 'm'));
    // Valid JSON of another shape, a message that is not a string, plain text and an empty body
    // all give an empty message rather than an error.
    for (const char* other : {R"({"error":"text"})", R"({"message":"top"})", R"([1,2])", "plain text", "{}", "",
                              R"({"error":{"message":5}})"})
        EXPECT_EQ(AIErrorBody::message(other), "") << other;
}

TEST(AIExplainError, textsWithStatusHints)
{
    using E = AIExplainError;
    const auto withMessage = E::failedRequest(403, "Forbidden key").errorDescription();
    EXPECT_EQ(withMessage,
              L10n::format("ai_explain.error.request_failed_with_message", {std::int64_t{403}, "Forbidden key"}) + "\n"
                  + L10n::string("ai_explain.error.hint.auth"));
    // The comparison above builds its expectation with the same L10n calls, so it could also hold
    // if the number never reached the text; this looks for the number itself.
    EXPECT_NE(withMessage.find("403"), std::string::npos);
    // Without a server message the shorter text is used, and 418 has no hint, so no second line
    // follows.
    EXPECT_EQ(E::failedRequest(418, "").errorDescription(),
              L10n::format("ai_explain.error.request_failed", {std::int64_t{418}}));
    EXPECT_NE(E::failedRequest(418, " ").errorDescription().find("418"), std::string::npos);
    // Picks the edges of the server range: 500 and 599 get the hint, while 499 and 600 do not. A
    // null hint means that the text is the base line alone.
    const struct {
        int status;
        const char* hint;
    } hints[] = {{401, "auth"},   {404, "not_found"}, {429, "rate_limited"}, {500, "server"},
                 {599, "server"}, {499, nullptr},     {600, nullptr},        {400, nullptr}};
    for (const auto& h : hints) {
        const auto text = E::failedRequest(h.status, "m").errorDescription();
        const auto base = L10n::format("ai_explain.error.request_failed_with_message", {std::int64_t{h.status}, "m"});
        EXPECT_EQ(text, h.hint ? base + "\n" + L10n::string(std::string("ai_explain.error.hint.") + h.hint) : base)
            << h.status;
    }
    // An empty argument must still go through the format and give the same text as a direct call.
    EXPECT_EQ(E::missingKey("").errorDescription(), L10n::format("ai_explain.error.missing_api_key", {""}));
    for (auto c : {E::missingModel, E::missingBaseURL, E::invalidURL, E::invalidResponse, E::emptyResponse,
                   E::decodeFailed, E::insecureURL, E::responseTooLarge}) {
        const auto text = E(c).errorDescription();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("ai_explain."), std::string::npos) << "every key has its text: " << text;
    }
}
