#pragma once
// The serial object tree and the pack format in which every file of the system is written.
//
// A pack is one object: -3, class identifier, the object's field records (-2, tag, length, value),
// its children as nested objects, -1; all values little-endian 32-bit. Reading a pack asks the
// object pool for an object of every class identifier met, so damaged or foreign data yields a
// partial tree, never a failure.

#include "foundation/unitDDLinkList.h"
#include "platform/File.h"
#include "serial/unitIOCPDataObj.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace kestrin {

// Markers of the pack format.
inline constexpr int32_t PackObjectStart = -3;
inline constexpr int32_t PackFieldRecord = -2;
inline constexpr int32_t PackObjectEnd = -1;

// Tags of the records every serial object writes.
inline constexpr uint32_t TagSerialID = 1000000;
inline constexpr uint32_t TagSerialCaption = 1000001;

class TSerialObj : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TSerialObj, TDoubleDirLinkListItem)
public:
    // Objects nested deeper than this in a pack are skipped like objects of an unknown class, so a
    // hostile file cannot exhaust the stack of the reader or of whoever walks the tree afterwards.
    static constexpr int MaxPackDepth = 10000;

    // The object as a serial object, or none.
    static TSerialObj* AsSerial(TDoubleDirLinkListItem* Item) {
        return Item && Item->ClassType()->InheritsFrom(&Meta) ? static_cast<TSerialObj*>(Item) : nullptr;
    }

    void ClearItems(bool Free) override;
    void AppendItem(TDoubleDirLinkListItem* Item, bool Debug = false) override;
    void RemoveItem(TDoubleDirLinkListItem* Item, bool Free, bool Debug = false) override;
    void InsertItem(TDoubleDirLinkListItem* Item, TDoubleDirLinkListItem* Before) override;
    void MoveItem(TDoubleDirLinkListItem* Item, int Delta) override;
    void Return() override;

    // Reports a change upward, so that the file at the root knows it must be saved.
    virtual void NotifyChanged();
    // While one lives on a thread, nothing changed on it reports upward: a translation builds trees
    // and objects in bulk, and marks each root it changed once when it is done.
    class QuietChanges {
    public:
        QuietChanges();
        ~QuietChanges();
        QuietChanges(const QuietChanges&) = delete;
        QuietChanges& operator=(const QuietChanges&) = delete;

    private:
        bool before_;
    };
    static bool ChangesQuiet();
    virtual void CopyFieldsTo(TSerialObj* Dest);
    virtual void CopyFieldsFrom(TSerialObj* Source);
    // Reads one field record, consuming exactly Len bytes; unknown tags go to the base, which skips them.
    virtual void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp);
    // Writes every field record, the base's first.
    virtual void WriteFields(TIOCPDataCollecter* dp);
    // Replaces the object with Item's identifier by Item's content, or adds Item under ParentID.
    virtual TSerialObj* UpdateItem(TSerialObj* Item, uint32_t ParentID);
    virtual UnicodeString GetShowCaption() { return {}; }

    uint32_t ID() const { return FID; }
    void SetID(uint32_t Value);
    const UnicodeString& Caption() const { return FCaption; }
    void SetCaption(std::u16string_view Value);
    void* UIItem() const { return FUIItem; }
    void SetUIItem(void* Value) { FUIItem = Value; }

    void AddObj(TSerialObj* Obj) { AppendItem(Obj, false); }
    // Detaches Obj without freeing it or giving it back.
    void DelObj(TSerialObj* Obj) { RemoveItem(Obj, false, false); }
    // Moves Obj directly ahead of Idx (to the front when Idx is none).
    void MoveObj(TSerialObj* Obj, TSerialObj* Idx);
    TSerialObj* Obj(int Index) { return AsSerial(GetItem(Index)); }
    // Gives every child back to the pool.
    void Clear();
    TSerialObj* Clone(bool Recurrence);
    void Assign(TSerialObj* Source, bool OnlySelf);
    TSerialObj* FindItem(uint32_t ID);
    TSerialObj* FindItem(std::u16string_view Caption);
    TSerialObj* FindItemLowerLevel(uint32_t ID);
    TSerialObj* FindItemLowerLevel(std::u16string_view Caption);
    UnicodeString GetCaption(uint32_t ID);
    // The first direct child of a class's identifier.
    TSerialObj* Param(TDDLLItemClass ClassT);
    TSerialObj* ParamByID(uint32_t ClassID);
    void Merge(TSerialObj* List);
    void UpdateList(TSerialObj* List);

    // A whole object read from dp, of the class identifier found; none when there is none.
    static TSerialObj* LoadFromPack(TIOCPDataCollecter* dp);
    // Reads the records and children that follow an object start already consumed, through the end marker.
    void ReadFromPack(TIOCPDataCollecter* dp) { ReadFromPackAt(dp, 1); }
    void WriteToPack(TIOCPDataCollecter* dp);

