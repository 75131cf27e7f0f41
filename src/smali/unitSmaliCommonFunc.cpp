/*
 * Turns the words, descriptors and labels of smali text into enum values, Java-like names and
 * trimmed pieces. Keyword lookups go through one hashed index per table, built on first use and
 * read-only afterwards; a word's position in its table is its enum value, so tables and enums must
 * keep the same order. Some cutting routines consume their argument from the front, so a caller
 * can repeat them until it is empty, while others return views that last only as long as the text
 * behind them.
 */
#include "smali/unitSmaliCommonFunc.h"

#include <cstring>

#include <algorithm>
#include <utility>

namespace kestrin {

namespace {

// Every instruction line looks its first word up in these tables: a small open-addressed index over
// the words' lengths and end letters finds an entry in one or two probes, where a scan compared
// dozens.
template <std::size_t N> class WordIndex {
public:
    explicit WordIndex(const std::array<std::string_view, N>& table) : table_(table) {
        // Less than half of the slots are ever filled, so a probe for an unknown word always
        // reaches an empty slot and stops. It also keeps every table position below the Empty
        // marker.
        static_assert(N < Slots / 2);
        slots_.fill(Empty);
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t at = Hash(table[i]);
            // A taken slot sends the word on to the next one, wrapping at the end; Find has to
            // probe in the same order.
            while (slots_[at] != Empty)
                at = (at + 1) % Slots;
            slots_[at] = static_cast<std::uint8_t>(i);
        }
    }
    // The entry's place in the table; 0 (the empty word) when the word is none of them.
    std::size_t Find(std::string_view word) const noexcept {
        for (std::size_t at = Hash(word);; at = (at + 1) % Slots) {
            const std::uint8_t entry = slots_[at];
            if (entry == Empty)
                return 0;
            if (table_[entry] == word)
                return entry;
        }
    }

private:
    static constexpr std::size_t Slots = 128;
    static constexpr std::uint8_t Empty = 0xFF;
    static std::size_t Hash(std::string_view word) noexcept {
        if (word.empty())
            return 0;
        const auto first = static_cast<unsigned char>(word.front());
        const auto last = static_cast<unsigned char>(word.back());
        // For example "or" gives 2 * 31 + 111 * 7 + 114 * 3 = 1181, which is slot 29 of 128. Words
        // sharing length and end letters collide, so Find still compares the full text.
        return (word.size() * 31 + first * 7 + last * 3) % Slots;
    }
    // Held by reference, so the table must outlive the index; both tables used here have static
    // storage.
    const std::array<std::string_view, N>& table_;
    std::array<std::uint8_t, Slots> slots_{};
};

} // namespace

TSmaliKeywordInspector FindKeywordInspector(std::string_view word) noexcept {
    static const WordIndex index(KeywordInspectorText);
    return static_cast<TSmaliKeywordInspector>(index.Find(word));
}

TSmaliKeywordInsExt FindKeywordInsExt(std::string_view word) noexcept {
    static const WordIndex index(KeywordInsExtText);
    return static_cast<TSmaliKeywordInsExt>(index.Find(word));
}

AnsiString SlashToDot(AnsiString Text) {
    std::ranges::replace(Text, '/', '.');
    return Text;
}

AnsiString SplitToken(AnsiString& Text, char Delim, bool Keep) {
    const std::size_t k = Text.find(Delim);
    if (k == AnsiString::npos) {
        AnsiString token = std::move(Text);
        // A moved-from string need not be empty, and callers rely on nothing being left.
        Text.clear();
        return token;
    }
    AnsiString token(Text, 0, Keep ? k + 1 : k);
    Text.erase(0, k + 1);
    return token;
}

// For "[[JI" two brackets are counted, "J" gives "long", and "I" stays in Text; the result is
// "long[][]".
AnsiString DescriptorToTypeName(std::string_view& Text) {
    AnsiString name;
    std::size_t dimensions = 0;
    std::size_t pos = 0;
    while (pos < Text.size()) {
        const char c = Text[pos];
        if (c == '[') {
            ++dimensions;
            ++pos;
            continue;
        }
        ++pos;
        if (c == 'L') {
            const std::size_t end = Text.find(';', pos);
            // Without a closing ";" the name runs to the end of the text and everything is
            // consumed.
            const std::string_view inner = Text.substr(pos, end == std::string_view::npos ? end : end - pos);
            pos = end == std::string_view::npos ? Text.size() : end + 1;
            name.reserve(inner.size() + 2 * dimensions);
            name.assign(inner);
            std::ranges::replace(name, '/', '.');
            break;
        }
        // Any other character ends the descriptor: a letter names its primitive type, anything else is dropped
        // with an empty name so that callers reading a parameter list until it is empty always get through.
        const auto* letter = std::ranges::find(TypeLetters, c);
        if (letter != TypeLetters.end())
            name = TypeLetterNames[static_cast<std::size_t>(letter - TypeLetters.begin())];
        break;
    }
    Text.remove_prefix(pos);
    for (std::size_t i = 0; i < dimensions; ++i)
        name += "[]";
    return name;
}

