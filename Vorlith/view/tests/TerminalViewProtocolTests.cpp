// The engine's protocols as a view wires them: Kitty graphics and sixel images in the drawn
// frame, their replies, Kitty keyboard flags and the OSC 5522 clipboard with its permission.
#include "Vorlith/view/tests/ViewTestSupport.h"

#include "Vorlith/unicode/Utf8.h"
#include "Vorlith/view/KittyPlaceholderDecoding.h"
#include "common/Base64.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <array>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

std::string rgb(int width, int height, std::array<uint8_t, 3> colour)
{
    std::string out;
    for (int i = 0; i < width * height; ++i)
        out.append(reinterpret_cast<const char*>(colour.data()), 3);
    return out;
}

std::string apc(const std::string& control, const std::string& data = {})
{
    return "\x1b_G" + control + (data.empty() ? "" : ";" + corvane::base64Encode(data)) + "\x1b\\";
}

std::string placeholder(std::initializer_list<uint32_t> diacritics = {})
{
    std::string text;
    appendUtf8(text, 0x10EEEE);
    for (const uint32_t d : diacritics)
        appendUtf8(text, d);
    return text;
}

// A 60x36 sixel image in one colour (six bands of six pixel rows).
std::string sixel(int r, int g, int b)
{
    std::string out = "\x1bPq\"1;1;60;36#1;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b);
    for (int band = 0; band < 6; ++band)
        out += "#1!60~-";
    return out + "\x1b\\";
}

class TerminalViewProtocolTest : public ViewFixture {
protected:
    void SetUp() override { makeView(40, 12); }

    void feed(std::string_view text)
    {
        view->feed(text);
        view->frameTick();
    }

    // The frame's colour at a pixel offset from a cell's top-left corner.
    QColor at(const QImage& frame, int col, int row, int dx, int dy)
    {
        const QSizeF cell = *view->cellDimension();
        const double scale = frame.devicePixelRatio();
        return frame.pixelColor(static_cast<int>((col * cell.width() + dx) * scale),
                                static_cast<int>((row * cell.height() + dy) * scale));
    }

    bool waitForReply(const std::string& reply)
    {
        return pumpUntil([&] { return delegate->sentText().find(reply) != std::string::npos; }, 10000);
    }
};

} // namespace

TEST_F(TerminalViewProtocolTest, kittyImagesAreAnsweredPlacedMovedAnimatedAndDeletedInTheFrame)
{
    const QColor black(0, 0, 0), green(0, 255, 0), red(255, 0, 0), blue(0, 0, 255);
    // The query a program waits for before it sends pictures.
    feed(apc("i=31,s=1,v=1,a=q,t=d,f=24", std::string(3, '\0')));
    ASSERT_TRUE(waitForReply("\x1b_Gi=31;OK\x1b\\")) << delegate->sentText();

    // Transmit and place at the cursor: row 1, column 2.
    feed("\x1b[2;3H" + apc("a=T,f=24,s=48,v=48,i=5,p=1,q=2", rgb(48, 48, {0, 255, 0})));
    QImage frame = view->captureFrame();
    EXPECT_EQ(at(frame, 2, 1, 24, 24), green);
    EXPECT_EQ(at(frame, 2, 1, 2, 2), green);
    EXPECT_EQ(at(frame, 30, 8, 2, 2), black);

    // The same placement put elsewhere moves.
    feed("\x1b[9;31H" + apc("a=p,i=5,p=1,q=2"));
    frame = view->captureFrame();
    EXPECT_EQ(at(frame, 2, 1, 24, 24), black);
    EXPECT_EQ(at(frame, 30, 8, 24, 24), green);

    // A second frame, made current, is what the placement shows.
    feed(apc("a=f,i=5,f=24,s=48,v=48,q=2", rgb(48, 48, {255, 0, 0})));
    feed(apc("a=a,i=5,c=2,q=2"));
    EXPECT_EQ(at(view->captureFrame(), 30, 8, 24, 24), red);

    // Deleted by id: gone from the frame.
    feed(apc("a=d,d=I,i=5,q=2"));
    EXPECT_EQ(at(view->captureFrame(), 30, 8, 24, 24), black);

    // A virtual placement drawn through Unicode placeholder cells in the image's colour (id 7).
    feed(apc("a=t,f=24,s=20,v=20,i=7,q=2", rgb(20, 20, {0, 0, 255})));
    feed(apc("a=p,i=7,U=1,c=2,r=1,q=2"));
    feed("\x1b[11;1H\x1b[38;5;7m" + placeholder({0x0305}) + placeholder() + "\x1b[39m");
    frame = view->captureFrame();
    const QSizeF cell = *view->cellDimension();
    EXPECT_EQ(at(frame, 0, 10, static_cast<int>(cell.width() / 2), static_cast<int>(cell.height() / 2)), blue);
    EXPECT_EQ(at(frame, 1, 10, static_cast<int>(cell.width() / 2), static_cast<int>(cell.height() / 2)), blue);
    EXPECT_EQ(at(frame, 3, 10, static_cast<int>(cell.width() / 2), static_cast<int>(cell.height() / 2)), black);
}

