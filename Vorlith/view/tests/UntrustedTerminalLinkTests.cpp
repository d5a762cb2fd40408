/*
 * Checks how link text taken from terminal output is sorted into allow, confirm or deny, and how
 * it is resolved, displayed and put to the user. Tests that need real targets use a fixture that
 * fills a fresh temporary folder before each test, so files differ in name, content or mode and a
 * refusal can be tied to one of these. Expected links are built from the same folder by the same
 * helpers. The tests that change environment variables put them back at their end, because the
 * environment is shared by the whole process.
 */
#include "Vorlith/view/UntrustedLinkOpener.h"
#include "Vorlith/view/UntrustedTerminalLink.h"
#include "Vorlith/view/tests/ViewTestSupport.h"
#include "common/HostNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

using namespace vorlith;
using Decision = UntrustedTerminalLink::Decision;
using Reason = UntrustedTerminalLink::DenialReason;

namespace {

Decision decide(const std::string& text) { return UntrustedTerminalLink{text}.decision(); }

// Percent-encodes the path, so a space becomes %20 and the result can be compared as text with the
// link in a decision.
std::string fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
}

// A folder of local targets, each made the way a program could leave it.
class LinkTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The temporary path may itself run through a symbolic link. Allowed decisions carry the
        // resolved target, so expected links must start from a resolved root or equal files would
        // compare as different text. This has to come before the first write(), which builds its
        // paths from root.
        root = QDir(dir.path()).canonicalPath();
        write("notes.txt", "just text\n", 0644);
        write("run.sh", "#!/bin/sh\necho hi\n", 0755);
        write("noexec-script", "#!/usr/bin/env python3\nprint(1)\n", 0644);
        // Name and content say nothing here; only the owner's executable bit in 0700 can cause the
        // refusal.
        write("tool", "plain bytes\n", 0700);
        write("launcher.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\n", 0644);
        write("Thing.AppImage", "not really an image\n", 0644);
        // A one-byte content gives no hint of a type, so this file and the next must be recognised
        // by name.
        write("install.pkg", "x", 0644);
        write("open.command", "x", 0644);
        write("plain.sh", "echo no shebang\n", 0644);
        write("tool.deb", "!<arch>\ndebian-binary   ", 0644);
        QFile elf("/bin/true");
        ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
        // The copy has no extension and no executable bit, which leaves the leading bytes of the
        // program as the only sign of what it is.
        write("elf-copy", elf.read(64).toStdString(), 0644);
        ASSERT_TRUE(QDir(root).mkpath("folder"));
        // An empty folder that differs from "folder" only by its suffix.
        ASSERT_TRUE(QDir(root).mkpath("Viewer.app"));
        // QFile::link takes the existing target first and the new link's name second.
        ASSERT_TRUE(QFile::link(root + "/run.sh", root + "/link-to-script"));
        ASSERT_TRUE(QFile::link(root + "/notes.txt", root + "/link-to-notes"));
    }

    void write(const char* name, const std::string& content, mode_t mode)
    {
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The explicit size keeps zero bytes, which a program header contains; a plain C string
        // would end at the first one.
        file.write(content.data(), static_cast<qint64>(content.size()));
        file.close();
        // The mode is set explicitly because the one given at creation depends on the process
        // umask.
        ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), mode), 0);
    }

    [[nodiscard]] std::string path(const char* name) const { return (root + "/" + name).toStdString(); }
    [[nodiscard]] std::string url(const char* name) const { return fileUrl(root + "/" + name); }

    // Deletes the folder and its contents when the fixture is destroyed after each test.
    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST(UntrustedTerminalLinkTest, schemesAndMalformedTextsAreClassified)
{
    vorlith::testing::application();
    struct Case {
        std::string text;
        Decision expected;
    };
    // Allowed and confirmed rows expect the text back unchanged, so "HTTP" keeps its capitals. A
    // bare path such as /usr/share is malformed at this stage, since only resolvedLinkText turns
    // paths into file links. /dev/null exists but is no regular file or folder, and gets the same
    // reason as a missing path.
    const Case cases[] = {
        {"https://example.com/a?b=c", Decision::allow("https://example.com/a?b=c")},
        {"HTTP://example.com", Decision::allow("HTTP://example.com")},
        {"http:example", Decision::deny(Reason::invalidWebURL)},
        {"https://", Decision::deny(Reason::invalidWebURL)},
        {"ssh://host.example", Decision::confirm("ssh://host.example")},
        {"ftp://files.example/x", Decision::confirm("ftp://files.example/x")},
        {"myapp:open/thing", Decision::confirm("myapp:open/thing")},
        // Mail links ask first (mail clients may act on parameters).
        {"mailto:someone@example.com", Decision::confirm("mailto:someone@example.com")},
        {"mailto:", Decision::deny(Reason::malformedURL)},
        {"mailto:?subject=hi", Decision::deny(Reason::malformedURL)},
        {"", Decision::deny(Reason::malformedURL)},
        {"just words", Decision::deny(Reason::malformedURL)},
        {"/usr/share", Decision::deny(Reason::malformedURL)},
        {"https://exa\u200Bmple.com", Decision::deny(Reason::unsafeCharacters)},
        {"https://example.com/\u202Etxt.exe", Decision::deny(Reason::unsafeCharacters)},
        {"https://example.com/\nrm -rf", Decision::deny(Reason::unsafeCharacters)},
        {"https://example.com/\x7f", Decision::deny(Reason::unsafeCharacters)},
        {"file://otherhost/etc/hosts", Decision::deny(Reason::malformedURL)},
        {"file:///etc/hosts?x=1", Decision::deny(Reason::malformedURL)},
        {"file:///etc/hosts#top", Decision::deny(Reason::malformedURL)},
        {"file:///no/such/file/here", Decision::deny(Reason::inaccessibleFile)},
        {"file:///dev/null", Decision::deny(Reason::inaccessibleFile)},
    };
    for (const Case& c : cases) {
        const Decision got = decide(c.text);
        EXPECT_EQ(got, c.expected) << c.text << " -> kind " << static_cast<int>(got.kind) << " url " << got.url
                                   << " reason " << static_cast<int>(got.reason);
    }
}

