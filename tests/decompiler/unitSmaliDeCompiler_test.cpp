// The per-file driver and the class-level directives: what a smali file makes of the shared model
// and of its .src file, the errors it reports with their lines and paths, and the small parsers
// that the directives share with the instruction translation.

#include "decompiler/DecompilerSupport.h"

#include "foundation/Hash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::A;
using test::ChildrenOf;
using test::Driver;
using test::Report;

// ---------------------------------------------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    std::string content;
    Report expected;     // file: "full" or "relative" stands for the fixture's path in that form
    const char* mounted; // the class that stays in the model, or ""
    const char* srcFile; // the .src file still written, or ""
};

TEST(DeCompileFile, ErrorsCarryCodeLineAndPath) {
    const std::vector<ErrorCase> cases = {
        {"super before class", ".super Ljava/lang/Object;\n.class public LA;\n", {8, 1, "full"}, "", ""},
        {"source before class", "# header\n\n.source \"A.java\"\n.class public LA;\n", {8, 3, "full"}, "", ""},
        {"field before class", "\n.field public x:I\n", {8, 2, "full"}, "", ""},
        {"method before class", ".method public run()V\n.end method\n", {8, 1, "full"}, "", ""},
        {"implements before class", ".implements Ljava/lang/Runnable;\n", {8, 1, "full"}, "", ""},
        {"annotation before class", "#\n.annotation system La/B;\n.end annotation\n", {8, 2, "full"}, "", ""},
        {"second class",
         "# first\n.class public Lp/A;\n\n.field public x:I\n.class public Lp/B;\n.field public y:I\n",
         {4, 5, "relative"},
         "p.A",
         "p.A.src"},
        // Blank, comment and blank-looking lines all count: the error stands on the tenth line.
        {"field without name",
         "# c\n.class public LC;\n\n   \n# c\n.field public x:I\n\n# c\n\n.field public static :I\n",
         {9, 10, "relative"},
         "C",
         "C.src"},
        {"method without name",
         ".class public LD;\n.method public (I)V\n.end method\n",
         {10, 2, "relative"},
         "D",
         "D.src"},
        {"locals not a number",
         ".class public LE;\n.method public run()V\n    .locals x\n.end method\n",
         {3, 3, "relative"},
         "E",
         ""},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d;
        const std::string relative = "smali/Case.smali";
        Report expected = c.expected;
        expected.file = expected.file == "full" ? d.FullPath(relative) : relative;
        EXPECT_EQ(d.Read(relative, c.content), std::vector<Report>{expected});
        if (*c.mounted) {
            TSmaliClass* cls = d.Class(c.mounted);
            ASSERT_NE(cls, nullptr);
            EXPECT_EQ(A(cls->SmaliFileName()), relative);
        } else {
            EXPECT_EQ(d.source()->Count(), 0);
        }
        EXPECT_EQ(d.SrcFiles(), *c.srcFile ? std::set<std::string>{c.srcFile} : std::set<std::string>{});
    }
}

