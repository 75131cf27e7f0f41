#pragma once
// Helpers of the whole-run tests: an independent count of the directive lines of smali files, the
// shared corpus unpacked once per test executable, a child process with its own environment, and
// an analysis run driven to its end on the test's thread.

#include "TestSupport.h"

#include "app/AnalysisRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kestrin::test {

namespace fs = std::filesystem;

struct DirectiveCounts {
    int classes = 0;
    int methods = 0;
    int fields = 0;

    bool operator==(const DirectiveCounts&) const = default;
    DirectiveCounts& operator+=(const DirectiveCounts& other) {
        classes += other.classes;
        methods += other.methods;
        fields += other.fields;
        return *this;
    }
};

inline std::ostream& operator<<(std::ostream& os, const DirectiveCounts& c) {
    return os << "{classes " << c.classes << ", methods " << c.methods << ", fields " << c.fields << "}";
}

// The first word of a line after its leading blanks (spaces only: a tab-indented directive is no
// directive), up to the next space.
inline std::string_view FirstWord(std::string_view line) {
    const std::size_t begin = line.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    return line.substr(begin, line.find(' ', begin) - begin);
}

inline std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// The .class, .method and .field lines of a smali file; with `before`, only those on lines numbered
// (from 1) below it, which is what a file ended by an error at that line contributes.
inline DirectiveCounts CountDirectives(const fs::path& file, uint32_t before = UINT32_MAX) {
    DirectiveCounts counts;
    const std::string text = ReadAll(file);
    const std::string_view all(text);
    uint32_t lineNo = 1;
    for (std::size_t start = 0; start < all.size() && lineNo < before; ++lineNo) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view word = FirstWord(line);
        counts.classes += word == ".class";
        counts.methods += word == ".method";
        counts.fields += word == ".field";
        start = end + 1;
    }
    return counts;
}

// Every .smali file below a folder, sorted by path.
inline std::vector<fs::path> SmaliFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".smali")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// One error record of a run: the file as reported (relative to the folder once the file's .class
// line was read, the full path before it) and the line that ended the file.
struct ErrorRecord {
    uint32_t code = 0;
    uint32_t line = 0;
    std::string file;
};

inline std::ostream& operator<<(std::ostream& os, const ErrorRecord& e) {
    return os << "{code " << e.code << ", line " << e.line << ", " << e.file << "}";
}

