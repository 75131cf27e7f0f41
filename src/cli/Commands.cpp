#include "cli/Commands.h"

#include "app/Export.h"
#include "app/FullTextSearch.h"
#include "app/Navigation.h"
#include "app/SourceTextCache.h"
#include "app/unitFileEnumator.h"
#include "cli/CliRun.h"
#include "foundation/Format.h"
#include "foundation/unitObjPool.h"
#include "foundation/unitWinAPI.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "serial/PackDump.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::cli {

namespace {

// The arguments of a command: positional ones in order, flags by name with their values.
struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> flags;
    bool help = false;

    bool Has(const char* flag) const {
        for (const auto& [name, value] : flags)
            if (name == flag)
                return true;
        return false;
    }
    std::optional<std::string> Value(const char* flag) const {
        for (const auto& [name, value] : flags)
            if (name == flag)
                return value;
        return std::nullopt;
    }
};

// More workers than this only wait on each other and on the disk.
constexpr int kMaxThreads = 256;

// The --threads value, Default when it is not given; nothing, after saying why, when it is not a whole
// number from 1 to Max ("2x" or "1.5" are typing errors, not 2 and 1).
std::optional<int> ThreadsOf(const Arguments& args, int Default, int Max) {
    const std::optional<std::string> given = args.Value("--threads");
    if (!given)
        return Default;
    int threads = 0;
    const char* end = given->data() + given->size();
    const auto [stop, error] = std::from_chars(given->data(), end, threads);
    if (error == std::errc() && stop == end && threads >= 1 && threads <= Max)
        return threads;
    std::fprintf(stderr, "kestrin-cli: --threads needs a number from 1 to %d, not '%s'\n", Max, given->c_str());
    return std::nullopt;
}

// Flags listed in withValue take the next argument as their value. False on an unknown flag or a
// missing value.
bool Parse(int argc, char** argv, const std::vector<std::string>& known, const std::vector<std::string>& withValue,
           Arguments& args) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            args.help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            args.positional.push_back(arg);
            continue;
        }
        const bool takesValue = std::find(withValue.begin(), withValue.end(), arg) != withValue.end();
        if (!takesValue && std::find(known.begin(), known.end(), arg) == known.end()) {
            std::fprintf(stderr, "kestrin-cli: unknown option '%s'\n", arg.c_str());
            return false;
        }
        if (takesValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kestrin-cli: option '%s' needs a value\n", arg.c_str());
                return false;
            }
            args.flags.emplace_back(arg, argv[++i]);
        } else {
            args.flags.emplace_back(arg, std::string());
        }
    }
    return true;
}

