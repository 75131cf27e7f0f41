/*
 * Builds trees of code blocks by hand and checks them through what can be observed: the indented
 * lines they print, the bytes they pack to and the state they hold after reading or reuse. Small
 * helpers attach blocks to a parent, and Print and PackBytes give the two results that whole trees
 * are compared by. BuildSample and kSampleLines belong together, so a change to one needs the
 * matching change in the other. Blocks come from a pool shared by the process, and the label-class
 * registry and the search setting are process-wide too, so a test that changes the setting puts it
 * back.
 */
#include "TestSupport.h"
#include "serial/SamplePacks.h"

#include "code/unitCodeObjDef.h"
#include "foundation/unitClassIDDef.h"
#include "smali/unitSmaliClasses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using namespace std::string_literals;
using test::Held;
using test::PackBytes;
using test::PackWriter;
using test::Take;

// ---------------------------------------------------------------------------------------------------------------
// Helpers

// The printed lines as 8-bit text, so that a failing comparison shows readable lines.
std::vector<std::string> Texts(const TextLines& lines) {
    std::vector<std::string> texts;
    for (int i = 0; i < lines.Count(); ++i)
        texts.push_back(platform::UnicodeToAnsi(lines.Strings(i)));
    return texts;
}

// Starts from an empty list on each call, so two prints never run together. Works for a whole file
// as well as for a single block, since both have Output.
template <class Printable> std::vector<std::string> Print(Printable& printable) {
    TextLines lines;
    printable.Output(lines);
    return Texts(lines);
}

// A code file with a place on disk: writing it clears its modified flag, so the next change report starts clean.
class Doc {
public:
    // The pointer is borrowed: Doc owns the file and releases it when the test ends.
    TCodeFile* file() const { return file_.get(); }
    UnicodeString Path(const std::string& name = "Foo.src") const { return dir_.u16(name); }
    std::filesystem::path FsPath(const std::string& name = "Foo.src") const { return dir_.path() / name; }
    // Writes to a name of its own, so a Foo.src that a test has written stays as it was. A failed
    // assertion here ends only this function, not the calling test.
    void Saved() { ASSERT_TRUE(file_->WriteToFile(Path("saved.src"), true)); }
    bool Modified() const { return file_->Modifyed(); }

private:
    // Declared before the file, so it is destroyed after it and the directory outlives the tree.
    test::TempDir dir_;
    ItemPtr<TCodeFile> file_ = MakeItem<TCodeFile>();
};

// The block joins its parent while still blank, so setters called on the result run on an attached
// block and their changes can reach the file. Where the fields must be set first, as in the
// nearest-search tests, Take is called directly instead.
template <class T> T* Add(TCodeBlock* parent) {
    auto* block = Take<T>();
    parent->AddCode(block);
    return block;
}

// The top level goes through the file's AddObj rather than AddCode. A block placed here has depth
// 1 and so prints two spaces in.
template <class T> T* AddTop(TCodeFile* file) {
    auto* block = Take<T>();
    file->AddObj(block);
    return block;
}

// The text is printed as given, with nothing added: the sample's "nop" comes out without a
// semicolon.
TCodeUnDeCompDef* AddLine(TCodeBlock* parent, std::string_view code) {
    auto* line = Add<TCodeUnDeCompDef>(parent);
    line->SetCode(code);
    return line;
}

// With an empty object the call prints as the bare function, foo(); with one it gets the dot,
// this.setValue(v1, 0);
TCodeInvokeDef* AddCall(TCodeBlock* parent, std::string_view object, std::string_view func, std::string_view args) {
    auto* call = Add<TCodeInvokeDef>(parent);
    call->SetinstanceName(object);
    call->SetFuncName(func);
    call->SetRealParamText(args);
    return call;
}

// Visits a node before its children, and children in list order. The next sibling is read only
// after the child's subtree is done, so the visitor must not unlink or release the node it is
// given.
void Walk(TDoubleDirLinkListItem* node, const std::function<void(TDoubleDirLinkListItem*)>& visit) {
    visit(node);
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
        Walk(c, visit);
}

// Matches by class identifier, which is what makes the static_cast valid. The pointers stay owned
// by the tree and come in Walk's order, a parent ahead of its children.
template <class T> std::vector<T*> AllOf(TDoubleDirLinkListItem* root) {
    std::vector<T*> found;
    Walk(root, [&](TDoubleDirLinkListItem* node) {
        if (SameClassID(node, &T::Meta))
            found.push_back(static_cast<T*>(node));
    });
    return found;
}

// Drives the label-class, pool-reuse and read-back tests. A class added here also needs a block in
// BuildSample, or the read-back test misses its identifier, and its fields set in FillEveryField,
// or a leftover value after pooling goes unnoticed.
const std::vector<TDDLLItemClass>& PooledBlockClasses() {
    static const std::vector<TDDLLItemClass> classes = {
        &TCodeVarDef::Meta,        &TCodeClassDef::Meta,        &TCodeMethodDef::Meta,
        &TCodeArithmeticDef::Meta, &TCodeInvokeDef::Meta,       &TCodeNewInstanceDef::Meta,
        &TCodeUnDeCompDef::Meta,   &TCodeNewArrayDef::Meta,     &TCodeFillArrayDef::Meta,
        &TCodeReturnDef::Meta,     &TCodeConditionDef::Meta,    &TCodeConditionBranchDef::Meta,
        &TCodeInternalDef::Meta,   &TCodeLabelDef::Meta,        &TCodeArrayDataDef::Meta,
        &TCodeLoopDef::Meta,       &TCodeGotoDef::Meta,         &TCodeTempConditionBlock::Meta,
        &TCodeSwitchLabels::Meta,  &TCodeThrowDef::Meta,        &TCodeTryBlockDef::Meta,
        &TCodeCatchBlockDef::Meta, &TCodeSynchronizedDef::Meta,
    };
    return classes;
}

