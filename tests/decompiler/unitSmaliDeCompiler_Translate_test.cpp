// Method bodies as pseudo-source: every sample class beside its exact printed lines (<topic>.expected
// with everything the translation keeps, <topic>.reading.expected where present in the reader's
// default view), the reading of constants, the conditions each test instruction gives, the lines
// that stay text or leave no trace, and what keeps hostile bodies (deep nesting, blocks that would
// hang from themselves) harmless.

#include "decompiler/DecompilerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::ChildrenOf;
using test::Driver;
using test::LineDiff;
using test::ReadText;
using test::Report;
using test::SplitLines;

using Lines = test::Lines;

const fs::path& SamplesDir() {
    static const fs::path dir = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "decompiler" / "samples";
    return dir;
}

// A class with one method m(int, int, int) holding the body.
std::string MethodClass(const std::string& body) {
    return ".class public Lcom/k/T;\n"
           ".super Ljava/lang/Object;\n"
           ".method public m(III)V\n"
           "    .locals 2\n" +
           body + ".end method\n";
}

// The printed lines of a class with one method m between the method's head and its closing brace.
Lines MethodBody(const Lines& printed) {
    constexpr size_t head = 5;
    if (printed.size() < head + 2 || printed[head - 1].rfind("    public  void m(", 0) != 0 ||
        printed[printed.size() - 2] != "    }" || printed.back() != "  }") {
        ADD_FAILURE() << "not one method in one class:\n" << testing::PrintToString(printed);
        return {};
    }
    return Lines(printed.begin() + head, printed.end() - 2);
}

// Translates one method and answers its printed body; the file must report nothing.
Lines TranslateBody(const std::string& body) {
    Driver d;
    EXPECT_EQ(d.Read("smali/com/k/T.smali", MethodClass(body)), std::vector<Report>{});
    return MethodBody(d.Printed("com.k.T.src"));
}

// ---------------------------------------------------------------------------------------------------------------
// Sample classes

std::vector<std::string> SampleTopics() {
    std::vector<std::string> topics;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(SamplesDir(), ec))
        if (entry.path().extension() == ".smali")
            topics.push_back(entry.path().stem().string());
    std::sort(topics.begin(), topics.end());
    return topics;
}

class TranslatedSample : public testing::TestWithParam<std::string> {};

