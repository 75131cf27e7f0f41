// Writing and reading a tree of 100,000 string objects through a byte stream and through a file.

#include "foundation/unitObjPool.h"
#include "serial/unitCommonDataStruct.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace kestrin {
namespace {

// Four benchmarks time one generated tree: each builds it with MakeTree and ends by giving Report
// the byte size of one pass. The in-memory pair goes through a pooled TIOCPDataCollecter, the file
// pair through the path BenchFile gives. The reading benchmarks prepare their own input and
// destroy the source tree before timing starts, so none depends on another having run.
constexpr int kObjects = 100000;

// The caller owns the result and ends it with Destroy. The list is the file's first child, which
// is what List relies on.
TSerialFile* MakeTree() {
    InitSerialUnit();
    auto* file = NewItem<TSerialFile>();
    auto* list = GlobalObjPool().GetObj<TStoreList>(nullptr);
    file->AddObj(list);
    for (int i = 0; i < kObjects; ++i) {
        auto* s = GlobalObjPool().GetObj<TStringObj>(nullptr);
        s->SetID(static_cast<uint32_t>(i + 1));
        char16_t text[21];
        // Letters start at i and wrap after z: for i = 25 the text is "zabc...", so contents
        // repeat every 26 objects while IDs, from 1 to 100,000, do not. No terminator is written,
        // because the view below carries the length.
        for (int k = 0; k < 20; ++k)
            text[k] = static_cast<char16_t>(u'a' + (i + k) % 26);
        s->SetStr(std::u16string_view(text, 20));
        list->AddObj(s);
    }
    return file;
}

TSerialObj* List(TSerialFile* file) {
    return file->Obj(0);
}

void Report(benchmark::State& state, uint32_t bytes) {
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_WriteInMemory(benchmark::State& state) {
    TSerialFile* file = MakeTree();
    uint32_t bytes = 0;
    for (auto _ : state) {
        auto* dp = GlobalObjPool().GetObj<TIOCPDataCollecter>(nullptr);
        List(file)->WriteToPack(dp);
        bytes = dp->DataCapacity();
        // Fetching the collector from the pool is timed, giving it back is not.
        state.PauseTiming();
        GlobalObjPool().ReturnObj(dp, nullptr);
        state.ResumeTiming();
    }
    Report(state, bytes);
    file->Destroy();
}

void BM_ReadInMemory(benchmark::State& state) {
    TSerialFile* file = MakeTree();
    auto* packed = GlobalObjPool().GetObj<TIOCPDataCollecter>(nullptr);
    // Packed once; the loop then needs only the copied bytes, from which each pass fills a new
    // collector off the clock.
    List(file)->WriteToPack(packed);
    std::string bytes(packed->DataCapacity(), '\0');
    packed->GetBuf(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    GlobalObjPool().ReturnObj(packed, nullptr);
    file->Destroy();

    for (auto _ : state) {
        state.PauseTiming();
        auto* dp = GlobalObjPool().GetObj<TIOCPDataCollecter>(nullptr);
        dp->WriteBuf(bytes.data(), static_cast<uint32_t>(bytes.size()));
        dp->SetPackCapacity(static_cast<uint32_t>(bytes.size()));
        state.ResumeTiming();
        TSerialObj* tree = TSerialObj::LoadFromPack(dp);
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        // This compares the number of children, not their text.
        if (!tree || tree->Count() != kObjects)
            state.SkipWithError("tree not read back whole");
        GlobalObjPool().ReturnObj(tree, nullptr);
        GlobalObjPool().ReturnObj(dp, nullptr);
        state.ResumeTiming();
    }
    Report(state, static_cast<uint32_t>(bytes.size()));
}

UnicodeString BenchFile() {
    return platform::AnsiToUnicode(std::string(P_tmpdir) + "/kestrin-serial-bench.pack");
}

void BM_WriteFile(benchmark::State& state) {
    TSerialFile* file = MakeTree();
    for (auto _ : state)
        file->WriteToFile(BenchFile(), true);
    // The size is read once after the loop, from the file the last pass wrote.
    platform::File written;
    written.Open(BenchFile(), platform::FileMode::OpenRead);
    Report(state, static_cast<uint32_t>(written.Size()));
    file->Destroy();
}

void BM_ReadFile(benchmark::State& state) {
    TSerialFile* source = MakeTree();
    source->WriteToFile(BenchFile(), true);
    source->Destroy();
    auto* file = NewItem<TSerialFile>();
    uint32_t bytes = 0;
    for (auto _ : state) {
        file->ReadFromFile(BenchFile());
        state.PauseTiming();
        if (file->Count() != 1 || List(file)->Count() != kObjects)
            state.SkipWithError("tree not read back whole");
        // The same file object serves every pass, so it is emptied here, untimed, before the next
        // read.
        GlobalObjPool().ReturnChildObj(file, nullptr);
        state.ResumeTiming();
    }
    platform::File written;
    written.Open(BenchFile(), platform::FileMode::OpenRead);
    bytes = static_cast<uint32_t>(written.Size());
    Report(state, bytes);
    file->Destroy();
    // Removed last, since the size above is read from it.
    std::remove(platform::UnicodeToAnsi(BenchFile()).c_str());
}

BENCHMARK(BM_WriteInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrin

BENCHMARK_MAIN();