// A class with one field and one method whose body holds a block of every class, each with every field set,
// the unpacked ones included. The method's exit label is its ReturnLabel, so the body is added ahead of it.
void BuildSample(TCodeFile* file) {
    auto* cls = AddTop<TCodeClassDef>(file);
    cls->SetPackageName("com.example");
    cls->SetCodeClassName("Foo");
    cls->SetCodeBlockVisible(cbvPublic);
    cls->SetCodeBlockSpecifierSet({cbsFinal});
    cls->SetSuperClassName("java.lang.Object");
    cls->SetImplIntfName("java.lang.Runnable");

    auto* field = Add<TCodeVarDef>(cls);
    field->SetCodeBlockVisible(cbvPrivate);
    field->SetCodeBlockSpecifierSet({cbsStatic, cbsFinal});
    field->SetVarType("int");
    field->SetVarName("MAX");
    field->SetValue("16");
    // No printed line shows this count; the field still prints as "private static final int MAX =
    // 16;".
    field->SetValueChangeCount(2);

    auto* run = Add<TCodeMethodDef>(cls);
    run->SetCodeBlockVisible(cbvPublic);
    run->SetReturnType("void");
    run->SetCodeMethodName("run");
    // False means not static, so the names start at P1: "int P1, java.lang.String P2". A static
    // method would start at P0.
    run->SetParamTable(false, "int, java.lang.String");
    auto* exit = Add<TCodeLabelDef>(run);
    exit->SetCodeLabel("goto_9");
    // Must come after the label has joined the method and before the body is added. From here on
    // each block added to run lands in front of the label, so "return v0;" is built first and
    // prints last.
    run->SetReturnLabel(exit);
    Add<TCodeReturnDef>(exit)->SetinstanceName("v0");

    auto* assign = Add<TCodeVarDef>(run);
    // The assign flag changes the form of the line: the name goes in brackets after the type,
    // "int(this.count) = v1;", where the field above printed as a declaration.
    assign->SetIsAssign(1);
    assign->SetVarType("int");
    assign->SetVarName("this.count");
    assign->SetValue("v1");

    auto* sum = Add<TCodeArithmeticDef>(run);
    sum->SetValue("v0");
    sum->SetOperator1("v1");
    sum->SetOpe("+");
    sum->SetOperator2("v2");

    AddCall(run, "this", "setValue", "v1, 0");

    auto* builder = Add<TCodeNewInstanceDef>(run);
    builder->SetClsType("java.lang.StringBuilder");
    builder->SetinstanceName("v3");
    builder->SetRealParamText("v1");

    // Text outside ASCII, so that printing, packing and reading back are all checked for keeping
    // it whole.
    AddLine(run, "const-string v6, \"你好\"");

    auto* sized = Add<TCodeNewArrayDef>(run);
    sized->SetArrayType("int[]");
    sized->SetDimValue("5");
    sized->SetinstanceName("v4");

    auto* filled = Add<TCodeNewArrayDef>(run);
    filled->SetArrayType("int[][]");
    filled->SetDimValue("3");
    filled->SetinstanceName("v5");
    // An initial value takes the place of the size in print: this array shows as {1, 2, 3} and its
    // dimension 3 appears nowhere, while the one above shows new int[5].
    filled->SetInitValue("1, 2, 3");

    // This block, the array data after it and the internal statement print nothing. In
    // kSampleLines the v5 line is followed directly by the goto.
    auto* fill = Add<TCodeFillArrayDef>(run);
    fill->SetArrayName("array_0");
    fill->SetinstanceName("v5");
    fill->SetArrayValue("1, 2, 3");

    auto* data = Add<TCodeArrayDataDef>(run);
    data->SetCaption(u"array_0");
    data->AddArrayData("1");
    data->AddArrayData("2");

    Add<TCodeInternalDef>(run)->SetStatement("v0 is java.lang.String");
    // Left without SetShown, so it prints nothing; only the goto to goto_0 below gets a line.
    Add<TCodeGotoDef>(run)->SetCodeLabel("goto_1");
    auto* back = Add<TCodeGotoDef>(run);
    back->SetCodeLabel("goto_0");
    back->SetShown(true);
    auto* sync = Add<TCodeSynchronizedDef>(run);
    sync->SetObjName("v0");
    AddCall(sync, "", "foo", "");

    // The label itself is silent, but its child is still one level deeper, so "throw v0;" is
    // printed eight spaces in, not six.
    auto* label = Add<TCodeLabelDef>(run);
    label->SetCodeLabel("goto_0");
    Add<TCodeThrowDef>(label)->SetObjName("v0");

    auto* ifElse = Add<TCodeConditionDef>(run);
    ifElse->SetConditionStatement("v0 == v1");
    ifElse->SetFalseBranchLabel("cond_0");
    ifElse->SetConditionType(sckieEq);
    // The position of a branch decides its role: the first is printed as the if body and the
    // second under else. Both carry the same branch label, so the label plays no part in that.
    for (const char* callee : {"foo", "bar"}) {
        auto* branch = Add<TCodeConditionBranchDef>(ifElse);
        branch->SetBranchLabel("cond_0");
        AddCall(branch, "", callee, "");
    }

    auto* switcher = Add<TCodeConditionDef>(run);
    switcher->SetConditionStatement("v0");
    switcher->SetConditionSwitch(1);
    switcher->SetFalseBranchLabel("sswitch_data_0");
    switcher->SetConditionType(sckieSwitch);
    // The case text is printed as it stands, giving "case default:" and "case 0x1:". The closing
    // "break;" in each case comes from the printing, as no block for it is added here.
    for (auto [value, callee] : {std::pair{"default", "foo"}, std::pair{"0x1", "bar"}}) {
        auto* branch = Add<TCodeConditionBranchDef>(switcher);
        branch->SetCaseStatement(value);
        branch->SetBranchLabel("sswitch_0");
        AddCall(branch, "", callee, "");
    }

    auto* loop = Add<TCodeLoopDef>(run);
    loop->SetLoopVar("i");
    loop->SetInitValue("0");
    loop->SetLoopJudge("i < n");
    loop->SetIncState("i++");
    auto* step = Add<TCodeArithmeticDef>(loop);
    step->SetValue("v0");
    step->SetOperator1("v0");
    step->SetOpe("+");
    step->SetOperator2("i");

    // Silent like a label: only its child "nop" is printed, at the child's own depth. Its two
    // labels show in no line.
    auto* pending = Add<TCodeTempConditionBlock>(run);
    pending->SetCodeLabel("cond_5");
    pending->SetCodeJumpLabel("cond_6");
    AddLine(pending, "nop");

    // Prints nothing. Its value list is not packed either, so the read-back test expects it to be
    // empty.
    auto* cases = Add<TCodeSwitchLabels>(run);
    cases->SetCodeLabel("sswitch_data_0");
    cases->AddValue("0x1", "sswitch_0");

    auto* tryBlock = Add<TCodeTryBlockDef>(run);
    tryBlock->SetCodeLabel("try_start_0");
    AddCall(tryBlock, "", "foo", "");

    auto* catchBlock = Add<TCodeCatchBlockDef>(run);
    catchBlock->SetCodeLabel("catch_0");
    // The classes keep the order in which they were added and are joined by a comma and a space
    // inside one catch.
    catchBlock->AddExceptClass("java.io.IOException");
    catchBlock->AddExceptClass("java.lang.Exception");
    AddCall(catchBlock, "", "bar", "");
}

// What BuildSample must print, two spaces for each level of depth. In the if, the condition is at
// depth 3, its branch at 4 and the call at 5, so foo(); has ten spaces, the first closing brace
// eight and the last one six. The damaged-file test also relies on the first six lines being the
// heads, on the last two being closing braces, and on the total as an upper bound.
const std::vector<std::string> kSampleLines = {
    "  package com.example;",
    "",
    "  public final class Foo extends java.lang.Object implements java.lang.Runnable {",
    "    private static final int MAX = 16;",
    "",
    "    public  void run(int P1, java.lang.String P2) {",
    "      int(this.count) = v1;",
    "      v0 = v1 + v2;",
    "      this.setValue(v1, 0);",
    "      java.lang.StringBuilder v3 = new StringBuilder(v1);",
    "      const-string v6, \"你好\"",
    "      int[] v4 = new int[5];",
    "      int[][] v5 = {1, 2, 3};",
    "      goto goto_0;",
    "      synchronized (v0) {",
    "        foo();",
    "      }",
    "        throw v0;",
    "      if (v0 == v1) {",
    "          foo();",
    "        }",
    "        else {",
    "          bar();",
    "      }",
    "      switch (v0) {",
    "        case default: {",
    "          foo();",
    "          break;",
    "        }",
    "        case 0x1: {",
    "          bar();",
    "          break;",
    "        }",
    "      }",
    "      for (i = 0; i < n ; i++) {",
    "        v0 = v0 + i;",
    "      }",
    "        nop",
    "      try {",
    "        foo();",
    "      }",
    "      catch (java.io.IOException, java.lang.Exception) {",
    "        bar();",
    "      }",
    "        return v0;",
    "    }",
    "  }",
};

std::string FileBytes(const std::filesystem::path& path) {
    // Binary mode, so no line-end translation changes the bytes. A file that cannot be opened
    // gives an empty string, which the caller must check for.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    // Truncates first, because the damaged-file test writes the same name again and again and must
    // find only the latest bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A byte-string record value: the text and its closing zero.
std::string Z(std::string_view text) {
    return std::string(text) + '\0';
}

// ---------------------------------------------------------------------------------------------------------------
// Indentation walk

TEST(CodeBase, IndentationFollowsDepthAndSilentBlocksStillIndentTheirChildren) {
    auto file = MakeItem<TCodeFile>();
    // The file node itself has no line, so an empty file prints nothing at all.
    EXPECT_TRUE(Print(*file).empty());

    auto* a = AddTop<TCodeUnDeCompDef>(file.get());
    a->SetCode("a");
    // Each block is added under the one before: a is at depth 1, b at 2 and c at 3, which gives
    // two, four and six spaces.
    auto* b = AddLine(a, "b");
    auto* c = AddLine(b, "c");
    // A label block at the depth of c, printing nothing itself.
    auto* label = Add<TCodeLabelDef>(b);
    label->SetCodeLabel("goto_0");
    // Depth 4 because the silent label counts as a level, so d has eight spaces although no line
    // was printed at the label's place between b and d.
    auto* d = AddLine(label, "d");

    TextLines lines;
    file->Output(lines);
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"  a", "    b", "      c", "        d"}));
    // The label is absent here: each line carries the block that printed it, and the label printed
    // none.
    const std::vector<const void*> objects = {a, b, c, d};
    for (int i = 0; i < lines.Count(); ++i)
        EXPECT_EQ(lines.Objects(i), objects[static_cast<size_t>(i)]) << "line " << i;

    // The indentation is the block's depth in its tree, not how deep the printing started.
    EXPECT_EQ(Print(*b), (std::vector<std::string>{"    b", "      c", "        d"}));
}