TEST(DeCompileFile, ErrorLeavesWhatWasReadBefore) {
    {
        SCOPED_TRACE("second class");
        Driver d;
        d.Read("A.smali", ".class public Lp/A;\n.field public x:I\n.class public Lp/B;\n.field public y:I\n");
        TSmaliClass* a = d.Class("p.A");
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(ChildrenOf<TSmaliField>(a).size(), 1u);
        EXPECT_EQ(ChildrenOf<TSmaliField>(a)[0]->Caption(), "x");
        EXPECT_EQ(d.Class("p.B"), nullptr);
        // The .src file holds the first class with the field read before the error.
        EXPECT_EQ(d.Printed("p.A.src"), (std::vector<std::string>{
                                            "  package p;",
                                            "",
                                            "  public  class A {",
                                            "    public  int x;",
                                            "  }",
                                        }));
    }
    {
        SCOPED_TRACE("field without name");
        Driver d;
        d.Read("C.smali", ".class public LC;\n.field public ok:I\n.field public static :I\n");
        TSmaliClass* c = d.Class("C");
        ASSERT_NE(c, nullptr);
        // The nameless field is taken out of the class again; the one before it stays.
        ASSERT_EQ(c->Count(), 1);
        EXPECT_EQ(TSmaliBase::AsSmali(c->First())->Caption(), "ok");
    }
    {
        SCOPED_TRACE("method without name");
        Driver d;
        d.Read("D.smali", ".class public LD;\n.method public (I)V\n.end method\n");
        TSmaliClass* cls = d.Class("D");
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->Count(), 0);
        EXPECT_EQ(d.Printed("D.src"), (std::vector<std::string>{"  public  class D {", "  }"}));
    }
    {
        SCOPED_TRACE("locals not a number");
        Driver d;
        d.Read("E.smali", ".class public LE;\n.method public run()V\n.locals x\n.end method\n");
        TSmaliClass* cls = d.Class("E");
        ASSERT_NE(cls, nullptr);
        ASSERT_EQ(ChildrenOf<TSmaliMethod>(cls).size(), 1u);
        EXPECT_EQ(ChildrenOf<TSmaliMethod>(cls)[0]->Caption(), "run");
    }
}

