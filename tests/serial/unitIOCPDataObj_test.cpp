/*
 * Exercises a byte stream made of pooled blocks: a write splits its data into blocks of up to 4096
 * bytes, reads and consumption drain them from the front, and emptied blocks leave the stream,
 * while peeks and searches leave the data in place. Two counters run through the tests:
 * DataCapacity, the bytes held, and PackCapacity, the allowance that lets reads go on. Attached
 * blocks report their changes to the stream, so both counters follow blocks as they are added,
 * filled and removed. Stream returns its collecter to the pool; a block taken directly must be
 * handed to a stream or returned by the test.
 */
#include "SamplePacks.h"
#include "TestSupport.h"

#include "foundation/unitClassIDDef.h"
#include "serial/unitIOCPDataObj.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

namespace kestrin {
namespace {

using test::Take;

// A collecter handed back to the pool when the test ends (with any blocks still in it).
struct Stream {
    TIOCPDataCollecter* dp = Take<TIOCPDataCollecter>();
    ~Stream() { GlobalObjPool().ReturnObj(dp, nullptr); }
    TIOCPDataCollecter* operator->() const { return dp; }
};

// Bytes without short repeats, so that a search finds exactly one place.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    // The fixed start value gives the same bytes on every run, so a failing comparison can be
    // repeated.
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined; the sequence relies on it.
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after short
        // periods.
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

TEST(ByteStream, BlocksArePooledWithAReserve) {
    TObjClassInfo* blocks = GlobalObjPool().ClassInfo(ClassIDs::TIOCPData);
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->MinThreshould(), 100u);
    EXPECT_EQ(blocks->MaxThreshould(), 500u);
    EXPECT_NE(GlobalObjPool().ClassInfo(ClassIDs::TIOCPDataCollecter), nullptr);
}

TEST(ByteStream, WritesFillBlocksAndReadsGiveEmptiedBlocksBack) {
    Stream s;
    const std::string data = Bytes(10000);
    // Starting at 1 rather than 0 shows that the write adds to the allowance: 1 + 10000 = 10001.
    s->SetPackCapacity(1);
    s->WriteBuf(data.data(), 10000);
    ASSERT_EQ(s->Count(), 3);
    // 10000 bytes split as 4096 + 4096 + 1808; BufCapacity counts the bytes held, so the last
    // block reports 1808.
    EXPECT_EQ(s->GetData(0)->BufCapacity(), 4096u);
    EXPECT_EQ(s->GetData(1)->BufCapacity(), 4096u);
    EXPECT_EQ(s->GetData(2)->BufCapacity(), 1808u);
    EXPECT_EQ(s->DataCapacity(), 10000u);
    EXPECT_EQ(s->PackCapacity(), 10001u) << "writing into attached blocks raises the allowance too";

    std::string first(4096, '\0');
    s->ReadBuf(first.data(), 4096);
    EXPECT_EQ(first, data.substr(0, 4096));
    EXPECT_EQ(s->Count(), 2);
    EXPECT_EQ(s->DataCapacity(), 10000u - 4096u);

    std::string rest(10000, 'x');
    // Asks for more than is left: 4096 + 1808 = 5904 bytes arrive and the other 4096 places keep
    // their 'x'.
    s->ReadBuf(rest.data(), 10000);
    EXPECT_EQ(rest.substr(0, 5904), data.substr(4096));
    EXPECT_EQ(rest.substr(5904), std::string(4096, 'x')) << "bytes not available leave the buffer untouched";
    EXPECT_EQ(s->Count(), 0);
    EXPECT_EQ(s->DataCapacity(), 0u);
}

TEST(ByteStream, ReadsStopWithoutDataOrAllowance) {
    Stream s;
    char buf[4] = {'x', 'x', 'x', 'x'};
    s->ReadBuf(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "xxxx");

    s->WriteBuf("abcd", 4);
    // The write raised the allowance by 4, so it has to be set back to 0 for the read to be
    // refused.
    s->SetPackCapacity(0);
    s->ReadBuf(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "xxxx") << "no allowance, no bytes";
    EXPECT_EQ(s->DataCapacity(), 4u);
    s->SetPackCapacity(2);
    s->ReadBuf(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "abcd") << "the allowance is checked between blocks, not within one";
}

TEST(ByteStream, BlockCountersAndEvents) {
    auto* block = Take<TIOCPData>();
    struct Listener {
        std::vector<int32_t> deltas;
        void Changed(TIOCPData*, int32_t delta) { deltas.push_back(delta); }
    } listener;
    // Bound before the first PutData, since the expected deltas start with that call's 4096.
    block->SetOnCapacityChange(TOnIOCPDataCapacityChange::Bind<Listener, &Listener::Changed>(&listener));
    // Only 4096 of the 5000 bytes offered fit; the block takes what it has room for.
    block->PutData(5000);
    EXPECT_EQ(block->BufCapacity(), 4096u);
    EXPECT_EQ(block->IdleSize(), 0u);
    EXPECT_EQ(block->IdleBuf(), nullptr);
    block->DataProcessed(96);
    EXPECT_EQ(block->DataProced(), 96u);
    block->DataProcessed(4000);
    EXPECT_EQ(block->DataProced(), 0u) << "all read: the block starts over";
    EXPECT_EQ(block->IdleSize(), 4096u);
    EXPECT_EQ(block->Buf(), nullptr);
    EXPECT_EQ(listener.deltas, (std::vector<int32_t>{4096, -96, -4000}));

    block->PutData(10);
    // Consuming 20 of 10 bytes empties the block and drops its handler as well.
    block->DataProcessed(20);
    EXPECT_EQ(block->BufCapacity(), 0u) << "over-consumed: cleared";
    EXPECT_FALSE(block->OnCapacityChange());
    GlobalObjPool().ReturnObj(block, nullptr);
}

TEST(ByteStream, PeekingCrossesBlockBordersWithoutConsuming) {
    Stream s;
    const std::string data = Bytes(9000);
    s->WriteBuf(data.data(), 9000);
    std::string peek(200, '\0');
    // Offset 4000 leaves 96 bytes in the first block, so the other 104 come from the second.
    s->GetBuf(peek.data(), 200, 4000);
    EXPECT_EQ(peek, data.substr(4000, 200));
    EXPECT_EQ(s->DataCapacity(), 9000u);
    std::string beyond(10, 'x');
    // 8995 + 10 passes the end at 9000, and then nothing is copied, not even the five bytes there
    // are; ReadBuf, in contrast, delivers what it has.
    s->GetBuf(beyond.data(), 10, 8995);
    EXPECT_EQ(beyond, std::string(10, 'x'));

    EXPECT_EQ(s->IsBufExists(data.data() + 4090, 20), 4090) << "a match across the block border";
    EXPECT_EQ(s->IsStrExists(""), -1);
    EXPECT_EQ(s->IsStrExists("no such bytes here"), -1);
    // 5000 takes the first block's 4096 and 904 of the second, leaving 3192 there and 808 in the
    // third.
    s->DataProcessed(5000);
    EXPECT_EQ(s->Count(), 2) << "the first block went back, the second is partly read";
    EXPECT_EQ(s->DataCapacity(), 4000u);
    // Positions count from the first unread byte, so what was written at 5000 is now at 0.
    EXPECT_EQ(s->IsBufExists(data.data() + 5000, 3), 0);
}

TEST(ByteStream, ReadALineNeedsCarriageReturnAndLineFeed) {
    struct Case {
        std::string bytes;
        bool found;
        std::string line;
    };
    const Case cases[] = {
        {"ab\r\ncd", true, "ab"},
        {"ab\ncd", false, ""},
        {"ab\rcd", false, ""},
        {"\r\n", true, ""},
        {std::string(4095, 'z') + "\r\nq", true, std::string(4095, 'z')}, // CR and LF in different blocks
    };
    for (const Case& c : cases) {
        Stream s;
        s->WriteBuf(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // The old content shows that a failed search empties the line instead of leaving it alone.
        AnsiString line = "stale";
        EXPECT_EQ(s->ReadALine(line), c.found);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(s->DataCapacity(), c.bytes.size()) << "nothing is consumed";
    }
}

TEST(ByteStream, BlocksComeAndGoWithTheirCounters) {
    Stream s;
    auto* a = Take<TIOCPData>();
    a->PutData(10);
    auto* b = Take<TIOCPData>();
    b->PutData(20);
    s->AddData(a);
    s->AddFirstData(b);
    EXPECT_EQ(s->GetData(0), b);
    EXPECT_EQ(s->DataCapacity(), 30u);
    // Set after both blocks were added, so that only the removal of b's 20 bytes moves it, from
    // 100 to 80.
    s->SetPackCapacity(100);
    s->DelData(b);
    EXPECT_EQ(s->DataCapacity(), 10u);
    EXPECT_EQ(s->PackCapacity(), 80u);
    b->PutData(5);
    EXPECT_EQ(s->DataCapacity(), 10u) << "a detached block no longer reports";
    // Once detached, b belongs to the test; a is still in the stream and goes back with it.
    GlobalObjPool().ReturnObj(b, nullptr);
    s->AddData(nullptr);
    EXPECT_EQ(s->Count(), 1);
}

TEST(ByteStream, ReadsFileSlices) {
    test::TempDir dir;
    const std::string data = Bytes(10000);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(dir.path() / "f", std::ios::binary) << data;
    Stream s;
    s->ReadFromFile(dir.u16("f"), 100, 5000);
    EXPECT_EQ(s->DataCapacity(), 5000u);
    EXPECT_EQ(test::CollecterBytes(s.dp), data.substr(100, 5000));
    // Only 10 bytes follow offset 9990, and they are appended: 5000 + 10 = 5010.
    s->ReadFromFile(dir.u16("f"), 9990, 1000);
    EXPECT_EQ(s->DataCapacity(), 5010u) << "stops at the end of the file";
    s->ReadFromFile(dir.u16("missing"), 0, 10);
    EXPECT_EQ(s->DataCapacity(), 5010u);
}

// A fed file is read as the reader comes to it: the whole of it arrives, in pieces of any size,
// while only a few blocks are ever held; a file shorter than announced ends the stream there.
TEST(ByteStream, AFedFileIsReadAsTheReaderComesToIt) {
    test::TempDir dir;
    // 1048576 bytes would fill 256 blocks, far above the 20 allowed at the end of the loop.
    const std::string data = Bytes(1 << 20);
    std::ofstream(dir.path() / "f", std::ios::binary) << data;
    for (const uint64_t announced : {uint64_t{data.size()}, uint64_t{data.size()} + 5000}) {
        SCOPED_TRACE(announced);
        platform::File file;
        ASSERT_TRUE(file.Open(dir.u16("f"), platform::FileMode::OpenRead));
        Stream s;
        s->SetPackCapacity(static_cast<uint32_t>(announced));
        s->FeedFromFile(std::move(file), announced);
        EXPECT_EQ(s->DataCapacity(), announced);
        std::string read;
        int most = 0;
        // The piece sizes run 1, 778, 1555 and so on, up to 9776 at most, so reads begin and end
        // at changing places within the blocks and sometimes span several.
        for (uint32_t piece = 1; s->DataCapacity() > 0 && read.size() < announced; piece = piece % 9000 + 777) {
            std::string part(std::min<uint64_t>(piece, s->DataCapacity()), '\0');
            // What a read consumed is what it took from the allowance.
            const uint32_t before = s->PackCapacity();
            s->ReadBuf(part.data(), static_cast<uint32_t>(part.size()));
            part.resize(before - s->PackCapacity());
            read += part;
            most = std::max(most, s->Count());
        }
        EXPECT_EQ(read.size(), data.size());
        EXPECT_TRUE(read == data);
        EXPECT_EQ(s->DataCapacity(), 0u);
        EXPECT_LE(most, 20) << "blocks held at once";
    }
}

} // namespace
} // namespace kestrin