TEST_P(TranslatedSample, PrintsTheExpectedLines) {
    const std::string topic = GetParam();
    const fs::path expectedFile = SamplesDir() / (topic + ".expected");
    ASSERT_TRUE(fs::exists(expectedFile)) << expectedFile << " is missing";

    Driver d;
    const std::string relative = "smali/" + topic + ".smali";
    EXPECT_EQ(d.Read(relative, ReadText(SamplesDir() / (topic + ".smali"))), std::vector<Report>{})
        << "the driver reported errors";
    const std::set<std::string> written = d.SrcFiles();
    ASSERT_EQ(written.size(), 1u) << testing::PrintToString(written);

    const Lines expected = SplitLines(ReadText(expectedFile));
    const Lines printed = d.Printed(*written.begin());
    EXPECT_TRUE(printed == expected) << topic << ".expected (-) against the printed lines (+):\n"
                                     << LineDiff(expected, printed);

    // The reader's default view, where a sample shows what it changes.
    const fs::path readingFile = SamplesDir() / (topic + ".reading.expected");
    if (fs::exists(readingFile)) {
        const Lines reading = SplitLines(ReadText(readingFile));
        const Lines shown = d.Printed(*written.begin(), CodeView{});
        EXPECT_TRUE(shown == reading) << topic << ".reading.expected (-) against the printed lines (+):\n"
                                      << LineDiff(reading, shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, TranslatedSample, testing::ValuesIn(SampleTopics()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A wrong samples path would otherwise make the samples vanish without a word.
TEST(TranslatedSamples, AreFound) {
    EXPECT_FALSE(SampleTopics().empty()) << "no .smali samples in " << SamplesDir();
}

// ---------------------------------------------------------------------------------------------------------------
// Constants

TEST(ConstValue, ReadsSmaliNumbersAndShowsSmallOnesInDecimal) {
    struct Case {
        const char* text;
        std::optional<int32_t> read;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"0x1", 1, "1"},
        {"-0x1", -1, "-1"},
        {"0x0", 0, "0"},
        {"-0", 0, "0"},
        {"9", 9, "9"},
        {"007", 7, "7"},
        {"+0x9", 9, "9"},
        {"  0x2", 2, "2"},
        // Ten and above keep their written form; every negative value is below ten.
        {"0xa", 10, "0xa"},
        {"0XA", 10, "0XA"},
        {"10", 10, "10"},
        {"-10", -10, "-10"},
        {"-0xa", -10, "-10"},
        // Hexadecimal digits are a 32-bit pattern.
        {"0xff000000", -16777216, "-16777216"},
        {"0x7fffffff", INT32_MAX, "0x7fffffff"},
        {"0x80000000", INT32_MIN, "-2147483648"},
        {"-0x80000000", INT32_MIN, "-2147483648"},
        {"0x123456789", std::nullopt, "0x123456789"},
        // The other hexadecimal prefixes.
        {"$9", 9, "9"},
        {"$a", 10, "$a"},
        {"x9", 9, "9"},
        {"X9", 9, "9"},
        {"$ff000000", -16777216, "-16777216"},
        // Decimal digits must stay within 2147483647 before the sign.
        {"2147483647", INT32_MAX, "2147483647"},
        {"-2147483647", -INT32_MAX, "-2147483647"},
        {"2147483648", std::nullopt, "2147483648"},
        {"-2147483648", std::nullopt, "-2147483648"},
        // Nothing may follow, and something must be there.
        {"0x1L", std::nullopt, "0x1L"},
        {"0x9t", std::nullopt, "0x9t"},
        {"0x2 ", std::nullopt, "0x2 "},
        {"1.5", std::nullopt, "1.5"},
        {"0x", std::nullopt, "0x"},
        {"0xg", std::nullopt, "0xg"},
        {"-", std::nullopt, "-"},
        {"--1", std::nullopt, "--1"},
        {"- 1", std::nullopt, "- 1"},
        {"", std::nullopt, ""},
        {"\"9\"", std::nullopt, "\"9\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadConstInteger(c.text), c.read);
        EXPECT_EQ(FormatConstValue(c.text), c.shown);
    }
}

TEST(ConstValue, LocalsAreReadAsConstantsAndAnythingElseEndsTheFile) {
    struct Case {
        const char* operand;
        std::optional<int32_t> count; // none: the file ends with error 3 on the .locals line
    };
    for (const Case& c : std::vector<Case>{
             {"0x10", 16},
             {"$1f", 31},
             {"7", 7},
             {" 3", 3},
             {"1x", std::nullopt},
             {"0x1L", std::nullopt},
             {"2147483648", std::nullopt},
         }) {
        SCOPED_TRACE(c.operand);
        Driver d;
        const std::string file = ".class public Lcom/k/L;\n.method public m()V\n.locals " + std::string(c.operand) +
                                 "\nreturn-void\n.end method\n";
        const std::vector<Report> reports = d.Read("L.smali", file);
        TSmaliClass* cls = d.Class("com.k.L");
        ASSERT_NE(cls, nullptr);
        const auto methods = ChildrenOf<TSmaliMethod>(cls);
        ASSERT_EQ(methods.size(), 1u);
        if (c.count) {
            EXPECT_EQ(reports, std::vector<Report>{});
            EXPECT_EQ(methods[0]->LocalVarCount(), *c.count);
        } else {
            EXPECT_EQ(reports, (std::vector<Report>{{3, 3, "L.smali"}}));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Tests and loops

struct TestCase {
    const char* line;       // the test, jumping to :cond_0
    const char* before;     // a line just before the test, or ""
    const char* ahead;      // the if condition when the label lies ahead (the fall-through condition)
    const char* back;       // the loop condition when the label lies behind (the jump condition)
    const char* stays = ""; // the line before, printed, when the test does not take it in
};

const std::vector<TestCase> kTests = {
    {"if-eqz p1, :cond_0", "", "p1", "p1 == 0"},
    {"if-nez p1, :cond_0", "", "p1 == 0", "p1 != 0"},
    {"if-eq p1, p2, :cond_0", "", "p2 != p1", "p2 == p1"},
    {"if-ne p1, p2, :cond_0", "", "p2 == p1", "p2 != p1"},
    {"if-ge p1, p2, :cond_0", "", "p1 < p2", "p1 >= p2"},
    {"if-lt p1, p2, :cond_0", "", "p1 >= p2", "p1 < p2"},
    // An internal statement that sets the tested register just before a zero test is the condition
    // itself; a call whose result was not kept tests nothing: the register is the condition.
    {"if-eqz v0, :cond_0", "instance-of v0, p1, Ljava/lang/String;", "p1 is java.lang.String",
     "!(p1 is java.lang.String)"},
    {"if-eqz v0, :cond_0", "invoke-virtual {p0}, Lcom/k/T;->ready()Z", "v0", "v0 == 0", "this.ready();"},
};

std::string WithBefore(const TestCase& c) {
    return (*c.before ? std::string(c.before) + "\n" : std::string()) + c.line + "\n";
}

TEST(TestInstruction, ForwardTestOpensAConditionOnTheFallThrough) {
    for (const TestCase& c : kTests) {
        SCOPED_TRACE(c.line + std::string(" after ") + c.before);
        const Lines body =
            TranslateBody(WithBefore(c) + "invoke-virtual {p0}, Lcom/k/T;->a()V\n:cond_0\nreturn-void\n");
        // The code at the label runs after the if, whichever way the test went.
        Lines expected{
            "      if (" + std::string(c.ahead) + ") {",
            "          this.a();",
            "      }",
            "      return ;",
        };
        if (*c.stays)
            expected.insert(expected.begin(), "      " + std::string(c.stays));
        EXPECT_EQ(body, expected);
    }
}

TEST(TestInstruction, BackwardTestLoopsWhileTheJumpIsTaken) {
    for (const TestCase& c : kTests) {
        SCOPED_TRACE(c.line + std::string(" after ") + c.before);
        // The body is no call, which a zero test right after it would take as its condition.
        const Lines body = TranslateBody(":cond_0\nadd-int/lit8 v1, v1, 0x1\n" + WithBefore(c) + "return-void\n");
        // The body runs before the first test: the test is at the loop's bottom.
        Lines expected{
            "      do {",
            "        v1 = v1 + 0x1;",
            "      } while (" + std::string(c.back) + ");",
            "      return ;",
        };
        if (*c.stays)
            expected.insert(expected.begin() + 2, "        " + std::string(c.stays));
        EXPECT_EQ(body, expected);
    }
}

TEST(TestInstruction, OddShapesStayText) {
    for (const char* line : {
             "if-eqz p1, p2, :cond_0",
             "if-lt p1, :cond_0",
             "if-nez p1, cond_0",
             "if-ne p1, p2, cond_0",
         }) {
        SCOPED_TRACE(line);
        // With no condition to find, the label holds what follows it in a block of its own.
        EXPECT_EQ(TranslateBody(std::string(line) + "\ninvoke-virtual {p0}, Lcom/k/T;->a()V\n:cond_0\nreturn-void\n"),
                  (Lines{"      " + std::string(line), "      this.a();", "        return ;"}));
    }
}

// A .catchall entry's handler is a catch of every exception, its move-exception the variable.
TEST(TestInstruction, ACatchAllHandlerCatchesThrowable) {
    EXPECT_EQ(TranslateBody(":try_start_0\ninvoke-virtual {p0}, Lcom/k/T;->a()V\n:try_end_0\n"
                            ".catchall {:try_start_0 .. :try_end_0} :catchall_0\nreturn-void\n"
                            ":catchall_0\nmove-exception v0\nthrow v0\n"),
              (Lines{"      try {", "        this.a();", "      }", "      catch (java.lang.Throwable v0) {",
                     "        throw v0;", "      }", "      return ;"}));
}

// The tests the first table left as text: the condition under which the code after them runs.
TEST(TestInstruction, EveryComparisonIsACondition) {
    struct Case {
        const char* line;
        const char* condition;
    };
    for (const Case& c : std::vector<Case>{
             {"if-gtz p1, :cond_0", "p1 <= 0"},
             {"if-ltz p1, :cond_0", "p1 >= 0"},
             {"if-gez p1, :cond_0", "p1 < 0"},
             {"if-lez p1, :cond_0", "p1 > 0"},
             {"if-gt p1, p2, :cond_0", "p1 <= p2"},
             {"if-le p1, p2, :cond_0", "p1 > p2"},
         }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TranslateBody(std::string(c.line) + "\ninvoke-virtual {p0}, Lcom/k/T;->a()V\n:cond_0\nreturn-void\n"),
                  (Lines{"      if (" + std::string(c.condition) + ") {", "          this.a();", "      }",
                         "      return ;"}));
    }
    // Jumping back, they are a loop's condition, as the first table's tests are.
    EXPECT_EQ(TranslateBody(":cond_0\ninvoke-virtual {p0}, Lcom/k/T;->a()V\nif-gtz p1, :cond_0\nreturn-void\n"),
              (Lines{"      do {", "        this.a();", "      } while (p1 > 0);", "      return ;"}));
}

// ---------------------------------------------------------------------------------------------------------------
// Lines without a statement of their own

TEST(TextLines, UntranslatedInstructionsShowTheirWordWithADash) {
    struct Case {
        const char* line;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             {"const/high16 v0", "const-high16 v0"},
             {"goto/32 v0", "goto-32 v0"},
             {"invoke-virtual/range {p0 .. v0}, Lcom/k/T;->a(II)V",
              "invoke-virtual/range {p0 .. v0}, Lcom/k/T;->a(II)V"},
             {".catchall :catchall_0", ".catchall :catchall_0"},
             {".catch Ljava/lang/Exception; :catch_0", ".catch Ljava/lang/Exception; :catch_0"},
             {".param p1, \"x\"", ".param p1, \"x\""},
         }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TranslateBody(std::string(c.line) + "\n"), Lines{"      " + std::string(c.shown)});
    }
}

// The instructions the first table left as text, one printed form per family.
TEST(EveryInstruction, EachFamilyPrintsItsForm) {
    struct Case {
        const char* line;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             // moves, fields and arrays of every width
             {"move-wide v0, p1", "v0 = p1;"},
             {"move-exception v0", "v0 = exception;"},
             {"iget-boolean v0, p0, Lcom/k/T;->b:Z", "v0 = boolean(this.b);"},
             {"iput-wide v0, p0, Lcom/k/T;->w:J", "long(this.w) = v0;"},
             {"sget-byte v0, Lcom/k/T;->y:B", "v0 = byte(com.k.T.y);"},
             {"sput v0, Lcom/k/T;->b:I", "int(com.k.T.b) = v0;"},
             {"aget-object v0, p1, v2", "v0 = p1[v2];"},
             {"aget-wide v0, p1, v2", "v0 = p1[v2];"},
             {"aput-object v1, p1, v2", "p1[v2] = v1;"},
             {"aput-char v1, p1, v2", "p1[v2] = v1;"},
             // arithmetic: three registers, /2addr, literals, reversed subtraction, unary
             {"or-int v0, v0, p1", "v0 = v0 | p1;"},
             {"mul-float/2addr v0, v1", "v0 = v0 * v1;"},
             {"add-long/2addr v0, v2", "v0 = v0 + v2;"},
             {"sub-int v0, v1, v2", "v0 = v1 - v2;"},
             {"sub-double/2addr v0, v2", "v0 = v0 - v2;"},
             {"rem-int/lit8 v0, v1, 0x3", "v0 = v1 % 0x3;"},
             {"and-int/lit16 v0, v1, 0xff", "v0 = v1 & 0xff;"},
             {"xor-long v0, v2, v4", "v0 = v2 ^ v4;"},
             {"shl-int/2addr v0, v1", "v0 = v0 << v1;"},
             {"shr-long v0, v0, v2", "v0 = v0 >> v2;"},
             {"ushr-int/lit8 v0, v1, 0x1f", "v0 = v1 >>> 0x1f;"},
             {"rsub-int v0, v1, 0x10", "v0 = 0x10 - v1;"},
             {"rsub-int/lit8 v0, v1, -0x1", "v0 = -0x1 - v1;"},
             {"neg-long v0, v0", "v0 = -v0;"},
             {"not-int v0, v1", "v0 = ~v1;"},
             // conversions and comparisons
             {"int-to-long v0, v1", "v0 = long(v1);"},
             {"long-to-int v0, v1", "v0 = int(v1);"},
             {"float-to-double v0, v1", "v0 = double(v1);"},
             {"int-to-char v0, v1", "v0 = char(v1);"},
             {"cmp-long v0, v1, v3", "v0 = cmp(v1, v3);"},
             {"cmpl-float v0, v1, v2", "v0 = cmpl(v1, v2);"},
             {"cmpg-double v0, v1, v3", "v0 = cmpg(v1, v3);"},
             // calls without registers and ranges, spelled out (the method has two locals: p0 is v2)
             {"invoke-static {}, Lcom/k/U;->now()J", "com.k.U.now();"},
             {"invoke-virtual/range {p0 .. p2}, Lcom/k/T;->a(II)V", "this.a(int(p1), int(p2));"},
             {"invoke-static/range {v1 .. p0}, Lcom/k/U;->s(ILcom/k/T;)V", "com.k.U.s(int(v1), com.k.T(p0));"},
             {"invoke-direct/range {v0 .. v1}, Lcom/k/T;->d(I)V", "v0.d(int(v1));"},
             // monitors, arrays made with their values, casts with nothing to fold into
             {"monitor-enter p0", "synchronized-enter(p0);"},
             {"monitor-exit p0", "synchronized-exit(p0);"},
             {"filled-new-array {p1}, [I", "new int[]{p1};"},
             {"filled-new-array {p1, p2}, [Ljava/lang/String;\nmove-result-object v0",
              "java.lang.String[] v0 = {p1, p2};"},
             {"filled-new-array/range {v1 .. p0}, [I\nmove-result-object v0", "int[] v0 = {v1, p0};"},
             {"check-cast p1, Ljava/lang/String;", "p1 = java.lang.String(p1);"},
             // values and exits
             {"const-string v1, \"a, b\"", "v1 = \"a, b\";"},
             {"return-wide v0", "return v0;"},
         }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TranslateBody(std::string(c.line) + "\n"), Lines{"      " + std::string(c.shown)});
    }
}

TEST(TextLines, DirectivesAndStraySwitchDataLeaveNoTrace) {
    for (const char* line : {".prologue", ".line 12", "nop", ".locals 3", ".sparse-switch", ".sparse-other 0x1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(TranslateBody(std::string(line) + "\nreturn-void\n"), Lines{"      return ;"});
    }
}

// A debug name stands for its register only where it reads as a Java name.
TEST(DebugNames, OnlyJavaNamesReplaceTheRegister) {
    for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
             {"count", "count"},
             {"名前", "名前"},
             {"$this", "$this"},
             {"new", "v0"},
             {"this", "v0"},
             {"9lives", "v0"},
             {"$i$a$-let-T$m$1", "v0"},
             {"<anonymous parameter 0>", "v0"},
         }) {
        SCOPED_TRACE(name);
        Driver d;
        ASSERT_EQ(d.Read("smali/com/k/T.smali", MethodClass("    iget v0, p0, Lcom/k/T;->x:I\n"
                                                            "    .local v0, \"" +
                                                            name +
                                                            "\":I\n"
                                                            "    invoke-static {v0}, Lcom/k/U;->f(I)V\n"
                                                            "    return-void\n")),
                  std::vector<Report>{});
        EXPECT_EQ(
            MethodBody(d.Printed("com.k.T.src", CodeView{})),
            (Lines{"      " + shown + " = int(this.x);", "      com.k.U.f(int(" + shown + "));", "      return ;"}));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Calls recorded on the method

TEST(CallRecords, EveryFieldReadAndWriteIsRecordedWithItsKind) {
    Driver d;
    EXPECT_EQ(d.Read("F.smali", ".class public Lcom/k/F;\n"
                                ".super Ljava/lang/Object;\n"
                                ".method public m()V\n"
                                "    .locals 2\n"
                                "    iget v0, p0, Lcom/k/F;->count:I\n"
                                "    iput-wide v0, p0, Lcom/k/G;->total:J\n"
                                "    sget-object v1, Lcom/k/F;->NAME:Ljava/lang/String;\n"
                                "    sput-boolean v0, Lcom/k/F;->ready:Z\n"
                                "    iget-object v1, p0, Lcom/k/F;->next:Lcom/k/F;\n"
                                "    iget v0, p0\n"
                                "    return-void\n"
                                ".end method\n"),
              std::vector<Report>{});
    const auto methods = ChildrenOf<TSmaliMethod>(d.Class("com.k.F"));
    ASSERT_EQ(methods.size(), 1u);
    std::vector<std::string> records;
    for (const TSmaliFieldAccessInfo& record : methods[0]->FieldAccesses()) {
        const TSmaliFieldAccessInfo* access = &record;
        records.push_back((access->Writes() ? "w " : "r ") + access->FieldRef()->SmaliRefName());
    }
    // The malformed read at the end records nothing.
    EXPECT_EQ(records, (std::vector<std::string>{"r com.k.F.count", "w com.k.G.total", "r com.k.F.NAME",
                                                 "w com.k.F.ready", "r com.k.F.next"}));
}

TEST(CallRecords, EveryCallIsRecordedWhateverBecomesOfItsLine) {
    Driver d;
    EXPECT_EQ(d.Read("R.smali", ".class public Lcom/k/R;\n"
                                ".super Ljava/lang/Object;\n"
                                ".method public static m(JI)V\n"
                                "    .locals 1\n"
                                "    invoke-static {}, La;->b()V\n"
                                "    invoke-static/range {p0 .. p2}, Lcom/k/U;->g(JI)V\n"
                                "    invoke-virtual {v0, p2}, Lcom/k/U;->h(Ljava/lang/String;[I)Z\n"
                                "    invoke-polymorphic {v0}, Lcom/k/U;->p()V\n"
                                "    return-void\n"
                                ".end method\n"),
              std::vector<Report>{});
    TSmaliClass* cls = d.Class("com.k.R");
    ASSERT_NE(cls, nullptr);
    const auto methods = ChildrenOf<TSmaliMethod>(cls);
    ASSERT_EQ(methods.size(), 1u);
    std::vector<std::string> records;
    for (const TSmaliInvokeInfo& invoke : methods[0]->MethodCodes())
        records.push_back(TSmaliMethod::InvokeInfoToText(&invoke));
    EXPECT_EQ(records, (std::vector<std::string>{
                           "a.b||void",
                           "com.k.U.g|long, int|void",
                           "com.k.U.h|java.lang.String, int[]|boolean",
                           "com.k.U.p||void",
                       }));
    // Every call but the polymorphic one became a statement.
    EXPECT_EQ(d.Printed("com.k.R.src"), (Lines{
                                            "  package com.k;",
                                            "",
                                            "  public  class R extends java.lang.Object {",
                                            "",
                                            "    public static void m(long P0, int P1) {",
                                            "      a.b();",
                                            "      com.k.U.g(long(p0), int(p2));",
                                            "      v0.h(java.lang.String(p2));",
                                            "      invoke-polymorphic {v0}, Lcom/k/U;->p()V",
                                            "      return ;",
                                            "    }",
                                            "  }",
                                        }));
}

// ---------------------------------------------------------------------------------------------------------------
// Catch entries

TEST(CatchEntries, EntriesOfAnUnfinishedMethodReachNoLaterMethod) {
    const std::string handlerWithoutEntry = ".class public Lcom/k/B;\n"
                                            ".super Ljava/lang/Object;\n"
                                            ".method public m()V\n"
                                            "    .locals 1\n"
                                            "    :try_start_0\n"
                                            "    invoke-virtual {p0}, Lcom/k/B;->a()V\n"
                                            "    :try_end_0\n"
                                            "    return-void\n"
                                            "    :catch_0\n"
                                            "    move-exception v0\n"
                                            "    return-void\n"
                                            ".end method\n";
    struct Case {
        const char* name;
        const char* tail; // what follows the .catch line in the first file
        std::vector<Report> reports;
    };
    for (const Case& c : std::vector<Case>{
             {"file ends inside the method", "", {}},
             {"file stops on an error inside the method", "    .locals x\n", {{3, 7, "A.smali"}}},
         }) {
        SCOPED_TRACE(c.name);
        Driver d;
        EXPECT_EQ(d.Read("A.smali", ".class public Lcom/k/A;\n"
                                    ".super Ljava/lang/Object;\n"
                                    ".method public m()V\n"
                                    "    .locals 1\n"
                                    "    .catch Ljava/io/IOException; {:try_start_0 .. :try_end_0} :catch_0\n"
                                    "    :catch_0\n" +
                                        std::string(c.tail)),
                  c.reports);
        EXPECT_EQ(d.Read("B.smali", handlerWithoutEntry), std::vector<Report>{});
        // The handler has no entry of its own: nothing reaches it, so it prints as the code it is,
        // after the return, and names no class.
        EXPECT_EQ(MethodBody(d.Printed("com.k.B.src")), (Lines{
                                                            "      this.a();",
                                                            "      return ;",
                                                            "      v0 = exception;",
                                                            "      return ;",
                                                        }));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Backward searches

// A long body of mixed instructions, labels and jumps, the same for the same seed.
std::string MixedBody(uint32_t seed, int count) {
    uint32_t state = seed;
    const auto next = [&state](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    const auto reg = [&] {
        return "v" + std::to_string(next(10));
    };
    std::vector<std::string> pendingCond, pendingGoto, seenGoto;
    int labels = 0;
    std::string body;
    for (int i = 0; i < count; ++i) {
        switch (next(14)) {
        case 0:
            body += "const/4 " + reg() + ", 0x" + std::to_string(next(9)) + "\n";
            break;
        case 1:
            body += "invoke-virtual {p0, " + reg() + "}, Lcom/k/T;->use(I)V\n";
            break;
        case 2:
            body += "invoke-virtual {p0}, Lcom/k/T;->get()I\nmove-result " + reg() + "\n";
            break;
        case 3:
            body += "iput " + reg() + ", p0, Lcom/k/T;->f:I\n";
            break;
        case 4:
            body += "aput " + reg() + ", " + reg() + ", " + reg() + "\n";
            break;
        case 5:
            body += "new-array " + reg() + ", " + reg() + ", [I\n";
            break;
        case 6:
            body += "add-int/lit8 " + reg() + ", " + reg() + ", 0x1\n";
            break;
        case 7: {
            pendingCond.push_back("cond_" + std::to_string(labels++));
            body += "if-eqz " + reg() + ", :" + pendingCond.back() + "\n";
            break;
        }
        case 8:
            if (!pendingCond.empty()) {
                body += ":" + pendingCond.back() + "\n";
                // A label left behind becomes the target of a backward test now and then.
                if (next(3) == 0)
                    body += "if-nez " + reg() + ", :" + pendingCond.back() + "\n";
                pendingCond.pop_back();
            }
            break;
        case 9:
            pendingGoto.push_back("goto_" + std::to_string(labels++));
            body += "goto :" + pendingGoto.back() + "\n";
            break;
        case 10:
            if (!pendingGoto.empty()) {
                body += ":" + pendingGoto.back() + "\n";
                seenGoto.push_back(pendingGoto.back());
                pendingGoto.pop_back();
            }
            break;
        case 11:
            if (!seenGoto.empty())
                body += "goto :" + seenGoto[next(static_cast<uint32_t>(seenGoto.size()))] + "\n";
            break;
        case 12:
            body += "return-void\n";
            break;
        default: {
            const std::string n = std::to_string(labels++);
            body += ":try_start_" + n + "\ninvoke-virtual {p0}, Lcom/k/T;->a()V\n:try_end_" + n +
                    "\n.catch Ljava/lang/Exception; {:try_start_" + n + " .. :try_end_" + n + "} :catch_" + n +
                    "\n:catch_" + n + "\nmove-exception " + reg() + "\n";
            break;
        }
        }
    }
    return body + "return-void\n";
}

TEST(NearestSearch, ChildIndexAndPlainWalkTranslateAlike) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const std::string& topic : SampleTopics())
        inputs.emplace_back(topic, ReadText(SamplesDir() / (topic + ".smali")));
    for (uint32_t seed : {1u, 2u, 3u})
        inputs.emplace_back("mixed body " + std::to_string(seed), MethodClass(MixedBody(seed, 1500)));

    const auto translate = [](const std::string& content, int walk) {
        SetNearestSearchWalk(walk);
        Driver d;
        EXPECT_EQ(d.Read("smali/X.smali", content), std::vector<Report>{});
        const std::set<std::string> written = d.SrcFiles();
        return written.size() == 1 ? d.Printed(*written.begin()) : Lines{};
    };
    for (const auto& [name, content] : inputs) {
        SCOPED_TRACE(name);
        const Lines indexed = translate(content, 1);
        const Lines walked = translate(content, 1 << 30);
        EXPECT_FALSE(walked.empty());
        EXPECT_TRUE(indexed == walked) << LineDiff(walked, indexed);
    }
    SetNearestSearchWalk(0);
}

// ---------------------------------------------------------------------------------------------------------------
// Hostile bodies

// The deepest level of the tree below root (root itself counting as its own Level).
int DeepestLevel(TDoubleDirLinkListItem* root) {
    int deepest = root->Level();
    for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root))
        deepest = std::max(deepest, node->Level());
    return deepest;
}

// The deepest level at which a block holds children.
int DeepestHolder(TDoubleDirLinkListItem* root) {
    int deepest = 0;
    for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root))
        if (node->First())
            deepest = std::max(deepest, node->Level());
    return deepest;
}

