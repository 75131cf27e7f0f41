// Writes the seed corpus of the pack reader: packs built the way the serial tests build them.
// Usage: kestrin-fuzz-seeds <seed-folder>   (packs go to <seed-folder>/pack_reader/)

#include "serial/SamplePacks.h"

#include <filesystem>
#include <fstream>
#include <iostream>

using namespace kestrin;

namespace {

// Builds five small packs and writes each to its own file, in binary mode so that no byte is
// changed on the way. Three come from real objects, which are packed, saved and returned to the
// pool; the last two are assembled record by record with PackWriter. The target folder has to
// exist before the first save, as a file stream creates none.
void Save(const std::filesystem::path& dir, const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kestrin-fuzz-seeds <seed-folder>\n";
        return 1;
    }
    InitSerialUnit();
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "pack_reader";
    std::filesystem::create_directories(dir);

    TStoreList* tree = test::MakeMixedTree();
    Save(dir, "mixed-tree.pack", test::PackBytes(tree));
    GlobalObjPool().ReturnObj(tree, nullptr);

    TStringObj* s = test::MakeString(7, u"ab");
    Save(dir, "string.pack", test::PackBytes(s));
    GlobalObjPool().ReturnObj(s, nullptr);

    const std::filesystem::path embedded = std::filesystem::temp_directory_path() / "kestrin-seed-embedded.txt";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // object is packed.
    std::ofstream(embedded, std::ios::binary) << "embedded file content\n";
    auto* content = test::Take<TFileContent>();
    content->SetFileName(platform::AnsiToUnicode(embedded.string()));
    Save(dir, "file-content.pack", test::PackBytes(content));
    GlobalObjPool().ReturnObj(content, nullptr);
    std::filesystem::remove(embedded);

    test::PackWriter nested;
    // Forty objects open before any closes, from 1004 outermost to 1002 innermost. The explicit
    // length 4 keeps the zero bytes, at which the literal would otherwise end.
    for (int i = 0; i < 40; ++i)
        nested.Start(i % 2 ? 1002 : 1004).Record(TagSerialID, std::string("\x01\0\0\0", 4));
    for (int i = 0; i < 40; ++i)
        nested.End();
    Save(dir, "nested.pack", nested.bytes());

    Save(dir, "unknown-records.pack",
         test::PackWriter().Start(1004).Record(4242, "x").Start(9999).End().Start(1013).End().End().bytes());
    std::cout << "seeds written to " << dir.string() << "\n";
    return 0;
}
