// The decompile worker, the per-file driver, error records and file names.

#include "decompiler/unitSmaliDeCompiler.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"

#include <array>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TDeCompErr, 0)
KESTRIN_DEFINE_CLASS(TDeCompErrs, 0)
KESTRIN_DEFINE_CLASS(TDelayCode, 0)
KESTRIN_DEFINE_CLASS(TSmaliDeCompiler, 0)

AnsiString GetDeCompErrMsg(uint32_t ErrCode) {
    static constexpr std::array<const char*, 14> messages = {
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
    };
    return ErrCode < messages.size() ? messages[ErrCode] : "未知错误 ID";
}

int FindDirective(std::string_view Word) {
    static constexpr std::array<std::string_view, 26> directives = {
        ".class",     ".super",    ".source",     ".annotation", ".field", ".method", ".locals",
        ".prologue",  ".line",     ".implements", ".end",        "public", "private", "protected",
        "synthetic",  "interface", "constructor", "abstract",    "static", "final",   "enum",
        "annotation", "volatile",  "bridge",      "varargs",     "method",
    };
    for (size_t i = 0; i < directives.size(); ++i)
        if (directives[i] == Word)
            return static_cast<int>(i + 1);
    return 0;
}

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

UnicodeString SrcFileNameFor(std::string_view FullName) {
    AnsiString name(FullName);
    name += ".src";
    if (UsableFileName(name))
        return platform::AnsiToUnicode(name);
    // Keep a readable start made of plain characters, and make the name unique with a hash of the
    // whole class name.
    AnsiString safe;
    for (unsigned char c : FullName.substr(0, 200))
        safe += (c >= 0x21 && c < 0x7F && c != '/' && c != '\\') ? static_cast<char>(c) : '_';
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(FullName)));
    safe += "~";
    safe += hash;
    safe += ".src";
    return platform::AnsiToUnicode(safe);
}

// ---------------------------------------------------------------------------------------------------
// The worker

struct TSmaliDeCompiler::FileState {
    enum class Reading { Outside, InMethod, InAnnotation };

    UnicodeString path;
    uint32_t lineNo = 0;
    Reading state = Reading::Outside;
    TSmaliClass* cls = nullptr;
    TSmaliMethod* method = nullptr;
    ItemPtr<TCodeFile> codeFile;
    UnicodeString srcName;
    TCodeBlock* current = nullptr;
    // The definition of the method being read, for the delay codes applied at its end.
    TCodeMethodDef* methodDef = nullptr;
};

// The delay-code queue lives as long as the worker, so DeCompileFile also works outside Run.
TSmaliDeCompiler::TSmaliDeCompiler() : FDelayCodes(NewItem<TSerialObj>()) {}

TSmaliDeCompiler::~TSmaliDeCompiler() {
    FDelayCodes->Destroy();
}

void TSmaliDeCompiler::Run() {
    ErrCode = 0;
    DeCompileCount = 0;
    FDelayCodes->ClearItems(true);
    while (!StopRequested() && FileEnumator) {
        const UnicodeString path = FileEnumator->FetchFile();
        if (path.empty())
            break;
        DeCompileFile(path);
    }
    FDelayCodes->ClearItems(true);
    if (MainWND)
        MainWND->PostMessage(WM_DECOMP_FINISHED, 0, RunTag);
}

void TSmaliDeCompiler::ReportError(const FileState& file) {
    auto* err = NewItem<TDeCompErr>();
    err->ErrCode = ErrCode;
    err->ErrLineNo = file.lineNo;
    err->ErrFile = file.path;
    if (MainWND)
        MainWND->PostMessage(WM_DECOMP_ERROR, reinterpret_cast<uintptr_t>(err), RunTag);
    else
        err->Destroy();
}

namespace {

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool ReadWholeFile(std::u16string_view path, AnsiString& content) {
    platform::File file;
    if (!file.Open(path, platform::FileMode::OpenRead))
        return false;
    const int64_t size = file.Size();
    if (size < 0)
        return false;
    content.resize(static_cast<size_t>(size));
    const int64_t got = file.Read(content.data(), content.size());
    if (got < 0)
        return false;
    content.resize(static_cast<size_t>(got));
    return true;
}

} // namespace

