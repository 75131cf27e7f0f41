// Nothing lost, over the whole shared corpus: every instruction of every method is stood for by
// exactly one block of its class's code tree, or kept as a text line.

#include "TestSupport.h"
#include "e2e/E2eSupport.h"

#include "decompiler/unitSmaliDeCompiler_Coverage.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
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

TEST(CorpusCoverage, EveryInstructionIsStoodForExactlyOnce) {
    KESTRIN_REQUIRE_CORPUS(SharedCorpus());
    ItemPtr<TSmaliRoot> model = MakeItem<TSmaliRoot>();
    // Faults by kind and instruction word, with the first place each was seen.
    std::map<std::string, std::pair<int, std::string>> faults;
    size_t files = 0;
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
    }
    GlobalObjPool().ReturnChildObj(model.get(), nullptr);
    std::ostringstream report;
    for (const auto& [kind, seen] : faults)
        report << "  " << kind << ": " << seen.first << " (first " << seen.second << ")\n";
    EXPECT_TRUE(faults.empty()) << files << " files; faults:\n" << report.str();
}

} // namespace
} // namespace kestrin::test
