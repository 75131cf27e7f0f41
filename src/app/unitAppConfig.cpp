/*
 * Holds the user's settings and moves them between memory and a tagged configuration file. Setters
 * compare first and call NotifyChanged only for a real difference, and saving does nothing unless
 * the object counts as modified. ReadField and WriteFields mirror each other tag by tag, and both
 * pass on to the base class, so a new setting needs a branch in each. The folder history is not a
 * field but a child node, found by its ID and class and created on first use.
 */
#include "app/unitAppConfig.h"

#include "app/AnalysisRun.h"
#include "foundation/unitObjPool.h"
#include "foundation/unitWinAPI.h"
#include "platform/Path.h"

#include <charconv>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TAppConfig, 0)

UnicodeString TAppConfig::GetConfigFileName() {
    return AnalysisRun::GetAppDataDir() + u"Kestrin.config";
}

// Takes the field by reference so that the four window setters share one comparison and one
// notification.
void TAppConfig::SetGeometry(int32_t& Field, int32_t Value) {
    if (Field == Value)
        return;
    Field = Value;
    NotifyChanged();
}

// ViewSmaliHidden has no counterpart in CodeView; SmaliPaneShown reads it from the same bits.
CodeView TAppConfig::CodeViewOptions() const {
    CodeView view;
    view.Directives = (FCodeView & ViewDirectives) != 0;
    view.Registers = (FCodeView & ViewRegisters) != 0;
    view.Java = (FCodeView & ViewJava) != 0;
    return view;
}

void TAppConfig::SetSmaliPaneShown(bool Value) {
    // The bit is stored inverted, so a configuration without the entry (0) shows the pane. Hiding
    // it turns 1 into 5, showing it again gives 1.
    const uint32_t bits = Value ? FCodeView & ~uint32_t{ViewSmaliHidden} : FCodeView | ViewSmaliHidden;
    if (FCodeView == bits)
        return;
    FCodeView = bits;
    NotifyChanged();
}

void TAppConfig::SetCodeViewOptions(const CodeView& Value) {
    // Clears just the three bits that CodeView carries, so the hidden pane and unknown bits
    // survive. From 5 (directives, pane hidden), a view with Java alone gives 4 | 8 = 12.
    uint32_t bits = FCodeView & ~uint32_t{ViewDirectives | ViewRegisters | ViewJava};
    bits |= (Value.Directives ? uint32_t{ViewDirectives} : 0u) | (Value.Registers ? uint32_t{ViewRegisters} : 0u) |
            (Value.Java ? uint32_t{ViewJava} : 0u);
    if (FCodeView == bits)
        return;
    FCodeView = bits;
    NotifyChanged();
}

void TAppConfig::SetCodeFont(std::u16string_view Family, int32_t Size) {
    if (FCodeFontFamily == Family && FCodeFontSize == Size)
        return;
    FCodeFontFamily = Family;
    FCodeFontSize = Size;
    NotifyChanged();
}

void TAppConfig::SetLanguage(std::string_view Value) {
    if (FLanguage == Value)
        return;
    FLanguage = Value;
    NotifyChanged();
}

void TAppConfig::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    if (Tag == TagCodeView) {
        GetFixedField(dp, FCodeView, Len);
        return;
    }
    if (Tag == TagLanguage) {
        GetAnsiStrField(dp, FLanguage, Len);
        return;
    }
    if (Tag == TagCodeFont) {
        AnsiString text;
        GetAnsiStrField(dp, text, Len);
        // A damaged entry (no size, a size out of reason) leaves the default font.
        const size_t comma = text.find(',');
        int32_t size = 0;
        // For "14,Mono" the parse yields 14 and stops at the comma, index 2; the family starts at
        // 3. "14pt,Mono" stops short of the comma and is refused. Splitting at the first comma
        // lets a family name contain others.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + std::min(comma, text.size()), size);
        if (comma != AnsiString::npos && ec == std::errc() && end == text.data() + comma && size >= 4 && size <= 200 &&
            comma + 1 < text.size()) {
            FCodeFontFamily = platform::AnsiToUnicode(std::string_view(text).substr(comma + 1));
            FCodeFontSize = size;
        }
        return;
    }
    if (Tag != TagMainWnd) {
        inherited::ReadField(Tag, Len, dp);
        return;
    }
    // Starts from the current values, so an element the read does not fill keeps what its field
    // held.
    int32_t values[4] = {FMainWndLeft, FMainWndTop, FMainWndWidth, FMainWndHeight};
    GetFixedField(dp, values, sizeof values, Len);
    FMainWndLeft = values[0];
    FMainWndTop = values[1];
    FMainWndWidth = values[2];
    FMainWndHeight = values[3];
}

void TAppConfig::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    // The order left, top, width, height is part of the file format and has to match ReadField.
    const int32_t values[4] = {FMainWndLeft, FMainWndTop, FMainWndWidth, FMainWndHeight};
    PutIntArrayField(dp, TagMainWnd, values);
    // This entry and the two after it are left out at their defaults. The font hangs on its
    // family: a size without one is not written.
    if (FCodeView != 0)
        PutFixedField(dp, TagCodeView, FCodeView);
    if (!FCodeFontFamily.empty())
        PutAnsiStrField(dp, TagCodeFont,
                        std::to_string(FCodeFontSize) + "," + platform::UnicodeToAnsi(FCodeFontFamily));
    if (!FLanguage.empty())
        PutAnsiStrField(dp, TagLanguage, FLanguage);
}

void TAppConfig::LoadConfig() {
    ReadFromFile(GetConfigFileName());
}

int TAppConfig::SaveConfig() {
    if (!Modifyed())
        return 0;
    // The folder has to exist before the file can be written into it, as on a first run.
    if (const int error = ForceFolders(AnalysisRun::GetAppDataDir()))
        return error;
    return WriteToFile(GetConfigFileName(), false) ? 0 : WriteError();
}

TStringObj* TAppConfig::OpenHistory() {
    for (int i = 0; i < Count(); ++i) {
        auto* item = Obj(i);
        // The class is tested along with the ID because the cast below is valid only for a
        // TStringObj or a descendant.
        if (item && item->ID() == OpenHistoryID && item->ClassType()->InheritsFrom(&TStringObj::Meta))
            return static_cast<TStringObj*>(item);
    }
    auto* history = GlobalObjPool().GetObj<TStringObj>(this);
    // The ID is what later calls find the node by; without it each call would add another.
    history->SetID(OpenHistoryID);
    AddObj(history);
    return history;
}

void TAppConfig::AddOpenHistory(std::u16string_view S) {
    // Tested before OpenHistory is called, which would otherwise create the node for nothing.
    if (S.empty())
        return;
    TStringObj* history = OpenHistory();
    for (int i = 0; i < history->Count(); ++i) {
        auto* entry = history->Obj(i);
        // An exact comparison, so the same folder spelled differently is a separate entry. A
        // repeated one keeps its old place instead of moving to the end.
        if (entry && entry->ClassType()->InheritsFrom(&TStringObj::Meta) && static_cast<TStringObj*>(entry)->Str() == S)
            return;
    }
    auto* entry = GlobalObjPool().GetObj<TStringObj>(this);
    entry->SetStr(S);
    history->AddObj(entry);
}

} // namespace kestrin