// Ends the process once a command's results are out. The model of a whole application would be
// freed object by object, which only costs time when the process ends anyway.
[[noreturn]] void Finish(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

int Usage(const char* text, bool asked) {
    std::fputs(text, asked ? stdout : stderr);
    return asked ? 0 : 1;
}

// The folder must exist and be listable; otherwise the command ends with exit code 2.
bool FolderReadable(const std::string& folder) {
    std::vector<platform::DirEntry> entries;
    if (platform::ListDirectory(platform::PathFromNative(folder), entries))
        return true;
    std::fprintf(stderr, "kestrin-cli: cannot read folder %s\n", folder.c_str());
    return false;
}

// The commands that query the model use the folder's saved analysis, brought up to date, unless
// --fresh asks for a whole run (--load, which once asked for the saved analysis, is still taken).
bool UsesSaved(const Arguments& args) {
    return !args.Has("--fresh");
}

// Runs the analysis quietly, for the commands that query the model. A saved analysis that had to be
// brought up to date is saved again, so that the next command finds it so; when that cannot be
// written, the next command brings it up to date again.
bool Analyse(CliRun& run, const std::string& folder) {
    if (!run.Run(platform::PathFromNative(folder), 0)) {
        std::fputs("kestrin-cli: interrupted\n", stderr);
        return false;
    }
    AnalysisRun& analysis = run.Analysis();
    if (!analysis.LoadedFrom().empty() && analysis.Root()->Modifyed())
        analysis.Save();
    return true;
}

TSmaliBase* LookUp(TSmaliRoot* root, std::string_view path) {
    const AnsiString text = PathBoxText(path);
    if (text.empty())
        return nullptr;
    const TSearchResult found = root->Search(text, stAll, {});
    return found.empty() ? nullptr : found.front();
}

// For the commands about one element: analyses DIR and finds the element at PATH (the first and
// second positional arguments). 0 with the element, otherwise the command's exit code.
int AnalyseAndLookUp(const Arguments& args, CliRun& run, TSmaliBase*& element) {
    if (!FolderReadable(args.positional[0]))
        return 2;
    if (!Analyse(run, args.positional[0]))
        return 130;
    element = LookUp(run.Analysis().Root(), args.positional[1]);
    if (!element) {
        std::fprintf(stderr, "kestrin-cli: %s not found\n", args.positional[1].c_str());
        return 1;
    }
    return 0;
}

// For the commands that ask about a few elements: Ask runs on the saved analysis of DIR read a part
// at a time when the command may use it and it is current, so that only what the question reaches is
// read; otherwise, or when a part it reached could not be read as saved, on the analysis Analyse
// makes (Ask then runs again, its earlier answers dropped). A question that reads every class is
// asked of the whole analysis at once (Partly false). 0, or the command's exit code.
int AskModel(const Arguments& args, CliRun& run, bool Partly, const std::function<void(TSmaliRoot*)>& Ask) {
    const std::string& folder = args.positional[0];
    if (!FolderReadable(folder))
        return 2;
    if (Partly && UsesSaved(args) && run.Analysis().OpenSavedPartly(platform::PathFromNative(folder))) {
        Ask(run.Analysis().Root());
        if (!run.Analysis().Root()->PartsDamaged())
            return 0;
    }
    if (!Analyse(run, folder))
        return 130;
    Ask(run.Analysis().Root());
    return 0;
}

// What the commands that query the model say of the saved analysis they use.
#define KESTRIN_SAVED_ANALYSIS_HELP                                                                                    \
    "The saved analysis of DIR (kestrin-cli analyze --save, or the window's save) is used when there is\n"             \
    "one, after the smali files that changed, appeared or went since it was saved have been parsed and\n"              \
    "it has been saved again; --fresh analyses DIR whole instead, and so does a DIR without one.\n"

const char kAnalyzeUsage[] =
    "Usage: kestrin-cli analyze DIR [--threads N] [--load] [--save]\n"
    "\n"
    "Analyses the folder APKTool decoded an application into: every .smali file below DIR is parsed\n"
    "and translated. Standard output: the output pane's lines at the end of the run (that no error\n"
    "occurred and the counts, or three lines per error and the total). Standard error: when the run\n"
    "started and ended, the counts, and a progress bar on a terminal.\n"
    "\n"
    "  --threads N   number of worker threads (default: processor cores + 1)\n"
    "  --load        load the saved analysis of DIR instead, when there is one, after parsing the\n"
    "                smali files that changed, appeared or went since it was saved\n"
    "  --save        save the analysis afterwards\n"
    "\n"
    "Exit codes: 0 done, 1 bad usage, 2 DIR missing or unreadable, 3 finished with file errors,\n"
    "4 the analysis could not be saved (the saved analysis is left as it was).\n";

const char kShowUsage[] =
    "Usage: kestrin-cli show DIR PATH [--fresh] [--lines] [--directives] [--registers] [--java]\n"
    "\n"
    "Prints what the description pane shows for the element at PATH (a dotted or slashed path such\n"
    "as com.example.MainActivity): the class's description and, when it was translated, an empty line\n"
    "and its pseudo-source. A member shows its class; a package its own description.\n"
    "\n" KESTRIN_SAVED_ANALYSIS_HELP "\n"
    "--lines puts before each line the smali lines it stands for and a tab: 12-14, 12 for one line,\n"
    "- for a line that stands for none (descriptions, braces, blank lines).\n"
    "\n"
    "--directives prints the debug directives (.param, .local, .end local, .restart local) and the\n"
    "annotations inside methods as text where they stand, and no annotations above declarations,\n"
    "generic types or throws clauses.\n"
    "\n"
    "--registers prints registers as written (v0, p1; parameters P1 in a method's head), not by the\n"
    "names debug information gives them.\n"
    "\n"
    "--java prints the class as Java in place of the pseudo-source: variables with their types and\n"
    "names, expressions, imports and short type names (printed from the smali file, which must be the\n"
    "one the analysis read).\n"
    "\n"
    "Exit codes: 0 done, 1 bad usage or PATH not found, 2 DIR missing or unreadable.\n";

const char kSearchUsage[] =
    "Usage: kestrin-cli search DIR PATH [--kind all|class|field|method|param|result] [--params TEXT] [--fresh]\n"
    "\n"
    "Searches the analysis of DIR and prints one line per result: '<caption> [<kind>]', a tab, and the\n"
    "element's full name. For --kind method, PATH is class/method and --params the parameter types\n"
    "joined with ',' (empty for none); for --kind result, PATH is a return type.\n"
    "\n" KESTRIN_SAVED_ANALYSIS_HELP "\n"
    "Exit codes: 0 done, 1 bad usage or nothing found, 2 DIR missing or unreadable.\n";

const char kFollowUsage[] =
    "Usage: kestrin-cli follow DIR PATH --inherit|--type|--invoke|--field [--fresh]\n"
    "\n"
    "Follows the references to the element at PATH in the analysis of DIR: --inherit the subclass tree\n"
    "of a class, --type the uses of a class as a type, --invoke the callers of a method, --field the\n"
    "methods that read or write a field. Prints the element's caption, then one line per node,\n"
    "'<caption> [<kind>]', two spaces deeper per level; a field's readers and writers end with a tab\n"
    "and 'read' or 'write'.\n"
    "\n" KESTRIN_SAVED_ANALYSIS_HELP "\n"
    "Exit codes: 0 done, 1 bad usage or no result, 2 DIR missing or unreadable.\n";

const char kDumpPackUsage[] =
    "Usage: kestrin-cli dump-pack FILE\n"
    "\n"
    "Shows the structure of a file Kestrin wrote (a saved analysis, translated source or the\n"
    "configuration) without loading it: one line per object with its class identifier and class name\n"
    "(? when unknown), and one line per field record with its tag, length and value. Values show as\n"
    "u\"...\" (UTF-16 text), \"...\" (8-bit text) or hex, cut to 80 characters. Damaged or foreign files\n"
    "are shown up to the first fault, followed by a line 'damaged at byte N: reason'.\n"
    "\n"
    "Exit codes: 0 done, 1 bad usage or damaged file, 2 file unreadable.\n";

} // namespace

