#pragma once
// The settings that outlive a run of the program: where the main window was and the folders offered
// under the open-history menu, kept in "Kestrin.config" in the user's application-data folder.

#include "code/CodePrinter.h"
#include "serial/unitCommonDataStruct.h"

namespace kestrin {

class TAppConfig : public TSerialFile {
    KESTRIN_CLASS(TAppConfig, TSerialFile)
public:
    static constexpr uint32_t TagMainWnd = 1;
    // The reader's view of the code, a set of ViewOption bits; written when not empty.
    static constexpr uint32_t TagCodeView = 2;
    // The code panes' font as "size,family" (UTF-8); written when one was chosen.
    static constexpr uint32_t TagCodeFont = 3;
    // The window's language as a code ("en"); written when one other than the default was chosen.
    static constexpr uint32_t TagLanguage = 4;
    enum ViewOption : uint32_t { ViewDirectives = 1, ViewRegisters = 2, ViewSmaliHidden = 4, ViewJava = 8 };
    static constexpr uint32_t OpenHistoryID = 1;

    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    void LoadConfig();
    // Writes the file when something changed since it was read or written: 0, or the system's reason
    // why it could not be (the file on the disk is then as it was).
    int SaveConfig();
    // Adds a folder at the end of the history unless the same text is already there.
    void AddOpenHistory(std::u16string_view S);

    // The history node; created (and the configuration marked changed) when missing.
    TStringObj* OpenHistory();

    int32_t MainWndLeft() const { return FMainWndLeft; }
    int32_t MainWndTop() const { return FMainWndTop; }
    // 0 when no geometry is saved.
    int32_t MainWndWidth() const { return FMainWndWidth; }
    int32_t MainWndHeight() const { return FMainWndHeight; }
    void SetMainWndLeft(int32_t Value) { SetGeometry(FMainWndLeft, Value); }
    void SetMainWndTop(int32_t Value) { SetGeometry(FMainWndTop, Value); }
    void SetMainWndWidth(int32_t Value) { SetGeometry(FMainWndWidth, Value); }
    void SetMainWndHeight(int32_t Value) { SetGeometry(FMainWndHeight, Value); }

    // What the reader chose to see of the code (ViewOption bits unknown to this version are kept).
    CodeView CodeViewOptions() const;
    void SetCodeViewOptions(const CodeView& Value);
    // Whether the smali pane stands beside the pseudo-source; shown unless the reader hid it.
    bool SmaliPaneShown() const { return (FCodeView & ViewSmaliHidden) == 0; }
    void SetSmaliPaneShown(bool Value);
    // The font the reader chose for the code panes: its family (empty for none chosen) and size.
    const UnicodeString& CodeFontFamily() const { return FCodeFontFamily; }
    int32_t CodeFontSize() const { return FCodeFontSize; }
    void SetCodeFont(std::u16string_view Family, int32_t Size);

    // The window's language: empty for its own (Chinese), "en" for English. A code this version
    // does not know is kept as it was read.
    const AnsiString& Language() const { return FLanguage; }
    void SetLanguage(std::string_view Value);

    // The configuration file: "Kestrin.config" in the application's data folder.
    static UnicodeString GetConfigFileName();

private:
    void SetGeometry(int32_t& Field, int32_t Value);

    int32_t FMainWndLeft = 0;
    int32_t FMainWndTop = 0;
    int32_t FMainWndWidth = 0;
    int32_t FMainWndHeight = 0;
    uint32_t FCodeView = 0;
    UnicodeString FCodeFontFamily;
    int32_t FCodeFontSize = 0;
    AnsiString FLanguage;
};

} // namespace kestrin
