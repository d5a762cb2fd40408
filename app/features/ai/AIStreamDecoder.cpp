/*
 * Turns the bytes of an AI response into answer text, or into an error message when the request
 * was refused. For an answer, bytes are split into lines, data lines are parsed as JSON in the
 * family's shape, and their text comes out step by step until a final step is stored and repeated.
 * Callers append bytes, draw steps until more input is needed, and call finish when the body ends.
 * Error bodies are either gathered line by line up to a limit or read whole for their JSON
 * message.
 */
#include "app/features/ai/AIStreamDecoder.h"

#include "runtime-core/text/UnicodeText.h"

#include <nlohmann/json.hpp>

namespace corvane {

using Json = nlohmann::json;

std::optional<std::string> AILineSplitter::nextLine()
{
    while (start_ < pending_.size()) {
        // A CR ends its line at once, without waiting to see whether an LF follows. The flag lets
        // a later call swallow that LF: "a\r" and then "\nb\n" give "a" and "b", with no empty
        // line between.
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (pending_[start_] == '\n') {
                ++start_;
                continue;
            }
        }
        const auto end = pending_.find_first_of("\r\n", start_);
        if (end == std::string::npos)
            break;
        std::string line = pending_.substr(start_, end - start_);
        skipLineFeed_ = pending_[end] == '\r';
        start_ = end + 1;
        return line;
    }
    // Keep the buffer small: drop what was consumed once it dominates.
    if (start_ > 0 && start_ * 2 >= pending_.size()) {
        pending_.erase(0, start_);
        start_ = 0;
    }
    return std::nullopt;
}

std::optional<std::string> AILineSplitter::finish()
{
    // Complete lines come first, so callers repeat finish until it returns none. This call also
    // consumes the LF of a split CR LF, which would otherwise be returned as a last line.
    if (auto line = nextLine())
        return line;
    if (start_ >= pending_.size())
        return std::nullopt;
    std::string rest = pending_.substr(start_);
    pending_.clear();
    start_ = 0;
    return rest;
}

namespace {

// A member that must be absent, null or of the given type; nullptr when absent or null.
// Throws when present with another type.
const Json* optionalMember(const Json& object, const char* name, Json::value_t type)
{
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return nullptr;
    if (found->type() != type)
        throw std::invalid_argument(name);
    return &*found;
}

const Json& requiredMember(const Json& object, const char* name, Json::value_t type)
{
    const Json* member = optionalMember(object, name, type);
    if (!member)
        throw std::invalid_argument(name);
    return *member;
}

void requireObject(const Json& value)
{
    if (!value.is_object())
        throw std::invalid_argument("object");
}

std::string anthropicPiece(const Json& chunk)
{
    requireObject(chunk);
    // Events without a delta or without text are normal and give an empty piece, which next()
    // skips; a member of the wrong type throws and fails the stream.
    const Json* delta = optionalMember(chunk, "delta", Json::value_t::object);
    if (!delta)
        return {};
    const Json* text = optionalMember(*delta, "text", Json::value_t::string);
    return text ? text->get<std::string>() : std::string();
}

std::string geminiPiece(const Json& chunk)
{
    requireObject(chunk);
    std::string piece;
    // Candidates, content and parts must all be present, while a part without text adds nothing.
    // Texts of several parts or candidates are joined in order.
    for (const auto& candidate : requiredMember(chunk, "candidates", Json::value_t::array)) {
        requireObject(candidate);
        const auto& content = requiredMember(candidate, "content", Json::value_t::object);
        for (const auto& part : requiredMember(content, "parts", Json::value_t::array)) {
            requireObject(part);
            if (const Json* text = optionalMember(part, "text", Json::value_t::string))
                piece += text->get_ref<const std::string&>();
        }
    }
    return piece;
}

std::string openAIPiece(const Json& chunk)
{
    requireObject(chunk);
    std::string piece;
    // An empty choices array gives an empty piece, but a missing one is a decoding failure.
    for (const auto& choice : requiredMember(chunk, "choices", Json::value_t::array)) {
        requireObject(choice);
        const Json* delta = optionalMember(choice, "delta", Json::value_t::object);
        if (!delta)
            continue;
        if (const Json* content = optionalMember(*delta, "content", Json::value_t::string))
            piece += content->get_ref<const std::string&>();
    }
    return piece;
}

} // namespace

std::optional<std::string> AIStreamDecoder::pieceOfPayload(AIStreamFamily family, std::string_view payload)
{
    try {
        const Json chunk = Json::parse(payload);
        switch (family) {
        case AIStreamFamily::anthropic: return anthropicPiece(chunk);
        case AIStreamFamily::gemini: return geminiPiece(chunk);
        case AIStreamFamily::openAI: return openAIPiece(chunk);
        }
    } catch (const std::exception&) {
        // Not JSON, or not the family's chunk: the caller fails the read.
    }
    return std::nullopt;
}