// What the model of a folder must count: every file's directives, except that a file ended by an
// error keeps only what stood before the line of the error.
inline DirectiveCounts ExpectedCounts(const fs::path& folder, const std::vector<ErrorRecord>& errors) {
    const fs::path root = fs::canonical(folder);
    std::map<fs::path, uint32_t> endedAt;
    for (const ErrorRecord& e : errors) {
        fs::path file(e.file);
        if (file.is_relative())
            file = root / file;
        endedAt[fs::weakly_canonical(file)] = e.line;
    }
    DirectiveCounts counts;
    for (const fs::path& file : SmaliFiles(root)) {
        const auto ended = endedAt.find(file);
        counts += CountDirectives(file, ended == endedAt.end() ? UINT32_MAX : ended->second);
    }
    return counts;
}

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A program running beside the test, with stdin from /dev/null, the given environment variables
// set, and its standard output and error going to files below `scratch`.
class ChildProcess {
public:
    // The program is found on PATH unless it is given with a folder.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                 const fs::path& scratch)
        : outFile_(scratch / "stdout"), errFile_(scratch / "stderr") {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const bool replaced = std::any_of(env.begin(), env.end(), [&](const auto& kv) {
                return std::strncmp(*e, kv.first.c_str(), kv.first.size()) == 0 && (*e)[kv.first.size()] == '=';
            });
            if (!replaced)
                envText.emplace_back(*e);
        }
        for (const auto& [name, value] : env)
            envText.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& a : args)
            argp.push_back(a.data());
        argp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            problem_ = std::string("cannot start ") + argp[0] + ": " + std::strerror(spawned);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap(0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // What the program wrote to standard error so far.
    std::string ErrSoFar() const { return ReadAll(errFile_); }

    // Waits for the end of the program; one still running after `limit` is killed and gives the
    // exit code -1. A program ended by a signal gives 128 + the signal number, as a shell reports it.
    ProcessResult Wait(std::chrono::seconds limit = std::chrono::seconds(300)) {
        ProcessResult result;
        if (pid_ <= 0) {
            result.err = problem_;
            return result;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        for (;;) {
            const pid_t done = Reap(WNOHANG, &status);
            if (done == pid_ || done < 0)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                Reap(0);
                pid_ = -1;
                result.err = "still running after " + std::to_string(limit.count()) + " s; killed\n" + ErrSoFar();
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pid_ = -1;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadAll(outFile_);
        result.err = ReadAll(errFile_);
        return result;
    }

private:
    pid_t Reap(int options, int* status = nullptr) {
        int ignored = 0;
        pid_t done;
        while ((done = ::waitpid(pid_, status ? status : &ignored, options)) < 0 && errno == EINTR) {
        }
        return done;
    }

    fs::path outFile_;
    fs::path errFile_;
    pid_t pid_ = -1;
    std::string problem_;
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::vector<std::pair<std::string, std::string>>& env, const fs::path& scratch) {
    return ChildProcess(argv, env, scratch).Wait();
}

// The shared corpus, unpacked once per test executable into a temporary folder that goes away
// with the process.
struct Corpus {
    fs::path archive;
    fs::path folder;     // the unpacked settings_apk-debug folder; empty when not available
    std::string problem; // why the archive that exists could not be unpacked
};

inline const Corpus& SharedCorpus() {
    static TempDir dir;
    static const Corpus corpus = [] {
        Corpus c;
        c.archive = fs::path(KESTRIN_SOURCE_DIR) / ".." / "shared" / "corpus" / "settings_apk-debug.decoded.tar.xz";
        if (!fs::is_regular_file(c.archive))
            return c;
        const ProcessResult tar =
            RunProcess({"tar", "xJf", c.archive.string(), "-C", dir.path().string()}, {}, dir.path());
        const fs::path folder = dir.path() / "settings_apk-debug";
        if (tar.exitCode != 0 || !fs::is_directory(folder))
            c.problem = "tar exited with " + std::to_string(tar.exitCode) + ": " + tar.err;
        else
            c.folder = folder;
        return c;
    }();
    return corpus;
}

// Skips the test when the corpus is not beside the repository (a user's clone has none), and
// fails it when the archive is there but does not unpack.
#define KESTRIN_REQUIRE_CORPUS(corpus)                                                                                 \
    do {                                                                                                               \
        if ((corpus).folder.empty() && (corpus).problem.empty())                                                       \
            GTEST_SKIP() << "shared corpus not found at " << (corpus).archive << "; whole-corpus test skipped";        \
        ASSERT_TRUE((corpus).problem.empty()) << "cannot unpack " << (corpus).archive << ": " << (corpus).problem;     \
    } while (false)

// An observer that answers the load question as told and remembers what the run showed.
class RecordingObserver : public AnalysisObserver {
public:
    bool loadSaved = false;
    int asked = 0;
    bool timer = false;
    bool finished = false;
    std::vector<UnicodeString> status;

    bool AskLoadSaved(std::u16string_view, std::u16string_view) override {
        ++asked;
        return loadSaved;
    }
    void ShowProgress(const UnicodeString*, int, int) override {}
    void SetStatusText(std::u16string_view Text) override { status.emplace_back(Text); }
    void StartTimer() override { timer = true; }
    void StopTimer() override { timer = false; }
    void RunFinished() override { finished = true; }
};

// An analysis run owned by the test: the messages of the run are handled on the test's thread,
// and while the run's timer is on it ticks every 20 ms, so progress is read while workers take
// files from the queue.
struct InProcessRun {
    platform::MessageQueue queue;
    RecordingObserver observer;
    AnalysisRun run{&queue, &observer};

    // False when the run could not start or did not end within the limit (it is stopped then).
    bool Analyse(const fs::path& folder, int threads = 0, std::chrono::seconds limit = std::chrono::seconds(300)) {
        if (threads > 0)
            run.SetThreadCount(threads);
        observer.finished = false;
        if (!run.OpenApkDir(platform::AnsiToUnicode(folder.string())))
            return false;
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + limit;
        auto nextTick = Clock::now();
        while (!observer.finished) {
            if (Clock::now() > deadline) {
                run.Stop();
                return false;
            }
            platform::PostedMessage message;
            if (queue.Wait(message, std::chrono::milliseconds(20)))
                run.HandleMessage(message.Msg, message.WParam, message.LParam);
            if (observer.timer && Clock::now() >= nextTick) {
                run.HandleMessage(WM_TIMER, 1, 0);
                nextTick = Clock::now() + std::chrono::milliseconds(20);
            }
        }
        return true;
    }

    DirectiveCounts Counts() const { return {run.ClassCount(), run.MethodCount(), run.FieldCount()}; }

    std::vector<ErrorRecord> Errors() const {
        std::vector<ErrorRecord> errors;
        for (TDoubleDirLinkListItem* c = run.Errors().First(); c; c = c->Next()) {
            const auto* err = static_cast<const TDeCompErr*>(c);
            errors.push_back({err->ErrCode, err->ErrLineNo, platform::UnicodeToAnsi(err->ErrFile)});
        }
        return errors;
    }
};

} // namespace kestrin::test
