// The statement and control-structure blocks: the lines they print, the names they claim, the
// working operations of the translation, and what survives a pack.

#include "code/unitCodeObjDef.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "serial/SamplePacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

using test::Take;

using Line = std::pair<std::string, const void*>;

// Keeps the order of the lines but drops the block behind each one, for tests where only the
// printed text matters. The text is narrowed so that it compares with plain string literals.
std::vector<std::string> Texts(const TextLines& lines) {
    std::vector<std::string> texts;
    for (const UnicodeString& text : lines.Texts())
        texts.push_back(platform::UnicodeToAnsi(text));
    return texts;
}

// Pairs each printed line with the object pointer stored beside it. Objects compare by address, so
// a test that uses this also proves which block a line belongs to, and a null pointer stands for a
// line tied to no block.
std::vector<Line> TextsAndObjects(const TextLines& lines) {
    std::vector<Line> rows;
    for (int i = 0; i < lines.Count(); ++i)
        rows.emplace_back(platform::UnicodeToAnsi(lines.Strings(i)), lines.Objects(i));
    return rows;
}

// A method inside a class inside a code file: the method's statements stand at depth 3 and print
// after six spaces, as they do in a translated file.
class MethodBody {
public:
    // Builds the chain file, class, method from the top down. file_ is already set when this body
    // runs, because members are initialised first, and method_ is a plain pointer into that tree.
    MethodBody() {
        auto* cls = Take<TCodeClassDef>();
        file_->AddObj(cls);
        method_ = Take<TCodeMethodDef>();
        cls->AddCode(method_);
    }
    // A destructor's body runs before its members are released, so the children go back to the
    // pool while file_ still exists. A test therefore doesn't return blocks that it has put into
    // the body.
    ~MethodBody() { GlobalObjPool().ReturnChildObj(file_.get(), nullptr); }
    MethodBody(const MethodBody&) = delete;
    MethodBody& operator=(const MethodBody&) = delete;

    // Attaches the new block before the caller sets anything on it, under the method unless a
    // parent is given. The returned pointer is for setting and comparing; the tree keeps the
    // block.
    template <class T> T* Add(TCodeBlock* parent = nullptr) {
        T* block = Take<T>();
        (parent ? parent : method_)->AddCode(block);
        return block;
    }
    // What the body prints, without the method's own lines.
    TextLines Print() const {
        // Asks each child of the method for its lines instead of the method itself, which leaves
        // out the method's head and closing line. The blocks stay in the tree meanwhile, so their
        // indentation still follows from their real depth.
        TextLines lines;
        for (TDoubleDirLinkListItem* c = method_->First(); c; c = c->Next())
            TCodeBlock::AsCode(c)->Output(lines);
        return lines;
    }
    TCodeFile* file() const { return file_.get(); }
    TCodeMethodDef* method() const { return method_; }

private:
    ItemPtr<TCodeFile> file_ = MakeItem<TCodeFile>();
    TCodeMethodDef* method_ = nullptr;
};

// A parent that counts the change reports of its children.
class ChangeCounter : public TCodeBlock {
public:
    // Public so that a test can set it back to zero after attaching a block, and then count just
    // the reports of the calls it is interested in.
    int changes = 0;
    // The base version isn't called, so a report is counted here and goes no further.
    void NotifyChanged() override { ++changes; }
};

// Gives obj back and takes objects of its class until the pool hands obj itself out again, so the
// test sees what a reused block starts with rather than a fresh one; none when obj never comes back.
template <class T> T* Recycle(T* obj) {
    // From here on the pool may hand obj to anyone, so the caller must go on with the returned
    // pointer and not with the one it passed in.
    GlobalObjPool().ReturnObj(obj, nullptr);
    std::vector<T*> taken;
    // Stops as soon as the last object taken is obj, or after 200 tries. If the pool hands out a,
    // b and then obj, the list ends as a, b, obj.
    while (taken.size() < 200 && (taken.empty() || taken.back() != obj))
        taken.push_back(Take<T>());
    // The list can't be empty here: the loop condition lets the first round run whatever the pool
    // does, so back() is valid.
    T* again = taken.back() == obj ? obj : nullptr;
    // obj leaves the list before the clean-up below. Otherwise it would go back to the pool while
    // the caller is still using it.
    if (again)
        taken.pop_back();
    for (T* other : taken)
        GlobalObjPool().ReturnObj(other, nullptr);
    return again;
}

// Sets just a name and a value. Type, visibility and assignment flag stay as the pool delivers
// them, and Var("v0", "5") then prints as "v0 = 5;".
TCodeVarDef* Var(std::string_view name, std::string_view value) {
    auto* v = Take<TCodeVarDef>();
    v->SetVarName(name);
    v->SetValue(value);
    return v;
}

// The parameters follow the printed order: Arith("v0", "v1", "+", "v2") prints "v0 = v1 + v2;".
// Operator1 and Operator2 are the operands, while Ope is the sign between them.
TCodeArithmeticDef* Arith(std::string_view value, std::string_view op1, std::string_view ope, std::string_view op2) {
    auto* a = Take<TCodeArithmeticDef>();
    a->SetValue(value);
    a->SetOperator1(op1);
    a->SetOpe(ope);
    a->SetOperator2(op2);
    return a;
}

// An empty object leaves out the dot as well, so Invoke("", "foo", "") prints "foo();". The
// arguments are one comma-separated text, which the block splits into a parameter table.
TCodeInvokeDef* Invoke(std::string_view object, std::string_view func, std::string_view args) {
    auto* call = Take<TCodeInvokeDef>();
    call->SetinstanceName(object);
    call->SetFuncName(func);
    call->SetRealParamText(args);
    return call;
}

// cls is the full class name and target is the variable that receives the object. The full name
// stands in front of the target, while its last part follows "new": "java.lang.StringBuilder v0 =
// new StringBuilder(v1);".
TCodeNewInstanceDef* NewInstance(std::string_view cls, std::string_view target, std::string_view args) {
    auto* n = Take<TCodeNewInstanceDef>();
    n->SetClsType(cls);
    n->SetinstanceName(target);
    n->SetRealParamText(args);
    return n;
}

// dims sets the number of bracket pairs in the declared type, and size is the text for the length.
// With a non-empty init the block prints the values in braces in place of the size.
TCodeNewArrayDef* NewArray(std::string_view base, int dims, std::string_view target, std::string_view size,
                           std::string_view init = {}) {
    auto* a = Take<TCodeNewArrayDef>();
    a->SetArrayBaseType(base);
    a->SetDimCount(dims);
    a->SetinstanceName(target);
    a->SetDimValue(size);
    a->SetInitValue(init);
    return a;
}

