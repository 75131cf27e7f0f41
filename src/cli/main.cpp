// kestrin-cli: the command-line front end of Kestrin.

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "Usage: kestrin-cli <command> [options]\n"
                      "\n"
                      "Reads an Android application that APKTool decoded (apktool d app.apk out) and lets you\n"
                      "browse its classes, their descriptions and Java-like pseudo-source.\n"
                      "\n"
                      "Options:\n"
                      "  -h, --help     show this help and exit\n"
                      "  --version      show the version and exit\n"
                      "\n"
                      "Exit codes: 0 done, 1 bad usage or element not found, 2 input unreadable,\n"
                      "3 finished but files reported errors.\n";

} // namespace

int main(int argc, char** argv) {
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
        std::puts("kestrin-cli 0.1.0");
        return 0;
    }
    std::fprintf(stderr, "kestrin-cli: unknown command '%s' (see kestrin-cli --help)\n", arg);
    return 1;
}