AIStreamDecoder::AIStreamDecoder(AIStreamFamily family, std::size_t answerLimit, std::size_t lineLimit)
    : family_(family), answerLimit_(answerLimit), lineLimit_(lineLimit)
{}

void AIStreamDecoder::append(std::string_view bytes)
{
    // Once the outcome is fixed or the body has ended, further bytes are dropped so that the
    // buffer cannot grow.
    if (!final_ && !bodyEnded_)
        lines_.append(bytes);
}

void AIStreamDecoder::finish() { bodyEnded_ = true; }

AIStreamDecoder::Step AIStreamDecoder::endOfAnswer()
{
    // An answer of nothing but whitespace counts as empty, even though its pieces were already
    // handed out as steps.
    if (text::trimmed(answer_).empty())
        final_ = Step{Step::Kind::failed, {}, AIClientError(AIExplainError::emptyResponse)};
    else
        final_ = Step{Step::Kind::done, {}, std::nullopt};
    return *final_;
}

AIStreamDecoder::Step AIStreamDecoder::next()
{
    if (final_)
        return *final_;
    for (;;) {
        auto raw = lines_.nextLine();
        // The unterminated last line goes through the same parsing as the others; the loop comes
        // back here until finish has nothing left.
        if (!raw && bodyEnded_)
            raw = lines_.finish();
        if (!raw) {
            if (bodyEnded_)
                return endOfAnswer();
            // Tested just when no complete line is waiting, so many short lines in one large
            // append do not trip it. Exactly lineLimit_ bytes are still accepted.
            if (lines_.pendingSize() > lineLimit_) {
                final_ = Step{Step::Kind::failed, {}, AIClientError(AIExplainError::responseTooLarge)};
                return *final_;
            }
            return Step{};
        }
        // Repair works on a whole line, so a multi-byte character split between two appends is
        // joined again before it is examined.
        const std::string line = text::repairedUtf8(*raw);
        const auto trimmedLine = text::trimmed(line);
        constexpr std::string_view prefix = "data:";
        // Blank lines and other event fields are skipped; the data lines alone carry text.
        if (!trimmedLine.starts_with(prefix))
            continue;
        const auto payload = text::trimmed(trimmedLine.substr(prefix.size()));
        if (payload.empty())
            continue;
        // Ends the answer without waiting for the body to end; later calls repeat the stored step.
        if (payload == "[DONE]")
            return endOfAnswer();
        auto piece = pieceOfPayload(family_, payload);
        if (!piece) {
            final_ = Step{Step::Kind::failed, {}, AIClientError::decoding()};
            return *final_;
        }
        if (piece->empty())
            continue;
        // Checked before appending, so answer_ never exceeds the limit. With a limit of 10 and 8
        // bytes held, a piece of 2 fits, while one of 3 fails the stream and is not delivered.
        if (answer_.size() + piece->size() > answerLimit_) {
            final_ = Step{Step::Kind::failed, {}, AIClientError(AIExplainError::responseTooLarge)};
            return *final_;
        }
        answer_ += *piece;
        return Step{Step::Kind::piece, std::move(*piece), std::nullopt};
    }
}

void AIErrorBodyCollector::take(const std::string& line)
{
    const std::string text = text::repairedUtf8(line);
    text_ += text;
    // Counts user-perceived characters, not bytes, so text in any script gets the same room.
    characters_ += text::graphemeCount(text);
    if (characters_ >= characterLimit)
        full_ = true;
}

bool AIErrorBodyCollector::append(std::string_view bytes)
{
    if (full_)
        return false;
    lines_.append(bytes);
    while (!full_) {
        const auto line = lines_.nextLine();
        if (!line)
            break;
        take(*line);
    }
    return !full_;
}

std::string AIErrorBodyCollector::finish()
{
    // Takes the remaining lines and the unterminated rest, unless the limit was already reached;
    // then the held text is returned as it is.
    while (!full_) {
        const auto line = lines_.finish();
        if (!line)
            break;
        take(*line);
    }
    return text_;
}

std::string AIErrorBody::message(std::string_view body)
{
    try {
        const Json json = Json::parse(body);
        if (!json.is_object())
            return {};
        const auto error = json.find("error");
        if (error == json.end() || !error->is_object())
            return {};
        const auto message = error->find("message");
        if (message == error->end() || !message->is_string())
            return {};
        // The cut falls between graphemes, so no character is split. An empty result makes
        // errorDescription use its wording without a message.
        return std::string(text::graphemePrefix(message->get_ref<const std::string&>(), 500));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace corvane