// Mind the order of the two names: first the data table the values come from, then the array
// variable that is to be filled.
TCodeFillArrayDef* Fill(std::string_view arrayName, std::string_view target) {
    auto* f = Take<TCodeFillArrayDef>();
    f->SetArrayName(arrayName);
    f->SetinstanceName(target);
    return f;
}

// T is normally deduced from the setter. For a setter inherited from a base class, deduction
// yields the base, so the caller then has to name T, as in WithText<TCodeThrowDef>. With T given,
// the member pointer converts to the derived class.
template <class T> T* WithText(void (T::*setter)(std::string_view), std::string_view text) {
    T* block = Take<T>();
    (block->*setter)(text);
    return block;
}

// T can't be deduced from the argument and must be written out by the caller, so the block has
// exactly that class even if SetCodeLabel is declared in a base class.
template <class T> T* Labelled(std::string_view label) {
    T* block = Take<T>();
    block->SetCodeLabel(label);
    return block;
}

// isSwitch chooses between the "switch" and the "if" form of the same block type, and with it how
// the branches below are printed.
TCodeConditionDef* Condition(MethodBody& body, std::string_view statement, bool isSwitch) {
    auto* condition = body.Add<TCodeConditionDef>();
    condition->SetConditionStatement(statement);
    condition->SetConditionSwitch(isSwitch);
    return condition;
}

// The order of the calls matters: under an "if" the first branch is the then part and later ones
// form the else part. caseText shows up in the output when the condition is a switch.
TCodeConditionBranchDef* Branch(MethodBody& body, TCodeConditionDef* condition, std::string_view caseText = {}) {
    auto* branch = body.Add<TCodeConditionBranchDef>(condition);
    branch->SetCaseStatement(caseText);
    return branch;
}

// Attaches a finished block and returns it with its own type, so that one expression can build it,
// place it in the tree and keep the pointer for the expected rows.
template <class T> T* Put(TCodeBlock* parent, T* block) {
    parent->AddCode(block);
    return block;
}

// ---------------------------------------------------------------------------------------------------
// Statements