TEST(HostileBodies, DeepNestingFinishesAndStaysWithinTheDepth) {
    constexpr int n = 3000;
    const auto repeat = [](bool reverse, const auto& make) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += make(reverse ? n - 1 - i : i);
        return text;
    };
    const auto s = [](int i) {
        return std::to_string(i);
    };
    struct Case {
        const char* name;
        std::string body;
        std::string lastOpener; // the line of the last instruction, kept as text beyond the depth
        bool nests = true;      // whether the print nests to the depth allowed
    };
    const std::vector<Case> cases = {
        // Structure from the graph would nest each test in the one before: the method is printed in
        // smali order instead, every test an if that jumps.
        {"tests to distinct labels",
         repeat(false, [&](int i) { return "if-eqz p1, :cond_" + s(i) + "\n"; }) + "return-void\n" +
             repeat(true, [&](int i) { return ":cond_" + s(i) + "\nreturn-void\n"; }),
         "", false},
        {"sparse switches",
         repeat(false, [&](int i) { return "sparse-switch p1, :sswitch_data_" + s(i) + "\n"; }) + "return-void\n",
         "sparse-switch p1, :sswitch_data_" + s(n - 1)},
        {"try blocks",
         repeat(false, [&](int i) { return ":try_start_" + s(i) + "\nnop\n"; }) + "return-void\n" +
             repeat(true, [&](int i) { return ":try_end_" + s(i) + "\n"; }),
         ""},
        {"labels without a test", repeat(false, [&](int i) { return ":cond_" + s(i) + "\nnop\n"; }) + "return-void\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d;
        EXPECT_EQ(d.Read("smali/com/k/T.smali", MethodClass(c.body)), std::vector<Report>{});
        auto file = d.LoadSrc("com.k.T.src");
        ASSERT_EQ(file->Count(), 1);
        // Blocks that hold others go as deep as allowed, and no further.
        EXPECT_LE(DeepestHolder(file.get()), MaxCodeDepth);
        if (c.nests) {
            EXPECT_GE(DeepestHolder(file.get()), MaxCodeDepth - 2);
        }
        EXPECT_LE(DeepestLevel(file.get()), MaxCodeDepth + 1);

        const Lines printed = d.Printed("com.k.T.src");
        ASSERT_GE(printed.size(), 2u);
        EXPECT_EQ(printed[printed.size() - 2], "    }");
        EXPECT_EQ(printed.back(), "  }");
        for (const std::string& line : printed) {
            if (line.empty())
                continue;
            ASSERT_LE(line.find_first_not_of(' '), size_t(2 * (MaxCodeDepth + 1))) << line;
        }
        if (!c.lastOpener.empty()) {
            const bool asText = std::any_of(printed.begin(), printed.end(), [&](const std::string& line) {
                return line.size() >= c.lastOpener.size() &&
                       line.compare(line.size() - c.lastOpener.size(), std::string::npos, c.lastOpener) == 0;
            });
            EXPECT_TRUE(asText) << c.lastOpener << " is not shown as text";
        }
        if (!c.nests) {
            EXPECT_EQ(std::count(printed.begin(), printed.end(), "      if (p1 == 0) {"), n);
        }
    }
}