// ---------------------------------------------------------------------------------------------------------------
// Specifiers, labels and the text utilities

TEST(CodeBase, SpecifierTextFollowsOrdinalOrderAndLeavesOutConstructor) {
    struct Case {
        TCodeBlockSpecifierSet set;
        char divChar;
        std::string text;
    };
    // The order in which a set is written does not matter. A constructor gives neither text nor a
    // divider, so varargs, constructor and static become "static,varargs". cbsNone does count as
    // an entry with empty text, hence the leading space in " static".
    const Case cases[] = {
        {{}, ' ', ""},
        {{cbsConstructor}, ' ', ""},
        {{cbsAbstract, cbsInterface}, ' ', "interface abstract"},
        {{cbsNone, cbsStatic}, ' ', " static"},
        {{cbsStatic, cbsFinal}, ' ', "static final"},
        {{cbsVarargs, cbsConstructor, cbsStatic}, ',', "static,varargs"},
    };
    auto block = MakeItem<TCodeVarDef>();
    for (const Case& c : cases) {
        block->SetCodeBlockSpecifierSet(c.set);
        EXPECT_EQ(block->GetSpecfierStr(c.divChar), c.text) << "bits " << c.set.Bits();
    }
}

TEST(CodeBase, LabelNoReadsTheNumberAfterTheLastUnderscore) {
    struct Case {
        const char* label;
        int32_t number;
    };
    auto block = MakeItem<TCodeLabelDef>();
    // Only the part after the last underscore is read, so "try_start_3" gives 3. A label with no
    // underscore, the empty one included, gives -1 instead of an error.
    for (const Case& c : {Case{"cond_12", 12}, Case{"try_start_3", 3}, Case{"label", -1}, Case{"", -1}}) {
        block->SetCodeLabel(c.label);
        EXPECT_EQ(block->LabelNo(), c.number) << c.label;
    }
    // Here an underscore is present but what follows is no 32-bit number: nothing at all, digits
    // with a letter, or 99999999999, which is above 2147483647. That throws, unlike a missing
    // underscore, and the label keeps its text.
    for (const char* bad : {"cond_", "goto_1a", "cond_99999999999"}) {
        block->SetCodeLabel(bad);
        EXPECT_THROW(block->LabelNo(), EConvertError) << bad;
        EXPECT_EQ(block->CodeLabel(), bad);
    }
}

TEST(CodeBase, ShortClassNameAndArrayTypeName) {
    // The name is cut after the last dot or slash, whichever comes later: "a.b/C.D" gives "D". A
    // name with no separator gives an empty text, not the name itself, so a caller with a class
    // outside a package must handle that case.
    const std::pair<const char*, const char*> shortNames[] = {
        {"java.lang.String", "String"},
        {"android/app/Activity", "Activity"},
        {"a.b/C.D", "D"},
        {"Foo", ""},
        {"java.lang.", ""},
    };
    for (auto [name, shortName] : shortNames)
        EXPECT_EQ(GetShortClassName(name), shortName) << name;

    EXPECT_EQ(MakeArrayTypeName("int", 2), "int[][]");
    // Zero or fewer dimensions leave the element type as it is.
    EXPECT_EQ(MakeArrayTypeName("int", 0), "int");
    EXPECT_EQ(MakeArrayTypeName("int", -1), "int");
}

// ---------------------------------------------------------------------------------------------------------------
// Children

TEST(CodeBase, AddInsertAndLastCodePlaceChildren) {
    Held<TCodeLoopDef> block;
    Held<TCodeLoopDef> other;
    EXPECT_EQ(block->LastCode(), nullptr);

    auto* first = AddLine(block.get(), "first");
    auto* last = AddLine(block.get(), "last");
    // A null block is ignored: the last child and the count stay the same.
    block->AddCode(nullptr);
    EXPECT_EQ(block->LastCode(), last);

    auto* front = Take<TCodeUnDeCompDef>();
    // A null index means the front of the list, not the end.
    block->InsertCode(front, nullptr);
    auto* middle = Take<TCodeUnDeCompDef>();
    // Goes in front of the given child. The order is now front, first, middle, last, which makes
    // the count of 4 checked below.
    block->InsertCode(middle, last);
    EXPECT_EQ(block->First(), front);
    EXPECT_EQ(first->Next(), middle);
    EXPECT_EQ(middle->Next(), last);

    // An index that is another block's child is no place in this block.
    auto* foreignIndex = AddLine(other.get(), "elsewhere");
    // Held by the test, because the refused insertion leaves it without a parent that would own
    // it.
    Held<TCodeUnDeCompDef> stray;
    block->InsertCode(stray.get(), foreignIndex);
    EXPECT_EQ(stray->Parent(), nullptr);
    EXPECT_EQ(block->Count(), 4);
    EXPECT_EQ(other->Count(), 1);

    // A block that already has a parent moves.
    block->AddCode(foreignIndex);
    // Joining a new parent takes the block out of the old one, so the other list drops to 0 as
    // this one grows to 5.
    EXPECT_EQ(other->Count(), 0);
    EXPECT_EQ(block->LastCode(), foreignIndex);
    EXPECT_EQ(block->Count(), 5);
}

// ---------------------------------------------------------------------------------------------------------------
// Change reports

