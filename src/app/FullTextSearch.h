#pragma once
// The full-text search of an analysis: every smali file below the analysed folder and every
// class's pseudo-source, looked through by a few threads, the hits handed over in a fixed order
// (the files as the run lists them, then the classes in tree order) as soon as each is done.

#include "app/TextSearch.h"
#include "app/unitFileEnumator.h"
#include "code/CodePrinter.h"
#include "smali/unitSmaliClasses.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

enum class SearchScope { Smali, Source, Both };

// One matching line of a smali file or of a class's pseudo-source.
struct FoundLine {
    size_t Line = 0;       // from 1, in the file or the pseudo-source
    AnsiString Text;       // UTF-8, without the line end
    size_t MatchStart = 0; // bytes into Text
    size_t MatchLength = 0;
};

// What is looked through: a smali file, or a class whose pseudo-source is printed for the search
// unless its text is given.
struct SearchUnit {
    UnicodeString SmaliFile; // the full path, for a smali file
    TSmaliClass* Class = nullptr;
    AnsiString ClassName; // the class's full name, for pseudo-source
    std::optional<std::string_view> Text;
};

// Every class below the source, in the class tree's order (in each package its subpackages, then
// its classes, by name); the classes of a model read a part at a time are all read first.
std::vector<TSmaliClass*> ClassesOf(TSmaliRoot& Root);

// Looks through the units with Threads threads (at least one) and calls Found on the calling thread
// for every unit with hits, in the units' order, as soon as it and those before it are done. Found
// returning false, or Stop becoming true, ends the search early. Root is needed for classes.
// False when the search ended early or an expression gave up on some line. When Printed is given,
// it gets (at each unit's index) the pseudo-source printed for the search.
bool SearchUnits(const std::vector<SearchUnit>& Units, const TextMatcher& Matcher, TSmaliRoot* Root,
                 const CodeView& View, int Threads, const std::atomic<bool>& Stop,
                 const std::function<bool(const SearchUnit& Unit, std::vector<FoundLine>& Lines)>& Found,
                 std::vector<std::string>* Printed = nullptr);

} // namespace kestrin
