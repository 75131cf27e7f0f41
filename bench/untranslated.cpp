// How much of the printed method code is smali left as text: translates every .smali file below a
// folder, prints each class, and counts the statement lines inside method bodies (every line that
// stands for smali lines or is untranslated text; braces, blank lines and method heads do not
// count). Prints the share that is text, then the text lines by their first word, most first.
//
// Usage: untranslated DIR [--top N]

#include "app/AnalysisRun.h"
#include "code/CodePrinter.h"
#include "code/unitCodeObjDef.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitClassIDDef.h"
#include "platform/File.h"
#include "platform/Path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestrin {
namespace {

bool InMethodBody(const TCodeBlock* block) {
    if (!block || block->ClassID() == ClassIDs::TCodeMethodDef)
        return false;
    for (const TDoubleDirLinkListItem* p = block->Parent(); p; p = p->Parent())
        if (p->ClassID() == ClassIDs::TCodeMethodDef)
            return true;
    return false;
}

struct Counts {
    long statements = 0;
    long text = 0;
    std::map<std::string, long> byWord;
};

void Count(const TCodeDocument& document, Counts& counts) {
    for (const TCodeLine& line : document.Lines) {
        if (!InMethodBody(line.Block))
            continue;
        const bool untranslated = line.Block->ClassID() == ClassIDs::TCodeUnDeCompDef;
        if (!untranslated && line.First == 0)
            continue;
        ++counts.statements;
        if (!untranslated)
            continue;
        ++counts.text;
        const std::string text = platform::UnicodeToAnsi(line.Text);
        const size_t start = text.find_first_not_of(' ');
        const size_t end = text.find(' ', start);
        ++counts.byWord[start == std::string::npos ? std::string() : text.substr(start, end - start)];
    }
}

} // namespace
} // namespace kestrin

int main(int argc, char** argv) {
    using namespace kestrin;
    if (argc < 2) {
        std::fputs("usage: untranslated DIR [--top N]\n", stderr);
        return 1;
    }
    size_t top = 30;
    if (argc == 4 && std::strcmp(argv[2], "--top") == 0)
        top = static_cast<size_t>(std::stoul(argv[3]));
    KestrinStartUp();
    auto root = MakeItem<TSmaliRoot>();
    Counts counts;
    std::string text;
    long files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (!entry.is_regular_file() || entry.path().extension() != ".smali")
            continue;
        if (!platform::ReadWholeFile(platform::PathFromNative(entry.path().string()), text))
            continue;
        TranslationContext context;
        context.Model = root.get();
        context.SmaliFileName = platform::PathFromNative(entry.path().string());
        SmaliTranslation result = TranslateSmaliFile(text, context);
        if (!result.Code)
            continue;
        TCodeDocument document;
        PrintCode(*result.Code, document);
        Count(document, counts);
        ++files;
    }
    std::printf("files %ld, method statements %ld, untranslated text %ld (%.2f %%)\n", files, counts.statements,
                counts.text, counts.statements ? 100.0 * static_cast<double>(counts.text) / counts.statements : 0.0);
    std::vector<std::pair<std::string, long>> words(counts.byWord.begin(), counts.byWord.end());
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < words.size() && i < top; ++i)
        std::printf("%10ld  %6.2f %%  %s\n", words[i].second,
                    counts.statements ? 100.0 * static_cast<double>(words[i].second) / counts.statements : 0.0,
                    words[i].first.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}