int RunAnalyze(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, {"--load", "--save"}, {"--threads"}, args) || args.help || args.positional.size() != 1)
        return Usage(kAnalyzeUsage, args.help);
    // No count given (0) lets the run choose.
    const std::optional<int> threads = ThreadsOf(args, 0, kMaxThreads);
    if (!threads)
        return 1;
    const std::string& folder = args.positional[0];
    if (!FolderReadable(folder))
        return 2;
    CliRun::CatchInterrupt();
    CliRun run(args.Has("--load"), true);
    if (!run.Run(platform::PathFromNative(folder), *threads)) {
        std::fputs("kestrin-cli: interrupted\n", stderr);
        return 130;
    }
    for (const UnicodeString& line : run.Analysis().OutputLines())
        PrintOut(line);
    PrintErr(run.Analysis().StatisticsLine());
    if (args.Has("--save")) {
        const AnalysisRun::SaveResult saved = run.Analysis().Save();
        if (saved.Error != 0) {
            PrintErr(u"kestrin-cli: cannot save the analysis to " + platform::DisplayPath(saved.File) + u": " +
                     platform::ErrorText(saved.Error));
            Finish(4);
        }
    }
    Finish(run.Analysis().ErrorCount() > 0 ? 3 : 0);
}

int RunShow(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, {"--load", "--fresh", "--lines", "--directives", "--registers", "--java"}, {}, args) ||
        args.help || args.positional.size() != 2)
        return Usage(kShowUsage, args.help);
    CliRun run(UsesSaved(args), false);
    TCodeDocument document;
    bool found = false;
    const int code = AskModel(args, run, true, [&](TSmaliRoot* root) {
        document = {};
        TSmaliBase* element = LookUp(root, args.positional[1]);
        found = element != nullptr;
        if (!element)
            return;
        // A member shows its class, as selecting it in the class tree does.
        if (TSmaliClass* cls = DescribedClassOf(element)) {
            CodeView view;
            view.Directives = args.Has("--directives");
            view.Registers = args.Has("--registers");
            view.Java = args.Has("--java");
            document = DescribeClassDocument(*root, *cls, view);
        } else {
            TextLines lines;
            element->Output(lines);
            for (const UnicodeString& line : lines.Texts())
                document.AddText(line);
        }
    });
    if (code)
        return code;
    if (!found) {
        std::fprintf(stderr, "kestrin-cli: %s not found\n", args.positional[1].c_str());
        return 1;
    }
    const bool ranges = args.Has("--lines");
    for (const TCodeLine& line : document.Lines)
        PrintOut(ranges ? platform::AnsiToUnicode(SmaliRangeText(line)) + u"\t" + line.Text : line.Text);
    Finish(0);
}