TEST(CodeBase, SettersNotifyTheFileOnlyOnChange) {
    // The blocks are nested under the file, class then method then label, so a change in the
    // innermost one has to travel up through all of them to mark the file.
    Doc doc;
    auto* cls = AddTop<TCodeClassDef>(doc.file());
    auto* method = Add<TCodeMethodDef>(cls);
    auto* label = Add<TCodeLabelDef>(method);

    // Each action is run twice with the same value, and the two flags say whether the file must be
    // marked after each run. For most setters the second run changes nothing and stays quiet.
    struct Case {
        const char* name;
        std::function<void()> action;
        bool notifiesFirst;
        bool notifiesAgain;
    };
    const Case cases[] = {
        {"visibility", [&] { label->SetCodeBlockVisible(cbvPublic); }, true, false},
        {"specifiers", [&] { label->SetCodeBlockSpecifierSet({cbsStatic}); }, true, false},
        {"block type", [&] { label->SetCodeBlockType(cbtLoop); }, true, false},
        {"code label", [&] { label->SetCodeLabel("cond_1"); }, true, false},
        {"class name", [&] { cls->SetCodeClassName("Foo"); }, true, false},
        {"package", [&] { cls->SetPackageName("a.b"); }, true, false},
        {"super class", [&] { cls->SetSuperClassName("a.Base"); }, true, false},
        {"interfaces", [&] { cls->SetImplIntfName("a.I"); }, true, false},
        {"method name", [&] { method->SetCodeMethodName("run"); }, true, false},
        {"return type", [&] { method->SetReturnType("int"); }, true, false},
        {"return label", [&] { method->SetReturnLabel(label); }, false, false},
        {"parameter table", [&] { method->SetParamTable(true, "int"); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the flag before each run, so what is read afterwards comes from that one action
        // and not from an earlier row.
        doc.Saved();
        c.action();
        EXPECT_EQ(doc.Modified(), c.notifiesFirst);
        doc.Saved();
        c.action();
        EXPECT_EQ(doc.Modified(), c.notifiesAgain);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Label-block classes

TEST(CodeBase, LabelBlockClassesAreKnownByIdentifier) {
    // The expected answer is written out separately, so every pooled class is checked both ways:
    // these five must be label blocks and the others must not.
    const std::set<uint32_t> labelIDs = {ClassIDs::TCodeLabelDef, ClassIDs::TCodeTempConditionBlock,
                                         ClassIDs::TCodeSwitchLabels, ClassIDs::TCodeTryBlockDef,
                                         ClassIDs::TCodeCatchBlockDef};
    for (TDDLLItemClass cls : PooledBlockClasses()) {
        EXPECT_EQ(IsLabelBlockClassID(cls->ID), labelIDs.count(cls->ID) == 1) << cls->Name;
        EXPECT_EQ(IsLabelBlockClass(cls), labelIDs.count(cls->ID) == 1) << cls->Name;
    }
    EXPECT_FALSE(IsLabelBlockClass(nullptr));

    // An identifier of its own, so that registering it changes nothing any other test looks at.
    static const TClassMeta extraLabel{"TExtraLabel", &TLabelBlock::Meta, 64999, nullptr};
    RegisterLabelBlockClass(nullptr);
    // A null is ignored and registering twice is harmless. The checks after it show that the new
    // class is known and that the earlier answers still hold.
    RegisterLabelBlockClass(&extraLabel);
    RegisterLabelBlockClass(&extraLabel);
    EXPECT_TRUE(IsLabelBlockClassID(64999));
    EXPECT_TRUE(IsLabelBlockClass(&extraLabel));
    EXPECT_TRUE(IsLabelBlockClassID(ClassIDs::TCodeLabelDef));
    EXPECT_FALSE(IsLabelBlockClassID(ClassIDs::TCodeVarDef));
}

// ---------------------------------------------------------------------------------------------------------------
// Pool reuse

// Sets every field a block of any class has, packed or not, and gives it a child.
void FillEveryField(TCodeBlock* block) {
    // Only its address is used, as a value that is not null. It is static so that the pointer
    // stays valid for as long as a block may hold it.
    static int uiItem;
    block->SetID(7);
    block->SetCaption(u"名前");
    block->SetUIItem(&uiItem);
    block->SetCodeBlockVisible(cbvProtected);
    block->SetCodeBlockSpecifierSet({cbsStatic, cbsSynthetic});
    block->SetCodeBlockType(cbtPackage);
    block->EditDeclaration().Annotations.push_back({1, 2, "@x.Y"});
    block->EditDeclaration().DebugNames.push_back({"v0", "n", 3, 4});
    AddLine(block, "child");
    // These are separate tests and not an else chain, because one block can match several: a
    // TCodeLabelDef is also a TLabelBlock, and a class with its own section still needs its base
    // fields set. A new field on any block class needs a line in this function, or a reset that
    // forgets it will pass.
    if (auto* b = dynamic_cast<TLabelBlock*>(block))
        b->SetCodeLabel("cond_3");
    if (auto* b = dynamic_cast<TCodeClassDef*>(block)) {
        b->SetPackageName("p");
        b->SetSuperClassName("s");
        b->SetImplIntfName("i");
    }
    if (auto* b = dynamic_cast<TCodeMethodDef*>(block)) {
        b->SetReturnType("int");
        b->SetParamTable(false, "int, long");
        // The label is added before it is named as return label, since a method accepts only its
        // own child for that.
        auto* exit = Add<TCodeLabelDef>(b);
        b->SetReturnLabel(exit);
    }
    if (auto* b = dynamic_cast<TCodeVarDef*>(block)) {
        b->SetVarType("int");
        b->SetValue("1");
        b->SetValueChangeCount(4);
        b->SetIsAssign(1);
    }
    if (auto* b = dynamic_cast<TCodeArithmeticDef*>(block)) {
        b->SetOpe("+");
        b->SetValue("v0");
        b->SetOperator1("v1");
        b->SetOperator2("v2");
    }
    if (auto* b = dynamic_cast<TCodeInvokeDef*>(block)) {
        b->SetFuncName("f");
        b->SetinstanceName("o");
        b->SetRealParamText("v1, v2");
    }
    if (auto* b = dynamic_cast<TCodeNewInstanceDef*>(block)) {
        b->SetClsType("a.B");
        b->SetinstanceName("v0");
        b->SetRealParamText("v1");
    }
    if (auto* b = dynamic_cast<TCodeNewArrayDef*>(block)) {
        b->SetArrayType("int[][]");
        b->SetDimValue("5");
        b->SetinstanceName("v0");
        b->SetInitValue("1, 2");
    }
    if (auto* b = dynamic_cast<TCodeFillArrayDef*>(block)) {
        b->SetArrayName("array_0");
        b->SetinstanceName("v0");
        b->SetArrayValue("1, 2");
    }
    if (auto* b = dynamic_cast<TCodeReturnDef*>(block))
        b->SetinstanceName("v0");
    if (auto* b = dynamic_cast<TCodeThrowDef*>(block))
        b->SetObjName("v0");
    if (auto* b = dynamic_cast<TCodeGotoDef*>(block)) {
        b->SetCodeLabel("goto_0");
        b->SetShown(true);
    }
    if (auto* b = dynamic_cast<TCodeSynchronizedDef*>(block))
        b->SetObjName("v0");
    if (auto* b = dynamic_cast<TCodeUnDeCompDef*>(block))
        b->SetCode("nop");
    if (auto* b = dynamic_cast<TCodeArrayDataDef*>(block))
        b->AddArrayData("1");
    if (auto* b = dynamic_cast<TCodeInternalDef*>(block))
        b->SetStatement("v0 > 0");
    if (auto* b = dynamic_cast<TCodeConditionDef*>(block)) {
        b->SetConditionStatement("v0 > 0");
        b->SetFalseBranchLabel("cond_1");
        b->SetConditionType(sckieGe);
        b->SetConditionSwitch(1);
    }
    if (auto* b = dynamic_cast<TCodeConditionBranchDef*>(block)) {
        b->SetCaseStatement("0x1");
        b->SetBranchLabel("sswitch_0");
    }
    if (auto* b = dynamic_cast<TCodeLoopDef*>(block)) {
        b->SetLoopVar("i");
        b->SetInitValue("0");
        b->SetLoopJudge("i < n");
        b->SetIncState("i++");
    }
    if (auto* b = dynamic_cast<TCodeTempConditionBlock*>(block))
        b->SetCodeJumpLabel("cond_4");
    if (auto* b = dynamic_cast<TCodeSwitchLabels*>(block))
        b->AddValue("0x1", "sswitch_0");
    if (auto* b = dynamic_cast<TCodeCatchBlockDef*>(block))
        b->AddExceptClass("java.lang.Exception");
}

// The fields that neither a pack nor the printed lines show.
void ExpectUnseenFieldsClean(TCodeBlock* block) {
    // Packs and prints are compared elsewhere; a leftover in one of these fields would slip past
    // both, so each is read directly. Called once while the block is parked and again when it is
    // handed out.
    EXPECT_EQ(block->UIItem(), nullptr);
    EXPECT_EQ(block->Count(), 0);
    if (auto* b = dynamic_cast<TCodeMethodDef*>(block)) {
        EXPECT_EQ(b->ReturnLabel(), nullptr);
    }
    if (auto* b = dynamic_cast<TCodeFillArrayDef*>(block)) {
        EXPECT_EQ(b->ArrayValue(), "");
    }
    if (auto* b = dynamic_cast<TCodeInternalDef*>(block)) {
        EXPECT_EQ(b->Statement(), "");
    }
    if (auto* b = dynamic_cast<TCodeConditionDef*>(block)) {
        EXPECT_EQ(b->FalseBranchLabel(), "");
        EXPECT_EQ(b->ConditionType(), sckieNone);
    }
    if (auto* b = dynamic_cast<TCodeConditionBranchDef*>(block)) {
        EXPECT_EQ(b->BranchLabel(), "");
    }
    if (auto* b = dynamic_cast<TCodeTempConditionBlock*>(block)) {
        EXPECT_EQ(b->CodeJumpLabel(), "");
    }
    if (auto* b = dynamic_cast<TCodeSwitchLabels*>(block)) {
        EXPECT_TRUE(b->LabelValues().empty());
    }
    if (auto* b = dynamic_cast<TCodeLabelDef*>(block)) {
        // The clean state of a label is ltGoto, not a value meaning none.
        EXPECT_EQ(b->LabelType(), ltGoto);
    }
}

// The parameter table a block owns: none while parked, an empty one once handed out.
const TCodeInvokeParamTable* OwnedTable(TCodeBlock* block, bool* owns) {
    *owns = true;
    // The flag tells apart the two reasons for a null result: a class that has no parameter table,
    // and a class whose table is gone while the block is parked.
    if (auto* b = dynamic_cast<TCodeMethodDef*>(block))
        return b->FormalParamTable();
    if (auto* b = dynamic_cast<TCodeInvokeDef*>(block))
        return b->RealParamTable();
    if (auto* b = dynamic_cast<TCodeNewInstanceDef*>(block))
        return b->RealParamTable();
    *owns = false;
    return nullptr;
}

// Takes each class through one full round: get a block, fill it, return it, look at it while
// parked, get the same block again and compare it with one made new. Leftovers from an earlier use
// would otherwise turn up in an unrelated tree.
TEST(CodeBase, EveryBlockClassComesBackCleanFromThePool) {
    TObjPool& pool = GlobalObjPool();
    for (TDDLLItemClass cls : PooledBlockClasses()) {
        SCOPED_TRACE(cls->Name);
        // A block made new is the measure of clean: what it packs and prints, and the type its Reset sets.
        ItemPtr<TDoubleDirLinkListItem> made(cls->Create());
        TCodeBlock* fresh = TCodeBlock::AsCode(made.get());
        ASSERT_NE(fresh, nullptr);
        const std::string cleanPack = PackBytes(fresh);
        const std::vector<std::string> cleanLines = Print(*fresh);

        auto* block = TCodeBlock::AsCode(pool.GetObj(cls, nullptr));
        ASSERT_NE(block, nullptr);
        FillEveryField(block);
        // Makes sure the filling changed something, as the comparison at the end would prove
        // nothing otherwise.
        ASSERT_NE(PackBytes(block), cleanPack);
        pool.ReturnObj(block, nullptr);
        // The block now belongs to the pool's entry for its class. Reading it through the old
        // pointer is valid only because it is parked and not freed, so this check has to come
        // before the ones below.
        ASSERT_EQ(block->Parent(), pool.ClassInfo(cls->ID)) << "parked, not freed";

        bool owns = false;
        EXPECT_EQ(OwnedTable(block, &owns), nullptr);
        // While parked the block type is none; the type proper to the class comes back only when
        // the block is handed out, as checked further down.
        EXPECT_EQ(block->CodeBlockType(), cbtNone);
        ExpectUnseenFieldsClean(block);

        // Idle blocks are handed out oldest first; the ones ahead of ours go straight back.
        std::vector<TDoubleDirLinkListItem*> ahead;
        TDoubleDirLinkListItem* again = nullptr;
        // Collects the idle blocks that come out before ours. The limit of 1000 ends the loop if
        // ours never appears.
        while (ahead.size() < 1000 && (again = pool.GetObj(cls, nullptr)) != block)
            ahead.push_back(again);
        // Returned before the assertion below, so that a failure there does not leave them outside
        // the pool.
        for (TDoubleDirLinkListItem* other : ahead)
            pool.ReturnObj(other, nullptr);
        ASSERT_EQ(again, block);

        // Now measured against the new block: same type, same packed bytes and same lines, with
        // the unseen fields checked once more.
        EXPECT_EQ(block->CodeBlockType(), fresh->CodeBlockType());
        EXPECT_EQ(PackBytes(block), cleanPack);
        EXPECT_EQ(Print(*block), cleanLines);
        ExpectUnseenFieldsClean(block);
        const TCodeInvokeParamTable* table = OwnedTable(block, &owns);
        if (owns) {
            // A block handed out must have its table back, and an empty one, so that callers can
            // fill it without a null check.
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->Count(), 0);
        }
        pool.ReturnObj(block, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Class and method definitions

TEST(CodeClassMethod, WorkedExamplePrintsLineByLineWithItsObjects) {
    // The smallest complete tree: one class, one method and one statement. It fixes the layout and
    // also which block each line points to.
    auto file = MakeItem<TCodeFile>();
    auto* cls = AddTop<TCodeClassDef>(file.get());
    cls->SetCodeClassName("Foo");
    cls->SetPackageName("com.example");
    cls->SetCodeBlockVisible(cbvPublic);
    cls->SetCodeBlockSpecifierSet({cbsFinal});
    cls->SetSuperClassName("java.lang.Object");
    auto* run = Add<TCodeMethodDef>(cls);
    run->SetCodeMethodName("run");
    run->SetCodeBlockVisible(cbvPublic);
    run->SetReturnType("void");
    run->SetParamTable(false, "int");
    // No value is set, and the space after the keyword stays: "return ;".
    auto* ret = Add<TCodeReturnDef>(run);

    TextLines lines;
    file->Output(lines);
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{
                                "  package com.example;",
                                "",
                                "  public final class Foo extends java.lang.Object {",
                                "",
                                "    public  void run(int P1) {",
                                "      return ;",
                                "    }",
                                "  }",
                            }));
    // Package line, class head and closing brace all point to the class; the method head and its
    // brace point to the method. Blank lines point to nothing, so code that goes from a line to
    // its block must expect null.
    const std::vector<const void*> objects = {cls, nullptr, cls, nullptr, run, ret, run, cls};
    // Stops before the loop if the counts differ, because the loop indexes objects by line number.
    ASSERT_EQ(lines.Count(), static_cast<int>(objects.size()));
    for (int i = 0; i < lines.Count(); ++i)
        EXPECT_EQ(lines.Objects(i), objects[static_cast<size_t>(i)]) << "line " << i;
}

TEST(CodeClassMethod, ClassHeadLeavesOutOnlyWhatIsEmpty) {
    struct Case {
        const char* package;
        TCodeBlockVisible visible;
        TCodeBlockSpecifierSet specifiers;
        const char* superClass;
        const char* interfaces;
        std::vector<std::string> lines;
    };
    // Empty visibility and specifiers each still leave their space. With both missing the head is
    // two spaces of indent and two more, "    class Foo {"; with only the visibility missing it
    // has three, as before "interface abstract". A missing package drops its line and the blank
    // one after it, and missing superclass or interfaces drop their keyword.
    const Case cases[] = {
        {"", cbvNone, {}, "", "", {"    class Foo {", "  }"}},
        {"", cbvPublic, {}, "", "", {"  public  class Foo {", "  }"}},
        {"a.b",
         cbvNone,
         {cbsAbstract, cbsInterface},
         "",
         "x.I, y.J",
         {"  package a.b;", "", "   interface abstract class Foo implements x.I, y.J {", "  }"}},
    };
    for (const Case& c : cases) {
        auto file = MakeItem<TCodeFile>();
        auto* cls = AddTop<TCodeClassDef>(file.get());
        cls->SetCodeClassName("Foo");
        cls->SetPackageName(c.package);
        cls->SetCodeBlockVisible(c.visible);
        cls->SetCodeBlockSpecifierSet(c.specifiers);
        cls->SetSuperClassName(c.superClass);
        cls->SetImplIntfName(c.interfaces);
        EXPECT_EQ(Print(*file), c.lines);
    }
}

TEST(CodeClassMethod, MethodHeadIsTrimmedAtTheEndsOnly) {
    struct Case {
        TCodeBlockVisible visible;
        TCodeBlockSpecifierSet specifiers;
        const char* returnType;
        const char* name;
        bool isStatic;
        const char* paramTypes;
        const char* head;
    };
    // Empty specifiers leave a double space inside the head, "public  void run", while blanks at
    // the outer ends are trimmed, giving "name() {". An empty return type leaves no space of its
    // own, so the last row reads "private  <init>() {" with two spaces and not three. Parameters
    // are named from P1, or from P0 when the method is static.
    const Case cases[] = {
        {cbvPublic, {}, "void", "run", false, "int, long", "public  void run(int P1, long P2) {"},
        {cbvPublic, {cbsStatic}, "void", "run", true, "int, long", "public static void run(int P0, long P1) {"},
        {cbvPublic, {}, "void", "run", false, "", "public  void run() {"},
        {cbvNone, {}, "", "name", false, "", "name() {"},
        {cbvNone, {}, "void", "", false, "int", "void (int P1) {"},
        {cbvPrivate, {cbsConstructor}, "", "<init>", false, "", "private  <init>() {"},
    };
    for (const Case& c : cases) {
        auto file = MakeItem<TCodeFile>();
        auto* method = AddTop<TCodeMethodDef>(file.get());
        method->SetCodeBlockVisible(c.visible);
        method->SetCodeBlockSpecifierSet(c.specifiers);
        method->SetReturnType(c.returnType);
        method->SetCodeMethodName(c.name);
        method->SetParamTable(c.isStatic, c.paramTypes);
        // The blank line comes ahead of a method even when it is the first thing in the file.
        EXPECT_EQ(Print(*file), (std::vector<std::string>{"", "  "s + c.head, "  }"}));
        // The flag makes no difference to the text for any of these rows.
        EXPECT_EQ(method->GetParamTable(true), method->GetParamTable(false));
    }
}

TEST(CodeClassMethod, AddCodeGoesAheadOfTheReturnLabel) {
    Held<TCodeMethodDef> method;
    auto* before = AddLine(method.get(), "before");
    auto* exit = Add<TCodeLabelDef>(method.get());
    method->SetReturnLabel(exit);

    // Both go in front of the exit and keep the order of the calls: before, a, b, exit.
    auto* a = AddLine(method.get(), "a");
    auto* b = AddLine(method.get(), "b");
    EXPECT_EQ(before->Next(), a);
    EXPECT_EQ(a->Next(), b);
    EXPECT_EQ(b->Next(), exit);
    // LastCode gives the child that really is last, the exit, and not the one added most recently.
    EXPECT_EQ(method->LastCode(), exit);

    // Clearing the label brings back plain appending, so the next line goes after the exit.
    method->SetReturnLabel(nullptr);
    auto* after = AddLine(method.get(), "after");
    EXPECT_EQ(method->LastCode(), after);
}

TEST(CodeClassMethod, ReturnLabelIsForgottenWhenItLeavesTheMethod) {
    // Taken away (a loop may form on it) or handed back to the pool, the label must not keep
    // steering new code in front of a block the method no longer holds.
    for (const bool toPool : {false, true}) {
        Held<TCodeMethodDef> method;
        Held<TCodeLoopDef> elsewhere;
        auto* exit = Add<TCodeLabelDef>(method.get());
        // Added before the return label is set, so it stands behind the exit and the label is not
        // the last child when it leaves.
        AddLine(method.get(), "return");
        method->SetReturnLabel(exit);
        if (toPool)
            GlobalObjPool().ReturnObj(exit, nullptr);
        else
            elsewhere->AppendItem(exit);
        EXPECT_EQ(method->ReturnLabel(), nullptr);
        auto* after = AddLine(method.get(), "after");
        EXPECT_EQ(method->LastCode(), after);
    }
    Held<TCodeMethodDef> method;
    Held<TCodeLoopDef> elsewhere;
    // A child of another block, so the method must refuse it and keep no return label.
    auto* stranger = Add<TCodeLabelDef>(elsewhere.get());
    method->SetReturnLabel(stranger);
    EXPECT_EQ(method->ReturnLabel(), nullptr) << "only a child of the method can be its exit";
}

TEST(CodeClassMethod, ParamStrSplitsAtCommasAndJoinsWithCommaSpace) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
        const char* joined;
    };
    // An empty name between two commas is kept, so "a,,b" gives three names and joins as "a, , b".
    // A comma at the very end adds none: "a, b," gives two. Blanks around each part are dropped.
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}, "a, , b"},
        {"a, b,", {"a", "b"}, "a, b"},
        {"  int P1 ,java.lang.String P2", {"int P1", "java.lang.String P2"}, "int P1, java.lang.String P2"},
        {"", {}, ""},
    };
    // One table for all cases: each text must replace what the one before left.
    auto table = MakeItem<TCodeInvokeParamTable>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        table->SetParamStr(c.text);
        std::vector<std::string> names;
        for (TDoubleDirLinkListItem* p = table->First(); p; p = p->Next()) {
            names.push_back(static_cast<TCodeInvokParam*>(p)->ParamName);
            // The text is not split into type and name: "int P1" goes whole into ParamName and the
            // type stays empty. SetParamTable on a method fills both.
            EXPECT_EQ(static_cast<TCodeInvokParam*>(p)->ParamType, "");
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(table->GetParamStr(), c.joined);
    }
}

