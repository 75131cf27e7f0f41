// Annotation bodies as smali writes them:
//
//   .annotation runtime Lkotlin/Metadata;
//       k = 0x1
//       mv = {
//           0x1,
//           0x9
//       }
//       value = .subannotation Lx/A;
//           e = .enum Lx/E;->ONE:Lx/E;
//       .end subannotation
//   .end annotation
//
// read into a small tree of values, then printed as Java.

#include "decompiler/unitSmaliDeCompiler_Annotations.h"

#include "decompiler/unitSmaliDeCompiler_State.h"
#include "decompiler/unitSmaliDeCompiler_Translate.h"

namespace kestrin {

namespace {

// Turns the collected lines of one annotation into a tree and the tree into Java text. The callers
// hand over the lines through BeginAnnotation, AnnotationLine and EndAnnotation, in that order,
// with the state between calls kept in the FileTranslation. EndAnnotation passes them to
// AddAnnotation, where AnnotationReader builds the tree and Java prints it recursively, while
// signature and throws records fill fields of their own in the declaration. The tree holds views,
// so the text behind the lines must outlive it.
struct AnnotationElement;

// One node of the tree. What decides which fields count: a Scalar uses Text, an Array uses Items,
// an Annotation uses Text and Elements. The vectors may name types that are still incomplete here,
// which lets values nest in each other.
struct AnnotationValue {
    enum class Kind { Scalar, Array, Annotation };
    Kind What = Kind::Scalar;
    // A scalar as written, or the annotation's type descriptor.
    std::string_view Text;
    std::vector<AnnotationValue> Items;
    std::vector<AnnotationElement> Elements;
};

struct AnnotationElement {
    std::string_view Name;
    AnnotationValue Value;
};

// Deeper nesting than any compiler writes is read as text, so that a hostile file cannot exhaust
// the stack.
constexpr int MaxNesting = 32;

// A recursive reader with one cursor, next_, shared by all levels: a nested value consumes its own
// lines, so the level above resumes right after its closing line. It keeps a reference to the
// lines, which must outlive the reader.
class AnnotationReader {
public:
    explicit AnnotationReader(const std::vector<std::string_view>& lines) : lines_(lines) {}

    // The annotation of the ".annotation" line: its type and its elements.
    AnnotationValue Read() {
        AnnotationValue annotation;
        annotation.What = AnnotationValue::Kind::Annotation;
        if (lines_.empty())
            return annotation;
        std::string_view head = lines_[0];
        // With no space in the line the whole head is dropped, leaving an empty type, which
        // callers take as no annotation.
        head.remove_prefix(std::min(head.find(' '), head.size()));
        head = Trim(head);
        // ".annotation runtime Lx;": the type is the last word.
        annotation.Text = head.substr(std::min(head.rfind(' ') + 1, head.size()));
        next_ = 1;
        annotation.Elements = Elements(".end annotation", 0);
        return annotation;
    }

private:
    static std::string_view Trim(std::string_view text) {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return {};
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }

    // Reads "name = value" lines until one starting with end, or until the lines run out, so a
    // missing end line still terminates the loop. Lines without " = " are skipped.
    std::vector<AnnotationElement> Elements(std::string_view end, int depth) {
        std::vector<AnnotationElement> elements;
        while (next_ < lines_.size()) {
            const std::string_view line = Trim(lines_[next_++]);
            if (line.starts_with(end))
                break;
            const size_t equals = line.find(" = ");
            if (equals == std::string_view::npos)
                continue;
            // Only the first " = " splits the line, so a string value may contain another. For "k
            // = 0x1" equals is 1, the name is "k" and the value starts at index 4.
            elements.push_back({line.substr(0, equals), Value(Trim(line.substr(equals + 3)), depth)});
        }
        return elements;
    }

    AnnotationValue Value(std::string_view text, int depth) {
        AnnotationValue value;
        value.Text = text;
        // At the limit the value stays a Scalar holding its raw text, and the recursion goes no
        // deeper.
        if (depth >= MaxNesting)
            return value;
        if (text == "{}") {
            value.What = AnnotationValue::Kind::Array;
        } else if (text == "{") {
            value.What = AnnotationValue::Kind::Array;
            while (next_ < lines_.size()) {
                std::string_view item = Trim(lines_[next_++]);
                // A prefix test, because a nested array inside another closes with "}," when more
                // items follow.
                if (item.starts_with('}'))
                    break;
                // The comma goes before the item is read, so that "0x1," gives "0x1" and "{}," is
                // still recognised as an empty array.
                if (item.ends_with(','))
                    item.remove_suffix(1);
                value.Items.push_back(Value(item, depth + 1));
            }
        } else if (text.starts_with(".subannotation ")) {
            value.What = AnnotationValue::Kind::Annotation;
            value.Text = Trim(text.substr(15));
            value.Elements = Elements(".end subannotation", depth + 1);
        }
        return value;
    }

