// The control-flow graph read from a method's smali, and the check that holds a printed code tree
// against it: a tree the translation built passes, and each way of printing a program that runs
// differently is found.

#include "decompiler/DecompilerSupport.h"

#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "decompiler/unitSmaliDeCompiler_FlowCheck.h"
#include "decompiler/unitSmaliDeCompiler_Graph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// ---------------------------------------------------------------------------------------------------------------
// The graph

// A method body as MethodGraph::Read takes it: the lines after ".method", up to ".end method".
MethodGraph Graph(const std::string& body, bool instance = false) {
    return MethodGraph::Read(body + ".end method\n", 1, instance);
}

// The instruction on the body's line (the first body line is line 2).
int32_t AtLine(const MethodGraph& g, uint32_t line) {
    const int32_t at = g.At(line);
    // EXPECT and not ASSERT, because a googletest ASSERT cannot be used in a function that returns
    // a value. The failure is recorded and the negative index still goes back to the caller.
    EXPECT_GE(at, 0) << "no instruction on line " << line;
    return at;
}

TEST(MethodGraph, ReadsJumpsTestsAndTheBlocksTheyMake) {
    const MethodGraph g = Graph("    if-gez p0, :cond_0\n"            // 2
                                "    invoke-static {}, Lk/T;->a()V\n" // 3
                                "    :cond_0\n"                       // 4
                                "    add-int/lit8 p0, p0, 0x1\n"      // 5
                                "    if-lt p0, p1, :cond_0\n"         // 6
                                "    goto :goto_0\n"                  // 7
                                "    const/4 v0, 0x0\n"               // 8
                                "    :goto_0\n"                       // 9
                                "    if-eqz p0, :missing\n"           // 10
                                "    return p0\n");                   // 11
    ASSERT_EQ(g.Size(), 8);
    EXPECT_TRUE(g.Branches());
    EXPECT_EQ(g[0].What, MethodGraph::Kind::Test);
    EXPECT_EQ(g[0].Jump, AtLine(g, 5));
    EXPECT_EQ(g[AtLine(g, 6)].What, MethodGraph::Kind::Test);
    EXPECT_EQ(g[AtLine(g, 6)].Jump, AtLine(g, 5)) << "a jump back";
    EXPECT_EQ(g[AtLine(g, 7)].What, MethodGraph::Kind::Goto);
    EXPECT_EQ(g[AtLine(g, 7)].Jump, AtLine(g, 10));
    // A test of a label the method does not have sends control nowhere else.
    EXPECT_EQ(g[AtLine(g, 10)].What, MethodGraph::Kind::Plain);
    EXPECT_EQ(g[AtLine(g, 11)].What, MethodGraph::Kind::Return);
    EXPECT_EQ(g.At(4), -1) << "a label is no instruction";

    // Blocks start at the entry, at every target and after every test and jump.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    // Blocks are compared as pairs of first and last line, both inclusive, so that a failure can
    // be read straight against the body.
    for (const MethodGraph::BasicBlock& b : g.Blocks())
        blocks.emplace_back(g[b.First].Line, g[b.Last].Line);
    EXPECT_EQ(blocks, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {3, 3}, {5, 6}, {7, 7}, {8, 8}, {10, 11}}));
    // Each instruction's Block must be a valid index into Blocks(), and that block may not start
    // after the instruction. Only the lower bound is checked here; the last lines were compared
    // above.
    for (int32_t i = 0; i < g.Size(); ++i)
        EXPECT_EQ(g.Blocks()[static_cast<size_t>(g[i].Block)].First <= i, true);
}

