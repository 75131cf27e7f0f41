// How the printed structure of a folder's methods came to be, and whether it runs as the smali does:
// translates every .smali file below a folder and counts the methods that branch (a test, a jump, a
// switch or a try range), how many of them the label patterns printed right, how many were built again
// from the control-flow graph, how many needed a goto, the goto statements per 1,000 methods, and the
// methods whose print still departs from the smali (which must be none).
//
// Usage: flow_figures DIR [--list N]   (--list: print the first N faults, with their methods)

#include "app/AnalysisRun.h"
#include "code/unitCodeObjDef.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "decompiler/unitSmaliDeCompiler_FlowCheck.h"
#include "foundation/unitClassIDDef.h"
#include "platform/File.h"
#include "platform/Path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace kestrin;
    if (argc < 2) {
        std::fputs("usage: flow_figures DIR [--list N]\n", stderr);
        return 1;
    }
    size_t list = 0;
    if (argc == 4 && std::strcmp(argv[2], "--list") == 0)
        list = static_cast<size_t>(std::stoul(argv[3]));
    KestrinStartUp();
    auto root = MakeItem<TSmaliRoot>();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1]))
        if (entry.is_regular_file() && entry.path().extension() == ".smali")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    FlowFigures figures;
    long methods = 0, faultyMethods = 0, gotoStatements = 0;
    std::map<std::string, long> byKind;
    size_t listed = 0;
    std::string text;
    for (const std::filesystem::path& path : files) {
        if (!platform::ReadWholeFile(platform::PathFromNative(path.string()), text))
            continue;
        TranslationContext context;
        context.Model = root.get();
        context.SmaliFileName = platform::PathFromNative(path.string());
        SmaliTranslation result = TranslateSmaliFile(text, context);
        figures.Add(result.Flow);
        if (!result.Code)
            continue;
        TCodeBlock* tree = TCodeBlock::AsCode(result.Code->First());
        if (!tree)
            continue;
        const uint32_t readUpTo = result.Diagnostics.empty() ? 0 : result.Diagnostics.front().Line;
        for (TDoubleDirLinkListItem* node = tree; node; node = node->NextInSubtree(tree)) {
            if (node->ClassID() == ClassIDs::TCodeMethodDef)
                ++methods;
            if (node->ClassID() == ClassIDs::TCodeGotoDef) {
                const auto* jump = static_cast<const TCodeGotoDef*>(node);
                gotoStatements += jump->Shown() && jump->JumpKind() == TCodeJumpKind::Goto ? 1 : 0;
            }
        }
        std::vector<FlowFault> faults = FindFlowFaults(text, *tree, readUpTo);
        std::vector<uint32_t> seen;
        for (const FlowFault& fault : faults) {
            ++byKind[FlowFaultName(fault.What)];
            if (listed < list) {
                std::printf("%s:%u: %s: %s\n", path.string().c_str(), fault.Line, FlowFaultName(fault.What),
                            fault.Text.c_str());
                ++listed;
            }
        }
        // Methods with a fault: counted by the method each fault's line lies in.
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        for (TDoubleDirLinkListItem* node = tree; node; node = node->NextInSubtree(tree))
            if (node->ClassID() == ClassIDs::TCodeMethodDef) {
                const auto* method = static_cast<const TCodeBlock*>(node);
                if (!method->SmaliLines().Empty())
                    spans.emplace_back(method->SmaliLines().First(), method->SmaliLines().Last());
            }
        for (const auto& [first, last] : spans)
            if (std::any_of(faults.begin(), faults.end(), [first = first, last = last](const FlowFault& f) {
                    return f.Line == 0 || (f.Line >= first && f.Line <= last);
                }))
                ++faultyMethods;
    }
    std::printf("files %zu, methods %ld\n", files.size(), methods);
    std::printf("methods that branch            %ld\n", figures.Branching);
    std::printf("  printed right by the patterns  %ld\n", figures.Kept);
    std::printf("  built again from the graph     %ld\n", figures.Restructured);
    std::printf("  of them with a goto            %ld\n", figures.WithGoto);
    std::printf("goto statements                %ld (%.2f per 1,000 methods)\n", gotoStatements,
                methods ? 1000.0 * static_cast<double>(gotoStatements) / static_cast<double>(methods) : 0.0);
    std::printf("methods whose print departs    %ld\n", faultyMethods);
    for (const auto& [kind, count] : byKind)
        std::printf("  %-10s %ld\n", kind.c_str(), count);
    std::fflush(stdout);
    std::_Exit(0);
}
