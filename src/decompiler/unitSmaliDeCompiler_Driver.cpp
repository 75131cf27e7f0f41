// The per-file driver: the line loop with its three states (outside a method, in a method body, in
// a class-level annotation), the directive dispatch, and the error that ends a file.

#include "decompiler/unitSmaliDeCompiler_Driver.h"

#include "decompiler/unitSmaliDeCompiler_Annotations.h"
#include "decompiler/unitSmaliDeCompiler_Directives.h"
#include "decompiler/unitSmaliDeCompiler_Flow.h"
#include "decompiler/unitSmaliDeCompiler_FlowCheck.h"
#include "decompiler/unitSmaliDeCompiler_Structure.h"
#include "decompiler/unitSmaliDeCompiler_Translate.h"
#include "foundation/UiText.h"
#include "foundation/unitObjPool.h"

#include <array>
#include <cstdio>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TDelayCode, 0)

AnsiString GetDeCompErrMsg(uint32_t ErrCode) {
    static constexpr std::array<const char*, 16> messages = {
        KESTRIN_TEXT_NOOP("DeCompErr", "无错误"),
        KESTRIN_TEXT_NOOP("DeCompErr", "APK 路径错误"),
        KESTRIN_TEXT_NOOP("DeCompErr", "错误 IDENTIFY，比如说在 field 里面使用 constructor"),
        KESTRIN_TEXT_NOOP("DeCompErr", "Smali文件读取失败"),
        KESTRIN_TEXT_NOOP("DeCompErr", "Smali 文件中重复定义 class"),
        KESTRIN_TEXT_NOOP("DeCompErr", "类或者函数或者接口等等没有指定可视性"),
        KESTRIN_TEXT_NOOP("DeCompErr", "类名错误：类名没有按照规范标明"),
        KESTRIN_TEXT_NOOP("DeCompErr", "重复类，相同包下相同类名已经存在"),
        KESTRIN_TEXT_NOOP("DeCompErr", "未定义类"),
        KESTRIN_TEXT_NOOP("DeCompErr", "字段类型未定义"),
        KESTRIN_TEXT_NOOP("DeCompErr", "函数名错误：可能是未定义函数的名字"),
        KESTRIN_TEXT_NOOP("DeCompErr", "函数参数错误：可能是未定义函数的参数或者定义不全"),
        KESTRIN_TEXT_NOOP("DeCompErr", "未知指令"),
        KESTRIN_TEXT_NOOP("DeCompErr", "合并相同条件判断错误"),
        KESTRIN_TEXT_NOOP("DeCompErr", "伪代码文件写入失败"),
        KESTRIN_TEXT_NOOP("DeCompErr", "处理时发生意外错误"),
    };
    return ErrCode < messages.size() ? messages[ErrCode] : KESTRIN_TEXT_NOOP("DeCompErr", "未知错误 ID");
}

// ---------------------------------------------------------------------------------------------------
// The state shared by the steps

FileTranslation::FileTranslation(TSmaliRoot& Model, TDoubleDirLinkListItem* Requester)
    : Model(Model), Requester(Requester), DelayCodes(MakeItem<TSerialObj>()) {}

FileTranslation::~FileTranslation() = default;

void FileTranslation::Remove(TCodeBlock* Block) {
    GlobalObjPool().ReturnObj(Block, Requester);
}

void FileTranslation::FoldInto(TCodeBlock* Block, TCodeBlock* Into) {
    if (!Block)
        return;
    if (Into && Into != Block)
        Stand(Into, Block->SmaliLines());
    Remove(Block);
}

TCodeBlock* LastAddedCode(TCodeBlock* current) {
    if (!current)
        return nullptr;
    if (auto* method = As<TCodeMethodDef>(current); method && method->ReturnLabel())
        return TCodeBlock::AsCode(method->ReturnLabel()->Prev());
    return current->LastCode();
}

AnsiString TypeName(std::string_view descriptor) {
    AnsiString text(descriptor);
    return DescriptorToTypeName(text);
}

