/*
 * Checks URL parsing and encoding through tables of input and expected result, then through single
 * URLs whose parts are compared. Accepted text is compared after toString(), so one row covers
 * both the reading and the normalised form. The host table asks only whether a text is accepted.
 * The remaining tests cover file paths, query items, setting a path and the percent-encoding
 * functions.
 */
#include "app/platform/http/Url.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(Url, strictReadingNormalisesAsItIsWrittenOut)
{
    // Escapes of unreserved characters are decoded and the others get upper-case digits: "%41%7e"
    // becomes "A~", "%c3" becomes "%C3", while "%2F" stays, as a plain '/' would split the
    // segment. An empty port is dropped, but 443 is kept although it is the default for https.
    // "notes.md:12" passes because "notes.md" is a possible scheme; "12:30" fails because a scheme
    // cannot start with a digit and a relative first segment may not hold a ':'.
    const struct {
        const char* text;
        std::optional<std::string> written; // none: refused
    } cases[] = {
        {"HTTPS://Example.COM:443/x", "https://example.com:443/x"},
        {"http://a/%41%7e%7E%c3%a9b", "http://a/A~~%C3%A9b"},
        {"http://a/caf\xc3\xa9?q=\xc3\xa9#f\xc3\xa9", "http://a/caf%C3%A9?q=%C3%A9#f%C3%A9"},
        {"http://a/b[c]", "http://a/b[c]"},
        {"http://a:/x", "http://a/x"},
        {"http://u:p@h/x", "http://u:p@h/x"},
        {"http://a_b/", "http://a_b/"},
        {"http://[::1]:80/x", "http://[::1]:80/x"},
        {"http://h?", "http://h?"},
        {"http://h#", "http://h#"},
        {"http://a/%2e%2E", "http://a/.."},
        {"http://a/%2F", "http://a/%2F"},
        {"https://", "https://"},
        {"https:/nothing", "https:/nothing"},
        {"notes.md:12", "notes.md:12"},
        {"src/a:b", "src/a:b"},
        {"a:b/c", "a:b/c"},
        {"mailto:me@example.com", "mailto:me@example.com"},
        {"x-y+z.w:foo", "x-y+z.w:foo"},
        {"http://a/%zz", std::nullopt},
        {"http://a/ b", std::nullopt},
        {"http://a/x?y=a b", std::nullopt},
        {"http://a/{x}", std::nullopt},
        {"http://a/\x7f", std::nullopt},
        {"http://a:99999/x", std::nullopt},
        {"http://u@p@h/x", std::nullopt},
        {"http://a!b/", std::nullopt},
        {"http://exa%41mple.com/", std::nullopt},
        {"http://[::1x]/", std::nullopt},
        {"12:30", std::nullopt},
    };
    // A refused text becomes an empty optional, so acceptance and written form are checked in one
    // comparison, and the input is printed on a mismatch.
    for (const auto& c : cases) {
        const auto url = Url::parse(c.text);
        EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, c.written) << c.text;
    }
    // Tolerant reading encodes what strict reading refuses.
    EXPECT_EQ(Url::parse("file:///tmp/my dir/%zz", Url::Reading::tolerant)->toString(), "file:///tmp/my%20dir/%25zz");
}

// Host names read as the Qt URL parser reads them in strict mode (each case checked against
// it): labels of letters, digits, '-' and '_', text outside ASCII through its ACE form, IPv6
// with a zone and IPvFuture literals.
TEST(Url, hostsAreReadAsWebAddressParsersReadThem)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"https://a..b/", false},
        {"https://-a.com/", false},
        {"https://a-.com/", false},
        {"https://a.-b/", false},
        {"https://a~b/", false},
        {"https://.a/", false},
        {"https://a./", true},
        {"https://a../", false},
        {"https://./", false},
        {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com/", true},
        {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com/", false},
        {"https://xn--zz/", true},
        {"https://a--b/", true},
        {"http://-/", false},
        {"http://_/", true},
        {"http://1.2.3/", true},
        {"https://[v1.x]/", true},
        {"https://[V7.a:b]/", false},
        {"https://[v.x]/", false},
        {"https://[vz.x]/", false},
        {"https://[v1.]/", false},
        {"https://[v1.a~b!]/", true},
        {"https://[::ffff:1.2.3.4]/", true},
        {"https://[1:2]/", false},
        {"https://[::]/", true},
        {"https://[:::]/", false},
        {"https://[1::2::3]/", false},
        {"https://[12345::]/", false},
        {"https://[::1.2.3]/", false},
        {"https://[fe80::1%25eth0]/", true},
        {"https://[fe80::1%eth0]/", false},
        {"https://[fe80::1%25]/", false},
        {"https://exa\xc3"
         "\xa9"
         "mple.com/",
         true},
        {"https://-\xc3"
         "\xa4"
         ".com/",
         true},
        {"https://\xc3"
         "\xa4"
         "~b/",
         false},
        {"https://\xc3"
         "\xa4"
         "_b/",
         true},
        {"https://a..\xc3"
         "\xa4"
         "/",
         false},
        {"https://a\xe2"
         "\x80"
         "\x8b"
         "b/",
         true},
        {"https://\xd9"
         "\xa1"
         "\xd9"
         "\xa2"
         "/",
         true},
        {"https://\xc2"
         "\x80"
         "/",
         false},
        {"https://\xff"
         "/",
         false},
        {"https://\xc3"
         "\xa4"
         " b/",
         false},
    };
    // Only acceptance is compared; what the host is turned into is not looked at here.
    for (const auto& c : cases)
        EXPECT_EQ(Url::parse(c.text).has_value(), c.valid) << c.text;
}

