// Feeds arbitrary bytes to the Java view as a smali file. What must hold whatever the bytes: the
// view prints (no crash, no hang), every instruction line of a file the translation read to its
// end stands in exactly one Java line, and the structure the view prints runs as the smali does.

#include "app/AnalysisRun.h"
#include "code/CodePrinter.h"
#include "decompiler/JavaView.h"
#include "decompiler/unitSmaliDeCompiler_Coverage.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitObjPool.h"
#include "platform/System.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kestrin;

namespace {

void Silent(std::u16string_view) {}

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "java_view: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDebugChannelSink(&Silent);
    KestrinStartUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Where the translation stopped reading, if it did: lines from there on are asked about nowhere.
    // A file it made no code of has no Java either.
    uint32_t readUpTo = 0;
    bool code = false;
    {
        auto root = MakeItem<TSmaliRoot>();
        TranslationContext context;
        context.Model = root.get();
        SmaliTranslation result = TranslateSmaliFile(text, context);
        readUpTo = result.Diagnostics.empty() ? 0 : result.Diagnostics.front().Line;
        code = result.Code != nullptr;
        result.Code.reset();
        GlobalObjPool().ReturnChildObj(root.get(), nullptr);
    }
    TCodeDocument java;
    if (!code) {
        PrintJava(text, java);
        return 0;
    }
    const std::vector<FlowFault> flow = FindJavaFlowFaults(text, java);
    bool flowHolds = true;
    for (const FlowFault& fault : flow)
        if (readUpTo == 0 || fault.Line < readUpTo) {
            std::fprintf(stderr, "line %u (%s): %s\n", fault.Line, FlowFaultName(fault.What), fault.Text.c_str());
            flowHolds = false;
        }
    Check(flowHolds, "the Java view's structure runs differently from its smali");
    bool linesHold = true;
    for (const LineCoverageFault& fault : FindPrintedLineFaults(text, java))
        if (readUpTo == 0 || fault.Line < readUpTo) {
            std::fprintf(stderr, "line %u (%s): %s\n", fault.Line,
                         fault.What == LineCoverageFault::Lost ? "lost" : "twice", fault.Text.c_str());
            linesHold = false;
        }
    Check(linesHold, "an instruction line was lost or printed twice in the Java view");
    return 0;
}
