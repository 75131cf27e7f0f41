/*
 * Keeps distinct trimmed texts in a linked list, with FCurSearch as a cursor into it. Adding puts
 * the new entry right behind the cursor and moves the cursor onto it, without dropping the entries
 * that come later. Stepping returns the neighbour's text and moves the cursor; at an end the
 * cursor stays, so a step the other way still works.
 */
#include "app/unitClassFindHistory.h"

#include "foundation/unitObjPool.h"

namespace kestrin {

KESTRIN_DEFINE_CLASS(TClassFindHistory, 0)

namespace {

// Blanks and control characters off both ends.
std::u16string_view Trimmed(std::u16string_view Text) {
    while (!Text.empty() && Text.front() <= u' ')
        Text.remove_prefix(1);
    while (!Text.empty() && Text.back() <= u' ')
        Text.remove_suffix(1);
    return Text;
}

TStringObj* AsEntry(TDoubleDirLinkListItem* Item) {
    return Item && Item->ClassType()->InheritsFrom(&TStringObj::Meta) ? static_cast<TStringObj*>(Item) : nullptr;
}

} // namespace

TStringObj* TClassFindHistory::FindSearch(std::u16string_view Text) {
    for (TDoubleDirLinkListItem* item = First(); item; item = item->Next())
        if (TStringObj* entry = AsEntry(item); entry && entry->Str() == Text)
            return entry;
    return nullptr;
}

void TClassFindHistory::addSearch(std::u16string_view Str) {
    const std::u16string_view text = Trimmed(Str);
    // A text already listed leaves the cursor where it is.
    if (text.empty() || FindSearch(text))
        return;
    auto* entry = GlobalObjPool().GetObj<TStringObj>(this);
    entry->SetStr(text);
    // InsertItem places before the given item: with A, B and the cursor on A, adding X gives A, X,
    // B.
    if (FCurSearch && FCurSearch->Next())
        InsertItem(entry, FCurSearch->Next());
    else
        AppendItem(entry);
    FCurSearch = entry;
}

UnicodeString TClassFindHistory::prevSearch() {
    if (!FCurSearch || !AsEntry(FCurSearch->Prev()))
        return {};
    FCurSearch = AsEntry(FCurSearch->Prev());
    return FCurSearch->Str();
}

UnicodeString TClassFindHistory::nextSearch() {
    if (!FCurSearch || !AsEntry(FCurSearch->Next()))
        return {};
    FCurSearch = AsEntry(FCurSearch->Next());
    return FCurSearch->Str();
}

UnicodeString TClassFindHistory::getCurrentSearch() const {
    return FCurSearch ? FCurSearch->Str() : UnicodeString();
}

} // namespace kestrin
