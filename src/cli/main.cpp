// kestrin-cli: the command-line front end of Kestrin.

#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "serial/PackDump.h"
#include "serial/unitCommonDataStruct.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char kUsage[] = "Usage: kestrin-cli <command> [options]\n"
                      "\n"
                      "Reads an Android application that APKTool decoded (apktool d app.apk out) and lets you\n"
                      "browse its classes, their descriptions and Java-like pseudo-source.\n"
                      "\n"
                      "Commands:\n"
                      "  dump-pack FILE   show the structure of a file Kestrin wrote (see dump-pack --help)\n"
                      "\n"
                      "Options:\n"
                      "  -h, --help       show this help and exit\n"
                      "  --version        show the version and exit\n"
                      "\n"
                      "Exit codes: 0 done, 1 bad usage or element not found, 2 input unreadable,\n"
                      "3 finished but files reported errors.\n";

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

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

void PrintLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// False with the system's reason when the file cannot be opened or read to its end.
bool ReadWholeFile(const char* path, std::string& bytes, std::string& error) {
    kestrin::platform::File file;
    if (!file.Open(kestrin::platform::AnsiToUnicode(path), kestrin::platform::FileMode::OpenRead)) {
        error = kestrin::platform::UnicodeToAnsi(kestrin::platform::ErrorText(file.LastError()));
        return false;
    }
    if (const int64_t size = file.Size(); size > 0)
        bytes.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    for (;;) {
        const int64_t n = file.Read(chunk, sizeof chunk);
        if (n < 0) {
            error = kestrin::platform::UnicodeToAnsi(kestrin::platform::ErrorText(file.LastError()));
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string PoolClassName(uint32_t classId) {
    const kestrin::TObjClassInfo* info = kestrin::GlobalObjPool().ClassInfo(classId);
    return info ? kestrin::platform::UnicodeToAnsi(info->ClsName()) : std::string();
}

int RunDumpPack(int argc, char** argv) {
    if (argc == 1 && IsHelp(argv[0])) {
        std::fputs(kDumpPackUsage, stdout);
        return 0;
    }
    if (argc != 1) {
        std::fputs(kDumpPackUsage, stderr);
        return 1;
    }
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(argv[0], bytes, error)) {
        std::fprintf(stderr, "kestrin-cli: cannot read %s: %s\n", argv[0], error.c_str());
        return 2;
    }
    // Class names come from the pool, which knows a stored class only once its unit registered it.
    kestrin::InitSerialUnit();
    const kestrin::PackDumpResult result = kestrin::DumpPack(bytes, PoolClassName);
    for (const std::string& line : result.Lines)
        PrintLine(line);
    if (!result.Damaged)
        return 0;
    PrintLine("damaged at byte " + std::to_string(result.DamageOffset) + ": " + result.Reason);
    return 1;
}

struct Command {
    const char* Name;
    int (*Run)(int argc, char** argv); // given the arguments after the command's name
};

const Command kCommands[] = {
    {"dump-pack", RunDumpPack},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const char* arg = argv[1];
    if (IsHelp(arg)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::puts("kestrin-cli 0.1.0");
        return 0;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(arg, command.Name) == 0)
            return command.Run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "kestrin-cli: unknown command '%s' (see kestrin-cli --help)\n", arg);
    return 1;
}
