#pragma once
// An ordered list of UTF-16 text lines, each with an optional object: what element descriptions
// and printed pseudo-source are appended to. The window shows the lines; the objects tell which
// block or element printed a line.

#include "platform/Text.h"

#include <string_view>
#include <vector>

namespace kestrin {

class TextLines {
public:
    void Add(std::u16string_view Line) { lines_.push_back({UnicodeString(Line), nullptr}); }
    void AddObject(std::u16string_view Line, const void* Object) { lines_.push_back({UnicodeString(Line), Object}); }
    void Clear() { lines_.clear(); }

    int Count() const { return static_cast<int>(lines_.size()); }
    const UnicodeString& Strings(int Index) const { return lines_[static_cast<size_t>(Index)].text; }
    const void* Objects(int Index) const { return lines_[static_cast<size_t>(Index)].object; }
    // The lines alone, in order.
    std::vector<UnicodeString> Texts() const {
        std::vector<UnicodeString> texts;
        texts.reserve(lines_.size());
        for (const Line& line : lines_)
            texts.push_back(line.text);
        return texts;
    }

private:
    struct Line {
        UnicodeString text;
        const void* object;
    };
    std::vector<Line> lines_;
};

} // namespace kestrin
