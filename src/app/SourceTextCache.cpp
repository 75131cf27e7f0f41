/*
 * Writes and reads back a binary file of class names and their printed text. A fixed header
 * identifies the format and the origin of the texts; after it come a count and that many
 * length-prefixed name and text pairs. Loading builds the header it would write today and compares
 * it byte for byte, so a changed analysis, program or view makes the file unusable without further
 * checks. The entries are then handed out as views into the mapped file, which therefore has to
 * live as long as the cache.
 */
#include "app/SourceTextCache.h"

#include "platform/File.h"

#include <cstring>

namespace kestrin {

namespace {

// Two of the eight bytes are zero, so it is used with sizeof and never as a C string.
constexpr char kMagic[8] = {'K', 'S', 'T', 'X', 'T', '\1', '\0', '\0'};

// What a cache was made from, in the order the file holds it.
struct Origin {
    platform::FileStamp Analysis;
    platform::FileStamp Program;
    uint32_t View = 0;
};

// These bits belong to the cache file alone and differ from the ones TAppConfig stores: Java is 4
// here and 8 there. Directives with Java gives 5.
uint32_t ViewBits(const CodeView& View) {
    return (View.Directives ? 1u : 0u) | (View.Registers ? 2u : 0u) | (View.Java ? 4u : 0u);
}

// Copies the value's raw bytes, so the type passed fixes the width in the file and must match what
// Load reads; hence the casts in Save.
template <class T> void Put(std::string& Out, T Value) {
    Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// Goes field by field so that no struct padding reaches the file, where it would upset the
// comparison in Load. Save and Load share it, which keeps their order the same.
void PutOrigin(std::string& Out, const Origin& From) {
    Put(Out, From.Analysis.Size);
    Put(Out, From.Analysis.ModifiedNs);
    Put(Out, From.Program.Size);
    Put(Out, From.Program.ModifiedNs);
    Put(Out, From.View);
}

// Reads from a text, bounds checked.
class Reader {
public:
    explicit Reader(std::string_view Text) : text_(Text) {}
    template <class T> bool Get(T& Value) {
        if (text_.size() - at_ < sizeof Value)
            return false;
        std::memcpy(&Value, text_.data() + at_, sizeof Value);
        at_ += sizeof Value;
        return true;
    }
    bool Get(std::string_view& Value, uint64_t Size) {
        // Since at_ never exceeds the size, the subtraction cannot wrap, whereas at_ + Size could
        // with a huge length from a damaged file.
        if (text_.size() - at_ < Size)
            return false;
        Value = text_.substr(at_, Size);
        at_ += Size;
        return true;
    }
    bool AtEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    size_t at_ = 0;
};

std::optional<Origin> OriginOf(std::u16string_view AnalysisFile, const CodeView& View) {
    Origin origin;
    if (!platform::GetFileStamp(AnalysisFile, origin.Analysis))
        return std::nullopt;
    origin.Program = platform::ProgramStamp();
    // A program that cannot tell what it is cannot tell whether another one made the file.
    if (origin.Program == platform::FileStamp{})
        return std::nullopt;
    origin.View = ViewBits(View);
    return origin;
}

} // namespace

UnicodeString SourceTextCache::FileFor(std::u16string_view AnalysisFile) {
    return UnicodeString(AnalysisFile) + u".text";
}

std::optional<SourceTextCache> SourceTextCache::Load(std::u16string_view AnalysisFile, const CodeView& View) {
    const std::optional<Origin> origin = OriginOf(AnalysisFile, View);
    if (!origin)
        return std::nullopt;
    SourceTextCache cache;
    // Held by pointer so that moving the cache out of this function leaves the mapping, and the
    // views into it, where they are.
    cache.content_ = std::make_unique<platform::MappedFile>();
    if (!cache.content_->Open(FileFor(AnalysisFile)))
        return std::nullopt;
    std::string expected(kMagic, sizeof kMagic);
    PutOrigin(expected, *origin);
    const std::string_view content = cache.content_->Content();
    if (!content.starts_with(expected))
        return std::nullopt;
    Reader in(content.substr(expected.size()));
    uint32_t count = 0;
    if (!in.Get(count))
        return std::nullopt;
    // Nothing is reserved from count: a damaged, too large one simply runs out of text and fails
    // at the first missing entry.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameSize = 0;
        uint64_t textSize = 0;
        std::string_view name;
        std::string_view text;
        if (!in.Get(nameSize) || !in.Get(name, nameSize) || !in.Get(textSize) || !in.Get(text, textSize))
            return std::nullopt;
        cache.texts_.emplace_back(name, text);
    }
    // Left-over bytes mean that the count and the content disagree, so the whole file is refused.
    if (!in.AtEnd())
        return std::nullopt;
    return cache;
}

int SourceTextCache::Save(std::u16string_view AnalysisFile, const CodeView& View,
                          const std::vector<std::pair<AnsiString, std::string_view>>& Texts) {
    const std::optional<Origin> origin = OriginOf(AnalysisFile, View);
    // Also the result when the program has no stamp of its own, not just when the analysis file is
    // missing.
    if (!origin)
        return ENOENT;
    // Only an estimate to spare reallocations; the 12 per entry are its 4-byte name length and
    // 8-byte text length.
    size_t size = sizeof kMagic + 64;
    for (const auto& [name, text] : Texts)
        size += name.size() + text.size() + 12;
    std::string out;
    out.reserve(size);
    out.append(kMagic, sizeof kMagic);
    PutOrigin(out, *origin);
    Put(out, static_cast<uint32_t>(Texts.size()));
    for (const auto& [name, text] : Texts) {
        Put(out, static_cast<uint32_t>(name.size()));
        out += name;
        Put(out, static_cast<uint64_t>(text.size()));
        out += text;
    }
    return platform::WriteWholeFile(FileFor(AnalysisFile), out);
}

std::optional<std::string_view> SourceTextCache::TextOf(size_t Index, std::string_view FullName) const {
    // The position alone is not enough: if the caller's tree has another class at this index, the
    // name differs and no text is given.
    if (Index >= texts_.size() || texts_[Index].first != FullName)
        return std::nullopt;
    return texts_[Index].second;
}

} // namespace kestrin
