/*
 * Sends whole graphics commands to a terminal and compares the exact reply, the stored image ids
 * and the placements left behind. The table tests build a new fixture for each row, so ids, byte
 * totals and unfinished transfers do not carry over from one row to the next. Other tests run
 * several commands on one fixture, because replacement, chunking and eviction depend on what came
 * before.
 */
#include "Vorlith/protocols/tests/KittyGraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::apcReply;
using testing::b64;
using testing::feed;
using testing::KittyFixture;
using testing::solid;

// Four bytes, exactly one RGBA pixel, so it suits s=1,v=1 and is too short or too long for other
// sizes.
const std::string pixel = b64(solid(1, 1, {1, 2, 3, 4}));

struct ReplyCase {
    const char* name;
    std::string body;
    std::string reply; // without the APC framing; empty: nothing is sent
};

TEST(KittyGraphicsCommands, repliesToCommands)
{
    // A reply needs an id or number in the command; without one, even errors are silent. A 2×2 RGB
    // image takes 2 * 2 * 3 = 12 bytes: 11 are reported as missing data, 13 as invalid data. The
    // quota query asks for 2000 * 2000 * 4 = 16,000,000 bytes with a three-byte payload and gets
    // ENOMEM, so the size is checked before the amount of data.
    const ReplyCase cases[] = {
        {"transmit", "a=t,i=1,s=1,v=1;" + pixel, "Gi=1;OK"},
        {"transmit with placement id", "a=t,i=2,p=3,s=1,v=1;" + pixel, "Gi=2,p=3;OK"},
        {"id and number", "a=t,i=1,I=2,s=1,v=1;" + pixel,
         "Gi=1,I=2;EINVAL: image ID and number are mutually exclusive"},
        {"implicit id never replies", "a=t,s=1,v=1;" + pixel, ""},
        {"implicit id failure is silent", "a=t,s=1,v=1;!!", ""},
        {"q=1 hides OK", "a=t,i=3,q=1,s=1,v=1;" + pixel, ""},
        {"q=1 keeps errors", "a=t,i=3,q=1,s=1,v=1;!!", "Gi=3;EINVAL: invalid data"},
        {"q=2 hides errors", "a=t,i=3,q=2,s=1,v=1;!!", ""},
        {"unknown action", "a=x,i=1", "Gi=1;EINVAL: unsupported action"},
        {"unknown action unaddressed", "a=x", ""},
        {"put of nothing", "a=p,i=7", "Gi=7;ENOENT: image not found"},
        {"query needs an id", "a=q,I=5,s=1,v=1;" + pixel, "GI=5;EINVAL: image ID required"},
        {"query", "a=q,i=31,s=1,v=1;" + pixel, "Gi=31;OK"},
        {"query bad data", "a=q,i=31,s=2,v=1;" + pixel, "Gi=31;ENODATA: insufficient data"},
        {"white space in base64", "a=t,i=4,s=1,v=1;AQID BA==", "Gi=4;EINVAL: invalid data"},
        {"unsupported format", "a=t,i=4,f=8,s=1,v=1;" + pixel, "Gi=4;EINVAL: unsupported format"},
        {"dimensions required", "a=t,i=4,f=32;" + pixel, "Gi=4;EINVAL: dimensions required"},
        {"dimensions too large", "a=t,i=4,s=10001,v=1;" + pixel, "Gi=4;EINVAL: dimensions too large"},
        {"unsupported compression", "a=t,i=4,o=x,s=1,v=1;" + pixel, "Gi=4;EINVAL: unsupported format"},
        {"bad zlib", "a=t,i=4,o=z,s=1,v=1;" + pixel, "Gi=4;EINVAL: decompression failed"},
        {"file medium off by default", "a=t,t=f,i=4;" + b64("/etc/hostname"), "Gi=4;EINVAL: unsupported medium"},
        {"shared memory off by default", "a=t,t=s,i=4;" + b64("/x"), "Gi=4;EINVAL: unsupported medium"},
        {"rgb short by one byte", "a=t,i=5,f=24,s=2,v=2;" + b64(std::vector<uint8_t>(11, 9)),
         "Gi=5;ENODATA: insufficient data"},
        {"rgb one byte over", "a=t,i=5,f=24,s=2,v=2;" + b64(std::vector<uint8_t>(13, 9)), "Gi=5;EINVAL: invalid data"},
        {"bad png", "a=t,i=6,f=100;" + pixel, "Gi=6;EINVAL: invalid data"},
        {"query beyond the quota", "a=q,i=31,s=2000,v=2000;AAAA", "Gi=31;ENOMEM: out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KittyFixture f;
        // A silent case is compared with an empty string, not with an empty reply inside the APC
        // framing.
        EXPECT_EQ(f.apc(c.body), c.reply.empty() ? "" : apcReply(c.reply));
    }
}

TEST(KittyGraphicsCommands, eightBitRepliesUseC1Framing)
{
    KittyFixture f;
    f.terminal.cc.send8bit = true;
    // 0x9F and 0x9C are the one-byte forms of APC and ST. The first escape ends before the G
    // because G is not a hex digit.
    EXPECT_EQ(f.apc("a=p,i=7"), "\x9FGi=7;ENOENT: image not found\x9C");
}

TEST(KittyGraphicsCommands, implicitIdsNumbersAndReplacement)
{
    KittyFixture f;
    f.apc("a=t,s=1,v=1;" + pixel);
    f.apc("a=t,s=1,v=1;" + pixel);
    // Images sent without id or number are numbered from 0x80000000 upwards.
    EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{0x80000000u, 0x80000001u}));
    f.apc("a=d,d=A");
    // d=A frees images through their visible placements, and these two have none; the erase is
    // what empties the store. The next implicit id is then 0x80000000 again.
    feed(f.terminal, "\x1b[2J");
    f.apc("a=t,s=1,v=1;" + pixel);
    EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{0x80000000u}));

    KittyFixture n;
    EXPECT_EQ(n.apc("a=t,I=5,s=1,v=1;" + pixel), apcReply("Gi=1,I=5;OK"));
    EXPECT_EQ(n.apc("a=t,I=5,s=1,v=1;" + pixel), apcReply("Gi=2,I=5;OK"));
    // Sending the same number twice makes two images, and the number then refers to the newer one,
    // so the put below shows image 2.
    EXPECT_EQ(n.store().imageNumbers.at(5), 2u);
    EXPECT_EQ(n.apc("a=p,I=5"), apcReply("Gi=2,I=5;OK"));

    KittyFixture r;
    r.transmit(9, 1, 1);
    r.apc("a=p,i=9,q=2");
    // Copied before the second transfer, which replaces what is stored under id 9.
    const uint64_t before = r.store().imagesById.at(9).contentGeneration;
    ASSERT_EQ(r.placements().size(), 1u);
    r.transmit(9, 1, 1);
    // Sending an id again drops its placements and raises the content generation, even though the
    // size is unchanged. The total stays at 4 bytes, so the old data is no longer counted.
    EXPECT_TRUE(r.placements().empty());
    EXPECT_GT(r.store().imagesById.at(9).contentGeneration, before);
    EXPECT_EQ(r.store().totalImageBytes, 4);
}