int RunSearch(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, {"--load", "--fresh"}, {"--kind", "--params"}, args) || args.help ||
        args.positional.size() != 2)
        return Usage(kSearchUsage, args.help);
    TSearchType kind = stAll;
    const std::string kindName = args.Value("--kind").value_or("all");
    const std::pair<const char*, TSearchType> kinds[] = {{"all", stAll},           {"class", stClass},
                                                         {"field", stField},       {"method", stMethod},
                                                         {"param", stMethodParam}, {"result", stMethodResult}};
    bool known = false;
    for (const auto& [name, value] : kinds)
        if (kindName == name) {
            kind = value;
            known = true;
        }
    if (!known)
        return Usage(kSearchUsage, false);
    CliRun run(UsesSaved(args), false);
    AnsiString path = kind == stMethodResult ? AnsiString(args.positional[1]) : PathBoxText(args.positional[1]);
    if (kind == stMethod) {
        // "class/method": the last "/" separates the method; the class may be written with "/" too.
        const AnsiString given(args.positional[1]);
        const size_t slash = given.rfind('/');
        path = slash == AnsiString::npos ? given : PathBoxText(given.substr(0, slash)) + given.substr(slash);
    }
    TSearchResult found;
    if (const int code = AskModel(args, run, kind != stMethodResult, [&](TSmaliRoot* root) {
            found = root->Search(path, kind, args.Value("--params").value_or(""));
        }))
        return code;
    for (TSmaliBase* element : found)
        PrintOut(ElementText(*element) + u"\t" + platform::AnsiToUnicode(element->FullName()));
    Finish(found.empty() ? 1 : 0);
}

namespace {

// A follow's nodes as Follow's tree holds them.
void FollowLinesOf(TStringObj* node, int depth, std::vector<TSmaliRoot::FollowLine>& lines) {
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next()) {
        auto* child = static_cast<TStringObj*>(c);
        const auto* element = static_cast<const TSmaliBase*>(child->Data());
        TSmaliRoot::FollowLine line;
        line.Depth = depth;
        line.Caption = element->Caption();
        line.Kind = element->GetKindName();
        line.Mark = child->Str() == TSmaliRoot::FollowWriteMark  ? TSmaliRoot::FollowWriteMark
                    : child->Str() == TSmaliRoot::FollowReadMark ? TSmaliRoot::FollowReadMark
                                                                 : std::u16string_view();
        lines.push_back(std::move(line));
        FollowLinesOf(child, depth + 1, lines);
    }
}

// The followed element's caption, then one line per node, two spaces deeper per level; a field's
// readers and writers are marked after a tab. Exit code 1 for no node.
int PrintFollow(const TSmaliBase& element, const std::vector<TSmaliRoot::FollowLine>& lines) {
    if (lines.empty()) {
        PrintErr(u"没有跟踪到结果");
        return 1;
    }
    PrintOut(platform::AnsiToUnicode(element.Caption()));
    for (const TSmaliRoot::FollowLine& line : lines) {
        UnicodeString text =
            UnicodeString(2 * static_cast<size_t>(line.Depth), u' ') +
            Format(u"%s [%s]", {platform::AnsiToUnicode(line.Caption), platform::AnsiToUnicode(line.Kind)});
        if (!line.Mark.empty())
            text += line.Mark == TSmaliRoot::FollowWriteMark ? u"\twrite" : u"\tread";
        PrintOut(text);
    }
    return 0;
}

} // namespace

