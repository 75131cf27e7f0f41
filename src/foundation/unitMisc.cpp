/*
 * Filters debug messages by level, puts the module name in front and sends the finished line to
 * the debugger channel or to the debug file, as DbgToFile says. Both print functions meet in
 * WriteLine; DbgOutput and DbgWriteFile do no level check of their own.
 */
#include "foundation/unitMisc.h"

#include "foundation/unitWinAPI.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/System.h"

namespace kestrin {

UnicodeString DbgModuleName;
uint32_t DbgLevelMask = 0;
bool DbgToFile = false;

namespace {

// Every bit of the level must be in the mask: with mask 6, level 2 passes but level 3 does not, as
// 3 & 6 is 2. Level 0, the default, passes under every mask.
bool LevelPasses(uint32_t level) {
    return DbgLevelMask == 0 || (level & DbgLevelMask) == level;
}

void WriteLine(std::u16string_view text) {
    UnicodeString line;
    line.reserve(text.size() + 16);
    line += u'[';
    line += DbgModuleName.empty() ? std::u16string_view(u"Unknown") : std::u16string_view(DbgModuleName);
    line += u"] ";
    line += text;
    DbgOutput(line);
}

} // namespace

void DbgPrint(std::u16string_view Msg, uint32_t Level) {
    if (LevelPasses(Level))
        WriteLine(Msg);
}

void DbgPrintFmt(std::u16string_view Fmt, std::initializer_list<FormatArg> Args, uint32_t Level) {
    if (LevelPasses(Level))
        WriteLine(Format(Fmt, Args));
}

void DbgOutput(std::u16string_view Line) {
    if (DbgToFile)
        DbgWriteFile(Line);
    else
        platform::WriteDebugChannel(Line);
}

void DbgWriteFile(std::u16string_view Line) {
    platform::File file;
    if (!file.Open(DbgFileName(), platform::FileMode::AppendExisting))
        return;
    // The stamp is added here alone, so lines for the debugger channel carry none.
    UnicodeString text = FormatTimeStamp(platform::LocalTime());
    text += Line;
    text += u'\n';
    const AnsiString bytes = platform::UnicodeToAnsi(text);
    file.Write(bytes.data(), bytes.size());
}

UnicodeString FormatTimeStamp(const platform::LocalDateTime& Time) {
    return Format(u"[%0.4d-%0.2d-%0.2d %0.2d:%0.2d:%0.2d]",
                  {Time.Year, Time.Month, Time.Day, Time.Hour, Time.Minute, Time.Second});
}

UnicodeString DbgFileName() {
    return GetTempDir() + u"DBG_FILE.TXT";
}

} // namespace kestrin