TEST(MethodGraph, ReadsBothSwitchKindsWithTheirTables) {
    const MethodGraph g = Graph("    packed-switch p0, :pswitch_data_0\n" // 2
                                "    sparse-switch p0, :sswitch_data_0\n" // 3
                                "    return-void\n"                       // 4
                                "    :pswitch_0\n"                        // 5
                                "    return-void\n"                       // 6
                                "    :pswitch_1\n"                        // 7
                                "    return-void\n"                       // 8
                                "    :pswitch_data_0\n"                   // 9
                                "    .packed-switch 0x7\n"                // 10
                                "        :pswitch_0\n"                    // 11
                                "        :pswitch_1\n"                    // 12
                                "    .end packed-switch\n"                // 13
                                "    :sswitch_data_0\n"                   // 14
                                "    .sparse-switch\n"                    // 15
                                "        -0x1 -> :pswitch_1\n"            // 16
                                "        0x10 -> :pswitch_0\n"            // 17
                                "        0x10 -> :pswitch_1\n"            // 18
                                "    .end sparse-switch\n");              // 19
    ASSERT_EQ(g.Size(), 5);
    // Lists one switch's cases in table order as key and target line. Order matters in the
    // comparisons below, so a reader that sorted or merged cases differently would show up.
    const auto cases = [&](int32_t insn) {
        std::vector<std::pair<int32_t, uint32_t>> read;
        EXPECT_EQ(g[insn].What, MethodGraph::Kind::Switch);
        // A negative Table means the switch has no table read for it. The list then stays empty
        // and the caller's comparison fails, instead of the index being turned into a huge
        // unsigned one.
        if (g[insn].Table >= 0)
            for (const MethodGraph::Case& c : g.Switches()[static_cast<size_t>(g[insn].Table)])
                read.emplace_back(c.Key, g[c.Target].Line);
        return read;
    };
    // Packed keys count up from the first; a sparse key listed twice goes where it was listed first.
    EXPECT_EQ(cases(0), (std::vector<std::pair<int32_t, uint32_t>>{{7, 6}, {8, 8}}));
    EXPECT_EQ(cases(1), (std::vector<std::pair<int32_t, uint32_t>>{{-1, 8}, {16, 6}}));
}

TEST(MethodGraph, HandlerListsFollowTheCatchLinesAndEndAtACatchAll) {
    const MethodGraph g = Graph("    :try_start_0\n"                                                       // 2
                                "    invoke-static {}, Lk/T;->a()V\n"                                      // 3
                                "    :try_end_0\n"                                                         // 4
                                "    .catch Ljava/io/IOException; {:try_start_0 .. :try_end_0} :catch_0\n" // 5
                                "    .catch Ljava/io/IOException; {:try_start_0 .. :try_end_0} :catch_1\n" // 6
                                "    .catchall {:try_start_0 .. :try_end_0} :catch_1\n"                    // 7
                                "    .catch Ljava/lang/Error; {:try_start_0 .. :try_end_0} :catch_0\n"     // 8
                                "    invoke-static {}, Lk/T;->a()V\n"                                      // 9
                                "    return-void\n"                                                        // 10
                                "    :catch_0\n"                                                           // 11
                                "    return-void\n"                                                        // 12
                                "    :catch_1\n"                                                           // 13
                                "    return-void\n");                                                      // 14
    const std::vector<MethodGraph::Handler>* list = g.HandlersOf(AtLine(g, 3));
    // HandlersOf gives a null pointer where nothing is guarded, so the list has to be checked
    // before the loop reads through it.
    ASSERT_NE(list, nullptr);
    std::vector<std::pair<std::string, uint32_t>> read;
    for (const MethodGraph::Handler& h : *list)
        read.emplace_back(std::string(h.Type), g[h.Target].Line);
    EXPECT_EQ(read, (std::vector<std::pair<std::string, uint32_t>>{{"java.io.IOException", 12},
                                                                   {"java.lang.Throwable", 14}}));
    EXPECT_EQ(g.HandlersOf(AtLine(g, 9)), nullptr) << "after the range";
    // Branches() holds here although the body has no goto, test or switch.
    EXPECT_TRUE(g.Branches());
}