TEST(UntrustedTerminalLinkTest, mailLinksLoseAttachmentParameters)
{
    // Parameter names match in either case, and the rest keep their order: of four parameters,
    // subject and body remain, joined by a single "&".
    EXPECT_EQ(decide("mailto:a@example.com?subject=Hi&attach=/etc/passwd&ATTACHMENT=%2Fhome&body=x"),
              Decision::confirm("mailto:a@example.com?subject=Hi&body=x"));
    // %61 is "a", so the name must be decoded before it is compared. With its only parameter gone,
    // the link loses the "?" too.
    EXPECT_EQ(decide("mailto:a@example.com?att%61ch=/etc/shadow"), Decision::confirm("mailto:a@example.com"));
    // Only names count; "attach" as a value stays.
    EXPECT_EQ(decide("mailto:a@example.com?subject=attach"), Decision::confirm("mailto:a@example.com?subject=attach"));
}

TEST_F(LinkTargets, localTargetsThatCanRunCodeAreRefused)
{
    struct Case {
        const char* name;
        // Holds the expected denial reason, so one table covers both outcomes.
        std::optional<Reason> refused; // none: allowed
    };
    const Case cases[] = {
        {"notes.txt", std::nullopt},
        {"folder", std::nullopt},
        {"link-to-notes", std::nullopt},
        {"run.sh", Reason::unsafeFile},        // executable bit
        {"tool", Reason::unsafeFile},          // executable bit, plain content
        {"noexec-script", Reason::unsafeFile}, // #! without the bit
        {"plain.sh", Reason::unsafeFile},      // a shell script by its type
        {"launcher.desktop", Reason::unsafeFile},
        {"Thing.AppImage", Reason::unsafeFile},
        {"install.pkg", Reason::unsafeFile},
        {"open.command", Reason::unsafeFile},
        {"tool.deb", Reason::unsafeFile},       // an installer
        {"elf-copy", Reason::unsafeFile},       // a program without the bit
        {"Viewer.app", Reason::unsafeFile},     // a bundle folder
        {"link-to-script", Reason::unsafeFile}, // resolved before the checks
        {"missing", Reason::inaccessibleFile},
    };
    for (const Case& c : cases) {
        const Decision got = decide(url(c.name));
        // Allowed rows compare just the kind, because the link in the decision can differ from the
        // one asked for: link-to-notes yields notes.txt.
        if (c.refused)
            EXPECT_EQ(got, Decision::deny(*c.refused)) << c.name;
        else
            EXPECT_EQ(got.kind, Decision::Kind::allow) << c.name;
    }
    // An allowed link opens the resolved target, and "localhost" in any case is this machine.
    EXPECT_EQ(decide(url("link-to-notes")), Decision::allow(url("notes.txt")));
    EXPECT_EQ(decide("file://LOCALHOST" + path("notes.txt")), Decision::allow(url("notes.txt")));
    // `ls --hyperlink` names this machine; any other host stays refused, a longer name included.
    for (const auto& name : corvane::hostNameCandidates()) {
        if (name.empty())
            continue;
        EXPECT_EQ(decide("file://" + name + path("notes.txt")), Decision::allow(url("notes.txt"))) << name;
        // The extra letter shows that the whole host is compared, not a prefix: "box" matches,
        // "boxx" does not.
        EXPECT_EQ(decide("file://" + name + "x" + path("notes.txt")), Decision::deny(Reason::malformedURL)) << name;
    }
}

