// The printer's document beside its lines: which smali lines each line stands for, the typed spans
// on it with what names stand for, columns in UTF-16, and all of it the same after a pack.

#include "TestSupport.h"

#include "code/CodePrinter.h"
#include "code/unitCodeObjDef.h"
#include "foundation/unitObjPool.h"
#include "serial/SamplePacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using test::Take;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const char* KindName(TCodeSpanKind kind) {
    switch (kind) {
    case TCodeSpanKind::None:
        return "none";
    case TCodeSpanKind::Keyword:
        return "kw";
    case TCodeSpanKind::TypeName:
        return "type";
    case TCodeSpanKind::MethodName:
        return "method";
    case TCodeSpanKind::FieldName:
        return "field";
    case TCodeSpanKind::Register:
        return "reg";
    case TCodeSpanKind::StringLiteral:
        return "str";
    case TCodeSpanKind::Number:
        return "num";
    case TCodeSpanKind::Label:
        return "label";
    case TCodeSpanKind::Untranslated:
        return "text";
    }
    return "?";
}

// "kind:text" per span, with "->target" for names whose target is not their text.
std::vector<std::string> Spans(const TCodeLine& line) {
    std::vector<std::string> spans;
    for (const TCodeSpan& span : line.Spans) {
        std::string text = KindName(span.Kind);
        text += ":" + platform::UnicodeToAnsi(line.Text.substr(span.Start, span.Length));
        if (!span.Target.empty() && span.Target != platform::UnicodeToAnsi(line.Text.substr(span.Start, span.Length)))
            text += "->" + span.Target;
        spans.push_back(text);
    }
    return spans;
}

std::vector<std::string> LexedKinds(std::string_view text) {
    std::vector<std::string> found;
    for (const TCodeMark& mark : LexCodeText(text))
        found.push_back(std::string(KindName(mark.Kind)) + ":" + std::string(text.substr(mark.Start, mark.Length)));
    return found;
}

TEST(LexCodeText, FindsRegistersNumbersStringsKeywordsAndLabels) {
    using V = std::vector<std::string>;
    EXPECT_EQ(LexedKinds("v0 = p1 is java.lang.String"), (V{"reg:v0", "reg:p1", "kw:is"}));
    EXPECT_EQ(LexedKinds("this.f(v10, -1, 0x1L, 1.5f, 0x7ft)"),
              (V{"kw:this", "reg:v10", "num:-1", "num:0x1L", "num:1.5f", "num:0x7ft"}));
    // A string's content is no code, escaped quotes included.
    EXPECT_EQ(LexedKinds("v1 = \"v0 \\\"is\\\" 1\";"), (V{"reg:v1", "str:\"v0 \\\"is\\\" 1\""}));
    EXPECT_EQ(LexedKinds("case sswitch_0: goto_1a cond_x pswitch_data_2"),
              (V{"kw:case", "label:sswitch_0", "label:goto_1a", "label:pswitch_data_2"}));
    // Names that only look alike stay plain; a minus between operands is no sign.
    EXPECT_EQ(LexedKinds("v vx P1 Super.v2 a-1 \"open"), (V{"kw:Super", "reg:v2", "num:1", "str:\"open"}));
}

// A class with a field and a method holding a few statements, as the translation would build it.
struct Sample {
    ItemPtr<TCodeFile> file = MakeItem<TCodeFile>();
    TCodeClassDef* cls = Take<TCodeClassDef>();
    TCodeMethodDef* method = Take<TCodeMethodDef>();

