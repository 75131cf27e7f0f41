#pragma once
// Helpers shared by the test executables.

#include "platform/System.h"
#include "platform/Text.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace kestrin::test {

// A fresh folder below the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    UnicodeString u16() const { return platform::AnsiToUnicode(path_.string()); }
    UnicodeString u16(const std::string& name) const { return platform::AnsiToUnicode((path_ / name).string()); }

private:
    std::filesystem::path path_;
};

// Collects the lines of the debug channel while it lives.
class DebugCapture {
public:
    DebugCapture() {
        std::lock_guard lock(Mutex());
        Lines().clear();
        previous_ = platform::SetDebugChannelSink(&Collect);
    }
    ~DebugCapture() { platform::SetDebugChannelSink(previous_); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<UnicodeString> lines() const {
        std::lock_guard lock(Mutex());
        return Lines();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<UnicodeString>& Lines() {
        static std::vector<UnicodeString> lines;
        return lines;
    }
    static void Collect(std::u16string_view line) {
        std::lock_guard lock(Mutex());
        Lines().emplace_back(line);
    }
    platform::DebugChannelSink previous_ = nullptr;
};

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// While it lives, files this process writes cannot grow past Bytes: writes beyond fail with EFBIG,
// as they would on a full disk, and the signal such writes raise is ignored.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t Bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, signal_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*signal_)(int) = nullptr;
};

// The lines of a text, split at LF, with a CR before the LF dropped; no empty last line for a
// text that ends with a line end.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

} // namespace kestrin::test