// Whatever cannot be read as a file is reported as unreadable and never opened: reading a pipe or a
// device would wait for ever or never end.
TEST(DeCompileFile, UnreadableFileReportsThreeAtLineZero) {
    Driver d;
    const fs::path apk = fs::path(d.FullPath(""));
    fs::create_directories(apk / "folder.smali");
    ASSERT_EQ(::mkfifo((apk / "fifo.smali").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", apk / "zero.smali");
    fs::create_symlink("nowhere", apk / "dangling.smali");
    // Larger than a worker reads (sparse: it takes no room).
    std::ofstream(apk / "huge.smali").close();
    fs::resize_file(apk / "huge.smali", TSmaliDeCompiler::MaxSmaliFileSize + 1);
    for (const std::string relative :
         {"missing.smali", "folder.smali", "fifo.smali", "zero.smali", "dangling.smali", "huge.smali"}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(d.ReadPath(d.Path(relative)), (std::vector<Report>{{3, 0, d.FullPath(relative)}}));
    }
    EXPECT_EQ(d.source()->Count(), 0);
    EXPECT_TRUE(d.SrcFiles().empty());
}

// A queue that hands out files and fails where it is told to, as a failure inside a worker would.
class FailingSource : public TSmaliFileSource {
public:
    FailingSource(std::vector<UnicodeString> Files, UnicodeString Root, int FailingRootCall, bool FailFetch)
        : files_(std::move(Files)), root_(std::move(Root)), failingRootCall_(FailingRootCall), failFetch_(FailFetch) {}
    UnicodeString FetchFile() override {
        if (next_ < files_.size())
            return files_[next_++];
        if (failFetch_)
            throw std::runtime_error("queue broken");
        return {};
    }
    // Asked once for each file translated.
    UnicodeString RootPath() const override {
        if (++rootCalls_ == failingRootCall_)
            throw std::runtime_error("failed on this file");
        return root_;
    }

private:
    std::vector<UnicodeString> files_;
    UnicodeString root_;
    size_t next_ = 0;
    mutable int rootCalls_ = 0;
    int failingRootCall_;
    bool failFetch_;
};

TEST(Worker, AFailureOnAFileIsReportedAndTheNextFileTaken) {
    Driver d;
    test::DebugCapture debug;
    const fs::path apk = fs::path(d.FullPath(""));
    for (const char* name : {"A", "B", "C"})
        std::ofstream(apk / (std::string(name) + ".smali")) << ".class public L" << name << ";\n";
    FailingSource source({d.Path("A.smali"), d.Path("B.smali"), d.Path("C.smali")}, d.Path(""), 2, false);
    bool finished = false;
    EXPECT_EQ(d.RunOver(source, finished), (std::vector<Report>{{15, 0, d.FullPath("B.smali")}}));
    EXPECT_TRUE(finished);
    EXPECT_NE(d.Class("A"), nullptr);
    EXPECT_NE(d.Class("C"), nullptr);
    EXPECT_FALSE(debug.lines().empty());

    // A queue that fails is no file's failure, and ends the worker's loop.
    FailingSource broken({}, d.Path(""), 0, true);
    EXPECT_EQ(d.RunOver(broken, finished), (std::vector<Report>{{15, 0, ""}}));
    EXPECT_TRUE(finished);
}

// A code file that cannot be written takes with it what an earlier run left under its name, and the
// class remembers why.
TEST(Worker, ACodeFileThatCannotBeWrittenIsReportedAndNotLeftStale) {
    Driver d;
    const fs::path src = d.Folder() / "src";
    std::ofstream(src / "A.src") << "an earlier run's translation";
    std::ofstream(d.Folder() / "apk" / "A.smali") << ".class public LA;\n.method public f()V\n.end method\n";
    std::vector<Report> reports;
    {
        test::ScopedFileSizeLimit limit(0);
        reports = d.ReadPath(d.Path("A.smali"));
    }
    EXPECT_EQ(reports, (std::vector<Report>{{14, 0, "A.smali"}}));
    EXPECT_TRUE(d.SrcFiles().empty()) << "neither the stale file nor a temporary one is left";
    ASSERT_NE(d.Class("A"), nullptr);
    EXPECT_EQ(d.Class("A")->SrcWriteError(), EFBIG);

    // Written again, it carries the hash of the text the class was read from, as the class does.
    EXPECT_TRUE(d.Read("B.smali", ".class public LB;\n").empty());
    ASSERT_NE(d.Class("B"), nullptr);
    EXPECT_EQ(d.Class("B")->SrcWriteError(), 0);
    EXPECT_EQ(d.Class("B")->SmaliHash(), StableHash64(".class public LB;\n"));
    EXPECT_EQ(d.LoadSrc("B.src")->SmaliHash(), d.Class("B")->SmaliHash());
}

TEST(DeCompileFile, FileWithoutDirectivesMountsWritesAndReportsNothing) {
    for (const std::string content : {"", "\n\n", "# only a comment\n\n   \n#.class public LA;\n"}) {
        SCOPED_TRACE(testing::PrintToString(content));
        Driver d;
        EXPECT_TRUE(d.Read("A.smali", content).empty());
        EXPECT_EQ(d.source()->Count(), 0);
        EXPECT_TRUE(d.SrcFiles().empty());
    }
}

TEST(DeCompileFile, TabIndentedDirectivesAreIgnored) {
    Driver d;
    EXPECT_TRUE(d.Read("T.smali", ".class public LT;\n"
                                  "\t.field public tab:I\n"
                                  "\t.method public m()V\n"
                                  "\t.end method\n"
                                  "  .field public spaced:I\n")
                    .empty());
    TSmaliClass* cls = d.Class("T");
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->Count(), 1);
    EXPECT_EQ(TSmaliBase::AsSmali(cls->First())->Caption(), "spaced");
}

TEST(DeCompileFile, LineFeedAndCarriageReturnLineFeedBothEndLines) {
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CRLF");
        Driver d;
        std::string content;
        for (const char* line : {".class public Lp/L;", ".super Ljava/lang/Object;", ".source \"L.java\"", "",
                                 ".field public x:I = 0x1", ".method public run()V", ".end method", ".field public :I"})
            content += std::string(line) + eol;
        // The last line is read at class level, so the method's end line was recognised.
        EXPECT_EQ(d.Read("L.smali", content), (std::vector<Report>{{9, 8, "L.smali"}}));
        TSmaliClass* cls = d.Class("p.L");
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->SuperClassName(), "java.lang.Object");
        EXPECT_EQ(cls->SourceFileName(), u"\"L.java\"");
        const auto fields = ChildrenOf<TSmaliField>(cls);
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0]->FieldValue(), "0x1");
    }
}