    Sample() {
        file->AddObj(cls);
        cls->SetPackageName("com.k");
        cls->SetCodeClassName("T");
        cls->SetCodeBlockVisible(cbvPublic);
        cls->SetSuperClassName("java.lang.Object");
        cls->AddSmaliLine(1);
        cls->AddSmaliLine(2);
        auto* field = Take<TCodeVarDef>();
        field->SetVarName("count");
        field->SetVarType("int");
        field->SetCodeBlockVisible(cbvPrivate);
        field->AddSmaliLine(4);
        cls->AddCode(field);
        method->SetCodeBlockVisible(cbvPublic);
        method->SetCodeMethodName("run");
        method->SetReturnType("void");
        method->SetParamTable(false, "int, java.lang.String");
        method->AddSmaliLine(6);
        cls->AddCode(method);

        // v0 = int(this.count) + a call that took in a constant: marks from the translation.
        auto* get = Take<TCodeVarDef>();
        get->SetVarName("v0");
        get->SetValue(CodeText::Marked("int", TCodeSpanKind::TypeName) + "(this." +
                      CodeText::Marked("count", TCodeSpanKind::FieldName, "com.k.T.count") + ")");
        get->AddSmaliLine(8);
        method->AddCode(get);
        auto* call = Take<TCodeInvokeDef>();
        call->SetinstanceName("this");
        call->SetFuncName(CodeText::Marked("go", TCodeSpanKind::MethodName, "com.k.T.go(int,java.lang.String)"));
        call->SetRealParamText(CodeText("2, ") + CodeText::Marked("java.lang.String", TCodeSpanKind::TypeName) +
                               "(p2)");
        call->AddSmaliLines([] {
            SmaliLineSet lines;
            lines.Add(9);
            lines.Add(11);
            return lines;
        }());
        method->AddCode(call);
        auto* condition = Take<TCodeConditionDef>();
        condition->SetConditionStatement("v0 == 0");
        condition->AddSmaliLine(12);
        method->AddCode(condition);
        auto* first = Take<TCodeConditionBranchDef>();
        condition->AddCode(first);
        auto* text = Take<TCodeUnDeCompDef>();
        text->SetCode("monitor-enter v0");
        text->AddSmaliLine(13);
        first->AddCode(text);
        auto* second = Take<TCodeConditionBranchDef>();
        second->AddSmaliLine(14);
        condition->AddCode(second);
        auto* back = Take<TCodeReturnDef>();
        back->AddSmaliLine(15);
        second->AddCode(back);
    }
    ~Sample() { GlobalObjPool().ReturnChildObj(file.get(), nullptr); }
};

struct Expected {
    const char* text;
    const char* range; // "first-last" or "-"
    std::vector<std::string> spans;
};

std::string RangeOf(const TCodeLine& line) {
    if (!line.HasRange())
        return "-";
    return std::to_string(line.First) + "-" + std::to_string(line.Last);
}

void ExpectDocument(const TCodeDocument& document, const std::vector<Expected>& expected) {
    ASSERT_EQ(document.Lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TCodeLine& line = document.Lines[i];
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(platform::UnicodeToAnsi(line.Text), expected[i].text);
        EXPECT_EQ(RangeOf(line), expected[i].range);
        EXPECT_EQ(Spans(line), expected[i].spans);
    }
}

const std::vector<Expected> kSampleDocument = {
    {"  package com.k;", "1-2", {"kw:package"}},
    {"", "-", {}},
    {"  public  class T extends java.lang.Object {",
     "1-2",
     {"kw:public", "kw:class", "type:T->com.k.T", "kw:extends", "type:java.lang.Object"}},
    {"    private  int count;", "4-4", {"kw:private", "type:int", "field:count->com.k.T.count"}},
    {"", "-", {}},
    {"    public  void run(int P1, java.lang.String P2) {",
     "6-6",
     {"kw:public", "type:void", "method:run->com.k.T.run(int,java.lang.String)", "type:int", "type:java.lang.String"}},
    {"      v0 = int(this.count);", "8-8", {"reg:v0", "type:int", "kw:this", "field:count->com.k.T.count"}},
    {"      this.go(2, java.lang.String(p2));",
     "9-11",
     {"kw:this", "method:go->com.k.T.go(int,java.lang.String)", "num:2", "type:java.lang.String", "reg:p2"}},
    {"      if (v0 == 0) {", "12-12", {"kw:if", "reg:v0", "num:0"}},
    {"          monitor-enter v0", "13-13", {"text:monitor-enter v0"}},
    {"        }", "-", {}},
    {"        else {", "14-14", {"kw:else"}},
    {"          return ;", "15-15", {"kw:return"}},
    {"      }", "-", {}},
    {"    }", "-", {}},
    {"  }", "-", {}},
};

