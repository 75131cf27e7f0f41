// The translation as a function: a file's text in, the mounted class, its code tree and its one
// diagnostic out, with no thread, file or queue; the smali lines every block stands for; and the
// promises that no instruction of the fixtures and the sample goes missing and that every method
// of them prints a structure that runs as its smali does.

#include "decompiler/DecompilerSupport.h"
#include "decompiler/JavaView.h"

#include "code/CodePrinter.h"
#include "decompiler/unitSmaliDeCompiler_Coverage.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "decompiler/unitSmaliDeCompiler_FlowCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A model of its own per test, given back to the pool at the end.
struct Model {
    ItemPtr<TSmaliRoot> root = MakeItem<TSmaliRoot>();
    ~Model() { GlobalObjPool().ReturnChildObj(root.get(), nullptr); }

    SmaliTranslation Translate(std::string_view text, std::u16string_view file = u"/T.smali") {
        TranslationContext context;
        context.Model = root.get();
        context.SmaliFileName = UnicodeString(file);
        return TranslateSmaliFile(text, context);
    }
};

Lines Printed(TCodeFile& code) {
    TextLines lines;
    code.Output(lines);
    Lines texts;
    for (const UnicodeString& line : lines.Texts())
        texts.push_back(platform::UnicodeToAnsi(line));
    return texts;
}

// The printed lines of the method's body that stand for smali lines, trimmed, with those lines.
std::vector<std::pair<std::string, std::vector<TSmaliLineRange>>> StatementLines(TCodeBlock* method) {
    TCodeDocument document;
    PrintCode(*method, document);
    std::vector<std::pair<std::string, std::vector<TSmaliLineRange>>> found;
    for (const TCodeLine& line : document.Lines)
        if (line.HasRange() && line.Block != method)
            found.emplace_back(TrimBlanks(platform::UnicodeToAnsi(line.Text)), line.Ranges);
    return found;
}

TEST(TranslateSmaliFile, TranslatesAClassFromItsTextAlone) {
    Model model;
    SmaliTranslation result = model.Translate(".class public Lcom/k/T;\n"
                                              ".super Ljava/lang/Object;\n"
                                              ".method public m()I\n"
                                              "    .locals 2\n"
                                              "    const/4 v0, 0x2\n"
                                              "    invoke-virtual {p0, v0}, Lcom/k/T;->f(I)I\n"
                                              "    move-result v1\n"
                                              "    return v1\n"
                                              ".end method\n",
                                              u"/smali/com/k/T.smali");
    EXPECT_TRUE(result.Diagnostics.empty());
    ASSERT_TRUE(result.Class);
    EXPECT_EQ(result.Class->FullName(), "com.k.T");
    EXPECT_EQ(result.Class->SmaliFileName(), u"/smali/com/k/T.smali");
    EXPECT_EQ(model.root->FindSmaliClass("com.k.T"), result.Class) << "mounted into the model";
    EXPECT_EQ(result.SrcName, u"com.k.T.src");
    ASSERT_TRUE(result.Code);
    EXPECT_EQ(Printed(*result.Code),
              (Lines{"  package com.k;", "", "  public  class T extends java.lang.Object {", "",
                     "    public  int m() {", "      v1 = this.f(2);", "      return v1;", "    }", "  }"}));
}