TEST(CodeClassMethod, SetParamTableNamesByPositionAndAlwaysNotifies) {
    Doc doc;
    auto* method = AddTop<TCodeMethodDef>(doc.file());
    method->SetParamTable(true, "int, long");
    const TCodeInvokeParamTable* table = method->FormalParamTable();
    ASSERT_EQ(table->Count(), 2);
    auto* second = static_cast<const TCodeInvokParam*>(table->Last());
    // Static numbering starts at P0, so the second parameter is P1.
    EXPECT_EQ(second->ParamName, "P1");
    EXPECT_EQ(second->ParamType, "long");

    doc.Saved();
    method->SetParamTable(false, "");
    EXPECT_TRUE(doc.Modified());
    // Asks the method for its table again and does not use the earlier pointer, so nothing here
    // depends on it still being the same object.
    EXPECT_EQ(method->FormalParamTable()->Count(), 0);
    EXPECT_EQ(method->GetParamTable(false), "");
}

// ---------------------------------------------------------------------------------------------------------------
// Code files on disk

TEST(CodeFile, WrittenAndReadBackPrintsTheSameLines) {
    // The whole way through a file: build, print, write, read into a new tree and compare. Lines
    // alone would miss the blocks that print nothing, so the packed bytes and the set of classes
    // are compared too.
    Doc doc;
    BuildSample(doc.file());
    const std::vector<std::string> written = Print(*doc.file());
    // Compared with the fixed lines first, so the later comparison with this result is also one
    // with the expected text.
    ASSERT_EQ(written, kSampleLines);
    ASSERT_TRUE(doc.file()->WriteToFile(doc.Path(), false));

    auto read = MakeItem<TCodeFile>();
    read->ReadFromFile(doc.Path());
    EXPECT_EQ(Print(*read), written);
    // Reading must not count as a change, or every opened file would look as if it needed saving.
    EXPECT_FALSE(read->Modifyed());
    // Every packed field came back, the ones that print nothing included.
    EXPECT_EQ(PackBytes(read.get()), PackBytes(doc.file()));

    // Shows two things for each class: that the sample holds a block of it and that the block was
    // read back as that same class.
    std::set<uint32_t> classes;
    Walk(read.get(), [&](TDoubleDirLinkListItem* node) { classes.insert(node->ClassID()); });
    for (TDDLLItemClass cls : PooledBlockClasses())
        EXPECT_EQ(classes.count(cls->ID), 1u) << cls->Name;

    // What is never packed is empty after reading.
    for (auto* method : AllOf<TCodeMethodDef>(read.get()))
        EXPECT_EQ(method->ReturnLabel(), nullptr);
    // The sample did set these, for example cond_0 and sswitch_data_0 as false-branch labels, yet
    // they come back empty. Code that works on a tree read from disk cannot count on them.
    for (auto* condition : AllOf<TCodeConditionDef>(read.get())) {
        EXPECT_EQ(condition->FalseBranchLabel(), "");
        EXPECT_EQ(condition->ConditionType(), sckieNone);
    }
    for (auto* branch : AllOf<TCodeConditionBranchDef>(read.get()))
        EXPECT_EQ(branch->BranchLabel(), "");
    for (auto* internal : AllOf<TCodeInternalDef>(read.get()))
        EXPECT_EQ(internal->Statement(), "");
    for (auto* fill : AllOf<TCodeFillArrayDef>(read.get()))
        EXPECT_EQ(fill->ArrayValue(), "");
    for (auto* cases : AllOf<TCodeSwitchLabels>(read.get()))
        EXPECT_TRUE(cases->LabelValues().empty());
    for (auto* pending : AllOf<TCodeTempConditionBlock>(read.get()))
        EXPECT_EQ(pending->CodeJumpLabel(), "");
}

