// What a selected class shows as a document: its description, then its pseudo-source with the
// smali lines of each line and every type, method and field name tied to the model's element,
// members found up the class chain as a call or an access reaches them.

#include "TestSupport.h"

#include "app/Navigation.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitObjPool.h"
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

// Two classes translated into a model whose .src files lie in a temporary folder.
class TwoClasses : public testing::Test {
protected:
    // Builds the model in three steps: the source root is set, both classes are translated and
    // written below it, and references are resolved last, when Base and Box are both in the model
    // and Box's uses of Base can be matched.
    void SetUp() override {
        // The trailing delimiter matters because Translate joins SrcRootPath and SrcName with a
        // plain +.
        root_->SetSrcRootPath(platform::IncludeTrailingPathDelim(dir_.u16("src")));
        std::filesystem::create_directories(dir_.path() / "src");
        Translate(".class public Lcom/k/Base;\n"
                  ".super Ljava/lang/Object;\n"
                  ".field protected size:I\n"
                  ".method public grow(I)V\n"
                  "    .locals 0\n"
                  "    return-void\n"
                  ".end method\n");
        Translate(".class public Lcom/k/Box;\n"                          // 1
                  ".super Lcom/k/Base;\n"                                // 2
                  ".method public fill(Lcom/k/Box;)V\n"                  // 3
                  "    .locals 1\n"                                      // 4
                  "    iget v0, p1, Lcom/k/Box;->size:I\n"               // 5
                  "    invoke-virtual {p0, v0}, Lcom/k/Box;->grow(I)V\n" // 6
                  "    invoke-static {v0}, Lcom/other/Lib;->ping(I)V\n"  // 7
                  "    return-void\n"                                    // 8
                  ".end method\n");
        root_->ResolveAllRef();
    }
    // Runs before the fixture's members are destroyed, so root_ is still alive while its children
    // go to the pool.
    void TearDown() override { GlobalObjPool().ReturnChildObj(root_.get(), nullptr); }

    // A failed ASSERT returns from this helper alone and SetUp carries on, but GoogleTest then
    // skips the test body.
    void Translate(const char* text) {
        TranslationContext context;
        context.Model = root_.get();
        SmaliTranslation result = TranslateSmaliFile(text, context);
        ASSERT_TRUE(result.Diagnostics.empty());
        ASSERT_TRUE(result.Code->WriteToFile(root_->SrcRootPath() + result.SrcName, true));
    }

    // Ignores indentation and takes the first match. The pointer leads into document.Lines, so the
    // document must outlive it; with no match the failure is recorded and null returned, which
    // callers check with ASSERT_TRUE.
    const TCodeLine* LineStarting(const TCodeDocument& document, std::string_view start) const {
        for (const TCodeLine& line : document.Lines)
            if (TrimBlanks(platform::UnicodeToAnsi(line.Text)).starts_with(start))
                return &line;
        ADD_FAILURE() << "no line starts with " << start;
        return nullptr;
    }
    // Finds a span by the text it covers, with Start and Length counted in line.Text, and returns
    // the first match if a name occurs twice on the line.
    static const TCodeSpan* SpanOf(const TCodeLine& line, std::u16string_view text) {
        for (const TCodeSpan& span : line.Spans)
            if (line.Text.substr(span.Start, span.Length) == text)
                return &span;
        ADD_FAILURE() << "no span " << platform::UnicodeToAnsi(text);
        return nullptr;
    }

    test::TempDir dir_;
    ItemPtr<TSmaliRoot> root_ = MakeItem<TSmaliRoot>();
};