protected:
    // Record helpers for WriteFields and ReadField.
    struct TFieldPart {
        uint32_t Len;
        const void* Data;
    };
    static void PutRawBytes(TIOCPDataCollecter* dp, const void* Data, uint32_t Len) { dp->WriteBuf(Data, Len); }
    static void PutField(TIOCPDataCollecter* dp, uint32_t Tag, const void* Data, uint32_t Len);
    // One record whose value is up to 50 pieces one after another.
    static void PutFieldParts(TIOCPDataCollecter* dp, uint32_t Tag, std::span<const TFieldPart> Parts);
    static void PutIntArrayField(TIOCPDataCollecter* dp, uint32_t Tag, std::span<const int32_t> Values);
    static void PutAnsiStrField(TIOCPDataCollecter* dp, uint32_t Tag, std::string_view S);
    static void PutStrField(TIOCPDataCollecter* dp, uint32_t Tag, std::u16string_view S);
    static void GetAnsiStrField(TIOCPDataCollecter* dp, AnsiString& S, uint32_t Len);
    static void GetStrField(TIOCPDataCollecter* dp, UnicodeString& S, uint32_t Len);
    // A fixed-size value: at most Size bytes are taken, the rest of the record is skipped, and a
    // shorter record fills only the first bytes.
    static void GetFixedField(TIOCPDataCollecter* dp, void* Field, size_t Size, uint32_t Len);
    template <class T> static void PutFixedField(TIOCPDataCollecter* dp, uint32_t Tag, const T& Value) {
        PutField(dp, Tag, &Value, sizeof Value);
    }
    template <class T> static void GetFixedField(TIOCPDataCollecter* dp, T& Value, uint32_t Len) {
        GetFixedField(dp, &Value, sizeof Value, Len);
    }

    void ReadFromPackAt(TIOCPDataCollecter* dp, int Depth);

private:
    friend class TSerialFile;
    uint32_t FID = 0;
    UnicodeString FCaption;
    void* FUIItem = nullptr;
};

// An object of the class identifier from the pool, when it is a serial object; none otherwise.
TSerialObj* GetSerialObj(uint32_t ClassID, TDoubleDirLinkListItem* Requester);

// A string carrier: the element of histories and of follow results.
class TStringObj : public TSerialObj {
    KESTRIN_CLASS(TStringObj, TSerialObj)
public:
    static constexpr uint32_t TagStr = 1;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const UnicodeString& Str() const { return FStr; }
    void SetStr(std::u16string_view Value);
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }

private:
    UnicodeString FStr;
    void* FData = nullptr;
};

// A plain container of serial objects.
class TStoreList : public TSerialObj {
    KESTRIN_CLASS(TStoreList, TSerialObj)
};

// A file on disk: packing it embeds the file (name, time, bytes); reading it back re-creates the
// file in the user's temporary folder and points FileName at the copy.
class TFileContent : public TSerialObj {
    KESTRIN_CLASS(TFileContent, TSerialObj)
public:
    static constexpr uint32_t TagFileName = 1;
    static constexpr uint32_t TagContent = 2;
    static constexpr uint32_t TagModTime = 3;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const UnicodeString& FileName() const { return FFileName; }
    void SetFileName(std::u16string_view Value) { FFileName = Value; }
    const platform::FileTime& FileModTime() const { return FFileModTime; }

private:
    void RecreateFile(uint32_t Len, TIOCPDataCollecter* dp);