TEST(CodeFile, ForeignRecordsAreReadPastAndNotPrinted) {
    // A smali-model class among the blocks must be known to the pool, as it is in the program.
    InitSmaliUnit();
    // A pack written by hand, with Start and End nesting the objects below the file's own start.
    // The unknown records 77777 and 424242 are each followed by known ones, the package name and
    // the return type, so the reader must skip exactly their length to find what comes next. The
    // visibility byte 9 is there to be read as no visibility.
    const std::string bytes = PackWriter()
                                  .Start(0)
                                  .Start(ClassIDs::TCodeClassDef)
                                  .Utf16(TagSerialCaption, u"Foo")
                                  .Record(TCodeBlock::TagVisible, "\x09"s)
                                  .Record(77777, "junk")
                                  .Record(TCodeClassDef::TagPackageName, Z("com.example"))
                                  .Start(ClassIDs::TSmaliClass)
                                  .Utf16(TagSerialCaption, u"LFoo;")
                                  .End()
                                  .Start(ClassIDs::TStringObj)
                                  .Utf16(TStringObj::TagStr, u"text")
                                  .End()
                                  .Start(ClassIDs::TCodeMethodDef)
                                  .Utf16(TagSerialCaption, u"run")
                                  .Record(424242, "x")
                                  .Record(TCodeMethodDef::TagReturnType, Z("void"))
                                  .Record(TCodeMethodDef::TagFormalParamTable, Z("int P1"))
                                  .Start(ClassIDs::TCodeReturnDef)
                                  .Record(TCodeReturnDef::TagInstanceName, Z("v0"))
                                  .End()
                                  .End()
                                  .End()
                                  .End()
                                  .bytes();
    test::TempDir dir;
    WriteBytes(dir.path() / "Foo.src", bytes);

    auto read = MakeItem<TCodeFile>();
    read->ReadFromFile(dir.u16("Foo.src"));
    // Neither foreign object leaves a line or a gap. The class head has four spaces because
    // visibility and specifiers are both empty.
    EXPECT_EQ(Print(*read), (std::vector<std::string>{
                                "  package com.example;",
                                "",
                                "    class Foo {",
                                "",
                                "    void run(int P1) {",
                                "      return v0;",
                                "    }",
                                "  }",
                            }));
    auto* cls = TCodeBlock::AsCode(read->First());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->CodeBlockVisible(), cbvNone);
    // The foreign objects were read and kept; they only print nothing.
    EXPECT_EQ(cls->Count(), 3);
}