// Each row puts one instruction into a method of its own and checks its Throws flag. The iget rows
// show that the answer depends on the method as well as on the opcode: p0 is the object itself
// only in an instance method, while in a static one it is an ordinary parameter that may be null.
TEST(MethodGraph, KnowsWhatMayThrow) {
    const struct {
        // Smali text without indent or line end; both are added when the method is built.
        const char* line;
        // Whether the method is read as an instance method, so whether p0 is the object.
        bool instance;
        bool throws;
    } cases[] = {
        {"invoke-virtual {p1}, Lk/T;->a()V", false, true},
        {"const-string v0, \"text\"", false, false},
        {"const/4 v0, 0x1", false, false},
        {"move-result-object v0", false, false},
        {"add-int/lit8 v0, v0, 0x1", false, false},
        {"div-int v0, v0, v1", false, true},
        {"new-instance v0, Lk/T;", false, true},
        {"check-cast p1, Lk/T;", false, true},
        {"aget v0, p1, v0", false, true},
        // The object itself is never null: its own fields are read without a throw.
        {"iget v0, p0, Lk/T;->f:I", true, false},
        {"iput v0, p0, Lk/T;->f:I", true, false},
        {"iget v0, p0, Lk/T;->f:I", false, true},
        {"iget v0, p1, Lk/T;->f:I", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The return gives the method a proper end and makes its size two, which leaves the
        // instruction under test at index 0.
        const MethodGraph g = Graph(std::string("    ") + c.line + "\n    return-void\n", c.instance);
        ASSERT_EQ(g.Size(), 2);
        EXPECT_EQ(g[0].Throws, c.throws);
    }
}

// Tables are read where the translation reads them: a switch table right after its data label and
// named by a switch before it, an array's right after its label. Elsewhere their lines are the lines
// they are; and any ".end" closes a table, so one left open takes its method's end.
TEST(MethodGraph, ReadsTablesWhereTheTranslationDoes) {
    {
        SCOPED_TRACE("a switch table no switch names");
        const MethodGraph g = MethodGraph::Read(
            "    :sswitch_data_0\n    .sparse-switch\n        0x1 -> :sswitch_0\n.end method\n    return-void\n", 1);
        EXPECT_EQ(g.Size(), 0);
        // EndLine is one past the ".end method" line: that line is 5, so the value is 6.
        EXPECT_EQ(g.EndLine(), 6u);
    }
    {
        SCOPED_TRACE("an array without its label");
        const MethodGraph g = Graph("    return-void\n    .array-data 4\n        0x1\n    if-nez p0, :cond_0\n"
                                    "    .end array-data\n");
        ASSERT_EQ(g.Size(), 2);
        EXPECT_EQ(g[1].Line, 5u);
    }
    {
        SCOPED_TRACE("a named table left open");
        const MethodGraph g = MethodGraph::Read("    sparse-switch p0, :sswitch_data_0\n    :sswitch_data_0\n"
                                                "    .sparse-switch\n        0x1 -> :sswitch_data_0\n.end method\n"
                                                "    return-void\n.end method\n",
                                                1);
        ASSERT_EQ(g.Size(), 2);
        EXPECT_EQ(g[1].Line, 7u);
        EXPECT_EQ(g.EndLine(), 9u);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The check

const char* const kClass = ".class public Lcom/k/F;\n"                                                       // 1
                           ".super Ljava/lang/Object;\n"                                                     // 2
                           ".method public join(I)I\n"                                                       // 3
                           "    .locals 0\n"                                                                 // 4
                           "    if-gez p1, :cond_0\n"                                                        // 5
                           "    invoke-static {}, Lcom/k/F;->a()V\n"                                         // 6
                           "    :cond_0\n"                                                                   // 7
                           "    return p1\n"                                                                 // 8
                           ".end method\n"                                                                   // 9
                           ".method public loop(I)V\n"                                                       // 10
                           "    .locals 0\n"                                                                 // 11
                           "    :goto_0\n"                                                                   // 12
                           "    invoke-static {}, Lcom/k/F;->a()V\n"                                         // 13
                           "    add-int/lit8 p1, p1, -0x1\n"                                                 // 14
                           "    if-gtz p1, :goto_0\n"                                                        // 15
                           "    return-void\n"                                                               // 16
                           ".end method\n"                                                                   // 17
                           ".method public guarded()V\n"                                                     // 18
                           "    .locals 1\n"                                                                 // 19
                           "    :try_start_0\n"                                                              // 20
                           "    invoke-static {}, Lcom/k/F;->a()V\n"                                         // 21
                           "    :try_end_0\n"                                                                // 22
                           "    .catch Ljava/lang/RuntimeException; {:try_start_0 .. :try_end_0} :catch_0\n" // 23
                           "    invoke-static {}, Lcom/k/F;->b()V\n"                                         // 24
                           "    return-void\n"                                                               // 25
                           "    :catch_0\n"                                                                  // 26
                           "    move-exception v0\n"                                                         // 27
                           "    return-void\n"                                                               // 28
                           ".end method\n"                                                                   // 29
                           ".method public locked()V\n"                                                      // 30
                           "    .locals 1\n"                                                                 // 31
                           "    monitor-enter p0\n"                                                          // 32
                           "    :try_start_0\n"                                                              // 33
                           "    invoke-static {}, Lcom/k/F;->a()V\n"                                         // 34
                           "    monitor-exit p0\n"                                                           // 35
                           "    :try_end_0\n"                                                                // 36
                           "    .catchall {:try_start_0 .. :try_end_0} :catchall_0\n"                        // 37
                           "    return-void\n"                                                               // 38
                           "    :catchall_0\n"                                                               // 39
                           "    move-exception v0\n"                                                         // 40
                           "    :try_start_1\n"                                                              // 41
                           "    monitor-exit p0\n"                                                           // 42
                           "    :try_end_1\n"                                                                // 43
                           "    .catchall {:try_start_1 .. :try_end_1} :catchall_0\n"                        // 44
                           "    throw v0\n"                                                                  // 45
                           ".end method\n";

// Translates kClass afresh for each object, so a test can edit its tree without touching
// another's. The line numbers passed to BlockOf are those written beside kClass, counted from 1 at
// the ".class" line; adding a line there shifts the numbers used in the tests below.
struct Translated : test::TranslatedText {
    Translated() : TranslatedText(kClass) {}
    // The check gets the smali text and the tree as it stands now, so calling this again after an
    // edit judges the edited tree.
    std::vector<FlowFault> Faults() const { return FindFlowFaults(kClass, Tree()); }
    // The innermost block that stands for the line.
    TCodeBlock* BlockOf(uint32_t line) const {
        // The walk does not stop at a match: each later block that holds the line replaces the one
        // before, so a nested block wins over those around it. The result is null if no block
        // holds the line.
        TCodeBlock* found = nullptr;
        for (TDoubleDirLinkListItem* n = &Tree(); n; n = n->NextInSubtree(&Tree()))
            if (auto* block = TCodeBlock::AsCode(n); block && block->SmaliLines().Contains(line))
                found = block;
        return found;
    }
    // The first node of type T in walk order, or null. kClass has one loop, one synchronized block
    // and one typed catch, each in a different method.
    template <typename T> T* First() const {
        for (TDoubleDirLinkListItem* n = &Tree(); n; n = n->NextInSubtree(&Tree()))
            if (auto* found = As<T>(n))
                return found;
        return nullptr;
    }
};

TEST(FlowCheck, TheTranslatedTreeRunsAsItsSmali) {
    Translated t;
    // Without a translated tree there is nothing to check, so the test stops here.
    ASSERT_TRUE(t.result.Code);
    // Each fault is added as its own failure, so one run shows them all with line, kind and text.
    for (const FlowFault& fault : t.Faults())
        ADD_FAILURE() << fault.Line << ": " << FlowFaultName(fault.What) << ": " << fault.Text;
    // An empty fault list says little if the tree lacks the structures in question, so the loop,
    // the synchronized block and the catch are required to be there. The edits in the next test
    // rely on First finding them too.
    ASSERT_NE(t.First<TCodeLoopDef>(), nullptr);
    EXPECT_EQ(t.First<TCodeLoopDef>()->LoopForm(), TCodeLoopDef::TestLast);
    ASSERT_NE(t.First<TCodeSynchronizedDef>(), nullptr);
    ASSERT_NE(t.First<TCodeCatchBlockDef>(), nullptr);
}

// Each change makes the print claim a program the smali does not run; the check names how.
TEST(FlowCheck, FindsEveryWayAPrintRunsDifferently) {
    // Cases without a named block edit a node in place. Printing the loop as testing first is
    // wrong for p1 = 0: the smali calls a() once and then leaves, while a loop that tests first
    // would not call it. Widening the catch to java.lang.Exception would also take checked
    // exceptions, which the smali lets through.
    const struct {
        const char* name;
        // Edits the translated tree in place; the smali it is checked against stays the same.
        std::function<void(Translated&)> change;
        // The kind that must be among the faults reported; others may come with it.
        FlowFault::Kind found;
    } cases[] = {
        {"the code after a join moved into the branch",
         [](Translated& t) {
             TCodeBlock* ret = t.BlockOf(8);
             TCodeBlock* call = t.BlockOf(6);
             call->Parent()->AppendItem(ret);
         },
         FlowFault::Branch},
        {"two statements swapped",
         [](Translated& t) {
             TCodeBlock* call = t.BlockOf(13);
             call->Parent()->InsertItem(t.BlockOf(14), call);
         },
         FlowFault::Successor},
        {"a loop that tests at its bottom printed as testing first",
         [](Translated& t) { t.First<TCodeLoopDef>()->SetLoopForm(TCodeLoopDef::TestFirst); }, FlowFault::Entry},
        {"a handler that catches more than the smali's",
         [](Translated& t) { t.First<TCodeCatchBlockDef>()->AddExceptClass("java.lang.Exception"); },
         FlowFault::Handler},
        {"a statement that may throw moved out of its try",
         [](Translated& t) {
             TCodeBlock* call = t.BlockOf(21);
             // The method is looked up through the call's parents, so this comes before the call
             // is moved.
             auto* method = FindEnclosingMethod(call);
             method->InsertItem(call, method->First());
         },
         FlowFault::Handler},
        {"a call moved out of the synchronized block after it",
         [](Translated& t) {
             auto* sync = t.First<TCodeSynchronizedDef>();
             TCodeBlock* call = t.BlockOf(34);
             sync->Parent()->InsertItem(call, sync->Next());
         },
         FlowFault::Monitor},
        {"a call folded into a statement of another block",
         [](Translated& t) {
             TCodeBlock* call = t.BlockOf(21);
             t.BlockOf(24)->AddSmaliLine(21);
             call->Parent()->RemoveItem(call, true);
         },
         FlowFault::Split},
        {"a jump to a label the print does not have",
         [](Translated& t) {
             auto* jump = GlobalObjPool().GetObj<TCodeGotoDef>(nullptr);
             jump->SetShown(true);
             // No block in the tree is given this label, so the jump has no place to go.
             jump->SetCodeLabel("nowhere");
             TCodeBlock* call = t.BlockOf(24);
             call->Parent()->InsertItem(jump, call);
         },
         FlowFault::Shape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new translation for each case keeps one edit from showing up in the next.
        Translated t;
        // The unedited tree must be free of faults, so that whatever is found below comes from the
        // edit.
        ASSERT_TRUE(t.Faults().empty());
        c.change(t);
        const std::vector<FlowFault> faults = t.Faults();
        // Fatal, because the message below reads faults[0].
        ASSERT_FALSE(faults.empty());
        // One edit can upset the flow in several places, so the expected kind may stand anywhere
        // in the list; the message shows the first fault to help when it is absent.
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const FlowFault& f) { return f.What == c.found; }))
            << "first found: " << FlowFaultName(faults[0].What) << ": " << faults[0].Text;
    }
}

} // namespace
} // namespace kestrin
