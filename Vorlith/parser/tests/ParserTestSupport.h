/*
 * Turns parser callbacks into short strings in one shared vector, so a test can compare a whole
 * parse with a list of expected strings. Feeding CSI 1;2 m, for example, gives "csi  1,2 m", with
 * two spaces because the intermediates between them are empty. The DCS handler writes to the
 * terminal's own vector, so hook, put and unhook keep their place among the other events. Public
 * fields let a test steer the answers, and merged() evens out differences in how input was cut
 * into chunks.
 */
#pragma once

// A terminal stand-in that records what the parser asks of it, one event a line.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vorlith/parser/EscapeSequenceParser.h"

namespace vorlith::testing {

inline std::string bytesText(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// An empty list gives an empty string, and {4, 5} gives "4,5": the comma depends on out already
// holding text.
inline std::string parametersText(CsiParameters parameters)
{
    std::string out;
    for (std::int64_t v : parameters) {
        out += (out.empty() ? "" : ",") + std::to_string(v);
    }
    return out;
}

class RecordingTerminal;

class RecordingDcsHandler : public DcsHandler {
public:
    explicit RecordingDcsHandler(std::vector<std::string>& events) : events_(events) {}
    void hook(std::span<const std::uint8_t> intermediates, CsiParameters parameters, std::uint8_t finalByte) override
    {
        events_.push_back("hook " + bytesText(intermediates) + " " + parametersText(parameters) + " "
                          + std::string(1, static_cast<char>(finalByte)));
    }
    void put(std::span<const std::uint8_t> data) override { events_.push_back("put " + bytesText(data)); }
    void unhook() override { events_.push_back("unhook"); }

private:
    // Refers to the terminal's vector without owning it, so a handler must not be used after its
    // terminal is gone.
    std::vector<std::string>& events_;
};

class RecordingTerminal : public ParserHandler {
public:
    std::vector<std::string> events;
    bool silent = true;
    // Set to false to make dcsHandlerFor return null, which refuses the DCS.
    bool acceptDcs = true;
    int putbackClears = 0;
    // Sampled inside csiDispatch while parser is set, so after several sequences it holds the mask
    // seen at the last one.
    std::uint64_t lastColonMask = 0;
    EscapeSequenceParser* parser = nullptr; // for the colon mask
    // Optional hook that runs after the event is recorded, letting a test act in the middle of a
    // parse.
    std::function<void(std::uint8_t)> onEsc;

    void print(const std::uint8_t* bytes, std::size_t count) override
    {
        events.push_back("print " + std::string(bytes, bytes + count));
    }
    void execute(std::uint8_t code) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "exec %02X", code);
        events.emplace_back(text);
    }
    void escDispatch(std::span<const std::uint8_t> intermediates, std::uint8_t finalByte) override
    {
        events.push_back("esc " + bytesText(intermediates) + " " + std::string(1, static_cast<char>(finalByte)));
        if (onEsc) {
            onEsc(finalByte);
        }
    }
    void csiDispatch(std::uint8_t finalByte, CsiParameters parameters,
                     std::span<const std::uint8_t> intermediates) override
    {
        events.push_back("csi " + bytesText(intermediates) + " " + parametersText(parameters) + " "
                         + std::string(1, static_cast<char>(finalByte)));
        if (parser) {
            lastColonMask = parser->parsColonMask();
        }
    }
    void oscDispatch(std::int64_t code, std::span<const std::uint8_t> argument, std::uint8_t terminator,
                     EscapeSequenceParser& p) override
    {
        // A handler that takes the code leaves no "osc" event behind; what it did has to be
        // checked through the handler itself.
        if (p.runOscHandler(code, argument)) {
            return;
        }
        char term[8];
        std::snprintf(term, sizeof term, "%02X", terminator);
        events.push_back("osc " + std::to_string(code) + " " + bytesText(argument) + " " + term);
    }
    std::shared_ptr<DcsHandler> dcsHandlerFor(std::span<const std::uint8_t>, std::uint8_t, CsiParameters,
                                              EscapeSequenceParser&) override
    {
        return acceptDcs ? std::make_shared<RecordingDcsHandler>(events) : nullptr;
    }
    void apcDispatch(std::uint8_t selector, std::span<const std::uint8_t> rest) override
    {
        events.push_back("apc " + std::string(1, static_cast<char>(selector)) + " " + bytesText(rest));
    }
    bool silentLog() const override { return silent; }
    void clearPutbackBuffer() override { ++putbackClears; }
};

// A plain literal converts up to its first NUL, so input with a zero byte needs a string_view of
// explicit length.
inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Consecutive print runs and DCS puts joined, so that runs cut differently compare equal.
inline std::vector<std::string> merged(const std::vector<std::string>& events)
{
    std::vector<std::string> out;
    for (const std::string& e : events) {
        bool joined = false;
        for (std::string_view kind : {std::string_view("print "), std::string_view("put ")}) {
            // Compares with the last output entry, so longer runs collapse too: "print a", "print
            // b", "exec 0A", "print c" becomes "print ab", "exec 0A", "print c".
            if (e.starts_with(kind) && !out.empty() && out.back().starts_with(kind)) {
                out.back() += e.substr(kind.size());
                joined = true;
                break;
            }
        }
        if (!joined) {
            out.push_back(e);
        }
    }
    return out;
}

} // namespace vorlith::testing
