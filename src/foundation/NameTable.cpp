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

// The shard of a name, from a few of its bytes: the set it goes to hashes the whole name itself, so
// the name is hashed once.
size_t ShardOf(std::string_view Name) {
    const auto byte = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(Name[at]));
    };
    return (Name.size() * 31 + byte(Name.size() - 1) * 7 + byte(Name.size() / 2) * 3 + byte(Name.size() * 3 / 4)) %
           kShards;
}

} // namespace

const AnsiString& InternName(std::string_view Name) {
    if (Name.empty())
        return EmptyName();
    Shard& shard = Shards()[ShardOf(Name)];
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