// A handler at the head of its own try catches what the try throws and runs the try again: a loop
// no structure holds (a catch cannot be its own try), printed in smali order.
TEST(HostileBodies, HandlerAtTheHeadOfItsOwnTryRunsItAgain) {
    EXPECT_EQ(TranslateBody(":catch_0\n"
                            ":try_start_0\n"
                            "invoke-virtual {p0}, Lcom/k/T;->a()V\n"
                            ":try_end_0\n"
                            ".catch Ljava/lang/Exception; {:try_start_0 .. :try_end_0} :catch_0\n"
                            "return-void\n"),
              (Lines{
                  "      try {",
                  "        catch_0:",
                  "        this.a();",
                  "        return ;",
                  "      }",
                  "      catch (java.lang.Exception) {",
                  "        goto catch_0;",
                  "      }",
              }));
}

TEST(HostileBodies, ASwitchWithoutItsTableAndAJumpToNoLabel) {
    // The switch names a label that holds no table: it has no cases. The jump to a label the method
    // does not have jumps nowhere and stays text; the jump back after it loops, and the return after
    // that is never reached.
    EXPECT_EQ(TranslateBody(":cond_0\n"
                            "sparse-switch p1, :cond_0\n"
                            "goto :goto_0\n"
                            ":goto_0\n"
                            "goto :goto_1\n"
                            "goto :goto_0\n"
                            "return-void\n"),
              (Lines{
                  "      switch (p1) {",
                  "      }",
                  "      goto_0:",
                  "      goto :goto_1",
                  "      goto goto_0;",
                  "      return ;",
              }));
}

TEST(HostileBodies, TestsAndJumpsToLabelsTheMethodLacksStayText) {
    // Neither the test nor the jump in front has its label: both are text, and the loop after them
    // (its head a try's start) is built from the graph.
    EXPECT_EQ(TranslateBody("if-eqz p1, :cond_0\n"
                            "goto :goto_0\n"
                            ":try_start_0\n"
                            "if-eqz p2, :cond_1\n"
                            ":try_end_0\n"
                            "return-void\n"
                            ":cond_1\n"
                            "if-eqz p3, :try_start_0\n"
                            "return-void\n"),
              (Lines{
                  "      if-eqz p1, :cond_0",
                  "      goto :goto_0",
                  "      while (p2 == 0) {",
                  "        if (p3) {",
                  "            return ;",
                  "        }",
                  "      }",
                  "      return ;",
              }));
}

} // namespace
} // namespace kestrin
