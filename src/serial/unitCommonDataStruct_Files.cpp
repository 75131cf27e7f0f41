// Serial files and embedded files: the parts of the serial tree that touch the disk.

#include "serial/unitCommonDataStruct.h"

#include "foundation/unitMisc.h"
#include "foundation/unitObjPool.h"
#include "foundation/unitWinAPI.h"
#include "platform/Path.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace kestrin {

namespace {

// Sizes are 32-bit in packs, and the read allowance is twice the file size, so larger files are
// not read at all rather than read wrongly.
constexpr int64_t kMaxPackFileSize = 0x7FFFFFFF;

} // namespace

UnicodeString PlainFileName(std::u16string_view Name) {
    size_t cut = Name.size();
    while (cut > 0 && !platform::IsAnyPathDelim(Name[cut - 1]))
        --cut;
    UnicodeString plain(Name.substr(cut));
    if (plain == u"." || plain == u"..")
        plain.clear();
    return plain;
}

// ---------------------------------------------------------------------------------------------------
// TFileContent

void TFileContent::Return() {
    inherited::Return();
    ReleaseText(FFileName);
    FFileModTime = {};
}

void TFileContent::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TFileContent*>(Dest))
        dest->FFileName = FFileName;
}

void TFileContent::CopyFieldsFrom(TSerialObj* Source) {
    inherited::CopyFieldsFrom(Source);
    if (auto* source = dynamic_cast<TFileContent*>(Source))
        FFileName = source->FFileName;
}

void TFileContent::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    platform::File file;
    if (!file.Open(FFileName, platform::FileMode::OpenRead))
        return;
    FFileName = PlainFileName(FFileName);
    file.GetLastWriteTime(FFileModTime);
    PutStrField(dp, TagFileName, FFileName);
    PutFixedField(dp, TagModTime, FFileModTime);
    const int64_t size = file.Size();
    if (size <= 0 || size > kMaxPackFileSize)
        return;
    const int32_t header[3] = {PackFieldRecord, static_cast<int32_t>(TagContent), static_cast<int32_t>(size)};
    PutRawBytes(dp, header, sizeof header);
    // The bytes go straight into the stream's blocks. A file that shrinks meanwhile is padded with
    // zeros, so the record still holds the length its header announces.
    uint32_t left = static_cast<uint32_t>(size);
    while (left > 0) {
        TIOCPData* block = static_cast<TIOCPData*>(dp->Last());
        if (!block || block->IdleSize() == 0) {
            block = GlobalObjPool().GetObj<TIOCPData>(this);
            if (!block)
                return;
            dp->AddData(block);
        }
        const uint32_t want = std::min(left, block->IdleSize());
        int64_t got = file.Read(block->IdleBuf(), want);
        if (got <= 0) {
            std::memset(block->IdleBuf(), 0, want);
            got = want;
        }
        block->PutData(static_cast<uint32_t>(got));
        left -= static_cast<uint32_t>(got);
    }
}

void TFileContent::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagFileName:
        GetStrField(dp, FFileName, Len);
        break;
    case TagModTime:
        GetFixedField(dp, FFileModTime, Len);
        break;
    case TagContent:
        RecreateFile(Len, dp);
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

// The name comes from the pack, so it is cut down to a plain file name: nothing is ever written
// outside the temporary folder.
void TFileContent::RecreateFile(uint32_t Len, TIOCPDataCollecter* dp) {
    const UnicodeString name = PlainFileName(FFileName);
    const UnicodeString folder = GetTempDir();
    platform::File file;
    if (name.empty() || folder.empty() || !file.Open(folder + name, platform::FileMode::CreateWrite)) {
        dp->DataProcessed(Len);
        return;
    }
    uint32_t left = Len;
    while (left > 0 && dp->First()) {
        TIOCPData* block = static_cast<TIOCPData*>(dp->First());
        const uint32_t n = std::min(left, block->BufCapacity());
        if (n == 0) {
            dp->DataProcessed(0);
            continue;
        }
        const int64_t written = file.Write(block->Buf(), n);
        if (written <= 0) {
            dp->DataProcessed(left);
            break;
        }
        dp->DataProcessed(static_cast<uint32_t>(written));
        left -= static_cast<uint32_t>(written);
    }
    if (!file.SetLastWriteTime(FFileModTime))
        DbgPrintFmt(u"SetFileTime fault: %s", {platform::ErrorText(file.LastError())});
    FFileName = folder + name;
}