TEST(KittyGraphicsCommands, chunkedTransfers)
{
    const std::string data = b64(solid(2, 2, {9, 8, 7, 255}));
    // 16 bytes make 24 base64 characters; the slices below rely on that length and cut at
    // multiples of four.
    ASSERT_EQ(data.size(), 24u);
    {
        KittyFixture f;
        EXPECT_EQ(f.apc("a=T,i=5,s=2,v=2,m=1;" + data.substr(0, 8)), "");
        // The id comes from the first chunk, so i=77 is ignored here. The q=2 of the last chunk
        // does count and silences the reply.
        EXPECT_EQ(f.apc("m=1,i=77;" + data.substr(8, 8)), "");
        EXPECT_EQ(f.apc("m=0,q=2;" + data.substr(16)), "");
        EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{5}));
        EXPECT_EQ(f.placements().size(), 1u);
        EXPECT_EQ(*f.store().imagesById.at(5).payload.bytes, solid(2, 2, {9, 8, 7, 255}));
    }
    {
        // A delete between the chunks drops the transfer; the last chunk then runs alone.
        KittyFixture f;
        f.apc("a=t,i=5,s=2,v=2,m=1;" + data.substr(0, 8));
        f.apc("a=d");
        EXPECT_EQ(f.apc("a=t,i=6,s=1,v=1;" + pixel), apcReply("Gi=6;OK"));
        EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{6}));
    }
    {
        // A put in between is taken as the final chunk of the transfer.
        KittyFixture f;
        f.transmit(9, 1, 1);
        // The first command already carries the complete data but says m=1, so the image is not
        // stored until another command ends the transfer.
        f.apc("a=t,i=5,s=2,v=2,m=1;" + data);
        // The reply names image 5, and image 9 is not placed: the put served as the end of the
        // transfer and nothing more.
        EXPECT_EQ(f.apc("a=p,i=9"), apcReply("Gi=5;OK"));
        EXPECT_TRUE(f.placements().empty());
        EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{5, 9}));
    }
}

TEST(KittyGraphicsCommands, switchedOffByAZeroLimit)
{
    // The third argument is the image byte limit. With zero, even a command that names an id gets
    // no reply.
    KittyFixture f(80, 24, 0);
    EXPECT_EQ(f.apc("a=t,i=1,s=1,v=1;" + pixel), "");
    EXPECT_TRUE(f.imageIds().empty());
}