// ---------------------------------------------------------------------------------------------------
// The line loop

namespace {

enum class Reading { Outside, InMethod, InAnnotation };

// Whether the line is exactly ".end <what>".
bool IsEndOf(std::string_view line, std::string_view what) {
    const size_t space = line.find(' ');
    return space != std::string_view::npos && line.substr(0, space) == ".end" && line.substr(space + 1) == what;
}

// A table left open points into the code tree, which goes with the file.
void EndMethodState(FileTranslation& file) {
    if (file.Method)
        file.Method->SetMthAlayStep(masNormal);
    file.SwitchFilling = nullptr;
}

// The method's body read again flat, into a level of segments, for its structure to be built from
// its graph: its blocks of the first read go back to the pool, nothing is told to the model twice.
void ReadFlat(FileTranslation& file) {
    TCodeMethodDef* method = file.MethodDef;
    method->SetReturnLabel(nullptr);
    while (TDoubleDirLinkListItem* child = method->Last())
        GlobalObjPool().ReturnObj(child, file.Requester);
    const uint32_t endLine = file.LineNo;
    file.Flat = true;
    file.Unsettled = false;
    file.SwitchFilling = nullptr;
    file.InMethodAnnotation = false;
    file.InParam = false;
    file.LastInstructionLine = 0;
    file.BlockStart = 0;
    file.EndsBlock = false;
    file.LabelNames.clear();
    file.LastLabel = {};
    file.SwitchTables.clear();
    file.JumpTexts.clear();
    if (file.Method)
        file.Method->SetMthAlayStep(masNormal);
    file.Current = method;
    NewSegment(file);
    SmaliLineReader lines(file.MethodBody);
    std::string_view line;
    uint32_t number = 0;
    while (lines.Next(line, number)) {
        file.LineNo = file.MethodLine + number;
        if (line.empty() || line.front() == '#')
            continue;
        if (!TranslateLine(file, line) || file.LineNo >= endLine)
            break;
    }
    file.DelayCodes->ClearItems(true);
    if (file.Unsettled)
        FinishMethod(file, method);
    file.Unsettled = false;
    file.Flat = false;
    file.LineNo = endLine;
}

int CountGotos(TCodeBlock* root) {
    int gotos = 0;
    for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root))
        if (auto* jump = As<TCodeGotoDef>(node); jump && jump->Shown() && jump->JumpKind() == TCodeJumpKind::Goto)
            ++gotos;
    return gotos;
}

// A method that branches is printed as its label patterns built it when that runs as its smali
// runs; otherwise its structure is built again from its control-flow graph, and where that cannot
// be laid out, in smali order with labels and gotos.
void SettleFlow(FileTranslation& file) {
    if (!file.MethodDef || (!file.MethodLabels && !file.MethodJumps))
        return;
    const bool instance = file.Method && !file.Method->Specifiers().Contains(cbsStatic);
    const MethodGraph graph = MethodGraph::Read(file.MethodBody, file.MethodLine, instance);
    // A method that does not branch is checked too: its labels may still have made the patterns
    // build on them (a handler's label without its .catch line, a test of a missing label).
    const bool branches = graph.Branches();
    file.Flow.Branching += branches ? 1 : 0;
    if (CheckMethodFlow(graph, *file.MethodDef, 1).empty() && CountGotos(file.MethodDef) == 0) {
        file.Flow.Kept += branches ? 1 : 0;
        return;
    }
    ++file.Flow.Restructured;
    const bool apart = TakeApart(file, graph);
    if (!apart)
        ReadFlat(file);
    const bool built = BuildStructure(file, graph) && CheckMethodFlow(graph, *file.MethodDef, 1).empty();
    if (!built) {
        // Smali order is laid out from the body flat in one segment: a layout that failed its check
        // has changed the tree, and a body taken apart lies in several.
        TDoubleDirLinkListItem* first = file.MethodDef->First();
        const bool rebuilt = first && !As<TCodeTempConditionBlock>(first);
        if (rebuilt || (apart && first != file.MethodDef->Last()))
            ReadFlat(file);
        BuildLinear(file, graph);
    }
    if (CountGotos(file.MethodDef) > 0)
        ++file.Flow.WithGoto;
}

