// Feeds arbitrary bytes to the translation as a smali file, then resolves and describes the model
// it built and prints the code tree, before and after a pack. What must hold whatever the bytes:
// the printed document is the same after the pack, no instruction of a file read to its end is lost
// or claimed twice, and every method's printed structure runs as its smali does.

#include "app/AnalysisRun.h"
#include "code/CodePrinter.h"
#include "decompiler/unitSmaliDeCompiler_Coverage.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "decompiler/unitSmaliDeCompiler_FlowCheck.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "platform/System.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kestrin;

namespace {

// The private temporary folder of this process. TMPDIR points at it as well, and each input writes
// its pack there under one fixed name.
std::string g_folder;
// Made once at start-up and shared by all inputs, so whatever one input leaves in it would reach
// the next.
TSmaliRoot* g_root = nullptr;

void Silent(std::u16string_view) {}

// Walks depth first, a node before its children, and recurses once per level of the tree. The
// lines are compared with nothing: the walk is there to run Output on the elements of the resolved
// model.
void Describe(TDoubleDirLinkListItem* node, TextLines& lines) {
    if (TSmaliBase* element = TSmaliBase::AsSmali(node))
        element->Output(lines);
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
        Describe(c, lines);
}

// Strict equality, down to the kind and target of each span. The sizes are compared before the
// elements, which keeps the indexing into b and y within bounds.
bool SameDocument(const TCodeDocument& a, const TCodeDocument& b) {
    if (a.Lines.size() != b.Lines.size())
        return false;
    for (size_t i = 0; i < a.Lines.size(); ++i) {
        const TCodeLine& x = a.Lines[i];
        const TCodeLine& y = b.Lines[i];
        if (x.Text != y.Text || x.Ranges != y.Ranges || x.Spans.size() != y.Spans.size())
            return false;
        for (size_t s = 0; s < x.Spans.size(); ++s)
            if (x.Spans[s].Start != y.Spans[s].Start || x.Spans[s].Length != y.Spans[s].Length ||
                x.Spans[s].Kind != y.Spans[s].Kind || x.Spans[s].Target != y.Spans[s].Target)
                return false;
    }
    return true;
}

// Aborts rather than returning an error, because the fuzzer records an input as failing when the
// process dies. Unlike assert, it also works in builds with NDEBUG.
void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "smali_driver: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp replaces the six X in place, so it needs this writable string, which holds the real
    // folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-fuzz-smali-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_folder = pattern;
    ::setenv("TMPDIR", g_folder.c_str(), 1);
    platform::SetDebugChannelSink(&Silent);
    // Registers the stored classes with the pool, so it must come before the NewItem below.
    KestrinStartUp();
    g_root = NewItem<TSmaliRoot>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 1u << 20 is 1,048,576 bytes; an input of exactly that size still runs.
    if (size > (1u << 20))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TranslationContext context;
    context.Model = g_root;
    context.SmaliFileName = u"/input.smali";
    SmaliTranslation result = TranslateSmaliFile(text, context);

    g_root->ResolveAllRef();
    TextLines lines;
    Describe(g_root, lines);
    if (result.Code) {
        TCodeDocument printed;
        PrintCode(*result.Code, printed);
        if (TCodeBlock* tree = TCodeBlock::AsCode(result.Code->First())) {
            const uint32_t readUpTo = result.Diagnostics.empty() ? 0 : result.Diagnostics.front().Line;
            const std::vector<LineCoverageFault> faults = FindLineCoverageFaults(text, *tree, readUpTo);
            // Printed before Check, which would abort before any fault could be listed.
            for (const LineCoverageFault& fault : faults)
                std::fprintf(stderr, "line %u (%s): %s\n", fault.Line,
                             fault.What == LineCoverageFault::Lost    ? "lost"
                             : fault.What == LineCoverageFault::Twice ? "twice"
                                                                      : "hidden",
                             fault.Text.c_str());
            Check(faults.empty(), "an instruction was lost or claimed twice");
            const std::vector<FlowFault> flow = FindFlowFaults(text, *tree, readUpTo);
            for (const FlowFault& fault : flow)
                std::fprintf(stderr, "line %u (%s): %s\n", fault.Line, FlowFaultName(fault.What), fault.Text.c_str());
            Check(flow.empty(), "a printed structure runs differently from its smali");
        }
        const UnicodeString file = platform::AnsiToUnicode(g_folder + "/input.src");
        // When the write fails, the comparison is skipped and the input passes.
        if (result.Code->WriteToFile(file, true)) {
            // A fresh object, so the second print shows only what came back from the file.
            auto read = MakeItem<TCodeFile>();
            read->ReadFromFile(file);
            TCodeDocument again;
            PrintCode(*read, again);
            Check(SameDocument(printed, again), "the document changed in a pack");
        }
    }
    // Each input starts from an empty model.
    result.Code.reset();
    // Empties the root but keeps the object, in the same two steps OpenApkDir uses before a new
    // run.
    GlobalObjPool().ReturnChildObj(g_root, nullptr);
    g_root->Reset();
    return 0;
}
