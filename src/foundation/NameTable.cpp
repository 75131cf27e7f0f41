#include "foundation/NameTable.h"

#include <array>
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

} // namespace

const AnsiString& InternName(std::string_view Name) {
    if (Name.empty())
        return EmptyName();
    const size_t hash = NameHash{}(Name);
    Shard& shard = Shards()[hash % kShards];
    std::lock_guard<std::mutex> hold(shard.Lock);
    const auto found = shard.Names.find(Name);
    if (found != shard.Names.end())
        return *found;
    return *shard.Names.emplace(Name).first;
}

const AnsiString& EmptyName() {
    static const AnsiString empty;
    return empty;
}

} // namespace kestrin
