#include "app/Export.h"

#include "app/Navigation.h"
#include "decompiler/unitSmaliDeCompiler_Driver.h"
#include "foundation/unitClassIDDef.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace kestrin {

std::vector<UnicodeString> ExportPathsOf(const std::vector<TSmaliClass*>& Classes) {
    std::vector<UnicodeString> paths;
    paths.reserve(Classes.size());
    std::unordered_map<UnicodeString, int> taken;
    for (TSmaliClass* cls : Classes) {
        std::vector<AnsiString> packages;
        for (TDoubleDirLinkListItem* up = cls->Parent(); up && up->ClassID() == ClassIDs::TSmaliPackage;
             up = up->Parent())
            packages.push_back(static_cast<TSmaliBase*>(up)->Caption());
        UnicodeString path;
        for (auto package = packages.rbegin(); package != packages.rend(); ++package)
            path += SafeFileNameFor(*package, "") + platform::PathDelim;
        const UnicodeString stem = path + SafeFileNameFor(cls->Caption(), "");
        UnicodeString file = SafeFileNameFor(cls->Caption(), ".java");
        path += file;
        // Two classes of one name (a duplicate, or two names made safe alike) get files of their own.
        for (int n = ++taken[path]; n > 1; n = ++taken[path])
            path = stem + u"~" + platform::AnsiToUnicode(std::to_string(n)) + u".java";
        paths.push_back(std::move(path));
    }
    return paths;
}

namespace {

// The folders of a file's relative path, made below Out one by one. A folder that is a link is not
// gone into: it may lead out of Out. Folders already made for an earlier file are not looked at
// again. 0 or the error number.
class FolderMaker {
public:
    explicit FolderMaker(UnicodeString Out) : out_(std::move(Out)) {}

    int Make(std::u16string_view Relative) {
        const size_t last = Relative.rfind(platform::PathDelim);
        if (last == std::u16string_view::npos)
            return 0;
        const UnicodeString parent(Relative.substr(0, last));
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (made_.count(parent))
                return 0;
        }
        UnicodeString folder = out_;
        for (size_t start = 0;;) {
            const size_t end = Relative.find(platform::PathDelim, start);
            if (end == std::u16string_view::npos)
                break;
            // Looked at without the trailing separator, which would lead through a link.
            folder += Relative.substr(start, end - start);
            if (platform::IsLink(folder))
                return ELOOP;
            if (!platform::DirectoryExists(folder) && !platform::CreateFolder(folder) &&
                !platform::DirectoryExists(folder))
                return errno != 0 ? errno : EIO;
            folder += platform::PathDelim;
            start = end + 1;
        }
        std::lock_guard<std::mutex> guard(lock_);
        made_.insert(parent);
        return 0;
    }

private:
    UnicodeString out_;
    std::mutex lock_;
    std::unordered_set<UnicodeString> made_;
};

std::string FileText(const TCodeDocument& Document, bool Lines) {
    std::string text;
    for (const TCodeLine& line : Document.Lines) {
        if (Lines)
            text += SmaliRangeText(line) + "\t";
        text += platform::UnicodeToAnsi(line.Text);
        text += '\n';
    }
    return text;
}

} // namespace

ExportResult ExportSources(TSmaliRoot& Root, const std::vector<TSmaliClass*>& Classes, std::u16string_view Out,
                           const ExportOptions& Options, const std::atomic<bool>& Stop,
                           const std::function<void(size_t Done, size_t Total)>& Progress) {
    ExportResult result;
    const UnicodeString out = platform::IncludeTrailingPathDelim(Out);
    if (!platform::DirectoryExists(out) && !platform::CreateFolder(out)) {
        result.Failed.emplace_back(UnicodeString(Out), errno != 0 ? errno : EIO);
        return result;
    }
    const std::vector<UnicodeString> paths = ExportPathsOf(Classes);
    FolderMaker folders(out);
    std::mutex lock;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    const auto work = [&] {
        for (size_t i = next++; i < Classes.size() && !Stop.load(); i = next++) {
            const UnicodeString file = out + paths[i];
            // A file that is a link is replaced, not written through: the rename puts the new file in
            // the link's place.
            int error = folders.Make(paths[i]);
            if (error == 0)
                error = platform::WriteWholeFile(
                    file, FileText(ClassSourceDocument(Root, *Classes[i], Options.View), Options.Lines));
            {
                std::lock_guard<std::mutex> guard(lock);
                if (error == 0)
                    ++result.Written;
                else
                    result.Failed.emplace_back(file, error);
            }
            const size_t count = ++done;
            if (Progress && (count % 64 == 0 || count == Classes.size()))
                Progress(count, Classes.size());
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < std::max(Options.Threads, 1); ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    result.Stopped = Stop.load() && done.load() < Classes.size();
    std::sort(result.Failed.begin(), result.Failed.end());
    return result;
}

} // namespace kestrin
