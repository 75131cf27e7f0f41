// The nothing-lost check finds each way a tree can fail its file: a line no block stands for, a
// line two blocks claim, a line only a silent block holds. Lines it must not ask about (labels,
// directives, data tables, annotations, nop, what follows an error) are left alone.

#include "decompiler/DecompilerSupport.h"

#include "decompiler/unitSmaliDeCompiler_Coverage.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

const char* const kFile = ".class public Lcom/k/T;\n"                           // 1
                          ".super Ljava/lang/Object;\n"                         // 2
                          ".method public m([I)V\n"                             // 3
                          "    .locals 2\n"                                     // 4
                          "    .annotation system Ldalvik/annotation/Throws;\n" // 5
                          "        value = {\n"                                 // 6
                          "        }\n"                                         // 7
                          "    .end annotation\n"                               // 8
                          "    const/4 v0, 0x1\n"                               // 9
                          "    nop\n"                                           // 10
                          "    :goto_0\n"                                       // 11
                          "    return-void\n"                                   // 12
                          "    :array_0\n"                                      // 13
                          "    .array-data 4\n"                                 // 14
                          "        0x1\n"                                       // 15
                          "    .end array-data\n"                               // 16
                          ".end method\n";

struct Translated : test::TranslatedText {
    Translated() : TranslatedText(kFile) {}
    // The statement block that stands for the line.
    TCodeBlock* BlockOf(uint32_t line) const {
        for (TDoubleDirLinkListItem* n = &Tree(); n; n = n->NextInSubtree(&Tree()))
            if (auto* block = TCodeBlock::AsCode(n); block && block->SmaliLines().Contains(line))
                return block;
        return nullptr;
    }
};

TEST(LineCoverage, ASoundTreeHasNoFaults) {
    Translated t;
    ASSERT_TRUE(t.result.Code);
    EXPECT_TRUE(FindLineCoverageFaults(kFile, t.Tree()).empty());
}

TEST(LineCoverage, FindsLostTwiceAndHiddenLines) {
    {
        Translated t;
        // The constant's block goes without handing on its line.
        t.BlockOf(9)->Return();
        const auto faults = FindLineCoverageFaults(kFile, t.Tree());
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].Line, 9u);
        EXPECT_EQ(faults[0].What, LineCoverageFault::Lost);
        EXPECT_EQ(faults[0].Text, "const/4 v0, 0x1");
    }
    {
        Translated t;
        t.BlockOf(3)->AddSmaliLine(12);
        const auto faults = FindLineCoverageFaults(kFile, t.Tree());
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].Line, 12u);
        EXPECT_EQ(faults[0].What, LineCoverageFault::Twice);
    }
    {
        Translated t;
        // A silent block that holds the return's line, in place of the return's own block.
        auto* silent = GlobalObjPool().GetObj<TCodeInternalDef>(nullptr);
        silent->AddSmaliLine(12);
        t.BlockOf(12)->Return();
        t.Tree().First()->AppendItem(silent);
        const auto faults = FindLineCoverageFaults(kFile, t.Tree());
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].What, LineCoverageFault::Hidden);
    }
}

TEST(LineCoverage, LinesFromTheErrorOnAreNotAskedAbout) {
    Translated t;
    t.BlockOf(12)->Return();
    EXPECT_EQ(FindLineCoverageFaults(kFile, t.Tree()).size(), 1u);
    EXPECT_TRUE(FindLineCoverageFaults(kFile, t.Tree(), 12).empty());
}

} // namespace
} // namespace kestrin
