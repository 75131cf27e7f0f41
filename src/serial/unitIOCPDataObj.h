#pragma once
// The byte stream every file is read into and written from: a first-in first-out queue of 4096-byte
// pooled blocks. Writers append at the tail block, readers consume from the head block, and blocks
// read empty go straight back to the object pool, so a warm pool makes file I/O allocation-free.

#include "foundation/unitDDLinkList.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrin {

enum TTransDir : uint8_t { tdSend, tdRecv, tdRead, tdWrite, tdConnect };

class TIOCPData;

// A handler bound to an object, told of every change of a block's content (delta in bytes).
struct TOnIOCPDataCapacityChange {
    void* Self = nullptr;
    void (*Handler)(void* Self, TIOCPData* Obj, int32_t Delta) = nullptr;

    explicit operator bool() const { return Handler != nullptr; }
    void operator()(TIOCPData* Obj, int32_t Delta) const { Handler(Self, Obj, Delta); }

    template <class C, void (C::*Method)(TIOCPData*, int32_t)> static TOnIOCPDataCapacityChange Bind(C* target) {
        return {target, [](void* self, TIOCPData* obj, int32_t delta) {
                    (static_cast<C*>(self)->*Method)(obj, delta);
                }};
    }
};

// The record an asynchronous transfer would carry; this port fills blocks synchronously.
struct TOverlapped {
    uint32_t Words[5] = {};
};

class TIOCPData : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TIOCPData, TDoubleDirLinkListItem)
public:
    static constexpr uint32_t BlockSize = 4096;

    void Reset() override;

    // Declares Len bytes written into the free area (cut to IdleSize).
    void PutData(uint32_t Len);
    // Copies Len bytes (at most IdleSize) into the free area without telling the handler: for the
    // owner that keeps its own count.
    void Append(const void* Src, uint32_t Len) {
        std::memcpy(FBuf + FBufCapacity, Src, Len);
        FBufCapacity += Len;
    }
    // Declares Len unread bytes consumed.
    void DataProcessed(uint32_t Len);

    TOverlapped* Overlap() { return &FOverlap; }
    TTransDir TransDir() const { return FTransDir; }
    void SetTransDir(TTransDir Value) { FTransDir = Value; }
    // The first unread byte; none when nothing is unread.
    uint8_t* Buf() { return BufCapacity() ? FBuf + FDataProcessed : nullptr; }
    uint32_t DataProced() const { return FDataProcessed; }
    // Unread bytes.
    uint32_t BufCapacity() const { return FBufCapacity > FDataProcessed ? FBufCapacity - FDataProcessed : 0; }
    uint32_t FullBufSize() const { return FBufSize; }
    // The first free byte; none when the block is full.
    uint8_t* IdleBuf() { return IdleSize() ? FBuf + FBufCapacity : nullptr; }
    uint32_t IdleSize() const { return FBufSize - FBufCapacity; }
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }
    const TOnIOCPDataCapacityChange& OnCapacityChange() const { return FOnCapacityChange; }
    void SetOnCapacityChange(TOnIOCPDataCapacityChange Value) { FOnCapacityChange = Value; }

private:
    void ClearBlock();

    TOverlapped FOverlap;
    TIOCPData* FSelfObj = nullptr;
    TTransDir FTransDir = tdSend;
    uint32_t FDataProcessed = 0;
    uint32_t FBufCapacity = 0;
    uint32_t FBufSize = BlockSize;
    void* FData = nullptr;
    TOnIOCPDataCapacityChange FOnCapacityChange;
    uint8_t FBuf[BlockSize];
};

// A chain of blocks in stream order, with the total of unread bytes and the pack allowance: the
// reader of a pack sets the allowance to the size of what it is about to read and checks record
// lengths against it.
class TIOCPDataCollecter : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TIOCPDataCollecter, TDoubleDirLinkListItem)
public:
    void Reset() override;
    void RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug = false) override;

    void AddData(TIOCPData* Data);
    void AddFirstData(TIOCPData* Data);
    void DelData(TIOCPData* Data);
    TIOCPData* GetData(int Index) { return static_cast<TIOCPData*>(GetItem(Index)); }

    // Appends Len bytes, taking new blocks from the pool as the last one fills; stops when the pool
    // has no block. A pack is written a few bytes at a time: what fits the last block goes in at
    // once.
    void WriteBuf(const void* Buf, uint32_t Len) {
        if (TIOCPData* block = LastBlock();
            block && Len <= block->IdleSize() && block->OnCapacityChange().Self == this) {
            block->Append(Buf, Len);
            FDataCapacity += Len;
            FPackLeft += Len;
            return;
        }
        WriteBlocks(Buf, Len);
    }
    // Consumes up to Len bytes into Buf; bytes not available leave the rest of Buf untouched.
    void ReadBuf(void* Buf, uint32_t Len);
    // Consumes Len bytes without copying.
    void DataProcessed(uint32_t Len);
    // Copies Len bytes starting Off bytes into the unread data, consuming nothing; copies nothing
    // when fewer than Off + Len bytes are unread.
    void GetBuf(void* Buf, uint32_t Len, uint32_t Off);
    // The bytes before the first CR LF of the unread data; nothing is consumed.
    bool ReadALine(AnsiString& Line);
    // Appends up to Len bytes of a file from byte Off on; file errors end it silently.
    void ReadFromFile(std::u16string_view FileName, uint64_t Off, uint64_t Len);
    // Makes the next Len bytes of an open file the stream's end, read into blocks only as a reader
    // comes to them, so that a large file never lies in memory whole; a read error or a file that
    // turns out shorter ends the stream there.
    void FeedFromFile(platform::File File, uint64_t Len);
    // Position of the first match counted from the first unread byte; -1 when absent or empty.
    int64_t IsBufExists(const void* Buf, uint32_t Len);
    int64_t IsStrExists(std::string_view Str) { return IsBufExists(Str.data(), static_cast<uint32_t>(Str.size())); }

    // Unread bytes, those still to be read from a fed file included.
    uint32_t DataCapacity() const { return static_cast<uint32_t>(FDataCapacity + FFeedLeft); }
    uint32_t PackCapacity() const { return FPackLeft; }
    void SetPackCapacity(uint32_t Value) { FPackLeft = Value; }

private:
    void WriteBlocks(const void* Buf, uint32_t Len);
    void BlockCapacityChanged(TIOCPData* Obj, int32_t Delta);
    TIOCPData* FirstBlock() const { return static_cast<TIOCPData*>(First()); }
    TIOCPData* LastBlock() const { return static_cast<TIOCPData*>(Last()); }
    void GiveBack(TIOCPData* Block);
    // Reads from the fed file until Need bytes are in blocks or the file has no more.
    void Refill(uint64_t Need);

    uint32_t FDataCapacity = 0;
    uint32_t FPackLeft = 0;
    platform::File FFeed;
    uint64_t FFeedLeft = 0;
};

// Registers the byte stream's classes with the pool (blocks keep a reserve of 100, at most 5000).
void RegisterIOCPDataClasses();

} // namespace kestrin
