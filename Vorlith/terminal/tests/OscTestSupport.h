/*
 * Supplies a terminal whose host writes down what it is told. Bytes given to the fixture go
 * through the terminal, which calls back into the recorder; the recorder appends a readable line
 * to one list or reply bytes to one string. Tests take and clear these, so each take shows only
 * what happened since the previous one. Settings that shape the host's answers must be in place
 * before the input that asks for them is fed.
 */
#pragma once

#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace vorlith::testing {

// A host for the OSC families: records every call as a line of text and answers the queries
// with what a test sets.
class OscRecorder : public TerminalDelegate {
public:
    std::vector<std::string> calls;
    // Kept apart from the calls, so the order of a reply relative to a call is not recorded.
    std::string sent;

    bool trusted = true;
    // Unset makes a clipboard read return nothing, which is distinct from an empty clipboard.
    std::optional<std::vector<uint8_t>> clipboard;
    bool answersClipboardQueries = false;
    std::optional<TerminalColors> shownColors;

    // Successive replies run together, so a test sees the same text however the terminal splits
    // its sends.
    void send(Terminal&, Bytes data) override { sent.append(data.begin(), data.end()); }
    bool isChildTrusted(Terminal&) override { return trusted; }
    void hostCurrentDirectoryUpdated(Terminal& t) override
    {
        // The value is read from the terminal, so the line shows what the terminal holds at the
        // time of the call.
        calls.push_back("directory " + t.hostCurrentDirectory.value_or("<none>"));
    }
    void hostCurrentDocumentUpdated(Terminal& t) override
    {
        calls.push_back("document " + t.hostCurrentDocument.value_or("<none>"));
    }
    void clipboardCopy(Terminal&, const std::vector<uint8_t>& content) override
    {
        calls.push_back("copy " + std::string(content.begin(), content.end()));
    }
    std::optional<std::vector<uint8_t>> clipboardRead(Terminal&) override
    {
        calls.push_back("read");
        return clipboard;
    }
    // The query is recorded whichever answer the test has chosen.
    bool handleClipboardRead(Terminal&, const std::string& selection) override
    {
        calls.push_back("query " + selection);
        return answersClipboardQueries;
    }
    void notify(Terminal&, const std::string& title, const std::string& body) override
    {
        calls.push_back("notify " + title + "|" + body);
    }
    void progressReport(Terminal&, const ProgressReport& report) override
    {
        calls.push_back("progress " + std::to_string(static_cast<int>(report.state)) + " "
                        + (report.progress ? std::to_string(*report.progress) : "none"));
    }
    void colorChanged(Terminal&, std::optional<int64_t> idx) override
    {
        calls.push_back(idx ? "colorChanged " + std::to_string(*idx) : "colorChanged all");
    }
    void setForegroundColor(Terminal&, const Color& color) override
    {
        calls.push_back("foreground " + color.rgbSpec());
    }
    void setBackgroundColor(Terminal&, const Color& color) override
    {
        calls.push_back("background " + color.rgbSpec());
    }
    void setCursorColor(Terminal&, const std::optional<Color>& color) override
    {
        calls.push_back("cursor " + (color ? color->rgbSpec() : std::string("none")));
    }
    // Adds no line to the calls. Without colors set by the test, the qualified call uses the base
    // class's answer.
    TerminalColors queryColors(Terminal& t) override
    {
        return shownColors ? *shownColors : TerminalDelegate::queryColors(t);
    }
    void iTermContent(Terminal&, Bytes content) override
    {
        calls.push_back("iTermContent " + std::string(content.begin(), content.end()));
    }
    void placeEncodedImage(Terminal&, const std::vector<uint8_t>& data, ImageSizeRequest width,
                           ImageSizeRequest height, bool preserveAspectRatio) override
    {
        // Cells print as a bare number, so 10 cells by 50 percent with the ratio kept reads
        // "10x50% keep" after the data.
        const auto size = [](ImageSizeRequest r) {
            switch (r.kind) {
            case ImageSizeRequest::Kind::cells: return std::to_string(r.value);
            case ImageSizeRequest::Kind::pixels: return std::to_string(r.value) + "px";
            case ImageSizeRequest::Kind::percent: return std::to_string(r.value) + "%";
            // Built as a string because a lambda's deduced return type must be the same in every
            // return.
            case ImageSizeRequest::Kind::automatic: return std::string("auto");
            }
            return std::string();
        };
        calls.push_back("image " + std::string(data.begin(), data.end()) + " " + size(width) + "x" + size(height)
                        + (preserveAspectRatio ? " keep" : " stretch"));
    }
};

// A terminal with a recording host.
struct OscFixture {
    // Must stay above the terminal: members are initialized in declaration order, and the
    // terminal's constructor takes this pointer.
    std::shared_ptr<OscRecorder> host = std::make_shared<OscRecorder>();
    Terminal terminal;

    explicit OscFixture(TerminalOptions options = smallOptions(20, 5)) : terminal(host, std::move(options)) {}

    // The qualifier is needed because the plain name would find this member first.
    void feed(std::string_view bytes) { testing::feed(terminal, bytes); }
    // The calls and sent bytes since the last take.
    std::vector<std::string> takeCalls() { return std::exchange(host->calls, {}); }
    // Exchange hands back the old text and leaves an empty string, so nothing is reported twice.
    std::string takeSent() { return std::exchange(host->sent, {}); }
};

} // namespace vorlith::testing
