/*
 * Implements a block that tracks how much of its buffer is written and consumed, and a stream that
 * chains such blocks. Each block added to a stream gets a handler that reports changes in its
 * content, which keeps the stream's unread total and pack allowance current without rescanning.
 * Reads, skips and searches first call Refill, which pulls in as much of an attached file as they
 * need. Consuming reads hand emptied head blocks back to the pool, while peeks and searches leave
 * the unread data in place.
 */
#include "serial/unitIOCPDataObj.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TIOCPData, ClassIDs::TIOCPData)
KESTRIN_DEFINE_CLASS(TIOCPDataCollecter, ClassIDs::TIOCPDataCollecter)

// ---------------------------------------------------------------------------------------------------
// TIOCPData

void TIOCPData::Reset() {
    FBufSize = BlockSize;
    ClearBlock();
}

void TIOCPData::ClearBlock() {
    // The buffer bytes are left as they are; only the counters decide what is readable. Dropping
    // the handler keeps a reused block from reporting to the stream it served before.
    FDataProcessed = 0;
    FBufCapacity = 0;
    FData = nullptr;
    FTransDir = tdSend;
    FOnCapacityChange = {};
    FOverlap = {};
    FSelfObj = this;
}

void TIOCPData::PutData(uint32_t Len) {
    // The handler is given the cut length, so the owner's totals never grow by more than the block
    // really took.
    Len = std::min(Len, IdleSize());
    FBufCapacity += Len;
    if (FOnCapacityChange)
        FOnCapacityChange(this, static_cast<int32_t>(Len));
}

void TIOCPData::DataProcessed(uint32_t Len) {
    if (Len > 0) {
        FDataProcessed += Len;
        // Fully read blocks rewind, making the whole buffer idle again. With 4096 written and 4000
        // consumed, consuming 96 more sets both counters to 0. This comes before the handler call,
        // so the handler sees the block's new state.
        if (FDataProcessed == FBufCapacity) {
            FDataProcessed = 0;
            FBufCapacity = 0;
        }
        if (FOnCapacityChange)
            FOnCapacityChange(this, -static_cast<int32_t>(Len));
    }
    // More was consumed than there was: start the block over.
    if (FBufCapacity < FDataProcessed)
        ClearBlock();
}

// ---------------------------------------------------------------------------------------------------
// TIOCPDataCollecter

void TIOCPDataCollecter::Reset() {
    inherited::Reset();
    FDataCapacity = 0;
    FPackLeft = 0;
    FFeed = platform::File();
    FFeedLeft = 0;
}

// Nothing is read here, and the pack allowance is left for the caller to set. Refill appends at
// the tail, so anything written while file bytes are outstanding lands ahead of them.
void TIOCPDataCollecter::FeedFromFile(platform::File File, uint64_t Len) {
    FFeed = std::move(File);
    FFeedLeft = Len;
}

void TIOCPDataCollecter::Refill(uint64_t Need) {
    // A few blocks at a time: one call to the system per 64 KB rather than per block.
    constexpr uint32_t kChunk = 16 * TIOCPData::BlockSize;
    // With Need 4 and 100000 bytes outstanding, one pass reads 65536 and leaves 34464 for later
    // calls. A Need of UINT64_MAX loads the rest of the file.
    while (FFeedLeft > 0 && FDataCapacity < Need) {
        uint8_t chunk[kChunk];
        const auto want = static_cast<uint32_t>(std::min<uint64_t>(FFeedLeft, kChunk));
        const int64_t got = FFeed.Read(chunk, want);
        if (got <= 0) {
            FFeedLeft = 0;
            break;
        }
        // A short read counts as the end of the file, so the outstanding count drops to 0 and
        // DataCapacity stops promising bytes that will not come.
        FFeedLeft = static_cast<uint32_t>(got) < want ? 0 : FFeedLeft - static_cast<uint64_t>(got);
        // WriteBuf moves the pack allowance as a block's content grows; what is read here was
        // counted in it from the start.
        const uint32_t allowance = FPackLeft;
        WriteBuf(chunk, static_cast<uint32_t>(got));
        FPackLeft = allowance;
    }
    if (FFeedLeft == 0)
        FFeed = platform::File();
}

void TIOCPDataCollecter::BlockCapacityChanged(TIOCPData*, int32_t Delta) {
    const int64_t capacity = static_cast<int64_t>(FDataCapacity) + Delta;
    FDataCapacity = capacity < 0 ? 0 : static_cast<uint32_t>(capacity);
    // The cast makes this modular arithmetic: a Delta of -100 becomes a huge unsigned value whose
    // addition lowers the allowance by 100.
    FPackLeft += static_cast<uint32_t>(Delta);
}

