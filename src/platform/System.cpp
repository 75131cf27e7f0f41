/*
 * Finds out what the process needs to know of its machine and user, tunes its heap and carries its
 * debug lines. The folder functions take environment variables first and fall back to places under
 * the home or temporary folder. RestartWithTunedHeap replaces the running program by a new start
 * of itself, so whatever ran before it runs again; the names that TunablesForTheHeap added stop
 * the second start from making a third. The debug sink is an atomic pointer that threads share.
 */
#include "platform/System.h"

#include "platform/Path.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pwd.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::platform {

namespace detail {

// Counts distinct sibling lists, not processors: when cpu0 and cpu4 both read "0,4", the set keeps
// one entry and they count as one core. A processor with no readable list adds nothing.
int CountPhysicalCores(const std::string& cpuDir) {
    DIR* d = ::opendir(cpuDir.c_str());
    if (!d)
        return 0;
    // Each physical core has one list of the logical processors that share it.
    std::set<std::string> cores;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Only "cpu" followed by digits alone is a processor; neighbours such as "cpufreq" and
        // "cpuidle" are passed over.
        if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
            name.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        // Two names for the same list, the newer one first; older kernels have only the second.
        for (const char* file : {"/topology/core_cpus_list", "/topology/thread_siblings_list"}) {
            std::ifstream in(cpuDir + "/" + name + file);
            std::string siblings;
            if (in && std::getline(in, siblings) && !siblings.empty()) {
                cores.insert(siblings);
                break;
            }
        }
    }
    ::closedir(d);
    return static_cast<int>(cores.size());
}

namespace {

bool IsOwnPrivateFolder(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder fails S_ISDIR here, where stat would
    // follow it and accept the target.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0)
        ::chmod(path.c_str(), 0700);
    return true;
}

bool MakePrivateFolder(const std::string& path) {
    // A folder left by an earlier run is the usual case, so EEXIST is no failure. It says nothing
    // about what exists or whose it is, hence the check that follows.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsOwnPrivateFolder(path);
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::string CacheFolder() {
    // A relative value is ignored as if unset, since it would depend on the working directory.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return cache;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.cache";
}

} // namespace

UnicodeString PrivateTempFolderIn(const std::string& sharedTemp) {
    const std::string own = sharedTemp + "/kestrin-" + std::to_string(::getuid());
    if (MakePrivateFolder(own))
        return AnsiToUnicode(own + "/");

    const std::string cache = CacheFolder();
    if (cache.empty())
        return {};
    ::mkdir(cache.c_str(), 0700);
    const std::string kestrin = cache + "/kestrin";
    const std::string tmp = kestrin + "/tmp";
    // The order matters: mkdir makes one level only, so the parent must exist and pass its check
    // before "tmp" is made in it.
    if (MakePrivateFolder(kestrin) && MakePrivateFolder(tmp))
        return AnsiToUnicode(tmp + "/");
    return {};
}

} // namespace detail

std::optional<std::string> detail::TunablesForTheHeap(const char* current, bool HugePages) {
    struct Tunable {
        std::string_view Name, Value;
        bool Wanted;
    };
    const Tunable wanted[] = {{"glibc.malloc.hugetlb", "1", HugePages}, {"glibc.malloc.tcache_count", "1000", true}};
    std::string tunables = current ? current : "";
    bool added = false;
    for (const Tunable& t : wanted) {
        // A name found anywhere in the current value is left alone, whatever its setting. With
        // nothing set and huge pages available the result is
        // "glibc.malloc.hugetlb=1:glibc.malloc.tcache_count=1000"; given that string again,
        // nothing is added and the answer is nullopt.
        if (!t.Wanted || tunables.find(t.Name) != std::string::npos)
            continue;
        tunables += (tunables.empty() ? "" : ":") + std::string(t.Name) + "=" + std::string(t.Value);
        added = true;
    }
    return added ? std::optional(tunables) : std::nullopt;
}

void RestartWithTunedHeap(char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
    std::ifstream modes("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    // The kernel puts brackets around the setting in force, as in "always madvise [never]". A file
    // that cannot be read counts as no huge pages.
    const bool hugePages = std::getline(modes, mode) && mode.find("[never]") == std::string::npos;
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> tunables = detail::TunablesForTheHeap(current, hugePages);
    if (!tunables)
        return;
    // Copied before setenv, which may invalidate the pointer getenv gave; the copy is needed if
    // execv returns.
    const std::string before = current ? current : "";
    if (::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not started again (the program's file is gone, say): go on as started, and leave the
    // environment of what this process starts as it was.
    if (current)
        ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}

// Memory at the top of the heap goes back only when more than 1 GiB (1 << 30) is free there, and
// each growth asks for 32 MiB (32 << 20) extra, so the heap seldom has to grow.
void PrepareAllocator() {
#ifdef __GLIBC__
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_TOP_PAD, 32 << 20);
#endif
}

int ProcessorCoreCount() {
    if (const int cores = detail::CountPhysicalCores("/sys/devices/system/cpu"); cores > 0)
        return cores;
    const long logical = ::sysconf(_SC_NPROCESSORS_ONLN);
    return logical > 0 ? static_cast<int>(logical) : 0;
}

UnicodeString GetEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? AnsiToUnicode(value) : UnicodeString();
}

UnicodeString UserTempFolder() {
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        return IncludeTrailingPathDelim(AnsiToUnicode(tmpdir));
    return detail::PrivateTempFolderIn("/tmp");
}

UnicodeString UserAppDataFolder() {
    if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata)
        return IncludeTrailingPathDelim(AnsiToUnicode(appdata));
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return IncludeTrailingPathDelim(AnsiToUnicode(data));
    const std::string home = detail::HomeFolder();
    if (home.empty())
        return {};
    return AnsiToUnicode(home + "/.local/share/");
}

namespace {

void WriteToStandardError(std::u16string_view line) {
    AnsiString text = UnicodeToAnsi(line);
    text += '\n';
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // A short write continues with the rest and an interrupted one is tried again; any other
        // failure drops what is left, as there is nowhere to report it.
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::atomic<DebugChannelSink> g_debugSink{nullptr};

} // namespace

void WriteDebugChannel(std::u16string_view line) {
    // Loaded once, so that a sink removed by another thread between the test and the call cannot
    // leave a null pointer to call.
    if (DebugChannelSink sink = g_debugSink.load())
        sink(line);
    else
        WriteToStandardError(line);
}

DebugChannelSink SetDebugChannelSink(DebugChannelSink sink) {
    // A thread that loaded the former sink just before may still call it after this returns.
    return g_debugSink.exchange(sink);
}

} // namespace kestrin::platform