TEST_F(TerminalViewProtocolTest, aSixelImageIsDrawnInTheRowsAtTheCursor)
{
    feed("\x1b[3;5H" + sixel(100, 0, 0));
    const QImage frame = view->captureFrame();
    EXPECT_EQ(at(frame, 4, 2, 5, 5), QColor(255, 0, 0));
    EXPECT_EQ(at(frame, 4, 2, 55, 30), QColor(255, 0, 0));
    EXPECT_EQ(at(frame, 4, 2, 70, 5), QColor(0, 0, 0));
    EXPECT_EQ(at(frame, 0, 0, 2, 2), QColor(0, 0, 0));
}

TEST_F(TerminalViewProtocolTest, keysFollowTheFlagsAProgramPushes)
{
    const auto click = [&](Qt::Key key, const char* text) {
        delegate->sent.clear();
        QTest::sendKeyEvent(QTest::Press, view.get(), key, QString::fromUtf8(text), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, view.get(), key, QString::fromUtf8(text), Qt::NoModifier);
        return delegate->sentText();
    };
    EXPECT_EQ(click(Qt::Key_Escape, "\x1b"), "\x1b");
    feed("\x1b[>1u\x1b[?u");
    ASSERT_TRUE(waitForReply("\x1b[?1u"));
    EXPECT_EQ(click(Qt::Key_Escape, "\x1b"), "\x1b[27u");
    EXPECT_EQ(click(Qt::Key_A, "a"), "a");
    feed("\x1b[>8u");
    EXPECT_EQ(click(Qt::Key_A, "a"), "\x1b[97u");
    // Popping both restores the legacy bytes.
    feed("\x1b[<2u");
    EXPECT_EQ(click(Qt::Key_Escape, "\x1b"), "\x1b");
}

namespace {

// A host that allows both clipboards and answers each permission question when told to.
class ClipboardHost final : public TerminalViewDelegate {
public:
    void sizeChanged(TerminalView&, int64_t, int64_t) override {}
    void setTerminalTitle(TerminalView&, const std::string&) override {}
    void hostCurrentDirectoryUpdated(TerminalView&, const std::optional<std::string>&) override {}
    void send(TerminalView&, std::span<const uint8_t> data) override { sent.append(data.begin(), data.end()); }
    void requestOpenLink(TerminalView&, const std::string&, const std::map<std::string, std::string>&) override {}
    void clipboardCopy(TerminalView&, const std::vector<uint8_t>&) override {}
    KittyClipboardCapabilities kittyClipboardCapabilities(TerminalView&) override
    {
        return {KittyClipboardCapabilities::all};
    }
    void requestKittyClipboardPermission(TerminalView&, const KittyClipboardPermissionRequest& request,
                                         std::function<void(KittyClipboardPermissionResult)> completion) override
    {
        requests.push_back(request);
        pending.push_back(std::move(completion));
    }
    std::optional<KittyClipboardReadResult> kittyClipboardRead(TerminalView&, KittyClipboardLocation,
                                                               const std::string&) override
    {
        return readAnswer;
    }
    void answer(bool allow)
    {
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        completion(
            {allow ? KittyClipboardPermissionResult::Kind::allow : KittyClipboardPermissionResult::Kind::deny, false});
    }

