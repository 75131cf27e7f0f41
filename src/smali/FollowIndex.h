/*
 * Reads a saved reference index out of one byte record and checks it before use. Read takes the
 * counts from the front, lays typed pointers over the arrays that follow, collects the captions
 * and then tests offsets and indexes against those counts. The arrays and captions point into the
 * record, so it must stay unchanged and in place while the struct is in use.
 */
#pragma once
// The follow index of a saved analysis as it is read back (see unitSmaliClasses_FollowIndex.cpp): a
// view of the record, every number checked against the others.

#include "smali/unitSmaliClasses.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kestrin {

constexpr uint32_t kFollowIndexVersion = 1;
constexpr uint32_t kFollowIndexNone = 0xFFFFFFFFu;

struct TFollowIndex {
    uint32_t objects = 0;
    const uint32_t* classes = nullptr;
    const uint32_t* captions = nullptr;
    // Holds one entry more than there are objects: the references to object i are the entries
    // refsAt[i] up to, but not including, refsAt[i + 1] of holders and types. With {0, 2, 2, 5},
    // object 1 has none and object 2 has entries 2 to 4.
    const uint32_t* refsAt = nullptr;
    const uint32_t* holders = nullptr;
    const uint8_t* types = nullptr;
    const uint32_t* partFirst = nullptr;
    uint32_t parts = 0;
    std::vector<std::string_view> names;
    uint32_t counts[3] = {0, 0, 0};

    // After false the members may be half filled, so they are usable only after true.
    bool Read(std::string_view Record) {
        std::string_view in = Record;
        const auto word = [&in](uint32_t& Value) {
            if (in.size() < sizeof Value)
                return false;
            std::memcpy(&Value, in.data(), sizeof Value);
            in.remove_prefix(sizeof Value);
            return true;
        };
        // The record is kept in a string, whose data suits 32-bit reads.
        const auto words = [&in](const uint32_t*& At, uint64_t Count) {
            // Dividing the size instead of multiplying the count keeps a huge count from
            // overflowing.
            if (in.size() / sizeof(uint32_t) < Count)
                return false;
            At = reinterpret_cast<const uint32_t*>(in.data());
            in.remove_prefix(Count * sizeof(uint32_t));
            return true;
        };
        uint32_t version = 0, refs = 0, captionCount = 0;
        if (!word(version) || version != kFollowIndexVersion || !word(objects) || !word(parts) || !word(refs) ||
            !word(captionCount) || !word(counts[0]) || !word(counts[1]) || !word(counts[2]))
            return false;
        if (!words(classes, objects) || !words(captions, objects) || !words(refsAt, uint64_t{objects} + 1) ||
            !words(holders, refs))
            return false;
        // One byte per type, padded to a multiple of 4 so that partFirst stays aligned: 5
        // references take 8 bytes.
        const uint64_t typeBytes = (uint64_t{refs} + 3) / 4 * 4;
        if (in.size() < typeBytes)
            return false;
        types = reinterpret_cast<const uint8_t*>(in.data());
        in.remove_prefix(typeBytes);
        if (!words(partFirst, parts))
            return false;
        names.reserve(captionCount);
        for (uint32_t i = 0; i < captionCount; ++i) {
            uint32_t length = 0;
            if (!word(length) || in.size() < length)
                return false;
            names.push_back(in.substr(0, length));
            in.remove_prefix(length);
        }
        if (!in.empty() || refsAt[0] != 0 || refsAt[objects] != refs)
            return false;
        // Offsets that never fall between the fixed ends 0 and refs put every range inside holders
        // and types.
        for (uint32_t i = 0; i < objects; ++i)
            if (refsAt[i] > refsAt[i + 1] || (captions[i] != kFollowIndexNone && captions[i] >= captionCount))
                return false;
        for (uint32_t r = 0; r < refs; ++r)
            if ((holders[r] != kFollowIndexNone && holders[r] >= objects) || types[r] > rtInvoke)
                return false;
        for (uint32_t p = 0; p < parts; ++p)
            if (partFirst[p] >= objects)
                return false;
        return true;
    }
};

} // namespace kestrin