// What a declaration carries beside its head comes back from its stored text; a damaged entry is
// skipped and the others are still read.
TEST(CodeDeclaration, ComesBackFromItsTextAndSkipsDamagedEntries) {
    TCodeDeclaration d;
    // The second text holds spaces, commas, quotes and braces, so decoding has to take everything
    // after the two numbers as one text and not split it further.
    d.Annotations = {{3, 5, "@java.lang.Deprecated"}, {6, 9, "@x.A(v = {1, 2}, s = \"a b\")"}};
    d.Signature = "<T:Ljava/lang/Object;>(TT;)V";
    d.Throws = "java.io.IOException";
    // UINT32_MAX as the end stands for a name that never ends; in the stored text it is written as
    // 4294967295.
    d.DebugNames = {{"p1", "name", 0, UINT32_MAX}, {"v0", "sb", 12, 20}};
    EXPECT_EQ(TCodeDeclaration::Decode(d.Encode()), d);

    const TCodeDeclaration damaged =
        TCodeDeclaration::Decode("@ x 5 @A\nN v0 1\nQ what\n@ 1 2 @B\nN p1 0 4294967295 ok\nN  1 2 x\n@");
    EXPECT_EQ(damaged.Annotations, (std::vector<TCodeAnnotationLine>{{1, 2, "@B"}}));
    EXPECT_EQ(damaged.DebugNames, (std::vector<TCodeDebugName>{{"p1", "ok", 0, UINT32_MAX}}));
}

// A register's debug name holds from its first line up to its end; on the line where a name begins,
// a read takes the older name (or none) and a write the newer.
TEST(CodeDeclaration, NamesRegistersByTheLineOfTheStatement) {
    TCodeDeclaration d;
    d.DebugNames = {{"p1", "x", 0, UINT32_MAX},
                    {"v0", "sb", 10, 14},
                    {"v0", "text", 13, UINT32_MAX},
                    {"v1", "t", 20, 25},
                    {"v1", "t", 30, UINT32_MAX}};
    struct Case {
        const char* reg;
        uint32_t line;
        bool written;
        const char* name;
    };
    for (const Case& c : {Case{"v0", 12, false, "sb"}, Case{"v0", 13, false, "sb"}, Case{"v0", 13, true, "text"},
                          Case{"v0", 14, false, "text"}, Case{"v0", 9, false, ""}, Case{"v0", 10, false, ""},
                          Case{"v0", 10, true, "sb"}, Case{"v1", 26, false, ""}, Case{"v1", 30, true, "t"},
                          Case{"p1", 5, false, "x"}, Case{"v2", 12, true, ""}}) {
        SCOPED_TRACE(std::string(c.reg) + " at " + std::to_string(c.line));
        EXPECT_EQ(d.NameOf(c.reg, c.line, c.written), c.name);
    }
    EXPECT_EQ(d.ParamName("p1"), "x");
    EXPECT_EQ(d.ParamName("v0"), "");
}