void TSmaliDeCompiler::DeCompileFile(std::u16string_view path) {
    ErrCode = 0;
    FileState file;
    file.path = path;
    try {
        AnsiString content;
        if (!ReadWholeFile(path, content))
            throw std::runtime_error("the file cannot be read");
        const std::string_view text = content;
        size_t pos = 0;
        // Line feeds end lines; a carriage return before one belongs to the line end.
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ++file.lineNo;
            line = TrimView(line);
            if (line.empty() || line.front() == '#')
                continue;
            switch (file.state) {
            case FileState::Reading::InMethod:
                if (!TranslateLine(file.cls, file.method, file.current, line)) {
                    ApplyDelayCodes(file.methodDef);
                    file.methodDef = nullptr;
                    file.state = FileState::Reading::Outside;
                    while (file.current && !SameClassID(file.current, &TCodeClassDef::Meta) && file.current->Parent())
                        file.current = TCodeBlock::AsCode(file.current->Parent());
                }
                break;
            case FileState::Reading::InAnnotation: {
                const size_t space = line.find(' ');
                if (space != std::string_view::npos && line.substr(0, space) == ".end" &&
                    line.substr(space + 1) == "annotation")
                    file.state = FileState::Reading::Outside;
                break;
            }
            case FileState::Reading::Outside:
                HandleDirective(file, line);
                break;
            }
            if (ErrCode != 0) {
                ReportError(file);
                break;
            }
        }
        // Delay codes of a method whose end never came belong to no method of the next file.
        DropDelayCodes();
        EndMethodState(file);
        if (file.codeFile && !file.srcName.empty())
            file.codeFile->WriteToFile(SrcRootPath + file.srcName, false);
    } catch (...) {
        ErrCode = 3;
        ReportError(file);
        DropDelayCodes();
        EndMethodState(file);
    }
}

void TSmaliDeCompiler::HandleDirective(FileState& file, std::string_view line) {
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    AnsiString rest(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
    switch (FindDirective(word)) {
    case 1: { // .class
        if (file.cls) {
            ErrCode = 4;
            return;
        }
        auto* cls = GlobalObjPool().GetObj<TSmaliClass>(this);
        const UnicodeString root = FileEnumator ? FileEnumator->RootPath() : UnicodeString();
        file.path.erase(0, std::min(root.size(), file.path.size()));
        cls->SetSmaliFileName(file.path);
        file.cls = cls;
        TSmaliPackage* package = ClassHeader(cls, std::move(rest));
        file.codeFile = MakeItem<TCodeFile>();
        cls->SetDeCompileFileName(SrcFileNameFor(cls->FullName()));
        file.srcName = cls->DeCompileFileName();
        auto* classDef = GlobalObjPool().GetObj<TCodeClassDef>(this);
        file.codeFile->AddObj(classDef);
        classDef->SetPackageName(package ? package->FullName() : AnsiString());
        classDef->SetCodeClassName(cls->SmaliClassName());
        classDef->SetCodeBlockVisible(cls->Visible());
        classDef->SetCodeBlockSpecifierSet(cls->Specifiers());
        file.current = classDef;
        break;
    }
    case 2: // .super
        if (!file.cls) {
            ErrCode = 8;
            return;
        }
        file.cls->SetSuperClassName(DescriptorToTypeName(rest));
        if (SameClassID(file.current, &TCodeClassDef::Meta))
            static_cast<TCodeClassDef*>(file.current)->SetSuperClassName(file.cls->SuperClassName());
        break;
    case 3: // .source
        if (!file.cls) {
            ErrCode = 8;
            return;
        }
        file.cls->SetSourceFileName(platform::AnsiToUnicode(rest));
        break;
    case 4: // .annotation
        Annotation(file.cls, std::move(rest));
        file.state = FileState::Reading::InAnnotation;
        break;
    case 5: // .field
        if (!file.cls) {
            ErrCode = 8;
            return;
        }
        Field(file.cls, std::move(rest), file.current);
        break;
    case 6: // .method
        file.method = MethodHeader(file.cls, std::move(rest), file.current);
        file.methodDef =
            SameClassID(file.current, &TCodeMethodDef::Meta) ? static_cast<TCodeMethodDef*>(file.current) : nullptr;
        file.state = FileState::Reading::InMethod;
        break;
    case 10: { // .implements
        if (!file.cls) {
            ErrCode = 8;
            return;
        }
        auto* impl = GlobalObjPool().GetObj<TSmaliImplement>(this);
        const AnsiString name = DescriptorToTypeName(rest);
        impl->SetImplClass(name);
        file.cls->AddObj(impl);
        if (SameClassID(file.current, &TCodeClassDef::Meta))
            static_cast<TCodeClassDef*>(file.current)->SetImplIntfName(name);
        break;
    }
    default:
        break;
    }
}

void TSmaliDeCompiler::EndMethodState(FileState& file) {
    // A table left open points into the code tree, which goes with the file.
    if (file.method) {
        file.method->SetMthAlayStep(masNormal);
        file.method->SetData(nullptr);
    }
}

void TSmaliDeCompiler::DropDelayCodes() {
    FDelayCodes->ClearItems(true);
}

} // namespace kestrin