TEST(CodePrinter, LinesCarryTheirSmaliLinesAndTypedSpans) {
    Sample sample;
    TCodeDocument document;
    PrintCode(*sample.file, document);
    ExpectDocument(document, kSampleDocument);
    // The line before the else belongs to no block; every other printed line to the block that
    // printed it, as the line lists of descriptions have it.
    EXPECT_EQ(document.Lines[10].Block, nullptr);
    EXPECT_EQ(document.Lines[9].Block, sample.method->First()->Next()->Next()->First()->First());

    // Printed as text only: the same lines and smali lines, no spans.
    std::vector<Expected> plain = kSampleDocument;
    for (Expected& line : plain)
        line.spans.clear();
    TCodeDocument text;
    text.WithSpans = false;
    PrintCode(*sample.file, text);
    ExpectDocument(text, plain);
}

TEST(CodePrinter, TheDocumentIsTheSameAfterAPack) {
    Sample sample;
    TCodeDocument before;
    PrintCode(*sample.file, before);
    test::TempDir dir;
    ASSERT_TRUE(sample.file->WriteToFile(dir.u16("T.src"), true));
    auto read = MakeItem<TCodeFile>();
    read->ReadFromFile(dir.u16("T.src"));
    TCodeDocument after;
    PrintCode(*read, after);
    ExpectDocument(after, kSampleDocument);
}

// Found by fuzzing the pack reader: a code file may claim any number of array dimensions, and the
// printed type must not grow with it.
TEST(CodePrinter, ADamagedDimensionCountPrintsAtMostTheLargestArrayType) {
    Sample sample;
    auto* array = Take<TCodeNewArrayDef>();
    array->SetArrayBaseType("int");
    array->SetinstanceName("v0");
    array->SetDimValue("p1");
    array->SetDimCount(0x7FFFFFFF);
    sample.method->AddObj(array);
    test::TempDir dir;
    ASSERT_TRUE(sample.file->WriteToFile(dir.u16("T.src"), true));
    auto read = MakeItem<TCodeFile>();
    read->ReadFromFile(dir.u16("T.src"));
    TCodeDocument document;
    PrintCode(*read, document);
    const auto line = std::find_if(document.Lines.begin(), document.Lines.end(),
                                   [](const TCodeLine& l) { return l.Text.find(u"new int") != UnicodeString::npos; });
    ASSERT_NE(line, document.Lines.end());
    // The type's pairs, and the one of "new int[p1]".
    EXPECT_EQ(std::count(line->Text.begin(), line->Text.end(), u'['), MaxArrayDimensions + 1);
}

// A map damaged anywhere reads as far as it can: the lines stay as they were printed, and nothing
// reads past the record.
TEST(CodePrinter, ADamagedCodeMapLeavesTheLinesAsTheyAre) {
    Sample sample;
    TCodeDocument sound;
    PrintCode(*sample.file, sound);
    test::TempDir dir;
    ASSERT_TRUE(sample.file->WriteToFile(dir.u16("T.src"), true));
    const std::string bytes = ReadAll(dir.path() / "T.src");
    // The map is the file object's own record, right after its start marker and class identifier.
    const size_t at = bytes.find(std::string("\xfe\xff\xff\xff\x20\x4e\x00\x00", 8));
    ASSERT_NE(at, std::string::npos) << "no code map record";
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at + 8, 4);
    ASSERT_GT(length, 4u);
    for (uint32_t cut = 0; cut < length; ++cut)
        for (const char fill : {'\x00', '\xff', '\x7f'}) {
            std::string damaged = bytes;
            std::fill(damaged.begin() + at + 12 + cut, damaged.begin() + at + 12 + length, fill);
            WriteAll(dir.path() / "D.src", damaged);
            auto read = MakeItem<TCodeFile>();
            read->ReadFromFile(dir.u16("D.src"));
            TCodeDocument printed;
            PrintCode(*read, printed);
            ASSERT_EQ(printed.Lines.size(), sound.Lines.size()) << "cut at " << cut;
            for (size_t i = 0; i < printed.Lines.size(); ++i)
                ASSERT_EQ(printed.Lines[i].Text, sound.Lines[i].Text) << "cut at " << cut;
        }
}