int RunFollow(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, {"--load", "--fresh", "--inherit", "--type", "--invoke", "--field"}, {}, args) ||
        args.help || args.positional.size() != 2)
        return Usage(kFollowUsage, args.help);
    const int kinds = args.Has("--inherit") + args.Has("--type") + args.Has("--invoke") + args.Has("--field");
    if (kinds != 1)
        return Usage(kFollowUsage, false);
    const TReferenceType type = args.Has("--inherit") ? rtInherite
                                : args.Has("--type")  ? rtTypeDefine
                                : args.Has("--field") ? rtSetValue
                                                      : rtInvoke;
    CliRun run(UsesSaved(args), false);
    const std::string& folder = args.positional[0];
    if (!FolderReadable(folder))
        return 2;
    std::vector<TSmaliRoot::FollowLine> lines;
    // A current saved analysis answers from its follow index, reading only the followed element's
    // class; without one, the whole analysis is made and followed.
    if (UsesSaved(args) && run.Analysis().OpenSavedPartly(platform::PathFromNative(folder))) {
        TSmaliRoot* root = run.Analysis().Root();
        TSmaliBase* element = LookUp(root, args.positional[1]);
        if (!root->PartsDamaged()) {
            if (!element) {
                std::fprintf(stderr, "kestrin-cli: %s not found\n", args.positional[1].c_str());
                return 1;
            }
            if (root->FollowFromIndex(element, type, lines))
                Finish(PrintFollow(*element, lines));
        }
    }
    TSmaliBase* element = nullptr;
    if (const int code = AnalyseAndLookUp(args, run, element))
        return code;
    TSmaliRoot* root = run.Analysis().Root();
    TStringObj* result = root->Follow(element, type);
    lines.clear();
    if (result)
        FollowLinesOf(result, 1, lines);
    GlobalObjPool().ReturnObj(result, nullptr);
    Finish(PrintFollow(*element, lines));
}

// ---------------------------------------------------------------------------------------------------
// grep

namespace {

const char kGrepUsage[] =
    "Usage: kestrin-cli grep DIR PATTERN [--regex] [--ignore-case] [--in smali|source|both] [--java]\n"
    "                        [--fresh] [--threads N]\n"
    "\n"
    "Finds PATTERN, a text (or with --regex a regular expression in PCRE2's syntax), in the .smali\n"
    "files below DIR and in every class's pseudo-source, and prints each line that holds it as\n"
    "'<file>:<line>:<text>': <file> is the smali file's path relative to DIR, or '<class>.java' for a\n"
    "line of a class's pseudo-source (numbered as export writes the file). A match never spans lines.\n"
    "The smali files come first, in the order an analysis lists them, then the classes in tree order.\n"
    "\n"
    "  --regex         PATTERN is a regular expression (^ and $ match at each line's start and end)\n"
    "  --ignore-case   letters match in either case\n"
    "  --in WHERE      smali, source or both (the default)\n"
    "  --java          the source searched is the classes' Java, as show --java prints it\n"
    "  --fresh         analyse DIR whole for the pseudo-source, rather than take it from the saved\n"
    "                  analysis of DIR (brought up to date when a smali file changed); the smali\n"
    "                  files alone need neither\n"
    "  --threads N     threads that search (default: processor cores)\n"
    "\n"
    "Exit codes: 0 a line matched, 1 no line matched, 2 bad usage, DIR missing or unreadable, or\n"
    "PATTERN not a valid expression (the reason on standard error).\n";

void PrintHit(std::string_view File, const FoundLine& Line) {
    std::string text;
    text.reserve(File.size() + Line.Text.size() + 16);
    text.append(File).append(":").append(std::to_string(Line.Line)).append(":").append(Line.Text).append("\n");
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

int RunGrep(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, {"--load", "--fresh", "--regex", "--ignore-case", "--java"}, {"--in", "--threads"}, args) ||
        args.help || args.positional.size() != 2) {
        Usage(kGrepUsage, args.help);
        return args.help ? 0 : 2;
    }
    const std::string where = args.Value("--in").value_or("both");
    if (where != "smali" && where != "source" && where != "both") {
        std::fprintf(stderr, "kestrin-cli: --in takes smali, source or both, not '%s'\n", where.c_str());
        return 2;
    }
    const std::optional<int> threads = ThreadsOf(args, GetProcessorCount(), kMaxThreads);
    if (!threads)
        return 2;
    std::string reason;
    const std::optional<TextMatcher> matcher =
        TextMatcher::Compile({args.positional[1], args.Has("--regex"), args.Has("--ignore-case")}, &reason);
    if (!matcher) {
        std::fprintf(stderr, "kestrin-cli: pattern '%s': %s\n", args.positional[1].c_str(), reason.c_str());
        return 2;
    }
    const std::string& folder = args.positional[0];
    if (!FolderReadable(folder))
        return 2;