TEST(CodeFile, DamagedFilePrintsWhatCouldBeRead) {
    Doc doc;
    BuildSample(doc.file());
    ASSERT_TRUE(doc.file()->WriteToFile(doc.Path(), true));
    const std::string whole = FileBytes(doc.FsPath());
    // Guards the half cut below: it has to fall well behind the heads for the checks on them to
    // make sense.
    ASSERT_GT(whole.size(), 1000u);

    // Cut in the middle of the method body: the heads before it and the closing braces after it still print.
    WriteBytes(doc.FsPath("cut.src"), std::string_view(whole).substr(0, whole.size() / 2));
    auto read = MakeItem<TCodeFile>();
    read->ReadFromFile(doc.Path("cut.src"));
    const std::vector<std::string> lines = Print(*read);
    // Six head lines and two closing braces, so the ranges checked below are there and do not
    // overlap.
    ASSERT_GE(lines.size(), 8u);
    // Fewer lines than the whole, which shows that the cut did remove something.
    EXPECT_LT(lines.size(), kSampleLines.size());
    EXPECT_EQ(std::vector(lines.begin(), lines.begin() + 6),
              std::vector(kSampleLines.begin(), kSampleLines.begin() + 6));
    EXPECT_EQ(lines[lines.size() - 2], "    }");
    EXPECT_EQ(lines.back(), "  }");

    // Wherever the file ends, reading it is no fault and prints no more than the whole file.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        WriteBytes(doc.FsPath("cut.src"), std::string_view(whole).substr(0, cut));
        read->ReadFromFile(doc.Path("cut.src"));
        ASSERT_LE(Print(*read).size(), kSampleLines.size()) << "cut at " << cut;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Nearest searches: a long child list answers from its parent's index exactly as the walk does

TCodeBlock* WalkInstance(std::string_view name, TCodeBlock* start) {
    // The plain answer that the indexed search is measured against. It looks at the starting block
    // first, then back through earlier siblings only, never at parents or children. Items that are
    // not code blocks are passed over, and a null start gives null.
    for (TDoubleDirLinkListItem* item = start; item; item = item->Prev())
        if (auto* block = TCodeBlock::AsCode(item); block && block->CheckInstance(name) != cbiNone)
            return block;
    return nullptr;
}

TCodeBlock* WalkLabel(std::string_view label, TCodeBlock* start) {
    // Goes back in the same way as WalkInstance. The identifier check has to come before the cast,
    // since only label blocks have a CodeLabel to compare.
    for (TDoubleDirLinkListItem* item = start; item; item = item->Prev())
        if (auto* block = TCodeBlock::AsCode(item);
            block && IsLabelBlockClassID(block->ClassID()) && static_cast<TLabelBlock*>(block)->CodeLabel() == label)
            return block;
    return nullptr;
}

// A block whose searchable fields are set before it joins a parent, as the translation does.
TCodeBlock* MakeMentioning(std::mt19937& rng) {
    // So few names that they repeat all the time. Searches then have many candidates, and an
    // answer that is right but not the nearest is caught.
    static const char* const names[] = {"v0", "v1", "v2", "p1", "this"};
    const auto name = [&] {
        return names[rng() % std::size(names)];
    };
    switch (rng() % 6) {
    case 0: {
        auto* def = Take<TCodeVarDef>();
        def->SetVarName(name());
        def->SetValue(name());
        return def;
    }
    case 1: {
        auto* call = Take<TCodeInvokeDef>();
        call->SetRealParamText(std::string(name()) + ", " + name());
        return call;
    }
    case 2: {
        auto* sum = Take<TCodeArithmeticDef>();
        sum->SetValue(name());
        sum->SetOperator1(name());
        sum->SetOperator2(name());
        return sum;
    }
    case 3: {
        auto* array = Take<TCodeNewArrayDef>();
        array->SetinstanceName(name());
        array->SetDimValue(name());
        return array;
    }
    case 4: {
        static const char* const labels[] = {"cond_0", "goto_1", "try_start_0"};
        TLabelBlock* label = rng() % 2 ? static_cast<TLabelBlock*>(Take<TCodeLabelDef>())
                                       : static_cast<TLabelBlock*>(Take<TCodeTempConditionBlock>());
        label->SetCodeLabel(labels[rng() % std::size(labels)]);
        return label;
    }
    default:
        // A block that mentions no name and carries no label, so that searches also have to step
        // over blocks that never match.
        return Take<TCodeReturnDef>();
    }
}

class NearestSearch : public ::testing::TestWithParam<int> {
protected:
    // The setting applies to the whole process, so it is set before each test and put back to 0
    // afterwards; otherwise later tests would run with it. The answers must be the same for each
    // value.
    void SetUp() override { SetNearestSearchWalk(GetParam()); }
    void TearDown() override { SetNearestSearchWalk(0); }
};

TEST_P(NearestSearch, AnswersAsTheWalkThroughAppendsInsertsRemovalsAndMoves) {
    // A fixed seed, so a failure comes back at the same step with the same tree.
    std::mt19937 rng(20261215);
    Held<TCodeMethodDef> method;
    Held<TCodeLoopDef> elsewhere;
    // Gives null for an empty parent. The operations below run only with at least four children in
    // the method, so for them the result is a real child.
    const auto pick = [&](TCodeBlock* parent) -> TCodeBlock* {
        const int count = parent->Count();
        return count ? TCodeBlock::AsCode(parent->GetItem(static_cast<int>(rng() % count))) : nullptr;
    };
    int compared = 0;
    for (int step = 0; step < 6000; ++step) {
        const unsigned op = rng() % 100;
        // The dice favour growth, and a short list always grows. Later branches take a child out
        // to the pool or to another parent, bring one back, or move it within the list, because
        // each of these must keep the index in step.
        if (op < 40 || method->Count() < 4) {
            method->AddCode(MakeMentioning(rng));
        } else if (op < 55) {
            method->InsertCode(MakeMentioning(rng), pick(method.get()));
        } else if (op < 68) {
            GlobalObjPool().ReturnObj(pick(method.get()), nullptr);
        } else if (op < 76) {
            elsewhere->AppendItem(pick(method.get()));
        } else if (op < 84 && elsewhere->Count()) {
            // Back again, at the end or in front of some child: a new stay in the list.
            TCodeBlock* back = pick(elsewhere.get());
            if (rng() % 2)
                method->AppendItem(back);
            else
                method->InsertCode(back, pick(method.get()));
        } else if (op < 90) {
            // Moves by an offset from -4 to 4, zero included.
            method->MoveItem(pick(method.get()), static_cast<int>(rng() % 9) - 4);
        } else if (op == 99 && step % 7 == 0) {
            method->ClearItems(true);
        }
        for (int q = 0; q < 3 && method->Count(); ++q) {
            // The first search starts at the end, as when code is being added, and the others
            // start anywhere in the list.
            TCodeBlock* start = q == 0 ? method->LastCode() : pick(method.get());
            // "absent" is mentioned by no block, so it checks that a search through the whole list
            // ends with null.
            for (const char* name : {"v0", "v1", "v2", "p1", "this", "absent"})
                ASSERT_EQ(NearestInstance(name, start), WalkInstance(name, start)) << "step " << step << ", " << name;
            for (const char* label : {"cond_0", "goto_1", "try_start_0"})
                ASSERT_EQ(NearestLabel(label, start), WalkLabel(label, start)) << "step " << step << ", " << label;
            ++compared;
        }
    }
    // At most 18000 comparisons are possible. The bound catches a run in which the list was empty
    // too often to prove much.
    EXPECT_GT(compared, 10000);
}

TEST_P(NearestSearch, ManyInsertionsInFrontOfOneChildKeepTheOrder) {
    // A method's shared exit makes every later statement an insertion in front of the exit label;
    // far more of them than the keys leave room for between two neighbours.
    Held<TCodeMethodDef> method;
    auto* exit = Take<TCodeLabelDef>();
    exit->SetCodeLabel("goto_9");
    method->AddCode(exit);
    // Only after the exit has become a child, as the method would refuse it otherwise. Each of the
    // 70000 blocks below then goes in directly before it.
    method->SetReturnLabel(exit);
    std::vector<TCodeVarDef*> defs;
    for (int i = 0; i < 70000; ++i) {
        auto* def = Take<TCodeVarDef>();
        // Every thousandth block, from 0 to 69000, mentions v1 and all others v0, so the right
        // answer can be worked out from the position alone.
        def->SetVarName(i % 1000 == 0 ? "v1" : "v0");
        method->AddCode(def);
        defs.push_back(def);
    }
    // The search starts at block 69999, just ahead of the exit, and the last multiple of 1000
    // before it is 69000. From 68999 it is 68000. Block 5000 itself mentions v1, so the nearest v0
    // is 4999.
    EXPECT_EQ(NearestInstance("v1", TCodeBlock::AsCode(exit->Prev())), defs[69000]);
    EXPECT_EQ(NearestInstance("v1", defs[68999]), defs[68000]);
    EXPECT_EQ(NearestInstance("v0", defs[5000]), defs[4999]);
    EXPECT_EQ(NearestLabel("goto_9", method->LastCode()), exit);
    // The exit stands behind this block and searches only go backwards, so it must not be found.
    EXPECT_EQ(NearestLabel("goto_9", defs[69999]), nullptr);
}

// The last value, 1073741824, is far above the number of children in either test, while 1 and 2
// are far below it, so both ends are compared with the same walk.
INSTANTIATE_TEST_SUITE_P(Walks, NearestSearch, ::testing::Values(1, 2, 1 << 30));

} // namespace
} // namespace kestrin
