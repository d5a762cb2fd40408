#pragma once

#include "app/features/ai/AIExplainError.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The three request families of the AI client; each streams its answer as server-sent events
// whose data lines carry one JSON chunk of the family's own shape.
enum class AIStreamFamily { anthropic, gemini, openAI };

// Splits a body into lines: LF, CR and CR LF end a line, also across pieces of the body.
class AILineSplitter {
public:
    void append(std::string_view bytes) { pending_.append(bytes); }
    // The next complete line, without its terminator; none until one is complete.
    [[nodiscard]] std::optional<std::string> nextLine();
    // After the body ended: the unterminated rest as a last line, if any.
    [[nodiscard]] std::optional<std::string> finish();
    // Bytes held that do not yet form a line.
    [[nodiscard]] std::size_t pendingSize() const { return pending_.size() - start_; }

private:
    std::string pending_;
    std::size_t start_ = 0;
    bool skipLineFeed_ = false;
};

// Decodes a streamed answer incrementally: append body bytes as they arrive, then take steps
// until one asks for more. Each non-empty piece of answer text comes out as its own step.
class AIStreamDecoder {
public:
    // The cap on the answer and on one unterminated line: a provider cannot make the client
    // hold an unbounded answer.
    static constexpr std::size_t defaultAnswerLimit = 1024 * 1024;
    static constexpr std::size_t defaultLineLimit = 8 * 1024 * 1024;

    struct Step {
        enum class Kind { needMore, piece, done, failed };
        Kind kind = Kind::needMore;
        std::string piece{};
        std::optional<AIClientError> error{};
    };

    explicit AIStreamDecoder(AIStreamFamily family, std::size_t answerLimit = defaultAnswerLimit,
                             std::size_t lineLimit = defaultLineLimit);

    void append(std::string_view bytes);
    // The body ended; the last line counts even without its terminator.
    void finish();
    // The next step. After done or failed every further call repeats it.
    [[nodiscard]] Step next();

    // Every piece so far, in order, untrimmed.
    [[nodiscard]] const std::string& answer() const { return answer_; }

    // The piece of text of one data payload, or a decoding failure.
    [[nodiscard]] static std::optional<std::string> pieceOfPayload(AIStreamFamily family, std::string_view payload);

private:
    [[nodiscard]] Step endOfAnswer();

    AIStreamFamily family_;
    std::size_t answerLimit_;
    std::size_t lineLimit_;
    AILineSplitter lines_;
    bool bodyEnded_ = false;
    std::optional<Step> final_{};
    std::string answer_{};
};

// Gathers the error body of a refused request: lines appended without separator until about
// 500 characters are held (the line that crosses the mark stays whole).
class AIErrorBodyCollector {
public:
    static constexpr std::size_t characterLimit = 500;

    // False once enough is held; the rest of the body is not needed.
    bool append(std::string_view bytes);
    // The text after the body ended.
    [[nodiscard]] std::string finish();

private:
    void take(const std::string& line);

    AILineSplitter lines_;
    std::string text_;
    std::size_t characters_ = 0;
    bool full_ = false;
};

namespace AIErrorBody {
// The "message" of a JSON body {"error": {"message": "..."}}, cut to 500 characters;
// the empty text for any other body.
[[nodiscard]] std::string message(std::string_view body);
} // namespace AIErrorBody

} // namespace corvane
