// Feeds arbitrary bytes to the per-file driver as a smali file, then resolves and describes the
// model it built and prints the code file it wrote.

#include "app/AnalysisRun.h"
#include "code/unitCodeDataStruct.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "platform/System.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kestrin;

namespace {

std::string g_folder;
TSmaliRoot* g_root = nullptr;
TSmaliDeCompiler* g_worker = nullptr;

void Silent(std::u16string_view) {}

// The driver only needs the root of the relative paths.
class OneFolder : public TSmaliFileSource {
public:
    UnicodeString FetchFile() override { return {}; }
    UnicodeString RootPath() const override { return platform::AnsiToUnicode(g_folder + "/"); }
} g_source;

void Describe(TDoubleDirLinkListItem* node, TextLines& lines) {
    if (TSmaliBase* element = TSmaliBase::AsSmali(node))
        element->Output(lines);
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
        Describe(c, lines);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-fuzz-smali-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_folder = pattern;
    ::setenv("TMPDIR", g_folder.c_str(), 1);
    std::filesystem::create_directories(g_folder + "/src");
    platform::SetDebugChannelSink(&Silent);
    KestrinStartUp();
    g_root = NewItem<TSmaliRoot>();
    g_root->SetSrcRootPath(platform::AnsiToUnicode(g_folder + "/src/"));
    // Never resumed: it serves as the driver and as the requester of pooled objects.
    g_worker = NewItem<TSmaliDeCompiler>();
    g_worker->SmaliRoot = g_root;
    g_worker->SrcRootPath = g_root->SrcRootPath();
    g_worker->FileEnumator = &g_source;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string path = g_folder + "/input.smali";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    g_worker->DeCompileFile(platform::AnsiToUnicode(path));

    g_root->ResolveAllRef();
    TextLines lines;
    Describe(g_root, lines);
    for (const auto& entry : std::filesystem::directory_iterator(g_folder + "/src")) {
        auto code = MakeItem<TCodeFile>();
        code->ReadFromFile(platform::AnsiToUnicode(entry.path().string()));
        code->Output(lines);
    }
    // Each input starts from an empty model and an empty source folder.
    GlobalObjPool().ReturnChildObj(g_root, nullptr);
    g_root->Reset();
    g_root->SetSrcRootPath(platform::AnsiToUnicode(g_folder + "/src/"));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(g_folder + "/src", ec))
        std::filesystem::remove(entry.path(), ec);
    return 0;
}