    UnicodeString FFileName;
    platform::FileTime FFileModTime;
};

// Stands for another object; holds a plain reference that neither copies nor packs carry.
class TStubObj : public TSerialObj {
    KESTRIN_CLASS(TStubObj, TSerialObj)
public:
    void Return() override;
    TSerialObj* RealObj() const { return FRealObj; }
    void SetRealObj(TSerialObj* Value) { FRealObj = Value; }

private:
    TSerialObj* FRealObj = nullptr;
};

class TFuncInfo : public TSerialObj {
    KESTRIN_CLASS(TFuncInfo, TSerialObj)
public:
    static constexpr uint32_t TagFuncID = 1;
    static constexpr uint32_t TagFuncDesc = 2;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    uint32_t FuncOrOperID() const { return FFuncID; }
    void SetFuncOrOperID(uint32_t Value) { FFuncID = Value; }
    const UnicodeString& FuncOrOperDesc() const { return FFuncDesc; }
    void SetFuncOrOperDesc(std::u16string_view Value) { FFuncDesc = Value; }

private:
    uint32_t FFuncID = 0;
    UnicodeString FFuncDesc;
};

// The root of a stored tree, loaded from and saved to one file. It is modified from the first
// change anywhere in its tree until it is written or read; several threads may mark it.
class TSerialFile : public TSerialObj {
    KESTRIN_CLASS(TSerialFile, TSerialObj)
public:
    void NotifyChanged() override;
    // Runs after every ReadFromFile, also when the file could not be read.
    virtual void AfterLoad() {}

    // Replaces this tree by the file's; a missing or damaged file leaves an empty or partial tree.
    // ReadError then is 0 when the file could be read, else the system's reason.
    void ReadFromFile(std::u16string_view FileName);
    // The same, with the objects below the tree's frame read on Threads threads: the frame is the
    // root and the objects IsFrame says are frame (their class identifiers), everything else hangs
    // from it. False, with nothing changed, when the file is not one a reading would take as it was
    // written (damaged, say): ReadFromFile then reads it as it does any.
    bool ReadFromFileOnThreads(std::u16string_view FileName, int Threads, const std::function<bool(uint32_t)>& IsFrame);
    int ReadError() const { return FReadError; }
    // Writes the tree when it is modified or Force is set. The file is written under a temporary
    // name in the same folder and then renamed into place, so no reader sees a half-written file
    // and a failed write leaves the previous file as it was, and no temporary file. True when the
    // file was written; WriteError then is 0, and the system's error when the writing failed.
    bool WriteToFile(std::u16string_view FileName, bool Force);
    int WriteError() const { return FWriteError; }
    // A new root of the class found in the file, or none.
    static TSerialObj* LoadFromFile(std::u16string_view FileName);

    bool Modifyed() const { return FModifyed.load(std::memory_order_relaxed); }

protected:
    // Whether a write waits until the data is on the disk before the file takes the old one's place:
    // what is kept (an analysis, the configuration) survives a crash of the machine too; files
    // remade at every run need not.
    virtual bool DurableWrites() const { return true; }
    // Whether a file that holds the bytes to be written already is left as it is instead of being
    // written again. Kept files are always written: saving one tells what the disk does now.
    virtual bool KeepsSameFile() const { return false; }

private:
    friend class TPackParts;
    static bool ReadInto(TSerialObj* Obj, std::string_view Bytes, int Depth);
    static TIOCPDataCollecter* FileToCollecter(std::u16string_view FileName, TDoubleDirLinkListItem* Requester,
                                               int* Error = nullptr);
    // 0, or the system's error.
    static int CollecterToFile(std::u16string_view FileName, TIOCPDataCollecter* dp, bool Durable, bool KeepSame);

    std::atomic<bool> FModifyed{false};
    int FWriteError = 0;
    int FReadError = 0;
};

// The plain file name a name from a pack may be written under: the text after the last separator
// of either kind; empty when that is empty, "." or "..".
UnicodeString PlainFileName(std::u16string_view Name);

// Registers the general serial classes with the pool.
void RegisterCommonDataClasses();

// Registers every class of the serialization layer, in start-up order; later calls do nothing.
void InitSerialUnit();

} // namespace kestrin
