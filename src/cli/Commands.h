#pragma once
// The subcommands of kestrin-cli. Each gets the arguments after its name and answers the exit code:
// 0 done, 1 bad usage or element not found, 2 input missing or unreadable, 3 finished but files
// reported errors.

namespace kestrin::cli {

int RunAnalyze(int argc, char** argv);
int RunShow(int argc, char** argv);
int RunSearch(int argc, char** argv);
int RunFollow(int argc, char** argv);
int RunGrep(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunDumpPack(int argc, char** argv);

} // namespace kestrin::cli
