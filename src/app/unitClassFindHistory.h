#pragma once
// The paths looked up in the path box, in the order the user can step back and forth through them.

#include "serial/unitCommonDataStruct.h"

namespace kestrin {

class TClassFindHistory : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TClassFindHistory, TDoubleDirLinkListItem)
public:
    // Records a searched path (trimmed) after the current entry, unless it is empty or already
    // recorded; the new entry becomes current.
    void addSearch(std::u16string_view Str);
    // The entry before / after the current one, which becomes current; empty at either end.
    UnicodeString prevSearch();
    UnicodeString nextSearch();
    UnicodeString getCurrentSearch() const;

private:
    TStringObj* FindSearch(std::u16string_view Text);

    TStringObj* FCurSearch = nullptr;
};

} // namespace kestrin
