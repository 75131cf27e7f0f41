// Annotation bodies as Java, and what the system's annotations add to their declaration; the
// classes that show them whole are in the samples (annotations.smali).

#include "decompiler/unitSmaliDeCompiler_Annotations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

// Passes annotation bodies, one string per smali line, to AnnotationJava and AddAnnotation and
// compares the Java text or the declaration fields that come back. Lines copies no text: its views
// point into the caller's strings, so those must live until the call ends, as a named vector or a
// temporary in the same full expression does. Two tests look at the text alone; the last gathers
// several annotations in one declaration.
std::vector<std::string_view> Lines(const std::vector<std::string>& lines) {
    return {lines.begin(), lines.end()};
}

TEST(AnnotationJava, ValuesPrintAsJavaWrites) {
    struct Case {
        std::vector<std::string> lines;
        const char* java;
    };
    // A lone member called value loses its name, an int turns decimal (0x7 gives 7) while a long
    // keeps its hex spelling, and a comma inside quotes splits nothing.
    const std::vector<Case> cases = {
        {{".annotation runtime Ljava/lang/Deprecated;", ".end annotation"}, "@java.lang.Deprecated"},
        {{".annotation build Lx/A;", "value = \"v\"", ".end annotation"}, "@x.A(\"v\")"},
        {{".annotation runtime Lx/A;", "b = true", "c = 'c'", "n = null", "i = 0x7", "j = 0x10L", "f = 1.5f",
          ".end annotation"},
         "@x.A(b = true, c = 'c', n = null, i = 7, j = 0x10L, f = 1.5f)"},
        {{".annotation runtime Lx/A;", "t = [I", "u = I", "m = Lx/B;->run()V", ".end annotation"},
         "@x.A(t = int[].class, u = int.class, m = x.B.run)"},
        {{".annotation runtime Lx/A;", "value = {", "\"a, b\",", "\"c\"", "}", ".end annotation"},
         "@x.A({\"a, b\", \"c\"})"},
        {{".annotation runtime Lx/A;", "list = {", ".subannotation Lx/B;", "e = .enum Lx/E;->ONE:Lx/E;",
          ".end subannotation,", ".subannotation Lx/C;", ".end subannotation", "}", "empty = {}", ".end annotation"},
         "@x.A(list = {@x.B(e = x.E.ONE), @x.C}, empty = {})"},
        // A body the file never ended keeps what it read.
        {{".annotation runtime Lx/A;", "value = {", "0x1,"}, "@x.A({1})"},
        {{".annotation"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.java);
        EXPECT_EQ(AnnotationJava(Lines(c.lines)), c.java);
    }
}

TEST(AnnotationJava, HostileNestingStaysOnTheStack) {
    std::vector<std::string> lines = {".annotation runtime Lx/A;"};
    lines.push_back("value = .subannotation Lx/A;");
    // Even steps open a brace and odd ones a subannotation; nothing is ever closed, so each line
    // nests one level deeper.
    for (int i = 0; i < 100000; ++i)
        lines.push_back(i % 2 ? "v = .subannotation Lx/A;" : "w = {");
    const AnsiString java = AnnotationJava(Lines(lines));
    // Pins just the two outermost annotations, not how the deeper levels print.
    EXPECT_TRUE(java.starts_with("@x.A(@x.A(")) << java.substr(0, 80);
}

TEST(AddAnnotation, SystemAnnotationsGiveSignatureAndThrowsOrNothing) {
    // Shared by all four calls, so the checks also show that later annotations leave earlier
    // results alone.
    TCodeDeclaration d;
    AddAnnotation(
        d, Lines({".annotation system Ldalvik/annotation/Signature;", "value = {", "\"()\",", "\"TT;\"", "}"}), 4, 9);
    AddAnnotation(
        d,
        Lines({".annotation system Ldalvik/annotation/Throws;", "value = {", "Ljava/io/IOException;,", "Lx/E;", "}"}),
        10, 15);
    AddAnnotation(d, Lines({".annotation system Ldalvik/annotation/InnerClass;", "name = \"I\""}), 16, 19);
    AddAnnotation(d, Lines({".annotation runtime Lx/A;", ".end annotation"}), 20, 21);
    EXPECT_EQ(d.Signature, "()TT;");
    EXPECT_EQ(d.Throws, "java.io.IOException, x.E");
    // Only the runtime annotation gets an entry, with the line numbers passed in.
    EXPECT_EQ(d.Annotations, (std::vector<TCodeAnnotationLine>{{20, 21, "@x.A"}}));
}

} // namespace
} // namespace kestrin