bool IsClassDescriptor(std::string_view Text) noexcept {
    // The first ";" must also be the last character, so two descriptors in a row, such as
    // "La;Lb;", are refused, as is the nameless "L;".
    return Text.size() > 2 && Text.front() == 'L' && Text.back() == ';' && Text.find(';') == Text.size() - 1;
}

AnsiString DescriptorToTypeName(AnsiString& Text) {
    std::string_view rest(Text);
    AnsiString name = DescriptorToTypeName(rest);
    // The length difference is what the view form consumed. The erase comes last because rest
    // points into Text.
    Text.erase(0, Text.size() - rest.size());
    return name;
}

TAnsiStringSet SplitTrimmed(std::string_view Text, char Delim) {
    TAnsiStringSet parts;
    while (!Text.empty()) {
        const std::size_t k = Text.find(Delim);
        if (k == std::string_view::npos) {
            parts.push_back(TrimBlanks(Text));
            break;
        }
        parts.push_back(TrimBlanks(Text.substr(0, k)));
        Text.remove_prefix(k + 1);
    }
    return parts;
}

TrimmedPieces::TrimmedPieces(std::string_view Text, char Delim) {
    while (!Text.empty()) {
        const std::size_t k = Text.find(Delim);
        const std::string_view piece = TrimBlanksView(Text.substr(0, k));
        // The first eight pieces need no allocation; piece 8 becomes more_[0], matching the index
        // arithmetic of operator[].
        if (count_ < InPlace)
            inPlace_[count_] = piece;
        else
            more_.push_back(piece);
        ++count_;
        // Leaving here matters: npos + 1 wraps to 0, so the removal below would take nothing and
        // the loop would never end.
        if (k == std::string_view::npos)
            break;
        Text.remove_prefix(k + 1);
    }
}

AnsiString Concat(std::initializer_list<std::string_view> Parts) {
    // Summing the lengths first lets the text be built with a single reservation.
    std::size_t length = 0;
    for (std::string_view part : Parts)
        length += part.size();
    AnsiString text;
    text.reserve(length);
    for (std::string_view part : Parts)
        text += part;
    return text;
}

AnsiString JoinStrings(const TAnsiStringSet& Parts, std::string_view Sep) {
    // Guards the size minus one below, which would wrap for an empty list, and the call to
    // front().
    if (Parts.empty())
        return {};
    std::size_t length = Sep.size() * (Parts.size() - 1);
    for (const AnsiString& part : Parts)
        length += part.size();

    AnsiString joined;
    joined.reserve(length);
    joined += Parts.front();
    for (std::size_t i = 1; i < Parts.size(); ++i) {
        joined += Sep;
        joined += Parts[i];
    }
    return joined;
}

std::string_view TrimBlanksView(std::string_view Text) noexcept {
    const std::size_t first = Text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = Text.find_last_not_of(' ');
    return Text.substr(first, last - first + 1);
}

AnsiString TrimBlanks(std::string_view Text) {
    return AnsiString(TrimBlanksView(Text));
}

TLabelType GetLabelType(std::string_view Label) noexcept {
    const std::size_t underscore = Label.rfind('_');
    // The prefix keeps its "_" and must equal an entry exactly: "sswitch_data_3" gives
    // "sswitch_data_", hence ltSwitchData and not ltCase.
    const std::string_view prefix = underscore == std::string_view::npos ? Label : Label.substr(0, underscore + 1);
    for (std::size_t i = LabelPrefixText.size(); i-- > 0;) {
        if (LabelPrefixText[i] == prefix)
            return static_cast<TLabelType>(i);
    }
    return ltGoto;
}

AnsiString GetLabelSuffix(std::string_view Label) {
    const std::size_t underscore = Label.rfind('_');
    if (underscore == std::string_view::npos)
        return {};
    return AnsiString(Label.substr(underscore + 1));
}

// Sorted must already be in order for the binary search; inserting at the found position keeps it
// so. Only views are stored, so the named text must outlive the list.
bool AddName(std::vector<std::string_view>& Sorted, std::string_view Name) {
    const auto at = std::lower_bound(Sorted.begin(), Sorted.end(), Name);
    if (at != Sorted.end() && *at == Name)
        return false;
    Sorted.insert(at, Name);
    return true;
}

} // namespace kestrin
