// kestrin-cli: the command-line front end of Kestrin.

#include "app/AnalysisRun.h"
#include "cli/Commands.h"
#include "platform/System.h"
#include "platform/Version.h"

#include <cstdio>
#include <cstring>

namespace {

// Picks a subcommand by the first argument and makes its result the exit code of the process.
// Help, the version and a bare call are answered before the allocator is prepared and
// KestrinStartUp runs, so they need neither. Dispatch reads kCommands, while the help text above
// it is plain text kept by hand, so a new command has to be entered in both.
const char kUsage[] =
    "Usage: kestrin-cli <command> [options]\n"
    "\n"
    "Reads an Android application that APKTool decoded (apktool d app.apk out) and lets you\n"
    "browse its classes, their descriptions and Java-like pseudo-source.\n"
    "\n"
    "Commands:\n"
    "  analyze DIR [--threads N] [--load] [--save]   analyse a decoded folder, list errors and counts\n"
    "  show DIR PATH [--fresh]                       describe an element and print its class's pseudo-source\n"
    "  search DIR PATH [--kind K] [--params T] [--fresh]\n"
    "                                                find elements by path\n"
    "  follow DIR PATH --inherit|--type|--invoke|--field [--fresh]\n"
    "                                                follow subclasses, type uses, callers or field uses\n"
    "  grep DIR PATTERN [--regex] [--ignore-case] [--in smali|source|both] [--fresh]\n"
    "                                                find text in the smali files and the pseudo-source\n"
    "  export DIR OUT [--fresh] [--lines] [--directives] [--registers]\n"
    "                                                write every class's pseudo-source below OUT\n"
    "  dump-pack FILE                                show the structure of a file Kestrin wrote\n"
    "\n"
    "Each command explains itself with --help. The commands that read an analysis use the folder's\n"
    "saved analysis, brought up to date with its smali files, when there is one; --fresh analyses\n"
    "the folder whole instead.\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit codes: 0 done, 1 bad usage or element not found, 2 input unreadable,\n"
    "3 finished but files reported errors.\n";

struct Command {
    const char* Name;
    int (*Run)(int argc, char** argv); // given the arguments after the command's name
};

// The name is compared whole and with case, so "Show" or "sho" finds nothing here.
const Command kCommands[] = {
    {"analyze", kestrin::cli::RunAnalyze},    {"show", kestrin::cli::RunShow}, {"search", kestrin::cli::RunSearch},
    {"follow", kestrin::cli::RunFollow},      {"grep", kestrin::cli::RunGrep}, {"export", kestrin::cli::RunExport},
    {"dump-pack", kestrin::cli::RunDumpPack},
};

} // namespace

// The restart gets argv untouched and comes first, before there is output or state to lose. For
// "kestrin-cli show out a.B" argc is 4, and RunShow receives 2 and an argv that starts at "out".
int main(int argc, char** argv) {
#ifndef KESTRIN_JEMALLOC
    // The C library's allocator is tuned for the workers (jemalloc needs nothing of the kind).
    kestrin::platform::RestartWithTunedHeap(argv);
#endif
    // A call without a command is bad usage: the help goes to stderr with code 1, where a request
    // for help goes to stdout with code 0 and can be piped.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const char* arg = argv[1];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("kestrin-cli %s\n", kestrin::platform::VersionText().c_str());
        return 0;
    }
#ifndef KESTRIN_JEMALLOC
    kestrin::platform::PrepareAllocator();
#endif
    // Has to come before the dispatch, since the subcommands run on what it sets up. An unknown
    // command passes through it too and is refused after the loop.
    kestrin::KestrinStartUp();
    for (const Command& command : kCommands)
        if (std::strcmp(arg, command.Name) == 0)
            return command.Run(argc - 2, argv + 2);
    std::fprintf(stderr, "kestrin-cli: unknown command '%s' (see kestrin-cli --help)\n", arg);
    return 1;
}