// Columns count UTF-16 units, so a span after a Chinese string, a character beyond U+FFFF (two
// units) or a damaged byte (one replacement character) lands on its register.
TEST(CodePrinter, SpanColumnsCountUtf16Units) {
    struct Case {
        const char* literal;
        std::u16string text;
        const char* shown;
    };
    for (const Case& c : {Case{"\"\xe4\xbd\xa0\xe5\xa5\xbd\"", u"      v1 = \"你好\" + v2;", "str:\"你好\""},
                          Case{"\"\xf0\x9f\x98\x80\"", u"      v1 = \"\U0001F600\" + v2;", "str:\"\U0001F600\""},
                          Case{"\"a\xff"
                               "b\"",
                               u"      v1 = \"a\uFFFDb\" + v2;", "str:\"a\uFFFDb\""}}) {
        SCOPED_TRACE(c.shown);
        Sample sample;
        auto* def = Take<TCodeVarDef>();
        def->SetVarName("v1");
        def->SetValue(CodeText(std::string(c.literal) + " + ") + CodeText::Marked("v2", TCodeSpanKind::Register));
        sample.method->AddCode(def);
        TCodeDocument document;
        PrintCode(*def, document);
        ASSERT_EQ(document.Lines.size(), 1u);
        const TCodeLine& line = document.Lines[0];
        EXPECT_EQ(line.Text, c.text);
        EXPECT_EQ(Spans(line), (std::vector<std::string>{"reg:v1", c.shown, "reg:v2"}));
    }
}

TEST(CodePrinter, MarksThatDoNotFitTheirTextAreLeftOut) {
    Sample sample;
    // As a damaged file could give them: past the end, empty, overlapping, of no kind.
    auto* def = Take<TCodeVarDef>();
    def->SetVarName("v1");
    CodeText value("abc");
    value.SetMarks({{1, 5, TCodeSpanKind::TypeName, {}}, {0, 0, TCodeSpanKind::Keyword, {}}});
    def->SetValue(value);
    sample.method->AddCode(def);
    TCodeDocument document;
    PrintCode(*def, document);
    ASSERT_EQ(document.Lines.size(), 1u);
    EXPECT_EQ(platform::UnicodeToAnsi(document.Lines[0].Text), "      v1 = abc;");
    EXPECT_EQ(Spans(document.Lines[0]), (std::vector<std::string>{"reg:v1"}));
}

// A name of spaces only lies in what the head's trimming takes away; its span goes with it.
TEST(CodePrinter, ANameOfSpacesGoesWithTheTrimmedSpaces) {
    Sample sample;
    auto* odd = Take<TCodeMethodDef>();
    odd->SetReturnType("  ");
    odd->SetCodeMethodName("m");
    sample.cls->AddCode(odd);
    TCodeDocument document;
    PrintCode(*odd, document);
    ASSERT_EQ(document.Lines.size(), 3u);
    EXPECT_EQ(platform::UnicodeToAnsi(document.Lines[1].Text), "    m() {");
    EXPECT_EQ(Spans(document.Lines[1]), (std::vector<std::string>{"method:m->com.k.T.m()"}));
}

// A resolver is asked for every name, and what it finds travels with the span.
TEST(CodePrinter, NamesAreResolvedThroughTheResolverGiven) {
    struct Names : CodeTargetResolver {
        std::vector<std::string> asked;
        TDoubleDirLinkListItem* found = reinterpret_cast<TDoubleDirLinkListItem*>(0x10);
        TDoubleDirLinkListItem* Resolve(TCodeSpanKind kind, std::string_view target) override {
            asked.push_back(std::string(KindName(kind)) + ":" + std::string(target));
            return target == "com.k.T.count" ? found : nullptr;
        }
    } names;
    Sample sample;
    TCodeDocument document;
    PrintCode(*TCodeBlock::AsCode(sample.method->First()), document, &names);
    EXPECT_EQ(names.asked, (std::vector<std::string>{"type:int", "field:com.k.T.count"}));
    ASSERT_EQ(document.Lines.size(), 1u);
    EXPECT_EQ(document.Lines[0].Spans[3].Element, names.found);
    EXPECT_EQ(document.Lines[0].Spans[1].Element, nullptr);
}

} // namespace
} // namespace kestrin