TEST(DeCompileFile, NulBytesAndInvalidUtf8DoNotHurt) {
    Driver d;
    using namespace std::string_literals;
    const std::string content = ".class public Lbad/N\xff\xfe;\n"
                                ".source \"\xc3\"\n"
                                ".field public a\0b:I\n"
                                ".method public m\x80()V\n"
                                "\0\n"
                                "monitor-enter \xff\n"
                                ".end method\n"s;
    EXPECT_TRUE(d.Read("N.smali", content).empty());
    TSmaliClass* cls = d.Class("bad.N\xff\xfe");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->SourceFileName(), u"\"\uFFFD\"");
    ASSERT_EQ(ChildrenOf<TSmaliField>(cls).size(), 1u);
    EXPECT_EQ(ChildrenOf<TSmaliField>(cls)[0]->Caption(), "a\0b"s);

    // The class name is no usable file name; the .src file gets a safe one and prints U+FFFD.
    const std::set<std::string> written = d.SrcFiles();
    ASSERT_EQ(written.size(), 1u);
    const std::string srcName = *written.begin();
    EXPECT_EQ(platform::AnsiToUnicode(srcName), cls->DeCompileFileName());
    EXPECT_EQ(srcName.rfind("bad.N", 0), 0u) << srcName;
    const std::vector<std::string> printed = d.Printed(srcName);
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(printed[2], "  public  class N\uFFFD\uFFFD {");
}

// ---------------------------------------------------------------------------------------------------------------
// Class-level directives

struct HeaderCase {
    const char* line;
    const char* fullName;
    const char* caption;
    const char* package; // the full name of the package the class hangs in; "" for the source
    TCodeBlockVisible visible;
    TCodeBlockSpecifierSet specifiers;
};

TEST(ClassHeader, MountsTheClassWithVisibilityAndSpecifiers) {
    const std::vector<HeaderCase> cases = {
        {".class public final Lcom/foo/Bar$Inner;", "com.foo.Bar$Inner", "Bar$Inner", "com.foo", cbvPublic, {cbsFinal}},
        {".class public LFoo;", "Foo", "Foo", "", cbvPublic, {}},
        {".class LFoo;", "Foo", "Foo", "", cbvPrivate, {}},
        {".class protected interface abstract La/I;", "a.I", "I", "a", cbvProtected, {cbsInterface, cbsAbstract}},
        {".class private public synthetic enum La/E;", "a.E", "E", "a", cbvPublic, {cbsSynthetic, cbsEnum}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.line);
        Driver d;
        EXPECT_TRUE(d.Read("smali/X.smali", c.line).empty());
        TSmaliClass* cls = d.Class(c.fullName);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->Caption(), c.caption);
        auto* package = TSmaliBase::AsSmali(cls->Parent());
        ASSERT_NE(package, nullptr);
        if (*c.package)
            EXPECT_EQ(package->FullName(), c.package);
        else
            EXPECT_EQ(package, d.source());
        EXPECT_EQ(cls->Visible(), c.visible);
        EXPECT_EQ(cls->Specifiers(), c.specifiers);
        EXPECT_EQ(A(cls->SmaliFileName()), "smali/X.smali");

        const std::string srcName = std::string(c.fullName) + ".src";
        EXPECT_EQ(A(cls->DeCompileFileName()), srcName);
        auto file = d.LoadSrc(srcName);
        ASSERT_EQ(file->Count(), 1);
        ASSERT_TRUE(SameClassID(file->First(), &TCodeClassDef::Meta));
        auto* def = static_cast<TCodeClassDef*>(file->First());
        EXPECT_EQ(def->PackageName(), c.package);
        EXPECT_EQ(def->CodeClassName(), c.caption);
        EXPECT_EQ(def->CodeBlockVisible(), c.visible);
        EXPECT_EQ(def->CodeBlockSpecifierSet(), c.specifiers);
    }
}

// One class with every class-level directive; its model and its printed .src file.
const char* const kBar = R"(# a class with every kind of class-level line
.class public Lcom/foo/Bar;
.super Ljava/lang/Object;
.source "Bar.java"

.implements Ljava/lang/Runnable;
.implements Ljava/io/Serializable;

.annotation system Ldalvik/annotation/MemberClasses;
    value = {
        Lcom/foo/Bar$Inner;
    }
    .field public insideAnnotation:I
    .method public insideAnnotation()V
