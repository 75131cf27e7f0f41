// Translating one very long method, as generated static initialisers and data tables have them:
// constants, calls that use them, field writes. Every call and field write searches back for the
// nearest mention of its registers, and many of those searches find nothing (this, parameters),
// so a walk over the earlier statements would make the method quadratic. Doubling the method
// should cost about twice as much.

#include "code/unitCodeObjDef.h"
#include "decompiler/unitSmaliDeCompiler.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/System.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kestrin {
namespace {

class OneFolder : public TSmaliFileSource {
public:
    explicit OneFolder(UnicodeString root) : root_(std::move(root)) {}
    UnicodeString FetchFile() override { return {}; }
    UnicodeString RootPath() const override { return root_; }

private:
    UnicodeString root_;
};

// A class with one instance method of about `lines` instructions, in groups of five.
std::string GeneratedClass(int lines) {
    std::string text = ".class public Lcom/bench/Gen;\n.super Ljava/lang/Object;\n\n"
                       ".field private name:Ljava/lang/String;\n\n"
                       ".method public fill(I)V\n    .locals 2\n\n";
    for (int i = 0; i < lines / 5; ++i) {
        const std::string n = std::to_string(i % 7);
        text += "    const/4 v0, 0x" + n + "\n";
        text += "    invoke-virtual {p0, v0, p1}, Lcom/bench/Gen;->use(II)V\n";
        text += "    const-string v1, \"value " + std::to_string(i) + "\"\n";
        text += "    iput-object v1, p0, Lcom/bench/Gen;->name:Ljava/lang/String;\n";
        text += "    invoke-static {p1}, Lcom/bench/Gen;->touch(I)V\n";
    }
    text += "    return-void\n.end method\n";
    return text;
}

void BM_TranslateLongMethod(benchmark::State& state) {
    InitSerialUnit();
    InitSmaliUnit();
    InitCodeUnit();
    const UnicodeString temp = platform::UserTempFolder();
    const UnicodeString root = platform::IncludeTrailingPathDelim(platform::PathJoin(temp, u"kestrin-bench-apk"));
    const UnicodeString src = platform::IncludeTrailingPathDelim(platform::PathJoin(temp, u"kestrin-bench-src"));
    platform::CreateFolder(root);
    platform::CreateFolder(src);
    const UnicodeString file = root + u"Gen.smali";
    std::ofstream(platform::UnicodeToAnsi(file), std::ios::binary) << GeneratedClass(static_cast<int>(state.range(0)));

    SetNearestSearchWalk(static_cast<int>(state.range(1)));
    OneFolder folder(root);
    for (auto _ : state) {
        state.PauseTiming();
        ItemPtr<TSmaliRoot> model = MakeItem<TSmaliRoot>();
        auto* worker = NewItem<TSmaliDeCompiler>();
        worker->SmaliRoot = model.get();
        worker->SrcRootPath = src;
        worker->FileEnumator = &folder;
        // A new file each time, as in a run: replacing the previous one costs the file system more.
        std::remove(platform::UnicodeToAnsi(src + SrcFileNameFor("com.bench.Gen")).c_str());
        state.ResumeTiming();

        worker->DeCompileFile(file);

        state.PauseTiming();
        if (worker->ErrCode != 0)
            state.SkipWithError("the generated class did not translate");
        worker->FileEnumator = nullptr;
        worker->Destroy();
        GlobalObjPool().ReturnChildObj(model.get(), nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The second argument is how far the searches walk before they ask the index: 0 for the default,
// and, for comparison on shorter methods, a walk that never stops.
BENCHMARK(BM_TranslateLongMethod)
    ->Args({20000, 0})
    ->Args({40000, 0})
    ->Args({5000, 1 << 30})
    ->Args({10000, 1 << 30})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrin

BENCHMARK_MAIN();