    const std::vector<std::string_view>& lines_;
    size_t next_ = 0;
};

// Expects non-empty text, as front and back are read without a check. A single character must be
// one of the primitive letters or V; a leading '[' is enough for an array.
bool IsTypeDescriptor(std::string_view text) {
    if (text.size() == 1)
        return std::string_view("ZBSCIJFDV").find(text[0]) != std::string_view::npos;
    return (text.front() == 'L' && text.back() == ';') || text.front() == '[';
}

// The order of the tests matters: quoted text is returned first, so an arrow inside a string is
// never taken for a member reference.
AnsiString ScalarJava(std::string_view text) {
    if (text.empty() || text.front() == '"' || text.front() == '\'' || text == "true" || text == "false" ||
        text == "null")
        return AnsiString(text);
    if (text.starts_with(".enum "))
        text.remove_prefix(6);
    // A member: "Lx/E;->ONE:Lx/E;" is x.E.ONE, "Lx/A;->run()V" x.A.run.
    if (const size_t arrow = text.find("->"); arrow != std::string_view::npos) {
        const std::string_view member = text.substr(arrow + 2);
        return TypeName(text.substr(0, arrow)) + "." + AnsiString(member.substr(0, member.find_first_of(":(")));
    }
    // Must follow the member test: "Lx/E;->ONE:Lx/E;" also starts with 'L' and ends with ';' and
    // would pass as a type.
    if (IsTypeDescriptor(text))
        return TypeName(text) + ".class";
    return FormatConstValue(text);
}

// Declared ahead because ElementsJava and Java call each other for nested annotations.
AnsiString Java(const AnnotationValue& value);

AnsiString ElementsJava(const std::vector<AnnotationElement>& elements) {
    // An annotation without elements prints without parentheses, as in "@x.A".
    if (elements.empty())
        return {};
    // A lone "value" goes without its name, as Java writes it.
    if (elements.size() == 1 && elements[0].Name == "value")
        return "(" + Java(elements[0].Value) + ")";
    AnsiString text = "(";
    for (const auto& [name, value] : elements) {
        // A size above 1 means something already follows the opening parenthesis, so a comma is
        // due.
        if (text.size() > 1)
            text += ", ";
        text += name;
        text += " = ";
        text += Java(value);
    }
    return text + ")";
}

AnsiString Java(const AnnotationValue& value) {
    switch (value.What) {
    case AnnotationValue::Kind::Scalar:
        return ScalarJava(value.Text);
    case AnnotationValue::Kind::Array: {
        AnsiString text = "{";
        for (const AnnotationValue& item : value.Items) {
            if (text.size() > 1)
                text += ", ";
            text += Java(item);
        }
        return text + "}";
    }
    case AnnotationValue::Kind::Annotation:
        return "@" + TypeName(value.Text) + ElementsJava(value.Elements);
    }
    return {};
}

// The value element's items: one scalar, or an array of them.
std::vector<std::string_view> ValueItems(const AnnotationValue& annotation) {
    std::vector<std::string_view> items;
    for (const auto& [name, value] : annotation.Elements) {
        if (name != "value")
            continue;
        if (value.What == AnnotationValue::Kind::Scalar)
            items.push_back(value.Text);
        // Items is filled for arrays only, so this loop adds nothing for a scalar. Nested arrays
        // and annotations are left out.
        for (const AnnotationValue& item : value.Items)
            if (item.What == AnnotationValue::Kind::Scalar)
                items.push_back(item.Text);
    }
    return items;
}

} // namespace

// Starts a new collection, replacing any lines still held. A null Target makes the following lines
// be ignored and EndAnnotation add nothing.
void BeginAnnotation(FileTranslation& File, std::string_view Line, TCodeBlock* Target) {
    File.AnnotationLines.assign(1, Line);
    File.AnnotationFirst = File.LineNo;
    File.AnnotationTarget = Target;
}

void AnnotationLine(FileTranslation& File, std::string_view Line) {
    if (File.AnnotationTarget)
        File.AnnotationLines.push_back(Line);
}

// Takes the current line number as the annotation's last line, then drops the target so that later
// lines are not collected.
void EndAnnotation(FileTranslation& File) {
    if (File.AnnotationTarget)
        AddAnnotation(File.AnnotationTarget->EditDeclaration(), File.AnnotationLines, File.AnnotationFirst,
                      File.LineNo);
    File.AnnotationLines.clear();
    File.AnnotationTarget = nullptr;
}

// Gives the Java text alone, without touching a declaration; empty when the lines hold no
// annotation type.
AnsiString AnnotationJava(const std::vector<std::string_view>& Lines) {
    const AnnotationValue annotation = AnnotationReader(Lines).Read();
    return annotation.Text.empty() ? AnsiString() : Java(annotation);
}

void AddAnnotation(TCodeDeclaration& Declaration, const std::vector<std::string_view>& Lines, uint32_t First,
                   uint32_t Last) {
    // The system's records that show nowhere are not read at all (a SourceDebugExtension is long).
    if (!Lines.empty() && Lines[0].find("Ldalvik/annotation/") != std::string_view::npos &&
        Lines[0].find("Ldalvik/annotation/Signature;") == std::string_view::npos &&
        Lines[0].find("Ldalvik/annotation/Throws;") == std::string_view::npos)
        return;
    const AnnotationValue annotation = AnnotationReader(Lines).Read();
    if (annotation.Text.empty())
        return;
    if (!annotation.Text.starts_with("Ldalvik/annotation/")) {
        Declaration.Annotations.push_back({First, Last, Java(annotation)});
        return;
    }
    if (annotation.Text == "Ldalvik/annotation/Signature;") {
        // The signature comes cut into string pieces.
        AnsiString signature;
        // The quotes are stripped and the pieces joined in order: "Ljava/util/List<", "Lx/A;" and
        // ">;" give Ljava/util/List<Lx/A;>;. The size test keeps a lone quote character from
        // counting as both ends.
        for (std::string_view piece : ValueItems(annotation))
            if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"')
                signature += piece.substr(1, piece.size() - 2);
        Declaration.Signature = signature;
    } else if (annotation.Text == "Ldalvik/annotation/Throws;") {
        AnsiString throws;
        // Items that are not type descriptors are passed over; the rest become a comma-separated
        // list of Java names.
        for (std::string_view type : ValueItems(annotation))
            if (IsTypeDescriptor(type)) {
                if (!throws.empty())
                    throws += ", ";
                throws += TypeName(type);
            }
        Declaration.Throws = throws;
    }
}

} // namespace kestrin