    const UnicodeString folderPath = platform::PathFromNative(folder);
    const std::vector<UnicodeString> smaliFiles = SmaliFilesBelow(folderPath);
    CodeView view;
    view.Java = args.Has("--java");
    // With a saved analysis of the smali files as they are, the pseudo-source is read from its text
    // cache, and the analysis itself is not even loaded. Telling that (every smali file's size and
    // time against those recorded) is done while the smali files are searched.
    std::future<std::optional<SourceTextCache>> cached;
    if (where != "smali" && UsesSaved(args))
        cached = std::async(std::launch::async, [&]() -> std::optional<SourceTextCache> {
            ItemPtr<TSmaliRoot> unused;
            const UnicodeString saved = AnalysisRun::FindSavedAnalysis(platform::CanonicalPath(folderPath), unused);
            if (saved.empty() || !AnalysisRun::SavedAnalysisIsCurrent(saved, folderPath, smaliFiles))
                return std::nullopt;
            return SourceTextCache::Load(saved, view);
        });

    // The smali files' names relative to the folder the run lists them from.
    auto lister = MakeItem<TFileEnumator>();
    lister->SetRootPath(folderPath);
    const UnicodeString prefix = lister->RootPath();
    bool matched = false;
    const std::atomic<bool> stop{false};
    const auto print = [&](const SearchUnit& unit, std::vector<FoundLine>& lines) {
        matched = true;
        std::string file;
        if (unit.SmaliFile.empty()) {
            file = unit.ClassName + ".java";
        } else {
            std::u16string_view path = unit.SmaliFile;
            if (path.starts_with(prefix))
                path.remove_prefix(prefix.size());
            file = platform::NativePath(path);
        }
        for (const FoundLine& line : lines)
            PrintHit(file, line);
        // A file's lines go out as soon as they are found, also into a pipe: the first ones are
        // what a reader waits for.
        if (!lines.empty())
            std::fflush(stdout);
        return true;
    };
    if (where != "source") {
        std::vector<SearchUnit> units;
        for (const UnicodeString& file : smaliFiles)
            units.push_back(SearchUnit{file, nullptr, {}, std::nullopt});
        SearchUnits(units, *matcher, nullptr, view, *threads, stop, print);
    }
    if (where == "smali")
        Finish(matched ? 0 : 1);

    std::optional<SourceTextCache> cache = cached.valid() ? cached.get() : std::nullopt;
    std::vector<SearchUnit> units;
    CliRun run(UsesSaved(args), false);
    TSmaliRoot* root = nullptr;
    bool makeCache = false;
    if (cache) {
        for (const auto& [name, text] : cache->Texts())
            units.push_back(SearchUnit{{}, nullptr, AnsiString(name), text});
    } else {
        // Without a cache that fits, every class is printed, and with a saved analysis the text is
        // kept beside it for the next search.
        if (!Analyse(run, folder))
            return 130;
        root = run.Analysis().Root();
        for (TSmaliClass* cls : ClassesOf(*root))
            units.push_back(SearchUnit{{}, cls, cls->FullName(), std::nullopt});
        makeCache = !run.Analysis().SavedAnalysisOfModel().empty();
    }
    std::vector<std::string> printed;
    SearchUnits(units, *matcher, root, view, *threads, stop, print, makeCache ? &printed : nullptr);
    if (makeCache) {
        std::vector<std::pair<AnsiString, std::string_view>> texts;
        for (size_t i = 0; i < units.size(); ++i)
            texts.emplace_back(units[i].ClassName, printed[i]);
        // A cache that cannot be written only means the next search prints again.
        SourceTextCache::Save(run.Analysis().SavedAnalysisOfModel(), view, texts);
    }
    Finish(matched ? 0 : 1);
}