    std::string sent;
    // The host's own answer to reads (none: the view reads the clipboard).
    std::optional<KittyClipboardReadResult> readAnswer;
    std::vector<KittyClipboardPermissionRequest> requests;
    std::vector<std::function<void(KittyClipboardPermissionResult)>> pending;
};

} // namespace

TEST(TerminalViewClipboardProtocolTest, programsReadAndWriteTheClipboardOnlyWithThePersonsPermission)
{
    application();
    TerminalOptions options;
    options.kittyClipboardPolicy.rawValue = KittyClipboardPolicy::all;
    auto view = std::make_unique<TerminalView>(nullptr, testFont(), options);
    auto host = std::make_shared<ClipboardHost>();
    view->setTerminalDelegate(host);
    view->show();
    const auto feed = [&](const std::string& body) {
        view->feed("\x1b]5522;" + body + "\x1b\\");
        view->frameTick();
    };
    const auto waitFor = [&](const std::string& text) {
        return pumpUntil([&] { return host->sent.find(text) != std::string::npos; }, 10000);
    };

    // A write asks first, then lands on the clipboard.
    feed("type=write:id=w1:name=" + corvane::base64Encode("test"));
    feed("type=wdata:mime=" + corvane::base64Encode("text/plain") + ";" + corvane::base64Encode("hello"));
    feed("type=wdata");
    ASSERT_TRUE(pumpUntil([&] { return host->pending.size() == 1; })) << host->sent;
    EXPECT_EQ(host->requests.back().direction, KittyClipboardPermissionDirection::write);
    EXPECT_EQ(host->requests.back().name, "test");
    EXPECT_EQ(host->requests.back().mimeTypes, (std::vector<std::string>{"text/plain"}));
    host->answer(true);
    ASSERT_TRUE(waitFor("type=write:status=DONE:id=w1")) << host->sent;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");

    // A read asks too; allowed, the data comes back.
    feed("type=read:id=r1;" + corvane::base64Encode("text/plain"));
    ASSERT_TRUE(pumpUntil([&] { return host->pending.size() == 1; })) << host->sent;
    EXPECT_EQ(host->requests.back().direction, KittyClipboardPermissionDirection::read);
    host->answer(true);
    ASSERT_TRUE(waitFor(corvane::base64Encode("hello"))) << host->sent;
    EXPECT_NE(host->sent.find("type=read:status=DONE:id=r1"), std::string::npos) << host->sent;

    // Denied: EPERM and no data.
    host->sent.clear();
    feed("type=read:id=r2;" + corvane::base64Encode("text/plain"));
    ASSERT_TRUE(pumpUntil([&] { return host->pending.size() == 1; })) << host->sent;
    host->answer(false);
    ASSERT_TRUE(waitFor("status=EPERM")) << host->sent;
    EXPECT_EQ(host->sent.find(corvane::base64Encode("hello")), std::string::npos);

    // Allowed, but the host itself answers busy or denied: the program is told so.
    for (const auto& [answer, status] : {std::pair{KittyClipboardReadResult::Kind::busy, "status=EBUSY"},
                                         std::pair{KittyClipboardReadResult::Kind::denied, "status=EPERM"}}) {
        host->sent.clear();
        host->readAnswer = KittyClipboardReadResult{answer, {}};
        feed("type=read:id=r3;" + corvane::base64Encode("text/plain"));
        ASSERT_TRUE(pumpUntil([&] { return host->pending.size() == 1; })) << host->sent;
        host->answer(true);
        ASSERT_TRUE(waitFor(status)) << host->sent;
        EXPECT_EQ(host->sent.find(corvane::base64Encode("hello")), std::string::npos) << status;
    }
}

namespace {

// What the window shows of the view: the backing store its paints went into.
QImage windowPixels(TerminalView& view) { return QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage(); }

} // namespace

