// Nothing lost, over the whole shared corpus: every instruction of every method is stood for by
// exactly one block of its class's code tree, or kept as a text line; the reader's default view
// (debug names, annotations as Java) prints every line of the full view but the debug and
// annotation text, standing for the same smali lines; and every method's printed structure runs as
// its smali does, with few gotos.

#include "TestSupport.h"
#include "e2e/E2eSupport.h"

#include "code/CodePrinter.h"
#include "code/unitCodeObjDef.h"
#include "decompiler/unitSmaliDeCompiler_Coverage.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "decompiler/unitSmaliDeCompiler_FlowCheck.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace kestrin::test {
namespace {

const char* KindName(LineCoverageFault::Kind kind) {
    switch (kind) {
    case LineCoverageFault::Lost:
        return "lost";
    case LineCoverageFault::Twice:
        return "twice";
    case LineCoverageFault::Hidden:
        return "hidden";
    }
    return "?";
}

bool IsDirectiveText(const TCodeLine& line) {
    const auto* text = dynamic_cast<const TCodeUnDeCompDef*>(line.Block);
    return text && text->Directive();
}

// Lines the default view adds: the annotations above a declaration.
bool IsAnnotationLine(const TCodeLine& line) {
    const size_t first = line.Text.find_first_not_of(u' ');
    return first != UnicodeString::npos && line.Text[first] == u'@';
}

// Where the default view departs from the full one other than by names: the first line that differs
// in what it stands for, or that still shows a debug directive.
std::string ViewFault(TCodeFile& code) {
    TCodeDocument reading, full;
    PrintCode(code, reading);
    PrintCode(code, full, nullptr, CodeView::Full());
    std::vector<const TCodeLine*> kept, shown;
    for (const TCodeLine& line : full.Lines)
        if (!IsDirectiveText(line))
            kept.push_back(&line);
    for (const TCodeLine& line : reading.Lines) {
        if (IsDirectiveText(line))
            return "directive shown: " + platform::UnicodeToAnsi(line.Text);
        if (!IsAnnotationLine(line))
            shown.push_back(&line);
    }
    for (size_t i = 0; i < std::min(kept.size(), shown.size()); ++i)
        if (kept[i]->First != shown[i]->First || kept[i]->Last != shown[i]->Last || kept[i]->Block != shown[i]->Block)
            return "differs: " + platform::UnicodeToAnsi(shown[i]->Text) + " / " +
                   platform::UnicodeToAnsi(kept[i]->Text);
    if (kept.size() != shown.size())
        return "line counts " + std::to_string(shown.size()) + " / " + std::to_string(kept.size());
    return {};
}

TEST(CorpusCoverage, EveryInstructionIsStoodForExactlyOnceAndRunsInItsPlace) {
    KESTRIN_REQUIRE_CORPUS(SharedCorpus());
    ItemPtr<TSmaliRoot> model = MakeItem<TSmaliRoot>();
    // Faults by kind and instruction word, with the first place each was seen.
    std::map<std::string, std::pair<int, std::string>> faults;
    size_t files = 0, methods = 0, gotos = 0;
    std::vector<std::string> viewFaults;
    for (const fs::path& file : SmaliFiles(SharedCorpus().folder)) {
        const std::string text = ReadAll(file);
        TranslationContext context;
        context.Model = model.get();
        SmaliTranslation result = TranslateSmaliFile(text, context);
        ASSERT_EQ(result.ErrCode(), 0u) << file;
        ASSERT_TRUE(result.Code) << file;
        ++files;
        for (const LineCoverageFault& fault : FindLineCoverageFaults(text, *TCodeBlock::AsCode(result.Code->First()))) {
            auto& [count, first] = faults[std::string(KindName(fault.What)) + " " + std::string(FirstWord(fault.Text))];
            if (count++ == 0)
                first = file.filename().string() + ":" + std::to_string(fault.Line) + ": " + fault.Text;
        }
        if (std::string fault = ViewFault(*result.Code); !fault.empty() && viewFaults.size() < 10)
            viewFaults.push_back(file.filename().string() + ": " + fault);
        TCodeBlock* tree = TCodeBlock::AsCode(result.Code->First());
        for (const FlowFault& fault : FindFlowFaults(text, *tree)) {
            auto& [count, first] = faults[std::string("flow ") + FlowFaultName(fault.What)];
            if (count++ == 0)
                first = file.filename().string() + ":" + std::to_string(fault.Line) + ": " + fault.Text;
        }
        for (TDoubleDirLinkListItem* node = tree; node; node = node->NextInSubtree(tree)) {
            methods += node->ClassID() == ClassIDs::TCodeMethodDef ? 1 : 0;
            if (const auto* jump = As<TCodeGotoDef>(node))
                gotos += jump->Shown() && jump->JumpKind() == TCodeJumpKind::Goto ? 1 : 0;
        }
    }
    GlobalObjPool().ReturnChildObj(model.get(), nullptr);
    std::ostringstream report;
    for (const auto& [kind, seen] : faults)
        report << "  " << kind << ": " << seen.first << " (first " << seen.second << ")\n";
    EXPECT_TRUE(faults.empty()) << files << " files; faults:\n" << report.str();
    EXPECT_EQ(viewFaults, std::vector<std::string>{});
    // Where no structure fits, a method prints with gotos: that stays rare.
    ASSERT_GT(methods, 30000u);
    EXPECT_LT(1000.0 * static_cast<double>(gotos) / static_cast<double>(methods), 5.0)
        << gotos << " gotos in " << methods << " methods";
}

} // namespace
} // namespace kestrin::test