TEST(KittyGraphicsCommands, deleteModes)
{
    struct DeleteCase {
        const char* name;
        std::string command;
        std::vector<uint32_t> images; // left afterwards
        size_t placements;            // left afterwards
    };
    // Images 1-3 placed at (0,0), (10,0), (0,5) as 2×2 cells; image 4 stored only.
    const DeleteCase cases[] = {
        {"all visible", "a=d,d=a", {1, 2, 3, 4}, 0},
        {"all visible and free", "a=d,d=A", {4}, 0},
        {"by id keeps the image", "a=d,d=i,i=2", {1, 2, 3, 4}, 2},
        {"by id frees it", "a=d,d=I,i=2", {1, 3, 4}, 2},
        {"at a cell", "a=d,d=P,x=11,y=2", {1, 3, 4}, 2},
        {"cell with another z", "a=d,d=q,x=11,y=2,z=3", {1, 2, 3, 4}, 3},
        {"column", "a=d,d=X,x=2", {2, 4}, 1},
        {"row", "a=d,d=Y,y=6", {1, 2, 4}, 2},
        {"bad range", "a=d,d=r,x=10,y=5", {1, 2, 3, 4}, 3},
        {"range frees unplaced too", "a=d,d=R,x=0,y=2", {3, 4}, 1},
        {"z index", "a=d,d=Z,z=0", {4}, 0},
        {"unknown letter", "a=d,d=e", {1, 2, 3, 4}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KittyFixture f;
        for (uint32_t id = 1; id <= 4; ++id)
            f.transmit(id, 2, 2);
        // Cursor addresses count from 1, so this is cell (0,0), and the next two are (10,0) and
        // (0,5). The explicit c=2,r=2 fixes the size in cells whatever the pixel size.
        feed(f.terminal, "\x1b[1;1H");
        f.apc("a=p,i=1,c=2,r=2,C=1,q=2");
        feed(f.terminal, "\x1b[1;11H");
        f.apc("a=p,i=2,c=2,r=2,C=1,q=2");
        feed(f.terminal, "\x1b[6;1H");
        f.apc("a=p,i=3,c=2,r=2,C=1,q=2");
        // A delete sends no reply.
        EXPECT_EQ(f.apc(c.command), "");
        EXPECT_EQ(f.imageIds(), c.images);
        EXPECT_EQ(f.placements().size(), c.placements);
    }
}

TEST(KittyGraphicsStore, evictionUnderTheQuota)
{
    {
        // An unplaced image makes room for a new one.
        KittyFixture f(80, 24, 100);
        f.transmit(1, 4, 4); // 64 bytes
        // 64 + 64 = 128 is over 100, so both cannot stay.
        EXPECT_EQ(f.apc("a=t,i=2,s=4,v=4;" + b64(solid(4, 4, {1, 1, 1, 1}))), apcReply("Gi=2;OK"));
        EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{2}));
        EXPECT_EQ(f.store().totalImageBytes, 64);
    }
    {
        // Transient goes first even when placed; an unplaced older image is kept.
        KittyFixture f(80, 24, 100);
        f.transmit(1, 4, 2);         // 32 bytes, unplaced
        f.transmit(2, 3, 2, ",N=1"); // 24 bytes, transient
        f.apc("a=p,i=2,q=2");
        f.transmit(4, 6, 2); // 48 bytes: 104 in all, one image must go
        EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{1, 4}));
        // Dropping the 24 transient bytes leaves 32 + 48 = 80.
        EXPECT_LE(f.store().totalImageBytes, 100);
    }
    {
        // A single image above the limit is refused and evicts nothing.
        KittyFixture f(80, 24, 100);
        f.transmit(1, 4, 4);
        // 6 * 5 * 4 = 120 bytes cannot fit even in an empty store, so image 1 is left alone.
        EXPECT_EQ(f.apc("a=t,i=2,s=6,v=5;" + b64(solid(6, 5, {1, 1, 1, 1}))), apcReply("Gi=2;ENOMEM: out of memory"));
        EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{1}));
    }
}

TEST(KittyGraphicsStore, generationSkipsZeroWhenItWraps)
{
    KittyFixture f;
    KittyGraphics& g = f.graphics();
    // bumpGeneration returns the stored value and then advances it. After UINT64_MAX the counter
    // would wrap to 0, which is skipped, so the next value handed out is 1.
    g.state().nextGeneration = UINT64_MAX;
    EXPECT_EQ(g.bumpGeneration(), UINT64_MAX);
    EXPECT_EQ(g.bumpGeneration(), 1u);
}

} // namespace
} // namespace vorlith