TEST_F(LinkTargets, plainPathsResolveToFileLinksAndExplicitLinksStayAsTyped)
{
    const QByteArray oldHome = qgetenv("HOME");
    // Makes "~" stand for the fixture's folder. The checks below use EXPECT, which carries on
    // after a failure, so the restoring line is still reached.
    qputenv("HOME", QFile::encodeName(root));
    // The line and column suffix ":12:3" is dropped and "~" expanded, but only if the file exists.
    // The second argument marks an explicit link, whose text is left alone.
    EXPECT_EQ(resolvedLinkText("~/notes.txt:12:3", false), url("notes.txt"));
    EXPECT_EQ(resolvedLinkText("~/notes.txt:7", false), url("notes.txt"));
    EXPECT_EQ(resolvedLinkText(path("notes.txt"), false), url("notes.txt"));
    EXPECT_EQ(resolvedLinkText("~/notes.txt:12:3", true), "~/notes.txt:12:3");
    EXPECT_EQ(resolvedLinkText("~/missing.txt:3", false), "~/missing.txt:3");
    EXPECT_EQ(resolvedLinkText("https://example.com", false), "https://example.com");
    EXPECT_EQ(decide(resolvedLinkText("~/run.sh:1", false)), Decision::deny(Reason::unsafeFile));
    // The unresolved text stays a bare path with no scheme, hence malformed rather than
    // inaccessible.
    EXPECT_EQ(decide(resolvedLinkText("~/missing.txt:3", false)), Decision::deny(Reason::malformedURL));
    qputenv("HOME", oldHome);
}

TEST_F(LinkTargets, displayTextShowsResolvedPathsAndEscapesHiddenCharacters)
{
    EXPECT_EQ(linkDisplayText(url("link-to-notes")), path("notes.txt"));
    EXPECT_EQ(linkDisplayText("https://example.com/x"), "https://example.com/x");
    EXPECT_EQ(linkDisplayText("https://a\u200Bb/\u202Ec\nd"), "https://a\\u{200B}b/\\u{202E}c\\u{A}d");
    EXPECT_EQ(linkDisplayText(path("folder") + "/../notes.txt"), path("notes.txt"));
}

TEST(UntrustedTerminalLinkTest, confirmationNamesTheDesktopsHandler)
{
    vorlith::testing::application();
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile list(config.path() + "/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The decoy in the first section would win if sections were ignored. From the default list the
    // first entry is taken, and its ".desktop" ending is dropped.
    list.write("[Added Associations]\nx-scheme-handler/ssh=wrong.desktop;\n"
               "[Default Applications]\nx-scheme-handler/ssh=org.example.Shell.desktop;other.desktop;\n");
    // Closing flushes the list to disk before the lookup reads it.
    list.close();
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    EXPECT_EQ(defaultApplicationName("ssh://host"), "org.example.Shell");
    // No entry claims this scheme, so a general phrase takes the place of a name.
    EXPECT_EQ(defaultApplicationName("corvane-test-unclaimed:x"), "the default application");

    std::unique_ptr<LinkAlert> alert(makeLinkConfirmationAlert("ssh://host", linkDisplayText("ssh://host"), nullptr));
    EXPECT_EQ(alert->messageText(), "Open link from terminal output?");
    EXPECT_EQ(alert->informativeText(),
              "This link will open in org.example.Shell. Open it only if you trust the destination.");
    EXPECT_EQ(alert->linkText(), "ssh://host");
    // Return presses the default button: Cancel.
    EXPECT_EQ(alert->firstButton()->text(), "Cancel");
    EXPECT_TRUE(alert->firstButton()->isDefault());
    EXPECT_EQ(alert->secondButton()->text(), "Open Link");
    EXPECT_FALSE(alert->secondButton()->isDefault());
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed instead of being set to an empty string.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}
