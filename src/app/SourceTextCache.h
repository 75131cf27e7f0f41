#pragma once
// The printed pseudo-source of every class of a saved analysis, kept in a file beside it, so that a
// search of the pseudo-source reads text instead of printing every class again. The file says what
// it was made from (the saved analysis as it was, the program, the view options); a file that does
// not fit is not used, and the next search that prints makes it again.

#include "code/CodePrinter.h"
#include "platform/File.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

class SourceTextCache {
public:
    // The cache file of the analysis saved in AnalysisFile.
    static UnicodeString FileFor(std::u16string_view AnalysisFile);

    // The cache made from the analysis saved in AnalysisFile as it is now, by this program, in this
    // view; none when there is no such file or it does not fit or is damaged.
    static std::optional<SourceTextCache> Load(std::u16string_view AnalysisFile, const CodeView& View);
    // Writes the texts (a class's full name and its pseudo-source in UTF-8, the classes in tree
    // order) as the cache of the analysis saved in AnalysisFile; 0 or the error number.
    static int Save(std::u16string_view AnalysisFile, const CodeView& View,
                    const std::vector<std::pair<AnsiString, std::string_view>>& Texts);

    // The text of the Index-th class in tree order, or none when the cache holds another class there.
    std::optional<std::string_view> TextOf(size_t Index, std::string_view FullName) const;
    // The classes it holds, in tree order: full name and text.
    const std::vector<std::pair<std::string_view, std::string_view>>& Texts() const { return texts_; }
    size_t Bytes() const { return content_ ? content_->Content().size() : 0; }

private:
    // Mapped, not read: a search reads every page of it once, and a copy would only double that.
    std::unique_ptr<platform::MappedFile> content_;
    // Views into content_: a class's name and its text.
    std::vector<std::pair<std::string_view, std::string_view>> texts_;
};

} // namespace kestrin