void TIOCPDataCollecter::RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug) {
    // Only a block of this chain may change the totals. Its unread bytes leave with it, and
    // clearing the handler stops later changes to the block from reaching this stream.
    if (Item && Item->Parent() == this) {
        auto* block = static_cast<TIOCPData*>(Item);
        const uint32_t unread = block->BufCapacity();
        FDataCapacity = FDataCapacity > unread ? FDataCapacity - unread : 0;
        FPackLeft -= unread;
        block->SetOnCapacityChange({});
    }
    inherited::RemoveItem(Item, Free, Debug);
}

void TIOCPDataCollecter::AddData(TIOCPData* Data) {
    if (!Data)
        return;
    AppendItem(Data);
    // Bytes already in the block join the unread total but not the pack allowance; changes made
    // after the handler is bound move both.
    FDataCapacity += Data->BufCapacity();
    Data->SetOnCapacityChange(
        TOnIOCPDataCapacityChange::Bind<TIOCPDataCollecter, &TIOCPDataCollecter::BlockCapacityChanged>(this));
}

void TIOCPDataCollecter::AddFirstData(TIOCPData* Data) {
    if (!Data)
        return;
    // An empty chain has no item to insert next to, so the block takes the append path.
    if (!First()) {
        AddData(Data);
        return;
    }
    InsertItem(Data, First());
    FDataCapacity += Data->BufCapacity();
    Data->SetOnCapacityChange(
        TOnIOCPDataCapacityChange::Bind<TIOCPDataCollecter, &TIOCPDataCollecter::BlockCapacityChanged>(this));
}

void TIOCPDataCollecter::DelData(TIOCPData* Data) {
    RemoveItem(Data, false, false);
}

void TIOCPDataCollecter::GiveBack(TIOCPData* Block) {
    GlobalObjPool().ReturnObj(Block, this);
}

void TIOCPDataCollecter::WriteBlocks(const void* Buf, uint32_t Len) {
    const auto* src = static_cast<const uint8_t*>(Buf);
    while (Len > 0) {
        TIOCPData* block = LastBlock();
        // Writing 5000 bytes with 96 idle in the last block puts 96 there, 4096 in a new block and
        // 808 in another.
        if (!block || block->IdleSize() == 0) {
            block = GlobalObjPool().GetObj<TIOCPData>(this);
            if (!block)
                return;
            AddData(block);
        }
        const uint32_t n = std::min(Len, block->IdleSize());
        std::memcpy(block->IdleBuf(), src, n);
        block->PutData(n);
        src += n;
        Len -= n;
    }
}

void TIOCPDataCollecter::ReadBuf(void* Buf, uint32_t Len) {
    Refill(Len);
    auto* dst = static_cast<uint8_t*>(Buf);
    // A spent pack allowance ends the read even when unread bytes remain.
    while (FDataCapacity > 0 && Len > 0 && FPackLeft > 0) {
        TIOCPData* block = FirstBlock();
        if (!block)
            return;
        const uint32_t n = std::min(Len, block->BufCapacity());
        // An empty head block would yield no progress, so it is returned and the loop moves on to
        // the next one.
        if (n == 0) {
            GiveBack(block);
            continue;
        }
        std::memcpy(dst, block->Buf(), n);
        block->DataProcessed(n);
        dst += n;
        Len -= n;
        if (block->BufCapacity() == 0)
            GiveBack(block);
    }
}

void TIOCPDataCollecter::DataProcessed(uint32_t Len) {
    Refill(Len);
    // Skipping 5000 bytes over two full blocks returns the first and leaves 3192 unread in the
    // second. A Len of 0 still returns an empty head block, which callers can use to step past it.
    while (TIOCPData* block = FirstBlock()) {
        const uint32_t n = std::min(Len, block->BufCapacity());
        if (n > 0) {
            block->DataProcessed(n);
            Len -= n;
        }
        if (block->BufCapacity() != 0)
            break;
        GiveBack(block);
        if (Len == 0)
            break;
    }
}

