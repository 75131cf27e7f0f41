#pragma once
// Writing every class's pseudo-source as a file: OUT/<package folders>/<Class>.java in UTF-8, each
// written in one step, every name made safe so that nothing lands outside OUT.

#include "code/CodePrinter.h"
#include "smali/unitSmaliClasses.h"

#include <atomic>
#include <functional>
#include <vector>

namespace kestrin {

struct ExportOptions {
    CodeView View;
    // Each line after the smali lines it stands for and a tab, as `show --lines` prints it.
    bool Lines = false;
    int Threads = 1;
};

struct ExportResult {
    size_t Written = 0;
    // Files that could not be written, with the error number.
    std::vector<std::pair<UnicodeString, int>> Failed;
    bool Stopped = false;
};

// The files the classes go to below the export folder (relative, joined with the platform's
// separator), in the classes' order: package folders from the class's packages, the class's own
// name with ".java", each made safe as translated files' names are; a second class of the same
// name gets "~2" before the extension, and so on.
std::vector<UnicodeString> ExportPathsOf(const std::vector<TSmaliClass*>& Classes);

// Exports the classes below Out (created when missing). Progress is called now and then, from any
// of the threads, with how many classes are done.
ExportResult ExportSources(TSmaliRoot& Root, const std::vector<TSmaliClass*>& Classes, std::u16string_view Out,
                           const ExportOptions& Options, const std::atomic<bool>& Stop,
                           const std::function<void(size_t Done, size_t Total)>& Progress);

} // namespace kestrin