TEST(Url, partsLocalFilesAndQueries)
{
    // value() throws on a refused text, so the test fails here and does not read from an empty
    // optional.
    const auto url = Url::parse("http://Host:8080/a%20b/c?x=1&y&z=%3D#top").value();
    EXPECT_EQ(url.scheme, "http");
    EXPECT_EQ(url.host, "host");
    EXPECT_EQ(url.port, 8080);
    EXPECT_EQ(url.decodedPath(), "/a b/c");
    // "y" without a '=' is an item with an empty value, and "%3D" stays encoded: decoding it is
    // left to the caller.
    EXPECT_EQ(url.queryItems(),
              (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"y", ""}, {"z", "%3D"}}));
    EXPECT_EQ(url.fragment, "top");

    // In a local path '%', '#' and '?' are ordinary characters. Unencoded, the last two would
    // begin a fragment or a query and cut the path short.
    const Url file = Url::fromLocalFile("/tmp/a b/caf\xc3\xa9%#?.txt");
    EXPECT_EQ(file.toString(), "file:///tmp/a%20b/caf%C3%A9%25%23%3F.txt");
    EXPECT_EQ(file.toLocalFile(), "/tmp/a b/caf\xc3\xa9%#?.txt");
    // Strict parsing of the written text has to give equal parts, not merely equal text.
    EXPECT_EQ(Url::parse(file.toString()), file);
    // The host of a file URL comes back as a leading "//host", so it is not lost from the path.
    EXPECT_EQ(Url::parse("file://host/x")->toLocalFile(), "//host/x");
    EXPECT_EQ(Url::parse("https://h/x")->toLocalFile(), "");

    // A path set as it is: one stray '%' makes every '%' literal.
    Url joined = url;
    // Each '%' here starts a valid sequence, so "%41" is read as an escape and becomes 'A'.
    joined.setPath("/a b/%41/\xc3\xa9");
    EXPECT_EQ(joined.path, "/a%20b/A/%C3%A9");
    // "%zz" is no escape, so the '%' of "%41" is encoded as well and gives "%2541".
    joined.setPath("/a b/%41/c%zz");
    EXPECT_EQ(joined.path, "/a%20b/%2541/c%25zz");
}

TEST(Url, percentEncodingKeepsOnlyWhatItIsTold)
{
    // With nothing to keep, even '/' and ':' are encoded, while '~' is unreserved and stays.
    EXPECT_EQ(percentEncoded("a b/c~\xc3\xa9&=:@!"), "a%20b%2Fc~%C3%A9%26%3D%3A%40%21");
    // The kept set lets '/', ':', '@', '!' and '$' through; the space is not in it and becomes
    // "%20".
    EXPECT_EQ(percentEncoded("gemini 2/pro:x@!$", "!$&'()*+,;=:@/"), "gemini%202/pro:x@!$");
    // "%zz" and the '%' at the very end are left as they are, and decoding goes on after them.
    EXPECT_EQ(percentDecoded("a%2Fb%zz%41%"), "a/b%zzA%");
    // Left plain, the '&' in the value would start another item when the query is split again.
    EXPECT_EQ(queryText({{"key", "k&y=1"}, {"alt", "sse"}}), "key=k%26y%3D1&alt=sse");
    EXPECT_EQ(queryText({}), "");
}