.end annotation

.field public static final MAX:I = 0x10
.field private static final TEXT:Ljava/lang/String; = "a = b"
.field count:I

.method public constructor <init>(ILjava/lang/String;)V
    .locals 2
    .prologue
    .line 12
    monitor-enter p0
    nop
.end method

.method static constructor <clinit>()V
    .locals 0
.end method

.method public native foo()V
.end method

.field protected after:[J
)";

TEST(ClassDirectives, BuildTheClassElements) {
    Driver d;
    EXPECT_TRUE(d.Read("smali/com/foo/Bar.smali", kBar).empty());
    TSmaliClass* cls = d.Class("com.foo.Bar");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->SuperClassName(), "java.lang.Object");
    EXPECT_EQ(cls->SourceFileName(), u"\"Bar.java\"");

    const auto implements = ChildrenOf<TSmaliImplement>(cls);
    ASSERT_EQ(implements.size(), 2u);
    EXPECT_EQ(implements[0]->ImplClass(), "java.lang.Runnable");
    EXPECT_EQ(implements[1]->ImplClass(), "java.io.Serializable");

    const auto annotations = ChildrenOf<TSmaliAnnotation>(cls);
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_EQ(annotations[0]->Target(), "system");
    EXPECT_EQ(annotations[0]->TargetClass(), "dalvik.annotation.MemberClasses");

    struct FieldRow {
        const char* name;
        TCodeBlockVisible visible;
        TCodeBlockSpecifierSet specifiers;
        const char* type;
        const char* value;
    };
    const std::vector<FieldRow> expectedFields = {
        {"MAX", cbvPublic, {cbsStatic, cbsFinal}, "int", "0x10"},
        // Only the first "=" separates the value.
        {"TEXT", cbvPrivate, {cbsStatic, cbsFinal}, "java.lang.String", "\"a = b\""},
        {"count", cbvNone, {}, "int", ""},
        {"after", cbvProtected, {}, "long[]", ""},
    };
    const auto fields = ChildrenOf<TSmaliField>(cls);
    ASSERT_EQ(fields.size(), expectedFields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expectedFields[i].name);
        EXPECT_EQ(fields[i]->Caption(), expectedFields[i].name);
        EXPECT_EQ(fields[i]->Visible(), expectedFields[i].visible);
        EXPECT_EQ(fields[i]->Specifiers(), expectedFields[i].specifiers);
        EXPECT_EQ(fields[i]->FieldType(), expectedFields[i].type);
        EXPECT_EQ(fields[i]->FieldValue(), expectedFields[i].value);
    }

    struct MethodRow {
        const char* caption;
        TCodeBlockVisible visible;
        TCodeBlockSpecifierSet specifiers;
        const char* params;
        int locals;
    };
    const std::vector<MethodRow> expectedMethods = {
        {"<init>", cbvPublic, {cbsConstructor}, "int,java.lang.String", 2},
        {"<clinit>", cbvNone, {cbsStatic, cbsConstructor}, "", 0},
        // "native" is no specifier word: it ends the scan and stays part of the name.
        {"native foo", cbvPublic, {}, "", 0},
    };
    const auto methods = ChildrenOf<TSmaliMethod>(cls);
    ASSERT_EQ(methods.size(), expectedMethods.size());
    for (size_t i = 0; i < methods.size(); ++i) {
        SCOPED_TRACE(expectedMethods[i].caption);
        EXPECT_EQ(methods[i]->Caption(), expectedMethods[i].caption);
        EXPECT_EQ(methods[i]->Visible(), expectedMethods[i].visible);
        EXPECT_EQ(methods[i]->Specifiers(), expectedMethods[i].specifiers);
        EXPECT_EQ(methods[i]->ParamStr(), expectedMethods[i].params);
        EXPECT_EQ(methods[i]->ReturnType(), "void");
        EXPECT_EQ(methods[i]->LocalVarCount(), expectedMethods[i].locals);
    }
    // Nothing between the annotation's lines became an element.
    EXPECT_EQ(cls->Count(), 2 + 1 + 4 + 3);
}

