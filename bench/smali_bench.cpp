// Resolving the references of a model whose classes all sit in one package, as obfuscated
// applications have it: every invoke record looks its class up among all the others. Doubling the
// model should cost about twice as much, not four times.

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "smali/unitSmaliClasses.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace kestrin {
namespace {

constexpr int kMethods = 5;
constexpr int kInvokes = 10;

// Built by appending: GCC 12 warns falsely about a literal + std::to_string.
std::string Numbered(char prefix, int number) {
    std::string name(1, prefix);
    name += std::to_string(number);
    return name;
}

// N classes in com.bench, each with kMethods methods "m0".."m4"(int) and kInvokes invoke records
// (two per method) naming a method of another class, picked by a fixed rule so every run builds the
// same model.
void BuildModel(TSmaliRoot* root, int n) {
    for (int i = 0; i < n; ++i) {
        auto* cls = GlobalObjPool().GetObj<TSmaliClass>(nullptr);
        cls->SetCaption(Numbered('C', i));
        cls->SetSuperClassName("java.lang.Object");
        root->MountClass(cls, "com.bench");
        TSmaliMethod* methods[kMethods];
        for (int j = 0; j < kMethods; ++j) {
            methods[j] = GlobalObjPool().GetObj<TSmaliMethod>(nullptr);
            methods[j]->SetCaption(Numbered('m', j));
            methods[j]->SetParamStr("int");
            methods[j]->SetReturnType("void");
            cls->AddObj(methods[j]);
        }
        for (int k = 0; k < kInvokes; ++k) {
            int target = static_cast<int>((int64_t{i} * 7919 + int64_t{k} * 104729 + 1) % n);
            if (target == i)
                target = (target + 1) % n;
            const std::string path = "com.bench." + Numbered('C', target) + "." + Numbered('m', (i + k) % kMethods);
            methods[k / 2]->AddInvokeCode(path, "int", "void");
        }
    }
}

int64_t CountInvokeRefs(TDoubleDirLinkListItem* node) {
    int64_t count = 0;
    if (node->ClassID() == ClassIDs::TSmaliMethod)
        for (TSmaliReference* ref : static_cast<TSmaliMethod*>(node)->RefsToMe())
            count += ref->RefType() == rtInvoke;
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
        count += CountInvokeRefs(c);
    return count;
}

void BM_ResolveAllRef(benchmark::State& state) {
    InitSmaliUnit();
    const int n = static_cast<int>(state.range(0));
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = MakeItem<TSmaliRoot>();
        BuildModel(root.get(), n);
        state.ResumeTiming();

        root->ResolveAllRef();

        state.PauseTiming();
        // The timing means something only if every record found its method.
        if (!checked) {
            if (CountInvokeRefs(root->Source()) != int64_t{n} * kInvokes)
                state.SkipWithError("not every invoke record resolved");
            checked = true;
        }
        GlobalObjPool().ReturnChildObj(root.get(), nullptr);
        root.reset();
        state.ResumeTiming();
    }
    state.counters["classes"] = n;
    state.SetItemsProcessed(state.iterations() * int64_t{n} * (kInvokes + kMethods + 1));
}

BENCHMARK(BM_ResolveAllRef)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrin

BENCHMARK_MAIN();