// ---------------------------------------------------------------------------------------------------
// export

namespace {

const char kExportUsage[] =
    "Usage: kestrin-cli export DIR OUT [--fresh] [--lines] [--directives] [--registers] [--java]\n"
    "                          [--threads N]\n"
    "\n"
    "Writes every class's pseudo-source below OUT as <package folders>/<Class>.java in UTF-8: the lines\n"
    "show prints after the description's empty line, inner classes in files of their own\n"
    "(Outer$Inner.java), names that cannot be file names made safe as the translated files' names\n"
    "are, so that nothing is written outside OUT. Each file is written in one step.\n"
    "\n" KESTRIN_SAVED_ANALYSIS_HELP "\n"
    "  --lines         each line after the smali lines it stands for and a tab, as show --lines\n"
    "  --directives    the debug directives as text, as show --directives\n"
    "  --registers     registers as written, as show --registers\n"
    "  --java          the classes' Java, as show --java prints it, in the same files\n"
    "  --threads N     threads that write (default: processor cores)\n"
    "\n"
    "Standard error: how many files were written, and each file that could not be, with the reason.\n"
    "Exit codes: 0 done, 1 bad usage, 2 DIR missing or unreadable, 4 files that could not be written.\n";

} // namespace

int RunExport(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, {"--load", "--fresh", "--lines", "--directives", "--registers", "--java"}, {"--threads"},
               args) ||
        args.help || args.positional.size() != 2)
        return Usage(kExportUsage, args.help);
    ExportOptions options;
    options.Lines = args.Has("--lines");
    options.View.Directives = args.Has("--directives");
    options.View.Registers = args.Has("--registers");
    options.View.Java = args.Has("--java");
    const std::optional<int> threads = ThreadsOf(args, GetProcessorCount(), kMaxThreads);
    if (!threads)
        return 1;
    options.Threads = *threads;
    if (!FolderReadable(args.positional[0]))
        return 2;
    CliRun run(UsesSaved(args), false);
    if (!Analyse(run, args.positional[0]))
        return 130;
    TSmaliRoot* root = run.Analysis().Root();
    const std::atomic<bool> stop{false};
    const ExportResult result =
        ExportSources(*root, ClassesOf(*root), platform::PathFromNative(args.positional[1]), options, stop, nullptr);
    for (const auto& [file, error] : result.Failed)
        std::fprintf(stderr, "kestrin-cli: cannot write %s: %s\n",
                     platform::UnicodeToAnsi(platform::DisplayPath(file)).c_str(),
                     platform::UnicodeToAnsi(platform::ErrorText(error)).c_str());
    std::fprintf(stderr, "kestrin-cli: %zu files written below %s\n", result.Written, args.positional[1].c_str());
    Finish(result.Failed.empty() ? 0 : 4);
}

// ---------------------------------------------------------------------------------------------------
// dump-pack

namespace {

std::string PoolClassName(uint32_t classId) {
    const TObjClassInfo* info = GlobalObjPool().ClassInfo(classId);
    return info ? platform::UnicodeToAnsi(info->ClsName()) : std::string();
}

void PrintLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int RunDumpPack(int argc, char** argv) {
    if (argc == 1 && (std::strcmp(argv[0], "-h") == 0 || std::strcmp(argv[0], "--help") == 0))
        return Usage(kDumpPackUsage, true);
    if (argc != 1)
        return Usage(kDumpPackUsage, false);
    std::string bytes;
    int error = 0;
    if (!platform::ReadWholeFile(platform::PathFromNative(argv[0]), bytes, &error)) {
        std::fprintf(stderr, "kestrin-cli: cannot read %s: %s\n", argv[0],
                     platform::UnicodeToAnsi(platform::ErrorText(error)).c_str());
        return 2;
    }
    const PackDumpResult result = DumpPack(bytes, PoolClassName);
    for (const std::string& line : result.Lines)
        PrintLine(line);
    if (!result.Damaged)
        return 0;
    PrintLine("damaged at byte " + std::to_string(result.DamageOffset) + ": " + result.Reason);
    return 1;
}

} // namespace kestrin::cli