TEST(CodeStatementOutput, VariableForms) {
    // The line field leaves out the six leading spaces, which the loop adds because each variable
    // stands directly under the method.
    struct Case {
        const char* what;
        TCodeBlockVisible visible;
        TCodeBlockSpecifierSet specifiers;
        bool assign;
        const char* type;
        const char* name;
        const char* value;
        const char* line;
    };
    // The assign flag turns the type into a cast and drops visibility and specifiers:
    // "int(this.count) = v1;". Without a value there is nothing to cast, so the same flag gives
    // "int x;". A visibility with no printable specifier still leaves the separator of the empty
    // list, hence the two spaces in "public  java.lang.String name;". cbsConstructor has no text
    // of its own and leads to the same two spaces.
    const Case cases[] = {
        {"field", cbvPrivate, {cbsStatic, cbsFinal}, false, "int", "MAX", "16", "private static final int MAX = 16;"},
        {"local", cbvNone, {}, false, "", "v0", "5", "v0 = 5;"},
        {"typed assignment", cbvPublic, {cbsStatic}, true, "int", "this.count", "v1", "int(this.count) = v1;"},
        {"plain assignment", cbvPrivate, {cbsFinal}, true, "", "v1", "v2", "v1 = v2;"},
        {"visibility alone", cbvPublic, {}, false, "java.lang.String", "name", "", "public  java.lang.String name;"},
        {"assignment without value", cbvPublic, {cbsStatic}, true, "int", "x", "", "int x;"},
        {"declaration without value", cbvPrivate, {cbsStatic}, false, "int", "count", "", "private static int count;"},
        {"constructor never prints", cbvPrivate, {cbsConstructor}, false, "int", "count", "", "private  int count;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new body for each row keeps the printout at exactly one line, so a stray extra line
        // fails the comparison too.
        MethodBody body;
        auto* v = body.Add<TCodeVarDef>();
        v->SetCodeBlockVisible(c.visible);
        v->SetCodeBlockSpecifierSet(c.specifiers);
        v->SetIsAssign(c.assign);
        v->SetVarType(c.type);
        v->SetVarName(c.name);
        v->SetValue(c.value);
        EXPECT_EQ(TextsAndObjects(body.Print()), (std::vector<Line>{{std::string(6, ' ') + c.line, v}}));
    }
}

TEST(CodeStatementOutput, OneLineForms) {
    // make is a function and not a finished block, so nothing is taken from the pool until the
    // loop has a body that will own it.
    struct Case {
        const char* what;
        std::function<TCodeBlock*()> make;
        const char* line;
    };
    // The argument text "v1,0" prints as "v1, 0", so spacing is normalised on the way. The
    // untranslated line is printed as it was given, with no semicolon added, and a return without
    // a value keeps the space in "return ;".
    const Case cases[] = {
        {"arithmetic", [] { return Arith("v0", "v1", "+", "v2"); }, "v0 = v1 + v2;"},
        {"call on an object", [] { return Invoke("this", "setValue", "v1,0"); }, "this.setValue(v1, 0);"},
        {"call without object", [] { return Invoke("", "foo", ""); }, "foo();"},
        {"new object", [] { return NewInstance("java.lang.StringBuilder", "v0", "v1"); },
         "java.lang.StringBuilder v0 = new StringBuilder(v1);"},
        {"new object of a class without package", [] { return NewInstance("Foo", "v0", ""); }, "Foo v0 = new ();"},
        {"new object without target", [] { return NewInstance("a/b/Bar", "", "v2, v3"); }, "a/b/Bar new Bar(v2, v3);"},
        {"sized array", [] { return NewArray("int", 1, "v0", "5"); }, "int[] v0 = new int[5];"},
        {"filled array", [] { return NewArray("int", 1, "v0", "5", "1, 2, 3"); }, "int[] v0 = {1, 2, 3};"},
        {"array type in the element type", [] { return NewArray("int[]", 0, "v0", "5"); }, "int[] v0 = new int[][5];"},
        {"two dimensions", [] { return NewArray("java.lang.String", 2, "v1", "v2"); },
         "java.lang.String[][] v1 = new java.lang.String[v2];"},
        {"return a value", [] { return WithText(&TCodeReturnDef::SetinstanceName, "v0"); }, "return v0;"},
        {"plain return", [] { return Take<TCodeReturnDef>(); }, "return ;"},
        {"throw", [] { return WithText<TCodeThrowDef>(&TCodeThrowDef::SetObjName, "v3"); }, "throw v3;"},
        {"untranslated line", [] { return WithText(&TCodeUnDeCompDef::SetCode, "monitor-enter v0"); },
         "monitor-enter v0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MethodBody body;
        TCodeBlock* block = Put(body.method(), c.make());
        EXPECT_EQ(TextsAndObjects(body.Print()), (std::vector<Line>{{std::string(6, ' ') + c.line, block}}));
    }
}

// DoOutputStatement gives the bare expression, without indentation or semicolon, so that it could
// stand inside another statement. Calls and internal statements have such a text; the arithmetic,
// variable and new-object blocks answer with an empty string.
TEST(CodeStatementOutput, StatementTextForFolding) {
    MethodBody body;
    auto* onObject = Put(body.method(), Invoke("this", "setValue", "v1, 0"));
    auto* bare = Put(body.method(), Invoke("", "foo", ""));
    auto* internal = body.Add<TCodeInternalDef>();
    internal->SetStatement("v0 is java.lang.String");
    EXPECT_EQ(onObject->DoOutputStatement(), "this.setValue(v1, 0)");
    EXPECT_EQ(bare->DoOutputStatement(), "foo()");
    EXPECT_EQ(internal->DoOutputStatement(), "v0 is java.lang.String");
    // Even blocks that are asked just one question are put into the body, because its destructor
    // is what gives them back.
    EXPECT_EQ(Put(body.method(), Arith("v0", "v1", "+", "v2"))->DoOutputStatement(), "");
    EXPECT_EQ(Put(body.method(), Var("v0", "5"))->DoOutputStatement(), "");
    EXPECT_EQ(Put(body.method(), NewInstance("java.lang.Object", "v0", ""))->DoOutputStatement(), "");
}

// The blocks that print nothing still give their children one more level of indentation.
void ExpectSilentAroundItsChild(TDDLLItemClass cls) {
    SCOPED_TRACE(cls->Name);
    MethodBody body;
    // The class is known only at run time here, so the block is taken through its class record and
    // converted to a code block; the check below catches a class for which this fails.
    TCodeBlock* silent = TCodeBlock::AsCode(GlobalObjPool().GetObj(cls, nullptr));
    // A fatal assertion leaves this helper but not the test that called it, so the remaining
    // classes are still checked.
    ASSERT_NE(silent, nullptr);
    body.method()->AddCode(silent);
    TCodeBlock* inner = Put(silent, WithText(&TCodeReturnDef::SetinstanceName, "v0"));
    // Eight spaces are the six of the method's statements plus two for the silent block. As the
    // comparison covers the whole printout, the single row also proves that the silent block
    // printed no line.
    EXPECT_EQ(TextsAndObjects(body.Print()), (std::vector<Line>{{"        return v0;", inner}}));
}

TEST(CodeStatementOutput, SilentBlocksIndentTheirChildren) {
    for (TDDLLItemClass cls : {&TCodeFillArrayDef::Meta, &TCodeInternalDef::Meta, &TCodeLabelDef::Meta,
                               &TCodeArrayDataDef::Meta, &TCodeGotoDef::Meta})
        ExpectSilentAroundItsChild(cls);
}

// CheckInstance tells in which role a block uses a name: not at all, defining it, reading it,
// receiving a result, or reading and receiving at once. Each row asks one new block about one
// name.
TEST(CodeStatementInstance, WhoMentionsAName) {
    struct Case {
        const char* block;
        std::function<TCodeBlock*()> make;
        const char* name;
        TCodeBlockInstance expected;
    };
    // The returned lambda outlives this call, so it captures by value. The captured pointers refer
    // to string literals, which live as long as the program.
    const auto sum = [](const char* v, const char* a, const char* b) {
        return [=] {
            return Arith(v, a, "+", b);
        };
    };
    const auto call = [](const char* object, const char* args) {
        return [=] {
            return Invoke(object, "f", args);
        };
    };
    const auto array = [](const char* target, const char* size) {
        return [=] {
            return NewArray("int", 1, target, size);
        };
    };
    // Names match whole and with case: "V0" isn't v0, and "v" is not found in v10 = v1 + v2. For
    // arithmetic, reading outranks receiving, so v0 = v0 + v1 answers cbiReference for v0, while a
    // new array whose size is its own target answers cbiRefResult. A call checks its arguments but
    // not its object, and compares entire arguments: int(v1) matches "int(v1)" and not "v1".
    const Case cases[] = {
        {"var v0 = v1", [] { return Var("v0", "v1"); }, "v0", cbiDefine},
        {"var v0 = v1", [] { return Var("v0", "v1"); }, "v1", cbiNone},
        {"var v0 = v1", [] { return Var("v0", "v1"); }, "V0", cbiNone},
        {"v0 = v0 + v1", sum("v0", "v0", "v1"), "v0", cbiReference},
        {"v0 = v0 + v1", sum("v0", "v0", "v1"), "v1", cbiReference},
        {"v2 = v0 + v1", sum("v2", "v0", "v1"), "v2", cbiCalcResult},
        {"v2 = v0 + v1", sum("v2", "v0", "v1"), "v3", cbiNone},
        {"v10 = v1 + v2", sum("v10", "v1", "v2"), "v1", cbiReference},
        {"v10 = v1 + v2", sum("v10", "v1", "v2"), "v", cbiNone},
        {"v0.f(v1, v2)", call("v0", "v1, v2"), "v0", cbiNone},
        {"v0.f(v1, v2)", call("v0", "v1, v2"), "v2", cbiReference},
        {"v0.f(v1, v2)", call("v0", "v1, v2"), "v1", cbiReference},
        {"f(int(v1))", call("", "int(v1)"), "v1", cbiNone},
        {"f(int(v1))", call("", "int(v1)"), "int(v1)", cbiReference},
        {"v0 = new Foo(v1)", [] { return NewInstance("a.Foo", "v0", "v1"); }, "v0", cbiDefine},
        {"v0 = new Foo(v1)", [] { return NewInstance("a.Foo", "v0", "v1"); }, "v1", cbiNone},
        {"v0 = new int[v0]", array("v0", "v0"), "v0", cbiRefResult},
        {"v0 = new int[v1]", array("v0", "v1"), "v0", cbiCalcResult},
        {"v0 = new int[v1]", array("v0", "v1"), "v1", cbiReference},
        {"v0 = new int[v1]", array("v0", "v1"), "v2", cbiNone},
        {"fill v0 from array_0", [] { return Fill("array_0", "v0"); }, "array_0", cbiReference},
        {"fill v0 from array_0", [] { return Fill("array_0", "v0"); }, "v0", cbiNone},
        {"return v0", [] { return WithText(&TCodeReturnDef::SetinstanceName, "v0"); }, "v0", cbiNone},
        {"throw v0", [] { return WithText<TCodeThrowDef>(&TCodeThrowDef::SetObjName, "v0"); }, "v0", cbiNone},
        {"untranslated v0", [] { return WithText(&TCodeUnDeCompDef::SetCode, "v0"); }, "v0", cbiNone},
        {"internal v0", [] { return WithText(&TCodeInternalDef::SetStatement, "v0"); }, "v0", cbiNone},
    };
    for (const Case& c : cases) {
        TCodeBlock* block = c.make();
        EXPECT_EQ(block->CheckInstance(c.name), c.expected) << c.block << " asked for " << c.name;
        // These blocks have no parent that would return them, so each goes back by itself.
        GlobalObjPool().ReturnObj(block, nullptr);
    }
}

TEST(CodeStatementArrays, ArrayDataFillsTheNewArray) {
    MethodBody body;
    auto* array = Put(body.method(), NewArray("int", 1, "v0", "3"));
    TCodeFillArrayDef* fill = Put(body.method(), Fill("array_0", "v0"));
    auto* data = Take<TCodeArrayDataDef>();
    data->AddArrayData("1");
    data->AddArrayData("2");
    data->AddArrayData("3");
    // Values are joined with a comma and a space as they arrive, which is already the form that
    // goes between the braces of a filled array.
    EXPECT_EQ(data->ArrayData(), "1, 2, 3");

    // The data block is returned before the values are used, so the "1, 2, 3" expected at the end
    // has to come from what the fill block holds itself.
    fill->SetArrayValue(data->ArrayData());
    GlobalObjPool().ReturnObj(data, nullptr);
    // With a null array there is nowhere to put the values. The fill block must then stay in the
    // tree and the new array must stay untouched.
    fill->ArrayValueEnd(nullptr);
    EXPECT_EQ(fill->Parent(), body.method()) << "without an array the fill block stays";
    EXPECT_EQ(array->InitValue(), "");

    TObjClassInfo* fills = GlobalObjPool().ClassInfo(ClassIDs::TCodeFillArrayDef);
    // The counter belongs to the class and may already include returns from elsewhere, so the test
    // compares it with its earlier value instead of a fixed number.
    const uint32_t returnedBefore = fills->ReturnCount();
    // On success the fill block hands over its values, leaves the method and returns itself to the
    // pool. fill must not be used after this line, which is why the checks below look at the
    // counter, the method and the array.
    fill->ArrayValueEnd(array);
    EXPECT_EQ(fills->ReturnCount(), returnedBefore + 1) << "the fill block went back to the pool";
    EXPECT_EQ(body.method()->Count(), 1);
    EXPECT_EQ(array->InitValue(), "1, 2, 3");
    // Now that an initial value is present, the line shows the braces and no longer the size 3.
    EXPECT_EQ(Texts(body.Print()), std::vector<std::string>{"      int[] v0 = {1, 2, 3};"});
}

TEST(CodeStatementArrays, AddArrayDataDoesNotReportAChange) {
    auto counter = MakeItem<ChangeCounter>();
    auto* data = Take<TCodeArrayDataDef>();
    counter->AddCode(data);
    // Attaching the block may itself be reported, so the count starts after it and covers the two
    // AddArrayData calls alone.
    counter->changes = 0;
    data->AddArrayData("7");
    data->AddArrayData("8");
    EXPECT_EQ(data->ArrayData(), "7, 8");
    EXPECT_EQ(counter->changes, 0);
    GlobalObjPool().ReturnObj(data, nullptr);
}

TEST(CodeStatementArrays, ReusedNewArrayPrintsTheNewForm) {
    TCodeNewArrayDef* array = NewArray("int", 1, "v0", "5", "1, 2, 3");
    // The result replaces the old pointer, since a block that has been returned must not be used
    // through it.
    array = Recycle(array);
    ASSERT_NE(array, nullptr);
    // A leftover initial value would make the block print "{1, 2, 3}" although its next user asked
    // for a sized array. The last check shows the same in the printed line.
    EXPECT_EQ(array->InitValue(), "");
    EXPECT_EQ(array->DimCount(), 0);
    array->SetArrayBaseType("int");
    array->SetDimCount(1);
    array->SetinstanceName("v0");
    array->SetDimValue("5");
    // Created this late because the body takes over the array here and returns it when the test
    // ends.
    MethodBody body;
    body.method()->AddCode(array);
    EXPECT_EQ(Texts(body.Print()), std::vector<std::string>{"      int[] v0 = new int[5];"});
}

// SetArrayType takes bracket pairs off the end of the text and counts them.
TEST(CodeStatementArrays, ArrayTypeSplitsDimensionsAndAlwaysReports) {
    struct Case {
        const char* type;
        const char* base;
        int dims;
    };
    // "int[][]" becomes base "int" with 2 dimensions, and "[]" becomes an empty base with 1. In
    // "int[]x" the brackets aren't at the end, so the text stays whole with 0 dimensions.
    const Case cases[] = {
        {"int[][]", "int", 2},
        {"int[][]", "int", 2}, // the same type again still reports
        {"java.lang.String", "java.lang.String", 0},
        {"[]", "", 1},
        {"int[]x", "int[]x", 0},
    };
    auto counter = MakeItem<ChangeCounter>();
    auto* array = Take<TCodeNewArrayDef>();
    counter->AddCode(array);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Reset for every row, so the check below means one report per call, not a running total.
        counter->changes = 0;
        array->SetArrayType(c.type);
        EXPECT_EQ(array->ArrayBaseType(), c.base);
        EXPECT_EQ(array->DimCount(), c.dims);
        // The full type must come out again from the base and the dimension count: "int" with 2
        // gives "int[][]".
        EXPECT_EQ(array->ArrayType(), c.type);
        // One call changes two properties but reports once, and it does so even when neither value
        // differs from before.
        EXPECT_EQ(counter->changes, 1);
    }
    GlobalObjPool().ReturnObj(array, nullptr);
}

TEST(CodeStatementSetters, ArgumentTextAlwaysReports) {
    auto counter = MakeItem<ChangeCounter>();
    auto* call = Put(counter.get(), Take<TCodeInvokeDef>());
    auto* creation = Put(counter.get(), Take<TCodeNewInstanceDef>());
    counter->changes = 0;
    call->SetRealParamText("v1 ,v2");
    call->SetRealParamText("v1 ,v2");
    creation->SetRealParamText("v3");
    creation->SetRealParamText("v3");
    // Four calls give four reports, although two of them repeat the text that is already set. A
    // check for equal text in these setters would bring the number down to two.
    EXPECT_EQ(counter->changes, 4);
    // The text read back isn't the one that was set: "v1 ,v2" was split into two parameters and
    // joined again with a comma and a space.
    EXPECT_EQ(call->RealParamText(), "v1, v2");
    EXPECT_EQ(call->RealParamTable()->Count(), 2);
    EXPECT_EQ(creation->RealParamText(), "v3");
    GlobalObjPool().ReturnChildObj(counter.get(), nullptr);
}

// Flags stored as 32-bit Booleans: one true value replacing another is no change.
TEST(CodeStatementSetters, BooleanFlagsCompareAsBooleans) {
    // The setter takes the full 32-bit number, so that 2 and -1 reach the block unchanged instead
    // of being reduced to true on the way. The casts are valid because each row makes, sets and
    // reads the same class.
    struct Flag {
        const char* name;
        std::function<TCodeBlock*()> make;
        std::function<void(TCodeBlock*, int32_t)> set;
        std::function<bool(TCodeBlock*)> get;
    };
    const Flag flags[] = {
        {"IsAssign", [] { return Take<TCodeVarDef>(); },
         [](TCodeBlock* b, int32_t v) { static_cast<TCodeVarDef*>(b)->SetIsAssign(v); },
         [](TCodeBlock* b) {
             return static_cast<TCodeVarDef*>(b)->IsAssign();
         }},
        {"ConditionSwitch", [] { return Take<TCodeConditionDef>(); },
         [](TCodeBlock* b, int32_t v) { static_cast<TCodeConditionDef*>(b)->SetConditionSwitch(v); },
         [](TCodeBlock* b) {
             return static_cast<TCodeConditionDef*>(b)->ConditionSwitch();
         }},
    };
    // reports is a running total. 1 brings it to 1, and 2 and -1 leave it there because the flag
    // is already true. The first 0 makes it 2, the second 0 adds nothing, and 7 makes it 3.
    // Comparing raw numbers would already count 2 as a change.
    const struct {
        int32_t value;
        bool reads;
        int reports;
    } steps[] = {{1, true, 1}, {2, true, 1}, {-1, true, 1}, {0, false, 2}, {0, false, 2}, {7, true, 3}};
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        auto counter = MakeItem<ChangeCounter>();
        TCodeBlock* block = Put(counter.get(), flag.make());
        counter->changes = 0;
        for (const auto& step : steps) {
            flag.set(block, step.value);
            EXPECT_EQ(flag.get(block), step.reads) << "after " << step.value;
            EXPECT_EQ(counter->changes, step.reports) << "after " << step.value;
        }
        GlobalObjPool().ReturnObj(block, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------
// Control structures

TEST(CodeControlOutput, IfWithElse) {
    MethodBody body;
    TCodeConditionDef* condition = Condition(body, "v0 == v1", false);
    TCodeConditionBranchDef* thenPart = Branch(body, condition);
    TCodeVarDef* first = Put(thenPart, Var("v2", "1"));
    TCodeConditionBranchDef* elsePart = Branch(body, condition);
    TCodeVarDef* second = Put(elsePart, Var("v2", "2"));
    // The condition stands at six spaces, its branches at eight and their statements at ten. The
    // brace that ends the then part carries no object, the "else {" line belongs to the second
    // branch, and the final brace belongs to the condition, which also closes the else part.
    EXPECT_EQ(TextsAndObjects(body.Print()), (std::vector<Line>{
                                                 {"      if (v0 == v1) {", condition},
                                                 {"          v2 = 1;", first},
                                                 {"        }", nullptr},
                                                 {"        else {", elsePart},
                                                 {"          v2 = 2;", second},
                                                 {"      }", condition},
                                             }));
}

TEST(CodeControlOutput, IfWithoutElseAndWithThreeBranches) {
    MethodBody body;
    // With a single branch the brace at eight spaces is missing, because it is printed only when
    // another branch follows. The condition's own brace then closes the block.
    TCodeConditionDef* single = Condition(body, "v0 != 0", false);
    Put(Branch(body, single), Invoke("", "foo", ""));
    TCodeConditionDef* three = Condition(body, "v1", false);
    // The second branch opens "else {" and the third adds its statements to the same block, so b()
    // and c() stand together and "else" appears once.
    for (const char* func : {"a", "b", "c"})
        Put(Branch(body, three), Invoke("", func, ""));
    // A condition without any branch still prints its head and its closing brace.
    Condition(body, "v2", false);
    EXPECT_EQ(Texts(body.Print()), (std::vector<std::string>{
                                       "      if (v0 != 0) {",
                                       "          foo();",
                                       "      }",
                                       "      if (v1) {",
                                       "          a();",
                                       "        }",
                                       "        else {",
                                       "          b();",
                                       "          c();",
                                       "      }",
                                       "      if (v2) {",
                                       "      }",
                                   }));
}

TEST(CodeControlOutput, SwitchWithCases) {
    MethodBody body;
    TCodeConditionDef* condition = Condition(body, "v0", true);
    // The default case is added first and is printed first: branches keep the order of the tree
    // and aren't sorted by value.
    TCodeConditionBranchDef* byDefault = Branch(body, condition, "default");
    TCodeInvokeDef* foo = Put(byDefault, Invoke("", "foo", ""));
    TCodeConditionBranchDef* one = Branch(body, condition, "0x1");
    TCodeInvokeDef* bar = Put(one, Invoke("", "bar", ""));
    // No block stands for "break;" here. The branch prints it itself after its statements, so that
    // line and the closing brace both point to the branch.
    EXPECT_EQ(TextsAndObjects(body.Print()), (std::vector<Line>{
                                                 {"      switch (v0) {", condition},
                                                 {"        case default: {", byDefault},
                                                 {"          foo();", foo},
                                                 {"          break;", byDefault},
                                                 {"        }", byDefault},
                                                 {"        case 0x1: {", one},
                                                 {"          bar();", bar},
                                                 {"          break;", one},
                                                 {"        }", one},
                                                 {"      }", condition},
                                             }));
}

TEST(CodeControlOutput, TryAndCatchAsSiblings) {
    MethodBody body;
    auto* tryBlock = body.Add<TCodeTryBlockDef>();
    // The label is set to show that it stays out of the output; the expected head is just "try {".
    tryBlock->SetCodeLabel("try_start_0");
    TCodeInvokeDef* foo = Put(tryBlock, Invoke("", "foo", ""));
    auto* catchBlock = body.Add<TCodeCatchBlockDef>();
    catchBlock->AddExceptClass("java.io.IOException");
    catchBlock->AddExceptClass("java.lang.Exception");
    TCodeInvokeDef* bar = Put(catchBlock, Invoke("", "bar", ""));
    EXPECT_EQ(catchBlock->ExceptClass(), "java.io.IOException, java.lang.Exception");
    // Try and catch stand side by side under the method, and each prints its own head and closing
    // brace, so neither depends on the other being there.
    EXPECT_EQ(TextsAndObjects(body.Print()),
              (std::vector<Line>{
                  {"      try {", tryBlock},
                  {"        foo();", foo},
                  {"      }", tryBlock},
                  {"      catch (java.io.IOException, java.lang.Exception) {", catchBlock},
                  {"        bar();", bar},
                  {"      }", catchBlock},
              }));
}

TEST(CodeControlOutput, HeadsOfLoopsCatchesAndEmptyTexts) {
    struct Case {
        const char* what;
        // Fills the body by itself, because these cases differ in the shape of the tree and not
        // just in the text of one block.
        std::function<void(MethodBody&)> build;
        std::vector<std::string> lines;
    };
    // The loop variable decides the form: with "i" set the head is a "for" with all its parts, and
    // without it the head is a "while" with the judgement alone. The second row sets an initial
    // value and an increment as well, to show that they are ignored then. Empty texts leave the
    // brackets in place, as in "if () {", but a catch without classes drops them.
    const Case cases[] = {
        {"counting loop",
         [](MethodBody& body) {
             auto* loop = body.Add<TCodeLoopDef>();
             loop->SetLoopVar("i");
             loop->SetInitValue("0");
             loop->SetLoopJudge("i < n");
             loop->SetIncState("i++");
             Put(loop, Invoke("", "step", "i"));
         },
         {"      for (i = 0; i < n ; i++) {", "        step(i);", "      }"}},
        {"while loop",
         [](MethodBody& body) {
             auto* loop = body.Add<TCodeLoopDef>();
             loop->SetLoopJudge("v0 < v1");
             loop->SetInitValue("0");
             loop->SetIncState("i++");
         },
         {"      while (v0 < v1) {", "      }"}},
        {"empty loop", [](MethodBody& body) { body.Add<TCodeLoopDef>(); }, {"      while () {", "      }"}},
        {"catch without classes",
         [](MethodBody& body) { body.Add<TCodeCatchBlockDef>(); },
         {"      catch {", "      }"}},
        {"empty if",
         [](MethodBody& body) { Put(Branch(body, Condition(body, "", false)), Var("v0", "1")); },
         {"      if () {", "          v0 = 1;", "      }"}},
        {"empty case",
         [](MethodBody& body) { Branch(body, Condition(body, "", true)); },
         {"      switch () {", "        case : {", "          break;", "        }", "      }"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MethodBody body;
        c.build(body);
        EXPECT_EQ(Texts(body.Print()), c.lines);
    }
}

TEST(CodeControlOutput, WorkingBlocksAndStrayBranchesPrintOnlyTheirStatements) {
    for (TDDLLItemClass cls :
         {&TCodeTempConditionBlock::Meta, &TCodeSwitchLabels::Meta, &TCodeConditionBranchDef::Meta})
        ExpectSilentAroundItsChild(cls);

    // As the second child of a loop a branch still prints no "}" and no "else {".
    MethodBody body;
    // A branch takes its form from a condition as parent. Under a loop it loses its case text and
    // its braces, yet still adds a level: a() stands at eight spaces and b() at ten.
    auto* loop = body.Add<TCodeLoopDef>();
    loop->SetLoopJudge("v0");
    Put(loop, Invoke("", "a", ""));
    auto* branch = body.Add<TCodeConditionBranchDef>(loop);
    branch->SetCaseStatement("0x1");
    Put(branch, Invoke("", "b", ""));
    EXPECT_EQ(Texts(body.Print()),
              (std::vector<std::string>{"      while (v0) {", "        a();", "          b();", "      }"}));
}

TEST(CodeControlBlocks, CatchClassesAndSwitchValuesStartEmptyWhenReused) {
    auto* catchBlock = Take<TCodeCatchBlockDef>();
    catchBlock->AddExceptClass("java.io.IOException");
    catchBlock = Recycle(catchBlock);
    ASSERT_NE(catchBlock, nullptr);
    EXPECT_EQ(catchBlock->ExceptClass(), "");
    // If the old class name had survived the reuse, this would read "java.io.IOException,
    // java.lang.Throwable".
    catchBlock->AddExceptClass("java.lang.Throwable");
    EXPECT_EQ(catchBlock->ExceptClass(), "java.lang.Throwable");
    GlobalObjPool().ReturnObj(catchBlock, nullptr);

    auto* labels = Take<TCodeSwitchLabels>();
    labels->AddValue("0x1", "sswitch_0");
    labels->AddValue("0x20", "sswitch_1");
    // A fatal check, because the lines below index into the list and must not run on a shorter
    // one.
    ASSERT_EQ(labels->LabelValues().size(), 2u);
    EXPECT_EQ(labels->LabelValues()[0].RealValue, "0x1");
    EXPECT_EQ(labels->LabelValues()[0].sLabel, "sswitch_0");
    EXPECT_EQ(labels->LabelValues()[1].RealValue, "0x20");
    EXPECT_EQ(labels->LabelValues()[1].sLabel, "sswitch_1");
    // The label values are a list that grows with each AddValue, so a reused block that kept it
    // would mix the cases of two switches.
    labels = Recycle(labels);
    ASSERT_NE(labels, nullptr);
    EXPECT_TRUE(labels->LabelValues().empty());
    GlobalObjPool().ReturnObj(labels, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Packs

// Gives a loaded tree back to the pool when the test ends.
struct Loaded {
    TSerialObj* obj;
    // The collecter serves just to read the pack and goes back to the pool at once; the loaded
    // tree is used without it from then on.
    explicit Loaded(const std::string& bytes) {
        TIOCPDataCollecter* dp = test::CollecterOf(bytes);
        obj = TSerialObj::LoadFromPack(dp);
        GlobalObjPool().ReturnObj(dp, nullptr);
    }
    // The tree goes back as a whole through its root. A test that hangs obj under another parent
    // has to take it out again before this runs.
    ~Loaded() { GlobalObjPool().ReturnObj(obj, nullptr); }
    // A copy would hold the same pointer and return the tree a second time.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

// A missing parent, a missing child and a child of another class all end in a null pointer, so one
// ASSERT_NE in the test covers these cases.
template <class T> T* Child(TDoubleDirLinkListItem* parent, int index) {
    return parent ? dynamic_cast<T*>(parent->GetItem(index)) : nullptr;
}

// Looks through the direct children in order and doesn't go deeper. When several match, the
// earliest one added wins, and an object of a derived class counts as a match too.
template <class T> T* FirstOf(TDoubleDirLinkListItem* parent) {
    for (TDoubleDirLinkListItem* c = parent ? parent->First() : nullptr; c; c = c->Next())
        if (auto* found = dynamic_cast<T*>(c))
            return found;
    return nullptr;
}

TEST(CodeControlPack, ConditionSwitchRecordIsAlwaysWritten) {
    // Zero is the interesting value: a writer that skips default values would leave it out, while
    // this record has to be there for both.
    for (const int32_t isSwitch : {0, 1}) {
        SCOPED_TRACE(isSwitch);
        auto* condition = Take<TCodeConditionDef>();
        condition->SetConditionStatement("v0 == v1");
        condition->SetConditionSwitch(isSwitch);
        condition->SetFalseBranchLabel("cond_0");
        condition->SetConditionType(sckieEq);
        auto* branch = Take<TCodeConditionBranchDef>();
        branch->SetCaseStatement("0x1");
        branch->SetBranchLabel("sswitch_0");
        condition->AddCode(branch);

        const std::string bytes = test::PackBytes(condition);
        // The original is returned before the pack is read, so the loaded block may be the very
        // same object. The empty labels expected below therefore also show that nothing is left
        // over from its earlier use.
        GlobalObjPool().ReturnObj(condition, nullptr);
        // The expected record is the tag followed by the four bytes of the 32-bit flag exactly as
        // they lie in memory.
        const std::string record =
            test::PackWriter()
                .Record(TCodeConditionDef::TagConditionSwitch, std::string(reinterpret_cast<const char*>(&isSwitch), 4))
                .bytes();
        // Searches the whole pack for the record, so the test doesn't depend on where among the
        // other records it stands.
        EXPECT_NE(bytes.find(record), std::string::npos);

        Loaded back(bytes);
        auto* read = dynamic_cast<TCodeConditionDef*>(back.obj);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->ConditionStatement(), "v0 == v1");
        EXPECT_EQ(read->ConditionSwitch(), isSwitch != 0);
        // The label for the false branch and the condition type were both set above but aren't
        // stored, so they come back as empty and sckieNone. The branch's label below behaves the
        // same way.
        EXPECT_EQ(read->FalseBranchLabel(), "");
        EXPECT_EQ(read->ConditionType(), sckieNone);
        EXPECT_EQ(read->CodeBlockType(), cbtCondition);
        auto* readBranch = Child<TCodeConditionBranchDef>(read, 0);
        ASSERT_NE(readBranch, nullptr);
        EXPECT_EQ(readBranch->CaseStatement(), "0x1");
        EXPECT_EQ(readBranch->BranchLabel(), "");
    }
}

// Every block kind in one translated class: read back from its pack, and cloned, it prints the
// lines it printed before; what is never stored comes back empty.
TEST(CodeControlPack, TranslatedClassReadsBackToTheSameLines) {
    MethodBody body;
    auto* cls = Child<TCodeClassDef>(body.file(), 0);
    cls->SetCodeClassName("com.example.Sample");
    cls->SetCodeBlockVisible(cbvPublic);
    body.method()->SetCodeMethodName("run");
    body.method()->SetReturnType("void");
    TCodeBlock* m = body.method();

    auto* var = Put(m, Var("this.count", "v1"));
    var->SetVarType("int");
    // Any number other than zero counts as true, so the copies are later asked just whether the
    // flag is set.
    var->SetIsAssign(5);
    var->SetValueChangeCount(3);
    auto* field = Put(m, Var("MAX", "16"));
    field->SetCodeBlockVisible(cbvPrivate);
    field->SetCodeBlockSpecifierSet({cbsStatic, cbsFinal});
    field->SetVarType("int");
    Put(m, Arith("v0", "v1", "+", "v2"));
    Put(m, Invoke("this", "setValue", "v1, 0"));
    Put(m, NewInstance("java.lang.StringBuilder", "v0", "v1"));
    Put(m, NewArray("int", 2, "v3", "v4"));
    Put(m, NewArray("int", 1, "v5", "3", "1, 2, 3"));
    auto* fill = Put(m, Fill("array_0", "v5"));
    // Set on purpose although it isn't stored: the copies must come back with an empty array
    // value. The values 7, 8 don't reach the array v5 either, since ArrayValueEnd isn't called.
    fill->SetArrayValue("7, 8");
    Put(m, WithText(&TCodeUnDeCompDef::SetCode, "monitor-enter v0"));
    Put(m, WithText(&TCodeGotoDef::SetCodeLabel, "goto_1"));
    auto* label = Put(m, Labelled<TCodeLabelDef>("goto_0"));
    // Puts a statement inside a block that prints nothing itself, so the comparison of lines also
    // covers nesting and the indentation it causes.
    Put(label, Var("v6", "0"));
    auto* data = body.Add<TCodeArrayDataDef>();
    data->SetCaption(u"array_0");
    data->AddArrayData("4");
    data->AddArrayData("5");
    Put(m, WithText(&TCodeInternalDef::SetStatement, "v0 is java.lang.String"));
    auto* temp = Put(m, Labelled<TCodeTempConditionBlock>("cond_3"));
    temp->SetCodeJumpLabel("cond_4");
    auto* labels = Put(m, Labelled<TCodeSwitchLabels>("sswitch_data_0"));
    labels->AddValue("0x1", "sswitch_0");
    auto* tryBlock = Put(m, Labelled<TCodeTryBlockDef>("try_start_0"));
    Put(tryBlock, Invoke("", "foo", ""));
    auto* catchBlock = Put(m, Labelled<TCodeCatchBlockDef>("catch_0"));
    catchBlock->AddExceptClass("java.io.IOException");
    Put(catchBlock, WithText<TCodeThrowDef>(&TCodeThrowDef::SetObjName, "v0"));
    auto* loop = body.Add<TCodeLoopDef>();
    loop->SetLoopVar("i");
    loop->SetInitValue("0");
    loop->SetLoopJudge("i < n");
    loop->SetIncState("i++");
    Put(loop, Invoke("", "step", "i"));
    TCodeConditionDef* ifElse = Condition(body, "v0 == v1", false);
    ifElse->SetFalseBranchLabel("cond_1");
    ifElse->SetConditionType(sckieEq);
    // This branch has a label but no statements, so the "if" has an empty then part while the
    // branch added next becomes the else part.
    Branch(body, ifElse)->SetBranchLabel("cond_2");
    Put(Branch(body, ifElse), Var("v2", "2"));
    TCodeConditionDef* onValue = Condition(body, "v0", true);
    Put(Branch(body, onValue, "0x1"), Invoke("", "bar", ""));
    Put(m, Take<TCodeReturnDef>());

    TextLines original;
    body.file()->Output(original);
    // Guards the comparisons below, which would also succeed between two empty printouts.
    ASSERT_GT(original.Count(), 30);

    // The class is packed, not the file around it, so each copy needs a new file as parent before
    // it can print at the same depth as the original.
    Loaded back(test::PackBytes(cls));
    ASSERT_NE(back.obj, nullptr);
    auto readFile = MakeItem<TCodeFile>();
    readFile->AddObj(back.obj);
    TextLines reread;
    readFile->Output(reread);
    // The file only borrows the tree for printing. Taking it out again leaves back as the one
    // owner that returns it to the pool.
    readFile->DelObj(back.obj);
    EXPECT_EQ(Texts(reread), Texts(original));

    auto cloneFile = MakeItem<TCodeFile>();
    // The clone, unlike the loaded tree, stays under its file for the rest of the test, and the
    // last line of the test returns it from there.
    cloneFile->AddObj(cls->Clone(true));
    TextLines cloned;
    cloneFile->Output(cloned);
    EXPECT_EQ(Texts(cloned), Texts(original));

    // Both copies go through the same checks, because a clone has to keep and lose the same fields
    // as a pack does.
    for (TSerialObj* copy : {back.obj, cloneFile->Obj(0)}) {
        SCOPED_TRACE(copy == back.obj ? "read back" : "cloned");
        // The class has one child, the method, so the first child is the parent of all the blocks
        // searched for below.
        TDoubleDirLinkListItem* method = copy->First();
        // Finds the "this.count" assignment, since it was added before "MAX" and the variable
        // inside the label isn't a direct child of the method.
        auto* readVar = FirstOf<TCodeVarDef>(method);
        ASSERT_NE(readVar, nullptr);
        EXPECT_EQ(readVar->ValueChangeCount(), 3);
        EXPECT_TRUE(readVar->IsAssign());
        auto* readFill = FirstOf<TCodeFillArrayDef>(method);
        ASSERT_NE(readFill, nullptr);
        EXPECT_EQ(readFill->ArrayName(), "array_0");
        EXPECT_EQ(readFill->instanceName(), "v5");
        EXPECT_EQ(readFill->ArrayValue(), "");
        auto* readGoto = FirstOf<TCodeGotoDef>(method);
        ASSERT_NE(readGoto, nullptr);
        EXPECT_EQ(readGoto->CodeLabel(), "goto_1");
        auto* readLabel = FirstOf<TCodeLabelDef>(method);
        ASSERT_NE(readLabel, nullptr);
        EXPECT_EQ(readLabel->CodeLabel(), "goto_0");
        // The test sets no label type by itself; a copy of the block labelled "goto_0" has to
        // report ltGoto all the same.
        EXPECT_EQ(readLabel->LabelType(), ltGoto);
        auto* readData = FirstOf<TCodeArrayDataDef>(method);
        ASSERT_NE(readData, nullptr);
        EXPECT_EQ(readData->ArrayData(), "4, 5");
        EXPECT_EQ(readData->Caption(), u"array_0");
        auto* readInternal = FirstOf<TCodeInternalDef>(method);
        ASSERT_NE(readInternal, nullptr);
        // The statement text was set but isn't stored. The jump label, the switch values and the
        // condition's label and type below are lost in the same way, while the blocks' own code
        // labels survive.
        EXPECT_EQ(readInternal->Statement(), "");
        auto* readTemp = FirstOf<TCodeTempConditionBlock>(method);
        ASSERT_NE(readTemp, nullptr);
        EXPECT_EQ(readTemp->CodeLabel(), "cond_3");
        EXPECT_EQ(readTemp->CodeJumpLabel(), "");
        auto* readLabels = FirstOf<TCodeSwitchLabels>(method);
        ASSERT_NE(readLabels, nullptr);
        EXPECT_EQ(readLabels->CodeLabel(), "sswitch_data_0");
        EXPECT_TRUE(readLabels->LabelValues().empty());
        auto* readTry = FirstOf<TCodeTryBlockDef>(method);
        ASSERT_NE(readTry, nullptr);
        EXPECT_EQ(readTry->CodeLabel(), "try_start_0");
        auto* readCatch = FirstOf<TCodeCatchBlockDef>(method);
        ASSERT_NE(readCatch, nullptr);
        EXPECT_EQ(readCatch->CodeLabel(), "catch_0");
        EXPECT_EQ(readCatch->ExceptClass(), "java.io.IOException");
        auto* readIf = FirstOf<TCodeConditionDef>(method);
        ASSERT_NE(readIf, nullptr);
        EXPECT_EQ(readIf->FalseBranchLabel(), "");
        EXPECT_EQ(readIf->ConditionType(), sckieNone);
        // Searches under the condition and finds its first branch, the one that was labelled
        // "cond_2", so the empty label below is a real loss and not a label that was never set.
        auto* readBranch = FirstOf<TCodeConditionBranchDef>(readIf);
        ASSERT_NE(readBranch, nullptr);
        EXPECT_EQ(readBranch->BranchLabel(), "");
    }
    GlobalObjPool().ReturnChildObj(cloneFile.get(), nullptr);
}

} // namespace
} // namespace kestrin