// A change only to an image (the frame a placement shows) is painted into the window by the
// view's own frame, with no other screen change beside it.
TEST_F(TerminalViewProtocolTest, aShownFrameChangedAloneIsPaintedIntoTheWindow)
{
    const QColor green(0, 255, 0), red(255, 0, 0), blue(0, 0, 255);
    struct ChangeCase {
        const char* name;
        std::vector<std::string> sequences;
        QColor shown;
    };
    const std::vector<ChangeCase> cases = {
        {"another frame made current",
         {apc("a=f,i=5,f=24,s=48,v=48,q=2", rgb(48, 48, {255, 0, 0})), apc("a=a,i=5,c=2,q=2")},
         red},
        {"the current frame written over", {apc("a=f,i=5,r=1,f=24,X=1,s=48,v=48,q=2", rgb(48, 48, {0, 0, 255}))}, blue},
        {"a frame composed onto the current one",
         {apc("a=f,i=5,f=24,s=48,v=48,q=2", rgb(48, 48, {255, 0, 0})), apc("a=c,i=5,r=2,c=1,C=1,q=2")},
         red},
    };
    const auto settlesTo = [&](int col, int row, const QColor& colour) {
        return pumpUntil([&] { return at(windowPixels(*view), col, row, 24, 24) == colour; }, 5000);
    };
    // The window shown and its first paints over before anything is drawn.
    ASSERT_TRUE(pumpUntil([&] { return windowPixels(*view).size() == view->size(); }));
    pumpFor(300);
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        feed("\x1b[2J\x1b[2;3H" + apc("a=T,f=24,s=48,v=48,i=5,p=1,q=2", rgb(48, 48, {0, 255, 0})));
        ASSERT_TRUE(settlesTo(2, 1, green));
        // The placement moves; its new place is drawn before the image changes.
        feed("\x1b[7;21H" + apc("a=p,i=5,p=1,q=2"));
        ASSERT_TRUE(settlesTo(20, 6, green));
        EXPECT_NE(at(windowPixels(*view), 2, 1, 24, 24), green);
        for (const std::string& sequence : c.sequences)
            feed(sequence);
        EXPECT_TRUE(settlesTo(20, 6, c.shown)) << at(windowPixels(*view), 20, 6, 24, 24).name().toStdString();
        feed(apc("a=d,d=I,i=5,q=2"));
        EXPECT_TRUE(settlesTo(20, 6, QColor(0, 0, 0)));
    }
}

// The view's placeholder decoder, as both drawing paths use it: a bare cell continues the cell
// before it only while its colours carry the same image and placement ids in the same way.
TEST(KittyPlaceholderDecodingTest, aBareCellContinuesItsNeighbourOnlyWithTheSameColours)
{
    using Color = Attribute::Color;
    constexpr char32_t placeholder = 0x10EEEE;
    constexpr char32_t rowZero = 0x0305;
    constexpr char32_t columnTwo = 0x030E;
    Attribute first;
    first.fg = Color::ansi256(5);
    const auto start = decodeKittyPlaceholderCell(std::u32string{placeholder, rowZero, columnTwo}, first, 0, 0,
                                                  nullptr);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->imageId, 5u);
    EXPECT_EQ(start->placeholderCol, 2);

    struct Case {
        const char* name;
        Color foreground;
        std::optional<Color> underline;
        int64_t placeholderCol; // 3: continued, 0: started again at row 0, column 0
    };
    const Case cases[] = {
        {"same colours", Color::ansi256(5), std::nullopt, 3},
        {"the same id as a true colour", Color::trueColor(0, 0, 5), std::nullopt, 0},
        {"an underline colour of value 0", Color::ansi256(5), Color::ansi256(0), 0},
        {"another image", Color::ansi256(6), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Attribute next;
        next.fg = c.foreground;
        next.underlineColor = c.underline;
        const auto cell = decodeKittyPlaceholderCell(std::u32string{placeholder}, next, 0, 1, &*start);
        ASSERT_TRUE(cell) << c.name;
        EXPECT_EQ(cell->placeholderCol, c.placeholderCol) << c.name;
        EXPECT_EQ(cell->placeholderRow, 0) << c.name;
    }
}