// ---------------------------------------------------------------------------------------------------
// TSerialFile

void TSerialFile::NotifyChanged() {
    if (ChangesQuiet())
        return;
    // Many workers mark one root at once; reading first keeps the flag's cache line shared.
    if (!FModifyed.load(std::memory_order_relaxed))
        FModifyed.store(true, std::memory_order_relaxed);
    inherited::NotifyChanged();
}

TIOCPDataCollecter* TSerialFile::FileToCollecter(std::u16string_view FileName, TDoubleDirLinkListItem* Requester,
                                                 int* Error) {
    platform::File file;
    if (!file.Open(FileName, platform::FileMode::OpenRead)) {
        if (Error)
            *Error = file.LastError();
        return nullptr;
    }
    const auto size = static_cast<int64_t>(file.OpenedStamp().Size);
    if (size > kMaxPackFileSize) {
        if (Error)
            *Error = platform::FileTooLargeError;
        return nullptr;
    }
    auto* dp = GlobalObjPool().GetObj<TIOCPDataCollecter>(Requester);
    if (!dp)
        return nullptr;
    dp->SetPackCapacity(static_cast<uint32_t>(size));
    dp->FeedFromFile(std::move(file), static_cast<uint64_t>(size));
    return dp;
}

int TSerialFile::CollecterToFile(std::u16string_view FileName, TIOCPDataCollecter* dp, bool Durable, bool KeepSame) {
    std::vector<std::string_view> pieces;
    for (auto* block = static_cast<TIOCPData*>(dp->First()); block; block = static_cast<TIOCPData*>(block->Next()))
        if (block->BufCapacity() > 0)
            pieces.emplace_back(reinterpret_cast<const char*>(block->Buf()), block->BufCapacity());
    // Replacing a file costs the file system more than comparing it: analysing a folder again writes
    // only the code files whose text changed.
    if (KeepSame && platform::FileHolds(FileName, pieces))
        return 0;
    return platform::WriteWholeFile(FileName, pieces, Durable);
}

void TSerialFile::ReadFromFile(std::u16string_view FileName) {
    ClearItems(true);
    FReadError = 0;
    if (TIOCPDataCollecter* dp = FileToCollecter(FileName, this, &FReadError)) {
        int32_t marker = 0;
        dp->ReadBuf(&marker, sizeof marker);
        if (marker == PackObjectStart) {
            uint32_t classID = 0;
            dp->ReadBuf(&classID, sizeof classID);
            ReadFromPack(dp);
        }
        GlobalObjPool().ReturnObj(dp, this);
    }
    AfterLoad();
    FModifyed.store(false);
}

bool TSerialFile::WriteToFile(std::u16string_view FileName, bool Force) {
    if (!Force && !Modifyed())
        return false;
    FWriteError = ENOMEM;
    if (auto* dp = GlobalObjPool().GetObj<TIOCPDataCollecter>(this)) {
        WriteToPack(dp);
        FWriteError = CollecterToFile(FileName, dp, DurableWrites(), KeepsSameFile());
        GlobalObjPool().ReturnObj(dp, this);
    }
    // A tree that could not be written still differs from what is on the disk: the next save must
    // try again rather than find nothing to do.
    if (FWriteError == 0)
        FModifyed.store(false);
    return FWriteError == 0;
}

TSerialObj* TSerialFile::LoadFromFile(std::u16string_view FileName) {
    TIOCPDataCollecter* dp = FileToCollecter(FileName, nullptr);
    if (!dp)
        return nullptr;
    TSerialObj* obj = nullptr;
    int32_t marker = 0;
    dp->ReadBuf(&marker, sizeof marker);
    if (marker == PackObjectStart) {
        uint32_t classID = 0;
        dp->ReadBuf(&classID, sizeof classID);
        if (TDoubleDirLinkListItem* made = classID ? GlobalObjPool().GetObj(classID, nullptr) : nullptr) {
            obj = AsSerial(made);
            if (!obj)
                GlobalObjPool().ReturnObj(made, nullptr);
        }
        if (obj) {
            obj->ReadFromPack(dp);
            if (obj->ClassType()->InheritsFrom(&TSerialFile::Meta))
                static_cast<TSerialFile*>(obj)->FModifyed.store(false);
        }
    }
    GlobalObjPool().ReturnObj(dp, nullptr);
    return obj;
}

} // namespace kestrin
