#pragma once
// Processor topology, environment, the per-user folders and the debug channel.

#include "platform/Text.h"

#include <optional>
#include <string>

namespace kestrin::platform {

// Physical processor cores of the online processors; the logical processor count when the topology
// cannot be read; 0 when neither can.
int ProcessorCoreCount();

// The value of an environment variable; empty when it is not set.
UnicodeString GetEnv(const char* name);

// The user's private temporary folder, ending with a separator: $TMPDIR when set, otherwise
// "kestrin-<uid>" in the system's temporary directory, created with mode 0700. A folder of that
// name that is a link or belongs to someone else is refused (another account could have made it to
// redirect our files); the folder "kestrin/tmp" in the user's cache folder is used instead.
// Empty when no folder can be had.
UnicodeString UserTempFolder();

// The folder under which applications keep per-user data, ending with a separator:
// $APPDATA when set, otherwise $XDG_DATA_HOME, otherwise ~/.local/share. Not created here.
UnicodeString UserAppDataFolder();

// The debug channel: one line to standard error, written with one call so that the lines of
// several threads do not mix within a line.
void WriteDebugChannel(std::u16string_view line);

using DebugChannelSink = void (*)(std::u16string_view line);
// Sends the channel's lines to `sink` instead (none: back to standard error); gives the former sink.
DebugChannelSink SetDebugChannelSink(DebugChannelSink sink);

// Tunes the memory allocator for a process that builds one large model with several threads:
// freed memory stays with the process instead of going back to the system after every file, which
// would make the next file fault it in again and make the threads stall each other in the kernel.
void PrepareAllocator();

// An analysis builds a few hundred thousand small objects, and touching their memory one 4 KB page
// at a time costs as much again as building them (a loaded analysis: 29,000 page faults). glibc
// backs its heap with transparent huge pages when its tunable glibc.malloc.hugetlb asks for it.
// And the workers hand each other objects through the object pool: a thread that frees memory
// another thread's heap gave locks that heap, unless its own cache of freed blocks has room, which
// glibc.malloc.tcache_count sets (7 blocks of a size by default). glibc reads tunables only when a
// program starts: so the program starts itself once more with the tunables added to the others,
// unless the user set them, the system has no huge pages to give (that one is left out then), or
// this is that second start. Returns only when it does not start again.
void RestartWithTunedHeap(char** argv);

namespace detail {
// The core count read below `cpuDir` (a folder laid out like /sys/devices/system/cpu); 0 when no
// topology can be read there.
int CountPhysicalCores(const std::string& cpuDir);
// UserTempFolder without $TMPDIR: the private folder inside `sharedTemp`, or the fallback.
UnicodeString PrivateTempFolderIn(const std::string& sharedTemp);
// The GLIBC_TUNABLES value to start again with, given the current one (none when unset) and whether
// the system gives huge pages; nothing when every tunable it would add is set there already.
std::optional<std::string> TunablesForTheHeap(const char* current, bool HugePages);
} // namespace detail

} // namespace kestrin::platform
