#pragma once
// What the decompiler tests share: one worker that is never started, reading smali files written
// into a temporary APK folder on the test's own thread, and the .src files it writes read back; and
// one file's text translated on its own, for tests that change the tree it gives.

#include "TestSupport.h"

#include "code/CodePrinter.h"
#include "decompiler/unitSmaliDeCompiler.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrin::test {

inline std::string A(std::u16string_view text) {
    return platform::UnicodeToAnsi(text);
}

// The queue of a run as the driver sees it: only its root folder matters here, files are handed
// to DeCompileFile directly.
class FolderSource : public TSmaliFileSource {
public:
    explicit FolderSource(UnicodeString Root) : root_(std::move(Root)) {}
    UnicodeString FetchFile() override { return {}; }
    UnicodeString RootPath() const override { return root_; }

private:
    UnicodeString root_;
};

struct Report {
    uint32_t code;
    uint32_t line;
    std::string file;
    bool operator==(const Report&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << "{" << r.code << ", line " << r.line << ", " << r.file << "}";
}

// One worker that is never started, reading files below <temp>/apk into its own model and writing
// .src files into <temp>/src, on the test's thread.
class Driver {
public:
    Driver()
        : files_(platform::IncludeTrailingPathDelim(dir_.u16("apk"))), root_(MakeItem<TSmaliRoot>()),
          worker_(NewItem<TSmaliDeCompiler>()) {
        std::filesystem::create_directories(dir_.path() / "apk");
        std::filesystem::create_directories(dir_.path() / "src");
        worker_->SmaliRoot = root_.get();
        worker_->SrcRootPath = platform::IncludeTrailingPathDelim(dir_.u16("src"));
        worker_->FileEnumator = &files_;
        worker_->MainWND = &queue_;
    }
    ~Driver() {
        // Destroying a worker that never ran runs its body once: with no queue it reads nothing.
        worker_->FileEnumator = nullptr;
        worker_->MainWND = nullptr;
        worker_->Destroy();
        Reports();
        GlobalObjPool().ReturnChildObj(root_.get(), nullptr);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The full path of a file below the APK folder, as the queue would hand it out.
    UnicodeString Path(const std::string& relative) const {
        return files_.RootPath() + platform::AnsiToUnicode(relative);
    }
    std::string FullPath(const std::string& relative) const { return A(Path(relative)); }

    // Writes the file below the APK folder and reads it; the errors it reported.
    std::vector<Report> Read(const std::string& relative, std::string_view content) {
        const std::filesystem::path file = dir_.path() / "apk" / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return ReadPath(Path(relative));
    }
    std::vector<Report> ReadPath(std::u16string_view path) {
        worker_->DeCompileFile(path);
        return Reports();
    }

    // Runs the worker's loop on this thread over another queue; the errors it reported, and whether
    // it said it was done.
    std::vector<Report> RunOver(TSmaliFileSource& Source, bool& Finished) {
        worker_->FileEnumator = &Source;
        worker_->Run();
        worker_->FileEnumator = &files_;
        std::vector<Report> reports = Reports(&Finished);
        return reports;
    }
    void SetSrcRootPath(const UnicodeString& Path) { worker_->SrcRootPath = Path; }
    std::filesystem::path Folder() const { return dir_.path(); }

    TSmaliRoot* root() const { return root_.get(); }
    TSmaliSource* source() const { return root_->Source(); }
    TSmaliClass* Class(std::string_view fullName) const {
        TSmaliBase* found = root_->FindSmaliClass(fullName);
        return SameClassID(found, &TSmaliClass::Meta) ? static_cast<TSmaliClass*>(found) : nullptr;
    }

    std::set<std::string> SrcFiles() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "src"))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The .src file read back, as printed lines.
    // The lines of a written .src file as the reader chose to see them; by default everything it
    // keeps, as the code was always printed.
    std::vector<std::string> Printed(const std::string& srcName, const CodeView& view = CodeView::Full()) const {
        auto file = MakeItem<TCodeFile>();
        file->ReadFromFile(dir_.u16("src/" + srcName));
        TCodeDocument document;
        PrintCode(*file, document, nullptr, view);
        std::vector<std::string> texts;
        for (const TCodeLine& line : document.Lines)
            texts.push_back(A(line.Text));
        return texts;
    }
    ItemPtr<TCodeFile> LoadSrc(const std::string& srcName) const {
        auto file = MakeItem<TCodeFile>();
        file->ReadFromFile(dir_.u16("src/" + srcName));
        return file;
    }

private:
    std::vector<Report> Reports(bool* Finished = nullptr) {
        std::vector<Report> reports;
        platform::PostedMessage m;
        if (Finished)
            *Finished = false;
        while (queue_.Peek(m)) {
            if (Finished && m.Msg == WM_DECOMP_FINISHED) {
                EXPECT_FALSE(*Finished) << "said once, last";
                *Finished = true;
                continue;
            }
            EXPECT_EQ(m.Msg, WM_DECOMP_ERROR);
            auto* err = reinterpret_cast<TDeCompErr*>(m.WParam);
            reports.push_back({err->ErrCode, err->ErrLineNo, A(err->ErrFile)});
            err->Destroy();
        }
        return reports;
    }

    TempDir dir_;
    FolderSource files_;
    platform::MessageQueue queue_;
    ItemPtr<TSmaliRoot> root_;
    TSmaliDeCompiler* worker_;
};

template <class T> std::vector<T*> ChildrenOf(TDoubleDirLinkListItem* parent) {
    std::vector<T*> found;
    for (TDoubleDirLinkListItem* c = parent ? parent->First() : nullptr; c; c = c->Next())
        if (SameClassID(c, &T::Meta))
            found.push_back(static_cast<T*>(c));
    return found;
}

using Lines = std::vector<std::string>;

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line diff ("  " both, "- " expected only, "+ " printed only), so a failing sample shows where
// the translation went another way instead of two walls of text.
inline std::string LineDiff(const Lines& expected, const Lines& actual) {
    const size_t n = expected.size(), m = actual.size();
    std::vector<std::vector<size_t>> common(n + 1, std::vector<size_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] =
                expected[i] == actual[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::string diff;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && expected[i] == actual[j]) {
            diff += "  " + expected[i++] + "\n";
            ++j;
        } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
            diff += "+ " + actual[j++] + "\n";
        } else {
            diff += "- " + expected[i++] + "\n";
        }
    }
    return diff;
}

// A file's text translated into a model of its own; both go with it.
struct TranslatedText {
    ItemPtr<TSmaliRoot> root = MakeItem<TSmaliRoot>();
    SmaliTranslation result;
    explicit TranslatedText(std::string_view text) {
        TranslationContext context;
        context.Model = root.get();
        result = TranslateSmaliFile(text, context);
    }
    ~TranslatedText() {
        result.Code.reset();
        GlobalObjPool().ReturnChildObj(root.get(), nullptr);
    }
    TranslatedText(const TranslatedText&) = delete;
    TranslatedText& operator=(const TranslatedText&) = delete;
    TCodeBlock& Tree() const { return *TCodeBlock::AsCode(result.Code->First()); }
};

} // namespace kestrin::test
