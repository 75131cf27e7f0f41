#pragma once
// A 64-bit hash whose value never changes between builds, compilers or machines: it names files
// (the saved analysis of a folder) and stamps stored data (the smali text a translation came from),
// so it must give tomorrow what it gives today. MurmurHash64A, words read little-endian.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrin {

inline uint64_t StableHash64(std::string_view Bytes, uint64_t Seed = 0) {
    constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;
    const auto* data = reinterpret_cast<const unsigned char*>(Bytes.data());
    const size_t len = Bytes.size();
    uint64_t h = Seed ^ (len * m);
    const size_t words = len / 8;
    for (size_t i = 0; i < words; ++i) {
        uint64_t k = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&k, data + i * 8, sizeof k);
        } else {
            for (int b = 7; b >= 0; --b)
                k = (k << 8) | data[i * 8 + static_cast<size_t>(b)];
        }
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const unsigned char* tail = data + words * 8;
    switch (len & 7) {
    case 7:
        h ^= static_cast<uint64_t>(tail[6]) << 48;
        [[fallthrough]];
    case 6:
        h ^= static_cast<uint64_t>(tail[5]) << 40;
        [[fallthrough]];
    case 5:
        h ^= static_cast<uint64_t>(tail[4]) << 32;
        [[fallthrough]];
    case 4:
        h ^= static_cast<uint64_t>(tail[3]) << 24;
        [[fallthrough]];
    case 3:
        h ^= static_cast<uint64_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint64_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= static_cast<uint64_t>(tail[0]);
        h *= m;
        break;
    default:
        break;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

} // namespace kestrin