void TIOCPDataCollecter::GetBuf(void* Buf, uint32_t Len, uint32_t Off) {
    Refill(static_cast<uint64_t>(Off) + Len);
    // The sum is taken in 64 bits so that a large Off cannot wrap around and pass the check.
    if (static_cast<uint64_t>(Off) + Len > FDataCapacity)
        return;
    auto* dst = static_cast<uint8_t*>(Buf);
    for (TDoubleDirLinkListItem* c = First(); c && Len > 0; c = c->Next()) {
        auto* block = static_cast<TIOCPData*>(c);
        uint32_t available = block->BufCapacity();
        // Whole blocks before the offset are skipped: Off 5000 passes a full first block and
        // becomes 904 in the second. After the first copy Off is 0, so later blocks are read from
        // their start.
        if (Off >= available) {
            Off -= available;
            continue;
        }
        const uint32_t n = std::min(Len, available - Off);
        std::memcpy(dst, block->Buf() + Off, n);
        dst += n;
        Len -= n;
        Off = 0;
    }
}

bool TIOCPDataCollecter::ReadALine(AnsiString& Line) {
    // The line end may lie anywhere, so the whole attached file is loaded first. Without a CR LF
    // the result is false and Line stays empty.
    Refill(UINT64_MAX);
    Line.clear();
    bool previousWasCR = false;
    AnsiString collected;
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next()) {
        auto* block = static_cast<TIOCPData*>(c);
        const uint8_t* p = block->Buf();
        const uint32_t n = block->BufCapacity();
        for (uint32_t i = 0; i < n; ++i) {
            // The flag outlives the block loop, so a CR ending one block pairs with an LF starting
            // the next. The CR was already collected and is popped; a lone CR stays in the text.
            if (previousWasCR && p[i] == '\n') {
                collected.pop_back();
                Line = std::move(collected);
                return true;
            }
            previousWasCR = p[i] == '\r';
            collected.push_back(static_cast<char>(p[i]));
        }
    }
    return false;
}

void TIOCPDataCollecter::ReadFromFile(std::u16string_view FileName, uint64_t Off, uint64_t Len) {
    platform::File file;
    if (!file.Open(FileName, platform::FileMode::OpenRead) || !file.Seek(Off))
        return;
    while (Len > 0) {
        auto* block = GlobalObjPool().GetObj<TIOCPData>(this);
        if (!block)
            return;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(Len, block->IdleSize()));
        const int64_t got = file.Read(block->IdleBuf(), want);
        if (got <= 0) {
            // The block has not joined the chain yet, so it goes straight back to the pool.
            GlobalObjPool().ReturnObj(block, this);
            return;
        }
        // Adding the block while it is empty binds the handler first, so PutData then counts the
        // bytes in both the unread total and the allowance.
        AddData(block);
        block->PutData(static_cast<uint32_t>(got));
        Len -= static_cast<uint64_t>(got);
        if (static_cast<uint32_t>(got) < want)
            return;
    }
}

int64_t TIOCPDataCollecter::IsBufExists(const void* Buf, uint32_t Len) {
    Refill(UINT64_MAX);
    if (Len == 0 || Len > FDataCapacity)
        return -1;
    const auto* pattern = static_cast<const uint8_t*>(Buf);
    // Walk the unread bytes once, keeping the candidate starts that still match.
    struct Position {
        TIOCPData* block;
        uint32_t offset;
    };
    int64_t start = 0;
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next()) {
        auto* block = static_cast<TIOCPData*>(c);
        for (uint32_t i = 0; i < block->BufCapacity(); ++i, ++start) {
            if (block->Buf()[i] != pattern[0])
                continue;
            // Each occurrence of the first byte starts its own comparison, which may run on into
            // following blocks. Searching "aaab" for "aab" fails at start 0 and returns 1.
            Position pos{block, i};
            uint32_t matched = 0;
            while (matched < Len && pos.block) {
                if (pos.offset >= pos.block->BufCapacity()) {
                    pos.block = static_cast<TIOCPData*>(pos.block->Next());
                    pos.offset = 0;
                    continue;
                }
                if (pos.block->Buf()[pos.offset] != pattern[matched])
                    break;
                ++matched;
                ++pos.offset;
            }
            if (matched == Len)
                return start;
        }
    }
    return -1;
}

void RegisterIOCPDataClasses() {
    static std::once_flag once;
    // Repeated or concurrent calls register the classes only once.
    std::call_once(once, [] {
        TObjPool& pool = GlobalObjPool();
        pool.RegisterObjClass(&TIOCPData::Meta);
        pool.RegisterObjClass(&TIOCPDataCollecter::Meta);
        // Idle blocks beyond 500 (2 MB) are freed: the workers writing their largest files at once
        // would otherwise leave thousands of them parked for the rest of the run.
        pool.SetThreshold(&TIOCPData::Meta, 100, 500, false);
    });
}

} // namespace kestrin