TEST(TranslateSmaliFile, ReportsTheErrorThatEndsTheFileWithItsLine) {
    struct Case {
        const char* text;
        uint32_t code;
        uint32_t line;
        bool classRead; // whether the error came after the class line
        bool code_tree; // whether a code tree comes back
    };
    const std::vector<Case> cases = {
        {"# first\n.super Ljava/lang/Object;\n", ecNoClass, 2, false, false},
        {".class LA;\n\n.class LB;\n", ecDuplicateClass, 3, true, true},
        {".class LA;\n.field :I\n", ecNoFieldName, 2, true, true},
        {".class LA;\n.method public ()V\n", ecNoMethodName, 2, true, true},
        // A failure while reading ends the file as unreadable, and its code tree is not kept.
        {".class LA;\n.method public m()V\n    .locals x\n", ecReadFailed, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Model model;
        SmaliTranslation result = model.Translate(c.text);
        ASSERT_EQ(result.Diagnostics.size(), 1u);
        EXPECT_EQ(result.Diagnostics[0].Code, c.code);
        EXPECT_EQ(result.Diagnostics[0].Line, c.line);
        EXPECT_EQ(result.Diagnostics[0].Message, GetDeCompErrMsg(c.code));
        EXPECT_EQ(result.Class != nullptr, c.classRead);
        EXPECT_EQ(result.Code != nullptr, c.code_tree);
    }
}

TEST(TranslateSmaliFile, EveryBlockKnowsTheSmaliLinesItStandsFor) {
    Model model;
    SmaliTranslation result = model.Translate(".class public Lcom/k/T;\n"                       // 1
                                              ".super Ljava/lang/Object;\n"                     // 2
                                              ".method public m(Ljava/lang/Object;)I\n"         // 3
                                              "    .locals 2\n"                                 // 4
                                              "    const/4 v0, 0x2\n"                           // 5
                                              "\n"                                              // 6
                                              "    .line 12\n"                                  // 7
                                              "    const/4 v1, 0x3\n"                           // 8
                                              "    invoke-virtual {p0, v0}, Lcom/k/T;->f(I)I\n" // 9
                                              "\n"                                              // 10
                                              "    # the result\n"                              // 11
                                              "    move-result v1\n"                            // 12
                                              "    instance-of v0, p1, Lcom/k/T;\n"             // 13
                                              "    if-eqz v0, :cond_0\n"                        // 14
                                              "    return v1\n"                                 // 15
                                              "    :cond_0\n"                                   // 16
                                              "    new-instance v0, Lcom/k/T;\n"                // 17
                                              "    invoke-direct {v0}, Lcom/k/T;-><init>()V\n"  // 18
                                              "    return v0\n"                                 // 19
                                              ".end method\n");
    ASSERT_TRUE(result.Code);
    auto* classDef = TCodeBlock::AsCode(result.Code->First());
    EXPECT_EQ(classDef->SmaliLines().Ranges(), (std::vector<TSmaliLineRange>{{1, 2}}));
    auto* method = TCodeBlock::AsCode(classDef->First());
    EXPECT_EQ(method->SmaliLines().Ranges(), (std::vector<TSmaliLineRange>{{3, 3}}));
    // A call that took in a constant and its result stands for all three lines and for the quiet
    // lines between them (blank, comment, .line), but not for the other statement's line.
    using R = std::vector<TSmaliLineRange>;
    EXPECT_EQ(StatementLines(method), (std::vector<std::pair<std::string, R>>{
                                          {"v1 = 3;", R{{8, 8}}},
                                          {"v1 = this.f(2);", R{{5, 5}, {9, 12}}},
                                          {"if (p1 is com.k.T) {", R{{13, 14}}},
                                          {"return v1;", R{{15, 15}}},
                                          {"else {", R{{16, 16}}},
                                          {"com.k.T v0 = new T();", R{{17, 18}}},
                                          {"return v0;", R{{19, 19}}},
                                      }));
}

// The names each row writes, as "kind:text->target" (the target left out where it is the text).
std::vector<std::string> NamedSpans(const TCodeLine& line) {
    std::vector<std::string> spans;
    for (const TCodeSpan& span : line.Spans) {
        if (span.Target.empty())
            continue;
        const std::string text = platform::UnicodeToAnsi(line.Text.substr(span.Start, span.Length));
        const char* kind = span.Kind == TCodeSpanKind::TypeName     ? "type"
                           : span.Kind == TCodeSpanKind::MethodName ? "method"
                                                                    : "field";
        spans.push_back(std::string(kind) + ":" + text + (span.Target == text ? "" : "->" + span.Target));
    }
    return spans;
}

TEST(TranslateSmaliFile, TheRowsMarkTheNamesTheyWrite) {
    Model model;
    SmaliTranslation result = model.Translate(".class public Lcom/k/T;\n"
                                              ".super Ljava/lang/Object;\n"
                                              ".method public static m(Ljava/lang/Object;)V\n"
                                              "    .locals 2\n"
                                              "    sget-object v0, Lcom/k/T;->name:Ljava/lang/String;\n"
                                              "    check-cast v0, Ljava/lang/CharSequence;\n"
                                              "    sput-object v0, Lcom/k/U;->copy:Ljava/lang/CharSequence;\n"
                                              "    new-instance v1, Lcom/k/U;\n"
                                              "    invoke-direct {v1, p0}, Lcom/k/U;-><init>(Ljava/lang/Object;)V\n"
                                              "    invoke-static {p0}, Lcom/k/U;->of(Ljava/lang/Object;)V\n"
                                              "    instance-of v0, p0, Lcom/k/U;\n"
                                              "    return-void\n"
                                              ".end method\n");
    ASSERT_TRUE(result.Code);
    TCodeDocument document;
    PrintCode(*result.Code, document);
    std::vector<std::pair<std::string, std::vector<std::string>>> body;
    for (const TCodeLine& line : document.Lines)
        if (line.Text.starts_with(u"      "))
            body.emplace_back(TrimBlanks(platform::UnicodeToAnsi(line.Text)), NamedSpans(line));
    using V = std::vector<std::string>;
    EXPECT_EQ(
        body,
        (std::vector<std::pair<std::string, V>>{
            {"java.lang.CharSequence(com.k.U.copy) = java.lang.CharSequence(java.lang.String(com.k.T.name));",
             V{"type:java.lang.CharSequence", "type:com.k.U", "field:copy->com.k.U.copy", "type:java.lang.CharSequence",
               "type:java.lang.String", "type:com.k.T", "field:name->com.k.T.name"}},
            {"com.k.U v1 = new U(java.lang.Object(p0));",
             V{"type:com.k.U", "type:U->com.k.U", "type:java.lang.Object"}},
            {"com.k.U.of(java.lang.Object(p0));",
             V{"type:com.k.U", "method:of->com.k.U.of(java.lang.Object)", "type:java.lang.Object"}},
            {"v0 = p0 is com.k.U;", V{"type:com.k.U"}},
            {"return ;", V{}},
        }));
}

// ---------------------------------------------------------------------------------------------------------------
// Nothing lost

std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    const fs::path source(KESTRIN_SOURCE_DIR);
    for (const fs::path& dir : {source / "tests" / "decompiler" / "samples", source / "samples" / "demo-app"})
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().extension() == ".smali")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Debug directives and a method's annotations are kept and marked: the full view prints them as the
// code was always printed, the default view leaves them out. An annotation's lines are its own even
// where one looks like an instruction, and a switch table's ".end" is no directive.
TEST(TranslateSmaliFile, DebugDirectivesAndMethodAnnotationsShowOnlyInTheFullView) {
    Model m;
    const std::string text = ".class public LD;\n.super Ljava/lang/Object;\n\n"
                             ".method public f(I)V\n"
                             "    .locals 1\n"
                             "    .param p1, \"count\"    # I\n"
                             "    .annotation build Lx/Marker;\n"
                             "        const = 0x1\n"
                             "    .end annotation\n"
                             "    .end param\n"
                             "    const/4 v0, 0x2\n"
                             "    .local v0, \"two\":I\n"
                             "    invoke-static {v0}, LD;->g(I)V\n"
                             "    .end local v0\n"
                             "    .restart local v0    # \"two\":I\n"
                             "    packed-switch p1, :pswitch_data_0\n"
                             "    return-void\n"
                             "    :pswitch_data_0\n"
                             "    .packed-switch 0x0\n"
                             "    .end packed-switch\n"
                             ".end method\n";
    SmaliTranslation result = m.Translate(text);
    ASSERT_TRUE(result.Code);
    const auto body = [&](const CodeView& view) {
        TCodeDocument document;
        PrintCode(*result.Code, document, nullptr, view);
        Lines lines;
        for (const TCodeLine& line : document.Lines)
            lines.push_back(platform::UnicodeToAnsi(line.Text));
        // Between the method's head and its closing brace.
        const auto head = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.find(" f(") != std::string::npos; });
        return head == lines.end() ? Lines() : Lines(head + 1, lines.end() - 2);
    };
    const Lines code = {"      D.g(2);",
                        "      switch (p1) {",
                        "        case default: {",
                        "          return ;",
                        "          break;",
                        "        }",
                        "      }"};
    Lines named = code;
    named[1] = "      switch (count) {";
    EXPECT_EQ(body(CodeView{}), named);
    EXPECT_EQ(body(CodeView{false, true}), code);
    Lines full = {"      .param p1, \"count\"    # I",
                  "      .annotation build Lx/Marker;",
                  "      const = 0x1",
                  "      .end annotation",
                  "      .end param",
                  "      .local v0, \"two\":I"};
    full.insert(full.end(), {"      D.g(2);", "      .end local v0", "      .restart local v0    # \"two\":I"});
    full.insert(full.end(), code.begin() + 1, code.end());
    EXPECT_EQ(body(CodeView::Full()), full);
    EXPECT_TRUE(FindLineCoverageFaults(text, *TCodeBlock::AsCode(result.Code->First())).empty());
}

