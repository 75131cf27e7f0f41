#include "foundation/NameTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace kestrin {

namespace {

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view Name) const noexcept { return std::hash<std::string_view>{}(Name); }
};

// Shards by hash, each under its own lock, so the workers that mount classes at once rarely wait
// for one another.
struct Shard {
    std::mutex Lock;
    std::unordered_set<AnsiString, NameHash, std::equal_to<>> Names;
};

constexpr size_t kShards = 64;

std::array<Shard, kShards>& Shards() {
    static std::array<Shard, kShards> shards;
    return shards;
}

// The shard of a name, from a few of its bytes: the set it goes to hashes the whole name itself, so
// the name is hashed once.
size_t ShardOf(std::string_view Name) {
    const auto byte = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(Name[at]));
    };
    return (Name.size() * 31 + byte(Name.size() - 1) * 7 + byte(Name.size() / 2) * 3 + byte(Name.size() * 3 / 4)) %
           kShards;
}

// A few names come back by the thousand ("java.lang.String", "<init>"), all to one shard: threads
// reading classes at once would queue for its lock. Each thread remembers the names it was given
// last, one per slot, and finds those without a lock or a hash of the whole name.
constexpr size_t kRecentSlots = 4096;
thread_local std::array<const AnsiString*, kRecentSlots> tRecent{};

size_t RecentSlot(std::string_view Name) {
    uint64_t head = 0;
    uint64_t tail = 0;
    const size_t n = std::min<size_t>(Name.size(), 8);
    std::memcpy(&head, Name.data(), n);
    std::memcpy(&tail, Name.data() + Name.size() - n, n);
    const uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ Name.size();
    return static_cast<size_t>(mixed >> 52) % kRecentSlots;
}

} // namespace

const AnsiString& InternName(std::string_view Name) {
    if (Name.empty())
        return EmptyName();
    const AnsiString*& recent = tRecent[RecentSlot(Name)];
    if (recent && *recent == Name)
        return *recent;
    Shard& shard = Shards()[ShardOf(Name)];
    std::lock_guard<std::mutex> hold(shard.Lock);
    auto found = shard.Names.find(Name);
    if (found == shard.Names.end())
        found = shard.Names.emplace(Name).first;
    recent = &*found;
    return *found;
}

const AnsiString& EmptyName() {
    static const AnsiString empty;
    return empty;
}

} // namespace kestrin