// The body is the method's own text from its last line on (both views into the file's text).
void EndBody(FileTranslation& file, std::string_view last) {
    const std::string_view body = file.MethodBody;
    if (body.empty())
        return;
    const size_t end = static_cast<size_t>(last.data() + last.size() - file.Text.data());
    const size_t from = static_cast<size_t>(body.data() - file.Text.data());
    if (end >= from && end <= from + body.size())
        file.MethodBody = body.substr(0, end - from);
}

void EndMethod(FileTranslation& file) {
    // Settling may take away the block the method's last line went to: the class is found first.
    TCodeBlock* classLevel = file.MethodDef ? As<TCodeClassDef>(file.MethodDef->Parent()) : nullptr;
    ApplyDelayCodes(file, file.MethodDef);
    if (file.Unsettled)
        FinishMethod(file, file.MethodDef);
    SettleFlow(file);
    file.Unsettled = false;
    file.MethodDef = nullptr;
    if (classLevel)
        file.Current = classLevel;
    while (file.Current && !SameClassID(file.Current, &TCodeClassDef::Meta) && file.Current->Parent())
        file.Current = TCodeBlock::AsCode(file.Current->Parent());
}

// A class-level line; answers the state the next line is read in.
Reading Directive(FileTranslation& file, std::string_view line) {
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    AnsiString rest(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
    switch (FindDirective(word)) {
    case drClass:
        ClassDirective(file, std::move(rest));
        break;
    case drSuper:
        SuperDirective(file, std::move(rest));
        break;
    case drSource:
        SourceDirective(file, std::move(rest));
        break;
    case drAnnotation: {
        // A field's annotations follow its line; the others are the class's.
        TCodeBlock* target = file.LastField;
        if (!target)
            target = As<TCodeClassDef>(file.Current);
        BeginAnnotation(file, line, target);
        AnnotationDirective(file, std::move(rest));
        return Reading::InAnnotation;
    }
    case drField:
        FieldDirective(file, std::move(rest));
        break;
    case drMethod: {
        file.LastField = nullptr;
        MethodDirective(file, std::move(rest));
        file.MethodLine = file.LineNo;
        file.MethodLabels = false;
        file.MethodJumps = false;
        file.FallsIn = true;
        file.BlockStart = 0;
        file.EndsBlock = false;
        file.LabelNames.clear();
        file.LastLabel = {};
        file.SwitchTables.clear();
        file.TestRecords.clear();
        file.TestsTakenApart = true;
        const size_t end = file.Text.find('\n', static_cast<size_t>(line.data() - file.Text.data()));
        file.MethodBody = end == std::string_view::npos ? std::string_view() : file.Text.substr(end + 1);
        return Reading::InMethod;
    }
    case drImplements:
        ImplementsDirective(file, std::move(rest));
        break;
    default:
        // .end, .locals, .line and words of no directive mean nothing outside a method; after a
        // field's end no annotation is its own.
        if (IsEndOf(line, "field"))
            file.LastField = nullptr;
        break;
    }
    return Reading::Outside;
}

// A line no block stands for: blank, a comment, or a directive or instruction that is dropped.
bool IsQuiet(std::string_view line) {
    if (line.empty() || line.front() == '#')
        return true;
    if (line.front() == 'n')
        return line == "nop";
    if (line.front() != '.')
        return false;
    return line == ".prologue" || line.starts_with(".line ") || line.starts_with(".locals ");
}

void ReadLines(FileTranslation& file, std::string_view text) {
    Reading state = Reading::Outside;
    SmaliLineReader lines(text);
    file.Quiet.Reserve(text.size() / 24 + 16);
    std::string_view line;
    while (lines.Next(line, file.LineNo)) {
        file.Quiet.Tell(IsQuiet(line));
        if (line.empty() || line.front() == '#')
            continue;
        switch (state) {
        case Reading::InMethod:
            if (!TranslateLine(file, line)) {
                EndBody(file, line);
                EndMethod(file);
                state = Reading::Outside;
            }
            break;
        case Reading::InAnnotation:
            AnnotationLine(file, line);
            if (IsEndOf(line, "annotation")) {
                EndAnnotation(file);
                state = Reading::Outside;
            }
            break;
        case Reading::Outside:
            state = Directive(file, line);
            break;
        }
        if (file.ErrCode != ecNone)
            break;
    }
    // A method whose end never came (the file ended, or an error ended it) keeps what it read, and
    // that is settled as at an end; its catch lines belong to no method. Where the file ended outside
    // a data table, all of it was read: its structure is checked against its graph as at an end.
    // (Inside an open table a second read would not give the table's lines back.)
    if (state == Reading::InMethod) {
        [[maybe_unused]] const bool inTable = file.Method && file.Method->MthAlayStep() != masNormal;
        if (file.Unsettled)
            FinishMethod(file, file.MethodDef);
        if (file.ErrCode == ecNone)
            SettleFlow(file);
    }
}

} // namespace