TEST(NothingLost, EveryInstructionOfTheFixturesAndTheSampleIsStoodForOnceAndRunsInItsPlace) {
    const std::vector<fs::path> files = Fixtures();
    ASSERT_GE(files.size(), 10u) << "fixtures not found below " << KESTRIN_SOURCE_DIR;
    Model model;
    for (const fs::path& file : files) {
        const std::string text = ReadText(file);
        SmaliTranslation result = model.Translate(text);
        ASSERT_TRUE(result.Code) << file;
        const uint32_t readUpTo = result.Diagnostics.empty() ? 0 : result.Diagnostics[0].Line;
        for (const LineCoverageFault& fault :
             FindLineCoverageFaults(text, *TCodeBlock::AsCode(result.Code->First()), readUpTo))
            ADD_FAILURE() << file.filename() << ":" << fault.Line << ": " << fault.Text << " ("
                          << static_cast<int>(fault.What) << ")";
        for (const FlowFault& fault : FindFlowFaults(text, *TCodeBlock::AsCode(result.Code->First()), readUpTo))
            ADD_FAILURE() << file.filename() << ":" << fault.Line << ": " << FlowFaultName(fault.What) << ": "
                          << fault.Text;
    }
}

// Files the fuzzer made: a method cut off before its end, a data table ended by another ".end"
// line, a class-level annotation with a method header in it, code between a switch table's label
// and the table, a table that never opened or never closed, an array's table without its label, a
// handler no range leads to, a test of a missing label, a value read after the return that made it, a
// label written twice, a handler of a class that reads as none, a file that ends inside a table, a method that is only
// a handler's label. Whatever the translation read of them, no instruction it read is lost and what it prints runs as
// the smali does.
TEST(NothingLost, HoldsForDamagedFiles) {
    const char* const head = ".class public Lcom/k/T;\n.super Ljava/lang/Object;\n";
    const std::vector<std::string> bodies = {
        ".method public m(Ljava/lang/Object;)V\n    .locals 1\n    instance-of v0, p1, Ljava/lang/String;\n"
        "    if-eqz v0",
        ".method public m()[I\n    .locals 1\n    const/4 v0, 0x2\n    new-array v0, v0, [I\n"
        "    fill-array-data v0, :array_0\n    return-object v0\n    :array_0\n    .array-data 4\n        0x1\n"
        "    .end method\n    return-void\n.end method\n",
        ".annotation runtime La;\n.method public m()V\n    return-void\n.end method\n.end annotation\n"
        ".method public n()V\n    return-void\n.end method\n",
        ".method public m(I)V\n    sparse-switch p1, :sswitch_data_0\n    return-void\n    :sswitch_data_0\n"
        "    invoke-virtual {p0}, Lcom/k/T;->a()V\n    .sparse-switch\n        0x1 -> :sswitch_0\n"
        "    .end sparse-switch\n.end method\n",
        ".method public m()V\n    :sswitch_data_0\n    .sparse-switch\n        0x1 -> :sswitch_0\n.end method\n"
        "    return-void\n",
        // A switch table left open: its ".end" is the method's, and the method goes on.
        ".method public m(I)V\n    .locals 1\n    sparse-switch p1, :sswitch_data_0\n    return-void\n"
        "    :sswitch_data_0\n    .sparse-switch\n        0x1 -> :sswitch_0\n.end method\n"
        "    invoke-virtual {p0}, Lcom/k/T;->a()V\n    return-void\n.end method\n",
        // An array's table without its label: its lines are read as lines.
        ".method public m(I)I\n    .locals 1\n    return p1\n    .array-data 4\n        0x1\n"
        "    if-nez p1, :cond_0\n    const/4 v0, -0x1\n    return v0\n    .end array-data\n.end method\n",
        // A value read after the return that made it, in a method without a label.
        ".method public m()Ljava/lang/Object;\n    .locals 2\n    iget v1, p0, Lcom/k/T;->n:I\n"
        "    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(I)Ljava/lang/StringBuilder;\n"
        "    move-result-object v0\n    return-object v0\n    move-result v0\n    iput v0, p0, Lcom/k/T;->n:I\n"
        "    return-object v0\n.end method\n",
        // A file that ends in a method, after a test whose label never came.
        ".method public m(I)V\n    .locals 0\n    if-eqz p1, :cond_0\n    invoke-virtual {p0}, Lcom/k/T;->a()V\n",
        // A handler's label and its move-exception without the .catch line that would lead there.
        ".method public m()V\n    .locals 1\n    :try_start_0\n    return-void\n    :catch_0\n"
        "    move-exception v0\n    invoke-virtual {p0}, Lcom/k/T;->b()V\n    return-void\n.end method\n",
        // A test of a label the method does not have, in a method with no label at all.
        ".method public m()V\n    .locals 1\n    iget v0, p0, Lcom/k/T;->n:I\n    if-eqz v0, :cond_0\n"
        "    invoke-virtual {p0}, Lcom/k/T;->a()V\n    return-void\n.end method\n",
        // A label written twice: jumps go to the first place it names.
        ".method public static m(I)Ljava/lang/String;\n    sparse-switch p0, :sswitch_data_0\n    goto :goto_0\n"
        "    goto :goto_0\n    :sswitch_2\n    const-string v0, \"x\"\n    :sswitch_2\n    :goto_0\n    "
        ":sswitch_data_0\n"
        "    .sparse-switch\n        0xc -> :sswitch_2\n    .end sparse-switch\n",
        // An array's label written twice right before its table: the table is the first label's.
        ".method public m(I)V\n    :array_0\n    :array_0\n    .array-data 4\n    if-ge v0, p1, :cond_0\n",
        // A word with a "/" that smali has not (".array/data" is no table's head, "if/eqz" no test).
        ".method static m()V\n    :array_1\n    .array/data 4\n    invoke-virtual {p0}, Lcom/k/T;->count()I\n"
        "    goto :goto_0\n    move-result v0\n    :goto_0\n    if/eqz v0, :goto_0\n",
        // A .catch line whose class reads as none.
        ".method public m()V\n    .locals 1\n    :try_start_0\n    invoke-virtual {p0}, Lcom/k/T;->a()V\n"
        "    :try_end_0\n    .catch lq; {:try_start_0 .. :try_end_0} :catch_0\n    return-void\n    :catch_0\n"
        "    move-exception v0\n    return-void\n.end method\n",
        // A method without instructions whose one label is a handler's, and one whose handler's
        // label lies in a table's.
        ".method public m(I)V\n    :catch_0\n.end method\n",
        ".method static m()V\n    :sswitch_data_0\n    :catch_1\n",
        // A monitor's take that names no register.
        ".method public m()V\n    monitor-enter\n    invoke-interface {p0, v1}, "
        "Ljava/util/Map;->containsKey(Ljava/lang/Object;)Z\n"
        "    if-nez v1, :cond_0\n    return v1\n",
        // Tables right after a label of any kind, closed by the method's ".end", the method going on;
        // a switch table after another line; a handler whose label no instruction follows.
        ".method public m()V\n    :cond_0\n    .array-data 4\n.end method\n    return-void\n",
        ".method public static m(I)I\n    sparse-switch p0, :sswitch_data_0\n    :sswitch_data_0\n    .line 57\n"
        "    .sparse-switch\n    return p0\n.end method\n",
        ".method public m(I)V\n    :try_start_0\n    invoke-virtual {p0}, Lcom/k/T;->a()V\n    :try_end_0\n"
        "    .catchall {:try_start_0 .. :try_end_0} :catchall_0\n    :catchall_0\n    .array-data 4\n.end method\n"
        "    monitor-enter p0\n",
        // An instruction between an array's creation and its fill.
        ".method static m()V\n    new-array v0, v0, [I\n    fi new-array v0, v0, [I\n    fill-array-data v0, :array_0\n"
        "    :array_0\n    .array-data 4\n",
        // A handler laid out in a structure that gives up (the method falls off its end).
        ".method static m()V\n    :catch_0\n    move-exception v0\n    if-gez p0, :cond_0\n    :cond_0\n    return "
        "p0\n",
        // A handler's move-exception that names no register.
        ".method public m()V\n    :catch_0\n    move-exception\n",
        // A test in a table's label that never became a table, at the file's end.
        ".method static m(I)V\n    :sswitch_data_0\n    if-eqz p0, :cond_0\n",
        // A jump back to the head of a switch, whose table the method's ".end" closes: the switch is
        // no loop's test, the table is read as one and the method goes on.
        ".method public static m(I)V\n    :goto_0\n    :cond_0\n    if-nez v1, :cond_0\n"
        "    sparse-switch p0, :sswitch_data_0\n    goto :goto_0\n    :sswitch_data_0\n    .sparse-switch\n"
        ".end method\n    if-nez v1, :cond_0\n",
        // A method line whose "static" comes after a word that is no modifier: an instance method,
        // where p0 is the object itself.
        ".method junk static m()[I\n    :try_start_0\n"
        "    invoke-static {v0}, Ljava/lang/Integer;->parseInt(Ljava/lang/String;)I\n    :try_end_0\n"
        "    .catch Ljava/lang/NumberFormatException; {:try_start_0 .. :try_end_0} :catch_0\n    :catch_0\n"
        "    iput-object p1, p0, Lcom/k/T;->f:Ljava/lang/Object;\n",
        // Files that end inside a data table: after a test of a missing label, and in a method that
        // falls off its end, whose structure is laid out again.
        ".method public m(I)V\n    .locals 1\n    if-ge v0, p1, :cond_0\n    return-void\n    :array_0\n"
        "    .array-data 4\n        0x1\n",
        ".method public static m(I)Ljava/lang/String;\n    sparse-switch p0, :sswitch_data_0\n    :sswitch_2\n"
        "    const-string v0, \"dozen\"\n    :sswitch_data_0\n    .sparse-switch\n     vate static final f:I\n",
        // An "array-data" without its dot after an array's label, in a file that ends after it: no table.
        ".method static m()V\n    :array_0\n    array-data 4\n    return-void\ncom/k/Loops;->use(I)V\n",
        // An array's table inside a switch's table that never closes: its lines are the switch's.
        ".method static m()V\n    fill-array-data v0, :array_0\n    sparse-switch p0, :sswitch_data_0\n"
        "    :sswitch_data_0\n    .sparse-switch\n    :array_0\n    .array-data 4\n    sparse-switch p0, "
        ":sswitch_data_0\n",
        // A jump whose word has a "/" before no size: no jump, as the translation reads it.
        ".method public m()V\n    :goto_0\n    goto/x16 :goto_0\n",
        // A table the method's ".end" closes, a method line read as text after it, and a table of the
        // fill's label there, holding a line that reads as an instruction.
        ".method static m()V\n    new-array v0, v0, [I\n    fill-array-data v0, :array_0\n    :array_1\n"
        "    .array-data 4\n.end method\n.method public n(I)V\n    :array_0\n    .array-data 4\n"
        " invoke-virtual {p0}, Lcom/k/T;->count()I\n",
        // A jump to a label the file never has, alone in its method.
        ".method public m()V\n    goto :goto_0\n",
        // One table filled twice, which a file's end leaves open over an instruction.
        ".method static m()V\n    fill-array-data v0, :array_0\n    fill-array-data v0, :array_0\n    :array_0\n"
        "    .array-data 4\n    move-exception v0\n",
        // A method inside an annotation that never ended, and one after its ".end annotation".
        ".annotation runtime La;\n.method public m()V\n.end annotation\n.method public n()V\n    const/4 v0, 0x0\n",
        // A made array's table holding a line that reads as an instruction but is none, and a table
        // whose label is written twice, the second time before a table of another label.
        ".method static m()[I\n    new-array v0, v0, [I\n    fill-array-data v0, :array_0\n    :array_0\n"
        "    .array-data 4\n    ret.class public Lcom/a/B;urn-object v0\n    .end ar\n    .array-data 4\n",
        ".method static m()V\n    fill-array-data v0, :array_0\n    :array_0\n    .locals 8\n    :array_0\n"
        "    .array-data 4\n    :arr\n    .array-data 4\n invoke-virtual {p0}, Lcom/k/T;->count()I\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        Model model;
        const std::string text = head + body;
        SmaliTranslation result = model.Translate(text);
        ASSERT_TRUE(result.Code);
        const uint32_t readUpTo = result.Diagnostics.empty() ? 0 : result.Diagnostics[0].Line;
        for (const LineCoverageFault& fault :
             FindLineCoverageFaults(text, *TCodeBlock::AsCode(result.Code->First()), readUpTo))
            ADD_FAILURE() << fault.Line << ": " << fault.Text << " (" << static_cast<int>(fault.What) << ")";
        for (const FlowFault& fault : FindFlowFaults(text, *TCodeBlock::AsCode(result.Code->First()), readUpTo))
            ADD_FAILURE() << fault.Line << ": " << FlowFaultName(fault.What) << ": " << fault.Text;
        // The Java view of the same file.
        TCodeDocument java;
        for (const FlowFault& fault : FindJavaFlowFaults(text, java))
            ADD_FAILURE() << "Java view: " << fault.Line << ": " << FlowFaultName(fault.What) << ": " << fault.Text;
        for (const LineCoverageFault& fault : FindPrintedLineFaults(text, java))
            if (readUpTo == 0 || fault.Line < readUpTo)
                ADD_FAILURE() << "Java view: " << fault.Line << ": " << fault.Text << " ("
                              << static_cast<int>(fault.What) << ")";
    }
}

} // namespace
} // namespace kestrin