TEST(ClassDirectives, WriteTheClassAsSrcFile) {
    Driver d;
    d.Read("smali/com/foo/Bar.smali", kBar);
    EXPECT_EQ(d.SrcFiles(), std::set<std::string>{"com.foo.Bar.src"});
    EXPECT_EQ(d.Printed("com.foo.Bar.src"), (std::vector<std::string>{
                                                "  package com.foo;",
                                                "",
                                                "  public  class Bar extends java.lang.Object implements "
                                                "java.io.Serializable {",
                                                "    public static final int MAX = 0x10;",
                                                "    private static final java.lang.String TEXT = \"a = b\";",
                                                "    int count;",
                                                "",
                                                // The constructor specifier prints as nothing.
                                                "    public  void Bar(int P1, java.lang.String P2) {",
                                                "      synchronized-enter(p0);",
                                                "    }",
                                                "",
                                                "    static void Bar() {",
                                                "    }",
                                                "",
                                                "    public  void native foo() {",
                                                "    }",
                                                "    protected  long[] after;",
                                                "  }",
                                            }));

    auto file = d.LoadSrc("com.foo.Bar.src");
    auto* def = static_cast<TCodeClassDef*>(file->First());
    ASSERT_TRUE(SameClassID(def, &TCodeClassDef::Meta));
    const auto methodDefs = ChildrenOf<TCodeMethodDef>(def);
    ASSERT_EQ(methodDefs.size(), 3u);
    EXPECT_EQ(methodDefs[0]->CodeMethodName(), "Bar");
    EXPECT_EQ(methodDefs[0]->ReturnType(), "void");
    EXPECT_EQ(methodDefs[0]->FormalParamTable()->GetParamStr(), "int P1, java.lang.String P2");
    EXPECT_EQ(methodDefs[1]->CodeMethodName(), "Bar");
    EXPECT_TRUE(methodDefs[1]->CodeBlockSpecifierSet().Contains(cbsStatic));
    EXPECT_EQ(methodDefs[1]->FormalParamTable()->Count(), 0);
    EXPECT_EQ(methodDefs[2]->CodeMethodName(), "native foo");
}

TEST(ClassDirectives, StaticMethodParametersStartAtP0) {
    Driver d;
    d.Read("S.smali", ".class public LS;\n.method public static max(IJ)J\n.end method\n");
    EXPECT_EQ(d.Printed("S.src"), (std::vector<std::string>{
                                      "  public  class S {",
                                      "",
                                      "    public static long max(int P0, long P1) {",
                                      "    }",
                                      "  }",
                                  }));
}

// ---------------------------------------------------------------------------------------------------------------
// Parsers