SmaliTranslation TranslateSmaliFile(std::string_view Text, const TranslationContext& Context) {
    SmaliTranslation result;
    if (!Context.Model) {
        result.Diagnostics.push_back({ecReadFailed, 0, GetDeCompErrMsg(ecReadFailed)});
        return result;
    }
    FileTranslation file(*Context.Model, Context.Requester);
    file.SmaliFileName = Context.SmaliFileName;
    file.Text = Text;
    {
        const TSerialObj::QuietChanges quiet;
        try {
            ReadLines(file, Text);
            EndMethodState(file);
            result.Code = std::move(file.CodeFile);
        } catch (...) {
            // Whatever failed, the file ends here as unreadable; what it mounted stays in the model.
            EndMethodState(file);
            file.ErrCode = ecReadFailed;
        }
    }
    if (result.Code)
        result.Code->NotifyChanged();
    Context.Model->NotifyChanged();
    result.Class = file.Class;
    result.Flow = file.Flow;
    result.SrcName = file.SrcName;
    if (file.ErrCode != ecNone)
        result.Diagnostics.push_back({file.ErrCode, file.LineNo, GetDeCompErrMsg(file.ErrCode)});
    return result;
}

// ---------------------------------------------------------------------------------------------------
// .src file names

namespace {

bool UsableFileName(std::string_view name) {
    // 255 bytes is the name limit of the usual Linux file systems.
    if (name.size() > 255 || name == "." || name == "..")
        return false;
    // "~" marks the made names below; a class name holding it takes the made form too, so that it
    // can never land on another class's made name.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F || c == '~')
            return false;
    // Text that is not valid UTF-8 would be shown, and stored, changed.
    return platform::UnicodeToAnsi(platform::AnsiToUnicode(name)) == name;
}

uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

UnicodeString SafeFileNameFor(std::string_view Name, std::string_view Extension) {
    AnsiString name(Name);
    name += Extension;
    if (!name.empty() && UsableFileName(name))
        return platform::AnsiToUnicode(name);
    // Keep a readable start made of plain characters, and make the name unique with a hash of the
    // whole name.
    AnsiString safe;
    for (unsigned char c : Name.substr(0, 200))
        safe += (c >= 0x21 && c < 0x7F && c != '/' && c != '\\') ? static_cast<char>(c) : '_';
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(Name)));
    safe += "~";
    safe += hash;
    safe += Extension;
    return platform::AnsiToUnicode(safe);
}

UnicodeString SrcFileNameFor(std::string_view FullName) {
    return SafeFileNameFor(FullName, ".src");
}

} // namespace kestrin