TEST_F(TwoClasses, TheDocumentIsTheDescriptionThenTheSourceWithItsLines) {
    TSmaliClass* box = root_->FindClassByName("com.k.Box");
    ASSERT_TRUE(box);
    const TCodeDocument document = DescribeClassDocument(*root_, *box);

    TextLines plain;
    DescribeClass(*root_, *box, plain);
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(document.Lines.size(), static_cast<size_t>(plain.Count()));
    for (size_t i = 0; i < document.Lines.size(); ++i)
        EXPECT_EQ(document.Lines[i].Text, plain.Strings(static_cast<int>(i))) << "the same lines as the pane's";
    EXPECT_EQ(document.Lines.front().Text, u"Name: Box [Class]");
    EXPECT_FALSE(document.Lines.front().HasRange());

    std::vector<std::string> ranged;
    for (const TCodeLine& line : document.Lines)
        ranged.push_back(SmaliRangeText(line) + "\t" + TrimBlanks(platform::UnicodeToAnsi(line.Text)));
    const std::vector<std::string> tail(ranged.end() - 7, ranged.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"3\tpublic  void fill(com.k.Box P1) {", "5\tv0 = int(p1.size);",
                                              "6\tthis.grow(int(v0));", "7\tcom.other.Lib.ping(int(v0));",
                                              "8\treturn ;", "-\t}", "-\t}"}));
}

TEST_F(TwoClasses, NamesLeadToTheirElementsUpTheClassChain) {
    TSmaliClass* box = root_->FindClassByName("com.k.Box");
    TSmaliClass* base = root_->FindClassByName("com.k.Base");
    ASSERT_TRUE(box && base);
    const TCodeDocument document = DescribeClassDocument(*root_, *box);

    const TCodeLine* head = LineStarting(document, "public  class Box");
    ASSERT_TRUE(head);
    EXPECT_EQ(SpanOf(*head, u"Box")->Element, box);
    EXPECT_EQ(SpanOf(*head, u"com.k.Base")->Element, base);

    // The field and the method are Base's, reached through Box.
    const TCodeLine* get = LineStarting(document, "v0 = int(p1.size)");
    ASSERT_TRUE(get);
    const TCodeSpan* size = SpanOf(*get, u"size");
    EXPECT_EQ(size->Kind, TCodeSpanKind::FieldName);
    // Target keeps the class written in the instruction, Box, while Element is the field found in
    // Base.
    EXPECT_EQ(size->Target, "com.k.Box.size");
    // The search starts at Base, so a field attached to Box itself would not compare equal.
    EXPECT_EQ(size->Element, root_->FindFieldInChain("com.k.Base", "size"));
    // Two null pointers would pass the comparison above; this rules that out.
    ASSERT_NE(size->Element, nullptr);
    const TCodeLine* call = LineStarting(document, "this.grow(int(v0))");
    ASSERT_TRUE(call);
    const TCodeSpan* grow = SpanOf(*call, u"grow");
    EXPECT_EQ(grow->Target, "com.k.Box.grow(int)");
    ASSERT_NE(grow->Element, nullptr);
    // The parent shows which class declares the method: Base, although the call names Box.
    EXPECT_EQ(grow->Element->Parent(), base);

    // A name outside the model keeps its target and finds no element.
    const TCodeLine* ping = LineStarting(document, "com.other.Lib.ping(int(v0))");
    ASSERT_TRUE(ping);
    EXPECT_EQ(SpanOf(*ping, u"ping")->Target, "com.other.Lib.ping(int)");
    EXPECT_EQ(SpanOf(*ping, u"ping")->Element, nullptr);
    EXPECT_EQ(SpanOf(*ping, u"com.other.Lib")->Element, nullptr);
}

TEST(SmaliRangeText, WritesOneLineARunOrNone) {
    TCodeLine line;
    EXPECT_EQ(SmaliRangeText(line), "-");
    // Equal ends make a run of one line, written as a single number; once Last is 14, both ends
    // are written.
    line.First = line.Last = 12;
    EXPECT_EQ(SmaliRangeText(line), "12");
    line.Last = 14;
    EXPECT_EQ(SmaliRangeText(line), "12-14");
}

} // namespace
} // namespace kestrin
