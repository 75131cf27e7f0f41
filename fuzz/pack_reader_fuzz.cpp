// Feeds arbitrary bytes to the pack reader, writes back and copies whatever tree it yields, and
// shows the bytes with the structural dump. Every stored class is known, so damaged saved analyses
// and translated files go the way a load takes them: an analysis resolves its references, a code
// file is printed. A saved analysis read on threads, or a part at a time, must be the tree the
// one-thread reading makes.

#include "app/AnalysisRun.h"
#include "code/CodePrinter.h"
#include "foundation/unitObjPool.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "serial/PackDump.h"
#include "serial/unitCommonDataStruct.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string g_tempDir;

void Silent(std::u16string_view) {}

// What reading a file into an existing root does, from bytes.
void ReadInto(kestrin::TSerialObj& Root, const uint8_t* data, size_t size) {
    using namespace kestrin;
    auto* dp = GlobalObjPool().GetObj<TIOCPDataCollecter>(nullptr);
    dp->SetPackCapacity(static_cast<uint32_t>(size));
    dp->WriteBuf(data, static_cast<uint32_t>(size));
    int32_t marker = 0;
    dp->ReadBuf(&marker, sizeof marker);
    if (marker == PackObjectStart) {
        uint32_t classID = 0;
        dp->ReadBuf(&classID, sizeof classID);
        Root.ReadFromPack(dp);
    }
    GlobalObjPool().ReturnObj(dp, nullptr);
}

std::string PackOf(kestrin::TSerialObj& Root) {
    using namespace kestrin;
    auto* out = GlobalObjPool().GetObj<TIOCPDataCollecter>(nullptr);
    Root.WriteToPack(out);
    std::string bytes(out->DataCapacity(), '\0');
    out->ReadBuf(bytes.data(), static_cast<uint32_t>(bytes.size()));
    GlobalObjPool().ReturnObj(out, nullptr);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Embedded files are re-created in the temporary folder: give them a folder of their own.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_tempDir = pattern;
    ::setenv("TMPDIR", g_tempDir.c_str(), 1);
    kestrin::platform::SetDebugChannelSink(&Silent);
    kestrin::KestrinStartUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrin;
    if (size > (1u << 20))
        return 0;
    TObjPool& pool = GlobalObjPool();
    auto* dp = pool.GetObj<TIOCPDataCollecter>(nullptr);
    dp->SetPackCapacity(static_cast<uint32_t>(size));
    dp->WriteBuf(data, static_cast<uint32_t>(size));
    if (TSerialObj* tree = TSerialObj::LoadFromPack(dp)) {
        auto* out = pool.GetObj<TIOCPDataCollecter>(nullptr);
        tree->WriteToPack(out);
        pool.ReturnObj(out, nullptr);
        pool.ReturnObj(tree->Clone(true), nullptr);
        pool.ReturnObj(tree, nullptr);
    }
    pool.ReturnObj(dp, nullptr);

    // The two roots made by their readers rather than by the pool: a saved analysis and a code file.
    auto root = MakeItem<TSmaliRoot>();
    ReadInto(*root, data, size);
    root->AfterLoad();
    // Read on threads, a saved analysis is the tree a reading on one thread makes of it, or left to
    // that reading.
    {
        const std::string file = g_tempDir + "/analysis";
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
            std::abort();
        auto threads = MakeItem<TSmaliRoot>();
        if (threads->ReadFromFileOnThreads(platform::AnsiToUnicode(file), 3, TSmaliRoot::IsFrameClass)) {
            auto one = MakeItem<TSmaliRoot>();
            one->ReadFromFile(platform::AnsiToUnicode(file));
            if (PackOf(*threads) != PackOf(*one))
                std::abort();
            GlobalObjPool().ReturnChildObj(one.get(), nullptr);
        }
        GlobalObjPool().ReturnChildObj(threads.get(), nullptr);
        // Read a part at a time, with a lookup first and then every part, it is that tree too,
        // unless a part says it could not be read as the file holds it.
        auto parts = MakeItem<TSmaliRoot>();
        if (parts->ReadPartsFromFile(platform::AnsiToUnicode(file))) {
            parts->FindSmaliClass("com.a.B.c");
            parts->ReadAllParts();
            // Its follow index, whatever it holds, answers or says it cannot.
            std::vector<TSmaliRoot::FollowLine> lines;
            int asked = 0;
            for (TDoubleDirLinkListItem* item = parts->Source(); item && asked < 64;
                 item = item->NextInSubtree(parts.get()), ++asked)
                if (TSmaliBase* element = TSmaliBase::AsSmali(item))
                    for (TReferenceType type : {rtInherite, rtInvoke, rtSetValue})
                        parts->FollowFromIndex(element, type, lines);
            auto one = MakeItem<TSmaliRoot>();
            one->ReadFromFile(platform::AnsiToUnicode(file));
            if (!parts->PartsDamaged() && PackOf(*parts) != PackOf(*one))
                std::abort();
            GlobalObjPool().ReturnChildObj(one.get(), nullptr);
        }
        GlobalObjPool().ReturnChildObj(parts.get(), nullptr);
    }
    root->ResolveAllRef();
    auto code = MakeItem<TCodeFile>();
    ReadInto(*code, data, size);
    TCodeDocument document;
    PrintCode(*code, document, nullptr);

    DumpPack(std::string_view(reinterpret_cast<const char*>(data), size), [](uint32_t id) {
        const TObjClassInfo* info = GlobalObjPool().ClassInfo(id);
        return info ? platform::UnicodeToAnsi(info->ClsName()) : std::string();
    });

    static unsigned runs = 0;
    if (++runs % 4096 == 0) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(g_tempDir, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }
    return 0;
}