TEST(Parsers, ParseSpecifiers) {
    struct Case {
        const char* text;
        TCodeBlockVisible visible;
        TCodeBlockSpecifierSet specifiers;
        const char* rest;
    };
    const std::vector<Case> cases = {
        {"public static final MAX:I = 0x10", cbvPublic, {cbsStatic, cbsFinal}, "MAX:I = 0x10"},
        {"private protected public x:I", cbvPublic, {}, "x:I"},
        {"public private x:I", cbvPrivate, {}, "x:I"},
        {"synthetic interface constructor abstract static final enum annotation volatile bridge varargs n",
         cbvNone,
         {cbsSynthetic, cbsInterface, cbsConstructor, cbsAbstract, cbsStatic, cbsFinal, cbsEnum, cbsAnnotation,
          cbsVolatile, cbsBridge, cbsVarargs},
         "n"},
        {"public native foo()V", cbvPublic, {}, "native foo()V"},
        {"transient static x:I", cbvNone, {}, "transient static x:I"},
        // Directive words that are neither visibility nor specifier end the scan too.
        {"static method x", cbvNone, {cbsStatic}, "method x"},
        {"final .end x", cbvNone, {cbsFinal}, ".end x"},
        {"declared-synchronized", cbvNone, {}, "declared-synchronized"},
        {"protected abstract", cbvProtected, {cbsAbstract}, ""},
        {"", cbvNone, {}, ""},
        {"Public x", cbvNone, {}, "Public x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AnsiString text = c.text;
        TCodeBlockVisible visible = cbvPrivate;
        TCodeBlockSpecifierSet specifiers{cbsBridge};
        ParseSpecifiers(text, visible, specifiers);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(specifiers, c.specifiers);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(Parsers, SplitClassPath) {
    struct Case {
        const char* name;
        const char* package;
        const char* cls;
    };
    for (const Case& c : std::vector<Case>{
             {"com.foo.Bar", "com.foo.", "Bar"},
             {"com.foo.Bar$Inner", "com.foo.", "Bar$Inner"},
             {"Foo", "", "Foo"},
             {"", "", ""},
             {"a.", "a.", ""},
         }) {
        SCOPED_TRACE(c.name);
        AnsiString package = "old", cls = "old";
        SplitClassPath(c.name, package, cls);
        EXPECT_EQ(package, c.package);
        EXPECT_EQ(cls, c.cls);
    }
}

TEST(Parsers, ParseMethodSignature) {
    struct Case {
        const char* text;
        const char* params;
        const char* returnType;
    };
    for (const Case& c : std::vector<Case>{
             {"IJ)V", "int,long", "void"},
             {")V", "", "void"},
             {"ILjava/lang/String;)V", "int,java.lang.String", "void"},
             {"[[BZ[Ljava/util/List;)[Ljava/lang/Object;", "byte[][],boolean,java.util.List[]", "java.lang.Object[]"},
             {"CDFS)Z", "char,double,float,short", "boolean"},
             {"", "", ""},
         }) {
        SCOPED_TRACE(c.text);
        AnsiString params = "old", returnType = "old";
        ParseMethodSignature(c.text, params, returnType);
        EXPECT_EQ(params, c.params);
        EXPECT_EQ(returnType, c.returnType);
    }
}

TEST(Parsers, ParseFieldRef) {
    struct Case {
        const char* ref;
        TFieldType expected;
    };
    for (const Case& c : std::vector<Case>{
             {"Lcom/foo/Bar;->count:I", {"com.foo.Bar", "count", "int"}},
             {"Lcom/foo/Bar$1;->this$0:Lcom/foo/Bar;", {"com.foo.Bar$1", "this$0", "com.foo.Bar"}},
             {"[I->length:I", {"int[]", "length", "int"}},
             {"", {"", "", ""}},
         }) {
        SCOPED_TRACE(c.ref);
        const TFieldType f = ParseFieldRef(c.ref);
        EXPECT_EQ(f.ObjClass, c.expected.ObjClass);
        EXPECT_EQ(f.FieldName, c.expected.FieldName);
        EXPECT_EQ(f.FieldType, c.expected.FieldType);
    }
}

TEST(Parsers, ParseMethodRef) {
    struct Case {
        const char* ref;
        TInvokType expected;
    };
    for (const Case& c : std::vector<Case>{
             {"Ljava/lang/String;->substring(II)Ljava/lang/String;",
              {"java.lang.String", "substring", {"int", "int"}, "java.lang.String"}},
             {"Lcom/a/B;-><init>()V", {"com.a.B", "<init>", {}, "void"}},
             {"Lcom/a/B;->put([BLjava/util/Map;J)[[Z",
              {"com.a.B", "put", {"byte[]", "java.util.Map", "long"}, "boolean[][]"}},
             {"", {"", "", {}, ""}},
         }) {
        SCOPED_TRACE(c.ref);
        const TInvokType m = ParseMethodRef(c.ref);
        EXPECT_EQ(m.ObjClass, c.expected.ObjClass);
        EXPECT_EQ(m.MethodName, c.expected.MethodName);
        EXPECT_EQ(m.ParamTypes, c.expected.ParamTypes);
        EXPECT_EQ(m.ReturnType, c.expected.ReturnType);
    }
}

TEST(Parsers, FindDirective) {
    const std::vector<std::string> table = {
        ".class",     ".super",    ".source",     ".annotation", ".field", ".method", ".locals",
        ".prologue",  ".line",     ".implements", ".end",        "public", "private", "protected",
        "synthetic",  "interface", "constructor", "abstract",    "static", "final",   "enum",
        "annotation", "volatile",  "bridge",      "varargs",     "method",
    };
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(FindDirective(table[i]), static_cast<int>(i + 1)) << table[i];
    for (const char* absent :
         {"", ".CLASS", "class", "native", ".class ", " .class", "\t.field", ".catch", "transient"})
        EXPECT_EQ(FindDirective(absent), 0) << absent;
}

TEST(Parsers, GetDeCompErrMsg) {
    const std::vector<std::string> messages = {
        "无错误",
        "APK 路径错误",
        "错误 IDENTIFY，比如说在 field 里面使用 constructor",
        "Smali文件读取失败",
        "Smali 文件中重复定义 class",
        "类或者函数或者接口等等没有指定可视性",
        "类名错误：类名没有按照规范标明",
        "重复类，相同包下相同类名已经存在",
        "未定义类",
        "字段类型未定义",
        "函数名错误：可能是未定义函数的名字",
        "函数参数错误：可能是未定义函数的参数或者定义不全",
        "未知指令",
        "合并相同条件判断错误",
        "伪代码文件写入失败",
        "处理时发生意外错误",
    };
    for (uint32_t code = 0; code < messages.size(); ++code)
        EXPECT_EQ(GetDeCompErrMsg(code), messages[code]) << code;
    for (uint32_t code : {16u, 100u, 0xFFFFFFFFu})
        EXPECT_EQ(GetDeCompErrMsg(code), "未知错误 ID") << code;
}

TEST(Parsers, SrcFileNameForKeepsUsableNames) {
    EXPECT_EQ(SrcFileNameFor("com.foo.Bar$Inner"), u"com.foo.Bar$Inner.src");
    EXPECT_EQ(SrcFileNameFor("Foo"), u"Foo.src");
    EXPECT_EQ(SrcFileNameFor("com.\xe4\xb8\xad.Bar"), u"com.中.Bar.src");
}

TEST(Parsers, SrcFileNameForMakesSafeUniqueNames) {
    using namespace std::string_literals;
    const std::string longName(300, 'a');
    const std::vector<std::string> unsafe = {
        "com.foo.Bar\x01",
        "com.foo.Bar\x02",
        "com.foo\0Bar"s,
        "com.foo\\Bar",
        "com/foo/Bar",
        "com.foo.Bar\x7f",
        longName,
        longName + "b",
        "com.foo.Bar\xff",
        "com.foo.Bar\xfe",
        "com.foo.\xc3",
        // A class name whose own .src name would be exactly 256 bytes long.
        std::string(252, 'c'),
    };
    std::set<UnicodeString> seen;
    for (const std::string& name : unsafe) {
        SCOPED_TRACE(testing::PrintToString(name));
        const UnicodeString safe = SrcFileNameFor(name);
        const std::string bytes = A(safe);
        EXPECT_LE(bytes.size(), 255u);
        EXPECT_GT(bytes.size(), 4u);
        EXPECT_EQ(bytes.substr(bytes.size() - 4), ".src");
        // Plain printable ASCII: nothing that the file system, or the conversion back, would change.
        for (unsigned char ch : bytes)
            EXPECT_TRUE(ch > 0x20 && ch < 0x7F && ch != '/' && ch != '\\') << static_cast<int>(ch);
        EXPECT_TRUE(seen.insert(safe).second) << "not unique";
        EXPECT_EQ(SrcFileNameFor(name), safe) << "not stable";
    }
}

TEST(Parsers, SrcFileNameForNeverGivesAClassAnotherClasssMadeName) {
    // A class named like the made name of another class must not share its file.
    const std::string made = A(SrcFileNameFor("com.foo.Bar\x01"));
    const std::string lookalike = made.substr(0, made.size() - 4);
    EXPECT_NE(SrcFileNameFor(lookalike), SrcFileNameFor("com.foo.Bar\x01"));
}

} // namespace
} // namespace kestrin
