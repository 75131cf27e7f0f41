#pragma once
// A structural view of a pack: markers, class identifiers and records, printed one line each, without
// building any object. It is what we look at when a saved file reads wrong, so it must cope with damaged
// and foreign data: it stops at the first structural fault and says where and why.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct PackDumpResult {
    std::vector<std::string> Lines; // UTF-8, without line ends
    bool Damaged = false;
    uint64_t DamageOffset = 0; // byte offset in the input where the damage was found
    std::string Reason;        // short English reason, e.g. "record length 4096 exceeds the 12 bytes left"
};

// Class name for an identifier, or empty when unknown.
using PackClassNameLookup = std::function<std::string(uint32_t classId)>;

// Lines, by indentation level L (the root object is level 0, the records of an object one level below it):
//   <indent>object <ClassID> <name, or ? when nameOf gives none>
//   <indent>field <Tag> len=<L> <value>
// The value reads u"..." for a zero-terminated UTF-16 string, "..." for a zero-terminated UTF-8 string,
// lowercase hex otherwise (nothing at all for L = 0). Strings escape " and \; a value longer than 80
// characters (code points, or hex digits) keeps 77 of them followed by "...", outside the quotes.
// The indent is two spaces a level up to level 32; deeper lines keep the indent of level 32 and start
// with "[L] ", so that very deep nesting does not make the output grow with the square of the depth.
PackDumpResult DumpPack(std::string_view bytes, const PackClassNameLookup& nameOf);

} // namespace kestrin
