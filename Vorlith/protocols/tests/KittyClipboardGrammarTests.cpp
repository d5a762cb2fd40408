/*
 * Pins down the clipboard protocol's text grammar in both directions: how metadata, payloads,
 * base64 runs, MIME types and word lists are read, and the exact bytes of the replies. Most tests
 * run tables of input and expected text, so a new rule usually needs just one more row. The tests
 * share no state, and each decoder row starts with a fresh decoder.
 */
#include "Vorlith/protocols/KittyClipboardMessages.h"
#include "common/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vorlith {
namespace {

std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// --- Metadata ---

struct ParseCase {
    const char* metadata;
    const char* expected; // "syntax", "value <op> <id>" or "valid <op> <loc> <id>|<mime>|<name>|<pw>"
};

// Flattens the three outcomes into one string, so that a table row can state the whole result. A
// syntax error carries no fields, while a bad value still reports its operation and id.
std::string describe(const KittyClipboardMetadata::ParseResult& result)
{
    if (std::holds_alternative<KittyClipboardMetadata::InvalidSyntax>(result))
        return "syntax";
    if (const auto* invalid = std::get_if<KittyClipboardMetadata::InvalidValue>(&result))
        return "value " + std::string(toString(invalid->operation)) + " " + invalid->id;
    const auto& m = std::get<KittyClipboardMetadata>(result);
    return "valid " + std::string(toString(m.operation)) + " "
           + (m.location == KittyClipboardLocation::primary ? "primary" : "standard") + " " + m.id + "|" + m.mime + "|"
           + m.name + "|" + m.password;
}

TEST(KittyClipboardGrammar, metadataParsesToExactlyThis)
{
    const std::string longId(600, 'a');
    const std::string bigValue(5464, 'Q'); // decodes to 4098 bytes
    // The rows show that unknown keys are ignored, a repeated id takes the last one, and an id
    // loses the characters outside its set. An empty item is refused, yet the id after it is still
    // picked up.
    const ParseCase cases[] = {
        {"type=read:id=a b/c?d", "valid read standard abcd|||"},
        {"type=READ", "syntax"},
        {"TYPE=read", "syntax"},
        {"", "syntax"},
        {"type=read:bogus=1", "valid read standard |||"},
        {"type=read:x", "value read "},
        {"type=read::id=1", "value read 1"},
        {"type=write:loc=clipboard:id=w", "value write w"},
        {"type=write:loc=", "valid write standard |||"},
        {"type=wdata:loc=primary:mime=dGV4dC9wbGFpbg==", "valid wdata primary |text/plain||"},
        {"type=wdata:mime=dGV4dC9wbGFpbg", "value wdata "},
        {"type=read:name=bmFtZQ==:pw=c2VjcmV0", "valid read standard ||name|secret"},
        {"type=read:pw=/w==", "value read "}, // 0xFF is not UTF-8
        {"type=read:id=1:id=2", "valid read standard 2|||"},
        {"type=walias:id=x_y.z+1-2", "valid walias standard x_y.z+1-2|||"},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(describe(KittyClipboardMetadata::parse(c.metadata)), c.expected) << c.metadata;
    // An overlong id is cut without an error: 600 characters go in and the first 512 come out.
    EXPECT_EQ(describe(KittyClipboardMetadata::parse("type=read:id=" + longId)),
              "valid read standard " + longId.substr(0, 512) + "|||");
    // 5,464 characters are 1,366 full quartets, so missing padding cannot be what refuses this
    // value.
    EXPECT_EQ(describe(KittyClipboardMetadata::parse("type=read:mime=" + bigValue)), "value read ");
}

TEST(KittyClipboardGrammar, splitTellsNoPayloadFromEmptyPayload)
{
    EXPECT_FALSE(KittyClipboardMessage::split("type=write").payload);
    EXPECT_EQ(KittyClipboardMessage::split("type=write;").payload, std::optional<std::string_view>(""));
    // The first semicolon alone separates; later ones belong to the payload.
    const auto message = KittyClipboardMessage::split("type=read;a;b");
    EXPECT_EQ(message.metadata, "type=read");
    EXPECT_EQ(message.payload, std::optional<std::string_view>("a;b"));
}

// --- Base64 ---

struct DecodeCase {
    std::vector<std::string> runs;
    size_t limit;
    KittyClipboardBase64Decoder::Result last;
    std::string decoded;
    // Compared only when the last result is not invalid, so its value in the invalid rows has no
    // effect.
    bool atBoundary;
};

TEST(KittyClipboardGrammar, decoderTakesRunsAndChecksEveryCharacter)
{
    using R = KittyClipboardBase64Decoder::Result;
    // A quartet may be spread over runs, and padding closes a quartet rather than the input, so
    // QQ==QQ== gives two bytes. QR== is refused because R leaves non-zero bits after the one byte.
    // The limit counts the total over all runs, and the bytes that crossed it stay in decoded.
    const DecodeCase cases[] = {
        {{"QUJD"}, 100, R::ok, "ABC", true},
        {{"QU", "JD"}, 100, R::ok, "ABC", true},
        {{"QQ==QQ=="}, 100, R::ok, "AA", true},
        {{"QUI="}, 100, R::ok, "AB", true},
        {{"QUJ"}, 100, R::ok, "", false},
        {{"QR=="}, 100, R::invalid, "", true},
        {{"Q==="}, 100, R::invalid, "", false},
        {{"QQ=A"}, 100, R::invalid, "", false},
        {{"QU JD"}, 100, R::invalid, "", false},
        {{"QUJD\n"}, 100, R::invalid, "ABC", true},
        {{"QUJDRA=="}, 3, R::tooLarge, "ABCD", true},
        {{"QUJD", "RA=="}, 3, R::tooLarge, "ABCD", true},
        {{"QUJD", ""}, 100, R::ok, "ABC", true},
    };
    for (const DecodeCase& c : cases) {
        KittyClipboardBase64Decoder decoder;
        R result = R::ok;
        for (const std::string& run : c.runs)
            result = decoder.decode(run, c.limit);
        EXPECT_EQ(result, c.last) << c.runs[0];
        EXPECT_EQ(text(decoder.decoded), c.decoded) << c.runs[0];
        if (result != R::invalid) {
            EXPECT_EQ(decoder.atQuartetBoundary(), c.atBoundary) << c.runs[0];
        }
    }
}

// --- MIME types, ids, words ---

TEST(KittyClipboardGrammar, mimeTypeRule)
{
    for (const char* valid : {"text/plain", "image/svg+xml", "application/vnd.a.b", "a/b", "X!#$&^_/y"})
        EXPECT_TRUE(isValidKittyClipboardMimeType(valid)) << valid;
    for (const char* invalid : {"a/", "/ab", "a/b/c", "text /plain", "ab", "text/plain;charset=utf-8", "tëxt/plain"})
        EXPECT_FALSE(isValidKittyClipboardMimeType(invalid)) << invalid;
    // The limit is on the whole type: 2 + 254 = 256 characters fail and 2 + 253 = 255 pass.
    EXPECT_FALSE(isValidKittyClipboardMimeType("a/" + std::string(254, 'b')));
    EXPECT_TRUE(isValidKittyClipboardMimeType("a/" + std::string(253, 'b')));
    EXPECT_EQ(lowerKittyClipboardMimeType("Text/PLAIN"), "text/plain");
}

TEST(KittyClipboardGrammar, wordsAreCutAtEveryWhitespaceByteAndTheWalkCanStop)
{
    const std::string input = " text/plain\t\timage/png\r\n\v\fa/b ";
    std::vector<std::string> words;
    forEachKittyClipboardWord({reinterpret_cast<const uint8_t*>(input.data()), input.size()}, [&](std::string_view w) {
        words.emplace_back(w);
        // Returning false after the second word ends the walk, so a/b is not delivered. The
        // doubled tab shows that neighbouring separators make no empty word.
        return words.size() < 2;
    });
    EXPECT_EQ(words, (std::vector<std::string>{"text/plain", "image/png"}));
}

// --- Replies ---

TEST(KittyClipboardGrammar, repliesAreFramedWithTheirItems)
{
    EXPECT_EQ(text(kittyClipboardReply(KittyClipboardOperation::write, KittyClipboardStatus::efbig, "7")),
              "\x1b]5522;type=write:status=EFBIG:id=7\x1b\\");
    // An empty id leaves out the whole id item instead of writing a bare id=.
    EXPECT_EQ(text(kittyClipboardReply(KittyClipboardOperation::read, KittyClipboardStatus::enosys, "")),
              "\x1b]5522;type=read:status=ENOSYS\x1b\\");
    // Even an empty list is sent as OK, DATA and DONE. Lg== is a single dot, which stands where a
    // MIME type would.
    EXPECT_EQ(text(kittyClipboardListReply({}, KittyClipboardLocation::standard, "q", "")),
              "\x1b]5522;type=read:status=OK:id=q\x1b\\"
              "\x1b]5522;type=read:status=DATA:id=q:mime=Lg==;\x1b\\"
              "\x1b]5522;type=read:status=DONE:id=q\x1b\\");
    EXPECT_EQ(text(kittyClipboardDataReply("", {{"text/plain", {}}})),
              "\x1b]5522;type=read:status=OK\x1b\\"
              "\x1b]5522;type=read:status=DATA:mime=dGV4dC9wbGFpbg==;\x1b\\"
              "\x1b]5522;type=read:status=DONE\x1b\\");
}

TEST(KittyClipboardGrammar, dataReplySlicesAt4096Bytes)
{
    const std::string reply = text(kittyClipboardDataReply("", {{"a/b", std::vector<uint8_t>(10000, 'x')}}));
    std::vector<size_t> slices;
    const std::string head = "type=read:status=DATA:mime=YS9i;";
    for (size_t at = reply.find(head); at != std::string::npos; at = reply.find(head, at + 1)) {
        // The payload runs from the end of the header to the escape byte that closes the packet.
        // Decoding each one by itself proves that every slice is complete base64.
        const size_t start = at + head.size();
        const auto slice = corvane::base64Decode(reply.substr(start, reply.find('\x1b', start) - start));
        ASSERT_TRUE(slice);
        slices.push_back(slice->size());
    }
    // 10,000 = 4,096 + 4,096 + 1,808, counted before encoding.
    EXPECT_EQ(slices, (std::vector<size_t>{4096, 4096, 1808}));
}

TEST(KittyClipboardGrammar, resolvedRepresentationsAddQualifyingAliases)
{
    KittyClipboardWriteContent content;
    content.representations = {{"text/plain", {'t'}}, {"image/png", {'p'}}};
    // Of the four aliases one survives. The first names a type that is already present, the third
    // repeats the second apart from case, and the last points at a type with no data. Targets
    // match without regard to case, so Text/Plain finds the bytes of text/plain.
    content.aliases = {{"TEXT/PLAIN", "image/png"},
                       {"text/x-note", "Text/Plain"},
                       {"text/x-NOTE", "image/png"},
                       {"text/x-orphan", "text/html"}};
    const auto resolved = content.resolvedRepresentations();
    const std::vector<KittyClipboardRepresentation> expected = {
        {"text/plain", {'t'}}, {"image/png", {'p'}}, {"text/x-note", {'t'}}};
    EXPECT_EQ(resolved, expected);
}

} // namespace
} // namespace vorlith
