/*
 * Turns the text of smali instructions into Insn values that later passes can work on without
 * parsing again. ReadRegisters comes first, because a "p" register becomes a number only once the
 * count of locals is known; ReadInstructions then hands each graph node's line to Read, which
 * splits the operands and fills the fields its opcode family uses. A line that cannot be read
 * becomes Op::Unknown and keeps its place, so nothing is dropped. ReadArrayTables works separately
 * on the method body and is joined to a FillArray by its label. Names, types and labels are views,
 * so the text they were read from must outlive the results.
 */
#include "decompiler/JavaIR.h"

#include "decompiler/unitSmaliDeCompiler_Translate.h"
#include "smali/unitSmaliCommonFunc.h"

#include <charconv>
#include <map>

namespace kestrin::java {

namespace {

// The operands of an instruction: split at the commas outside braces and quotes, each trimmed.
std::vector<std::string_view> Operands(std::string_view rest) {
    // For "{v0, v1}, La;->f(II)V" the comma inside the braces is at depth 1, so the result is two
    // operands: the register list and the method reference.
    std::vector<std::string_view> out;
    size_t start = 0;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quoted) {
            // The character after a backslash is skipped, so an escaped quote inside a string does
            // not end it and a later comma is not taken for a separator.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (c == ',' && depth == 0) {
            out.push_back(TrimBlanksView(rest.substr(start, i - start)));
            start = i + 1;
        }
    }
    // Empty text gives no operands at all, while a trailing comma gives a last, empty one: "v0,"
    // yields "v0" and "". Callers that compare op.size() with an exact count therefore reject the
    // second form.
    if (start < rest.size() || !out.empty())
        out.push_back(TrimBlanksView(rest.substr(start)));
    return out;
}

// The descriptors of a parameter list ("ILjava/lang/String;[J").
std::vector<std::string_view> Descriptors(std::string_view list) {
    // The list in the example above splits into "I", "Ljava/lang/String;" and "[J". Array brackets
    // stay with their element type, so Slots sees "[J" as one register and not as a long.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < list.size()) {
        const size_t start = i;
        while (i < list.size() && list[i] == '[')
            ++i;
        if (i < list.size() && list[i] == 'L') {
            const size_t semi = list.find(';', i);
            // A class name without its semicolon takes the whole remainder. Each pass of the loop
            // moves i forward by at least one character, so malformed text still ends it.
            i = semi == std::string_view::npos ? list.size() : semi + 1;
        } else if (i < list.size()) {
            ++i;
        }
        out.push_back(list.substr(start, i - start));
    }
    return out;
}

// "Lcom/a/B;->name(II)V" or "Lcom/a/B;->name:I".
bool ReadMember(std::string_view ref, std::string_view& cls, std::string_view& name, std::string_view& rest) {
    const size_t arrow = ref.find("->");
    if (arrow == std::string_view::npos)
        return false;
    cls = ref.substr(0, arrow);
    const std::string_view member = ref.substr(arrow + 2);
    // Whichever of "(" and ":" comes first ends the name and stays at the front of rest; the two
    // callers test it to tell a method from a field.
    const size_t cut = member.find_first_of("(:");
    if (cut == std::string_view::npos)
        return false;
    name = member.substr(0, cut);
    rest = member.substr(cut);
    return true;
}

// Splits "Lcom/a/B;->name(II)V" into class, name, the parameters "I" and "I", and the return "V".
// On false m may already be partly filled, so its contents count only after true.
bool ReadMethodRef(std::string_view ref, MethodRef& m) {
    std::string_view rest;
    if (!ReadMember(ref, m.Class, m.Name, rest) || !rest.starts_with('('))
        return false;
    const size_t close = rest.find(')');
    if (close == std::string_view::npos)
        return false;
    m.Params = Descriptors(rest.substr(1, close - 1));
    m.Return = rest.substr(close + 1);
    return true;
}

// Takes everything after the colon as the type. A method reference fails here because its rest
// begins with "(".
bool ReadFieldRef(std::string_view ref, FieldRef& f) {
    std::string_view rest;
    if (!ReadMember(ref, f.Class, f.Name, rest) || !rest.starts_with(':'))
        return false;
    f.Type = rest.substr(1);
    return true;
}

// The registers of a call: "{v0, v1}" or "{v0 .. v5}".
bool ReadRegisterList(std::string_view list, const Registers& regs, std::vector<int32_t>& out) {
    if (!list.starts_with('{') || !list.ends_with('}'))
        return false;
    list = TrimBlanksView(list.substr(1, list.size() - 2));
    // "{}" is a valid list: a static call without parameters has no registers to name.
    if (list.empty())
        return true;
    if (const size_t dots = list.find(".."); dots != std::string_view::npos) {
        const int32_t first = RegisterNumber(TrimBlanksView(list.substr(0, dots)), regs);
        const int32_t last = RegisterNumber(TrimBlanksView(list.substr(dots + 2)), regs);
        // The bounds are checked before the loop, so a reversed or unreadable range fails and one
        // list can add at most 256 registers. "{v0 .. v5}" appends 0 to 5, both ends included.
        if (first < 0 || last < first || last - first > 255)
            return false;
        for (int32_t r = first; r <= last; ++r)
            out.push_back(r);
        return true;
    }
    for (std::string_view reg : Operands(list)) {
        const int32_t r = RegisterNumber(reg, regs);
        if (r < 0)
            return false;
        out.push_back(r);
    }
    return true;
}

// The value kind an opcode's suffix names ("-wide", "-object").
Kind KindOf(std::string_view word) {
    // The suffix can stand in the middle of the word, as in "move-wide/from16", so it is searched
    // for and not compared with the end. A word with neither suffix counts as one plain register.
    if (word.find("-wide") != std::string_view::npos)
        return Kind::Wide;
    if (word.find("-object") != std::string_view::npos)
        return Kind::Object;
    return Kind::Single;
}

// An empty result tells Read that the family is no binary operation. "rsub" maps to "-" so that it
// passes this test; Read then replaces the operator, since its operands are the other way round.
std::string_view BinaryOperator(std::string_view op) {
    if (op == "add")
        return "+";
    if (op == "sub" || op == "rsub")
        return "-";
    if (op == "mul")
        return "*";
    if (op == "div")
        return "/";
    if (op == "rem")
        return "%";
    if (op == "and")
        return "&";
    if (op == "or")
        return "|";
    if (op == "xor")
        return "^";
    if (op == "shl")
        return "<<";
    if (op == "shr")
        return ">>";
    // Java writes the shift that fills with zeros as ">>>", apart from ">>", which copies the sign
    // bit.
    if (op == "ushr")
        return ">>>";
    return {};
}

// Takes the condition without its final "z", which Read cuts off first: "eqz" arrives as "eq" and
// gives "==".
std::string_view TestOperator(std::string_view cond) {
    if (cond == "eq")
        return "==";
    if (cond == "ne")
        return "!=";
    if (cond == "lt")
        return "<";
    if (cond == "ge")
        return ">=";
    if (cond == "gt")
        return ">";
    if (cond == "le")
        return "<=";
    return {};
}

// The primitive descriptor a type word names ("int" "I").
std::string_view PrimitiveOf(std::string_view word) {
    // Used for the target of a conversion: in "double-to-int" the word "int" gives "I". An
    // unlisted word gives an empty descriptor.
    if (word == "int")
        return "I";
    if (word == "long")
        return "J";
    if (word == "float")
        return "F";
    if (word == "double")
        return "D";
    if (word == "byte")
        return "B";
    if (word == "char")
        return "C";
    if (word == "short")
        return "S";
    return {};
}

// Expects in.Text to be set and fills the rest from it. The branches run from the specific to the
// general: "move-result" and "move-exception" are tested before the "move" family, and
// "const-string" and "const-class" before "const", because the family alone would match them too.
void Read(Insn& in, const Registers& regs) {
    const std::string_view line = in.Text;
    const size_t space = line.find(' ');
    in.Word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const std::vector<std::string_view> op = Operands(rest);
    const std::string_view word = in.Word;
    // A missing operand gives -1 just like an unreadable one, so the branches can ask for
    // registers without checking the count; the tests at the end turn a -1 into Unknown.
    const auto reg = [&](size_t k) {
        return k < op.size() ? RegisterNumber(op[k], regs) : -1;
    };
    // Resets the operation and its registers but not the other fields. Literal, Type, Field or
    // Method may hold part of what was read and mean nothing once What is Unknown.
    const auto fail = [&] {
        in.What = Op::Unknown;
        in.Dest = -1;
        in.Srcs.clear();
    };
    // The first word before "-" or "/": the family.
    const std::string_view family = word.substr(0, word.find_first_of("-/"));
    // "add-int/lit8" has the family "add" and the tail "int/lit8"; a word without a separator,
    // such as "throw", has an empty tail.
    const std::string_view tail = word.size() > family.size() ? word.substr(family.size() + 1) : std::string_view();

    if (word.starts_with("move-result")) {
        in.What = Op::MoveResult;
        in.Dest = reg(0);
        in.DestKind = KindOf(word);
    } else if (word == "move-exception") {
        in.What = Op::MoveException;
        in.Dest = reg(0);
        in.DestKind = Kind::Object;
    } else if (family == "move") {
        in.What = Op::Move;
        in.Dest = reg(0);
        in.DestKind = KindOf(word);
        in.Srcs = {reg(1)};
    } else if (family == "return") {
        in.What = Op::Return;
        // A void return leaves Srcs empty, which is how it is told from a return that gives a
        // value.
        if (word != "return-void")
            in.Srcs = {reg(0)};
        in.DestKind = KindOf(word);
    } else if (word == "const-string" || word == "const-string/jumbo") {
        in.What = Op::ConstString;
        in.Dest = reg(0);
        in.DestKind = Kind::Object;
        // The register holds no comma, so the first one ends it, and everything after it is the
        // literal, whose own commas and escapes stay as written.
        const size_t comma = rest.find(',');
        in.Text2 = comma == std::string_view::npos ? std::string_view() : TrimBlanksView(rest.substr(comma + 1));
        if (!in.Text2.starts_with('"'))
            return fail();
        return;
    } else if (word == "const-class") {
        in.What = Op::ConstClass;
        in.Dest = reg(0);
        in.DestKind = Kind::Object;
        in.Type = op.size() > 1 ? op[1] : std::string_view();
    } else if (family == "const" && !word.starts_with("const-method")) {
        in.What = Op::Const;
        in.Dest = reg(0);
        in.Wide = word.starts_with("const-wide");
        in.DestKind = in.Wide ? Kind::Wide : Kind::Single;
        if (op.size() != 2 || !ReadLiteral(op[1], in.Literal))
            return fail();
        // A high half is written as the whole value ("const/high16 v0, 0x3f800000"), as every
        // other constant is.
        in.HasLiteral = true;
    } else if (word == "monitor-enter" || word == "monitor-exit") {
        in.What = word == "monitor-enter" ? Op::MonitorEnter : Op::MonitorExit;
        in.Srcs = {reg(0)};
    } else if (word == "check-cast") {
        in.What = Op::CheckCast;
        // The cast names one register that is both read and written: the same reference goes on
        // under the new type.
        in.Dest = reg(0);
        in.DestKind = Kind::Object;
        in.Srcs = {reg(0)};
        in.Type = op.size() > 1 ? op[1] : std::string_view();
    } else if (word == "instance-of") {
        in.What = Op::InstanceOf;
        in.Dest = reg(0);
        in.Srcs = {reg(1)};
        in.Type = op.size() > 2 ? op[2] : std::string_view();
    } else if (word == "array-length") {
        in.What = Op::ArrayLength;
        in.Dest = reg(0);
        in.Srcs = {reg(1)};
    } else if (word == "new-instance") {
        in.What = Op::NewInstance;
        in.Dest = reg(0);
        in.DestKind = Kind::Object;
        in.Type = op.size() > 1 ? op[1] : std::string_view();
    } else if (word == "new-array") {
        in.What = Op::NewArray;
        in.Dest = reg(0);
        in.DestKind = Kind::Object;
        in.Srcs = {reg(1)};
        in.Type = op.size() > 2 ? op[2] : std::string_view();
    } else if (family == "filled") {
        in.What = Op::FilledArray;
        // The instruction names no destination, so Dest stays -1 here and this operation is exempt
        // from the destination test at the end. The array reaches a register through the
        // move-result that follows.
        if (op.size() != 2 || !ReadRegisterList(op[0], regs, in.Srcs))
            return fail();
        in.Type = op[1];
    } else if (word == "fill-array-data") {
        in.What = Op::FillArray;
        in.Srcs = {reg(0)};
        // The colon is dropped because ReadArrayTables keys its map by labels without one; keeping
        // it would make the lookup miss.
        in.Label = op.size() > 1 && op[1].starts_with(':') ? op[1].substr(1) : std::string_view();
    } else if (word == "throw") {
        in.What = Op::Throw;
        in.Srcs = {reg(0)};
    } else if (family == "goto") {
        // The target is not kept here: where control goes is the graph's to tell.
        in.What = Op::Goto;
    } else if (word == "packed-switch" || word == "sparse-switch") {
        in.What = Op::Switch;
        in.Srcs = {reg(0)};
    } else if (family == "cmp" || family == "cmpl" || family == "cmpg") {
        in.What = Op::Compare;
        in.Dest = reg(0);
        in.Srcs = {reg(1), reg(2)};
        // The whole word is kept because "cmpl" and "cmpg" differ when an operand is NaN: the
        // first gives -1 and the second 1.
        in.Operator = word;
        in.Operand = tail;
    } else if (family == "if") {
        in.What = Op::If;
        // "if-eqz v0, :a" gives "==", Zero and the one source v0; "if-eq v0, v1, :a" gives the
        // same operator with two sources.
        in.Zero = tail.ends_with('z');
        in.Operator = TestOperator(in.Zero ? tail.substr(0, tail.size() - 1) : tail);
        in.Srcs = in.Zero ? std::vector<int32_t>{reg(0)} : std::vector<int32_t>{reg(0), reg(1)};
    } else if (family == "aget" || family == "aput") {
        in.What = family == "aget" ? Op::ArrayGet : Op::ArrayPut;
        // The opcode without a suffix moves any 32-bit element that is not a reference, so float
        // arrays use it as well; "int" here does not prove that the array is an int[].
        in.Operand = tail.empty() ? std::string_view("int") : tail;
        if (in.What == Op::ArrayGet) {
            in.Dest = reg(0);
            in.DestKind = KindOf(word);
            in.Srcs = {reg(1), reg(2)};
        } else {
            in.Srcs = {reg(0), reg(1), reg(2)};
        }
    } else if (family == "iget" || family == "iput" || family == "sget" || family == "sput") {
        const bool instance = family[0] == 'i';
        const bool get = family[1] == 'g';
        in.What = instance ? (get ? Op::InstanceGet : Op::InstancePut) : (get ? Op::StaticGet : Op::StaticPut);
        in.Operand = tail;
        // The field reference follows the registers: value and object for an instance field, the
        // value alone for a static one. The exact count also rejects lines with extra operands.
        const size_t refAt = instance ? 2 : 1;
        if (op.size() != refAt + 1 || !ReadFieldRef(op[refAt], in.Field))
            return fail();
        if (get) {
            in.Dest = reg(0);
            in.DestKind = KindOf(word);
            if (instance)
                in.Srcs = {reg(1)};
        } else {
            // A store names the value first and the object second, so the object is Srcs[1] here
            // but Srcs[0] in a load.
            in.Srcs = instance ? std::vector<int32_t>{reg(0), reg(1)} : std::vector<int32_t>{reg(0)};
        }
    } else if (family == "invoke") {
        in.What = Op::Invoke;
        // "virtual/range" is cut to "virtual": how the registers were listed no longer matters
        // once they are expanded.
        in.InvokeKind = tail.substr(0, tail.find('/'));
        if (op.size() < 2 || !ReadRegisterList(op[0], regs, in.Srcs) || !ReadMethodRef(op[1], in.Method))
            return fail();
        // The registers of wide arguments come in pairs: each value by its first.
        std::vector<int32_t> values;
        // For "{v0, v1, v2, v3}" and the parameters "JI" in a virtual call, v0 is the object, v1
        // stands for the long in v1 and v2, and v3 is the int. Srcs ends as v0, v1, v3, and r ends
        // at 4.
        size_t r = 0;
        if (in.InvokeKind != "static" && r < in.Srcs.size())
            values.push_back(in.Srcs[r++]);
        for (std::string_view param : in.Method.Params) {
            if (r >= in.Srcs.size())
                return fail();
            values.push_back(in.Srcs[r]);
            r += static_cast<size_t>(Slots(param));
        }
        // The descriptor must use up the list exactly. A static call with "{v0}" and a "J"
        // parameter passes the index test above but moves r to 2 against a size of 1, so it is
        // refused here.
        if (r != in.Srcs.size())
            return fail();
        // From here on Srcs has one entry for each value, so after the object, if there is one,
        // its positions match Method.Params.
        in.Srcs = std::move(values);
    } else if (family == "neg" || family == "not") {
        in.What = Op::Unary;
        in.Operator = family == "neg" ? "-" : "~";
        in.Operand = tail;
        in.Dest = reg(0);
        in.DestKind = tail == "long" || tail == "double" ? Kind::Wide : Kind::Single;
        in.Srcs = {reg(1)};
    } else if (word.find("-to-") != std::string_view::npos) {
        in.What = Op::Convert;
        const size_t to = word.find("-to-");
        // "int-to-long" gives the source type "int" as Operand and the target "J" as Type; the
        // target alone decides whether the destination is a pair.
        in.Operand = word.substr(0, to);
        in.Type = PrimitiveOf(word.substr(to + 4));
        in.Dest = reg(0);
        in.DestKind = in.Type == "J" || in.Type == "D" ? Kind::Wide : Kind::Single;
        in.Srcs = {reg(1)};
    } else if (const std::string_view oper = BinaryOperator(family); !oper.empty()) {
        in.What = Op::Binary;
        in.Operator = oper;
        // "add-int", "add-int/2addr", "add-int/lit8", "rsub-int", "rsub-int/lit8"
        const std::string_view type = tail.substr(0, tail.find('/'));
        in.Operand = type;
        in.Dest = reg(0);
        // The width is that of the result. A shift such as "shl-long" takes its count from a
        // single register although the destination is a pair.
        in.DestKind = type == "long" || type == "double" ? Kind::Wide : Kind::Single;
        if (tail.find("/2addr") != std::string_view::npos) {
            // The two-address form names its destination once but also reads it: "add-int/2addr
            // v0, v1" is v0 = v0 + v1.
            in.Srcs = {reg(0), reg(1)};
        } else if (tail.find("/lit") != std::string_view::npos || family == "rsub") {
            // "rsub-int" takes a literal without saying so in a "/lit" suffix, hence the separate
            // test of the family. "rsub-int v0, v1, 0x5" means v0 = 5 - v1, and the operator
            // "rsub" keeps that order visible to whoever prints it.
            if (op.size() != 3 || !ReadLiteral(op[2], in.Literal))
                return fail();
            in.HasLiteral = true;
            in.Srcs = {reg(1)};
            if (family == "rsub")
                in.Operator = "rsub"; // the literal minus the register
        } else {
            in.Srcs = {reg(1), reg(2)};
        }
    } else {
        return fail();
    }
    if (in.Dest < -1)
        return fail();
    // One unreadable source makes the whole instruction Unknown, so users of a known operation
    // never find a negative register in Srcs.
    for (int32_t s : in.Srcs)
        if (s < 0)
            return fail();
    // A value that needs a register the instruction does not name: unreadable.
    if ((in.What != Op::Return && in.What != Op::Goto && in.What != Op::Invoke && in.What != Op::FilledArray &&
         in.What != Op::MonitorEnter && in.What != Op::MonitorExit && in.What != Op::Throw && in.What != Op::Switch &&
         in.What != Op::If && in.What != Op::ArrayPut && in.What != Op::InstancePut && in.What != Op::StaticPut &&
         in.What != Op::FillArray) &&
        in.Dest < 0)
        return fail();
}

} // namespace

// A literal as smali writes it: decimal or 0x hexadecimal with a sign, "L" for long, "t" "s" for
// byte and short; float and double literals are left to the printer, which reads their text.
bool ReadLiteral(std::string_view text, int64_t& value) {
    // apktool writes what a constant's bits mean after it: "0x3f800000    # 1.0f".
    text = TrimBlanksView(text.substr(0, text.find('#')));
    // None of these suffix letters is a hexadecimal digit, so cutting them cannot shorten the
    // number. An "f" is one and therefore stays.
    while (!text.empty() && (text.back() == 'L' || text.back() == 'l' || text.back() == 't' || text.back() == 's'))
        text.remove_suffix(1);
    bool negative = false;
    // The sign and the "0x" are taken off by hand because std::from_chars accepts neither a sign
    // for an unsigned type nor a base prefix.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t bits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, base);
    // The number must reach the end of the text: "1.0f" stops at the point and fails. The caller's
    // value is left untouched on failure.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    // Reading the magnitude as unsigned lets -0x8000000000000000 through, which has no positive
    // counterpart in int64_t. A full 64-bit pattern wraps, so 0xffffffffffffffff gives -1, while
    // 0xffffffff stays 4294967295.
    value = negative ? static_cast<int64_t>(0 - bits) : static_cast<int64_t>(bits);
    return true;
}

int32_t RegisterNumber(std::string_view Text, const Registers& Regs) {
    if (Text.size() < 2 || (Text[0] != 'v' && Text[0] != 'p'))
        return -1;
    int32_t n = 0;
    const auto [end, error] = std::from_chars(Text.data() + 1, Text.data() + Text.size(), n);
    if (error != std::errc() || end != Text.data() + Text.size() || n < 0 || n > 65535)
        return -1;
    // With four locals "p1" and "v5" are the same register, 5. The number after "p" counts
    // registers and not parameters, so a parameter that follows a long in p1 is p3.
    const int32_t r = Text[0] == 'p' ? Regs.Locals + n : n;
    // A Count of zero switches the upper bound off, so a Registers without a known size still lets
    // names be read.
    return r < Regs.Count || Regs.Count == 0 ? r : -1;
}

Registers ReadRegisters(std::string_view MethodLine, std::string_view ClassDescriptor, bool Instance,
                        std::string_view Body) {
    Registers regs;
    const size_t open = MethodLine.find('(');
    const size_t close = MethodLine.find(')', open == std::string_view::npos ? 0 : open);
    std::vector<std::string_view> params;
    if (open != std::string_view::npos && close != std::string_view::npos)
        params = Descriptors(MethodLine.substr(open + 1, close - open - 1));
    // The object takes p0 in an instance method, so its class must come before the declared
    // parameters or all of their registers would be one too low.
    if (Instance)
        regs.ParamTypes.push_back(ClassDescriptor);
    regs.ParamTypes.insert(regs.ParamTypes.end(), params.begin(), params.end());
    int32_t paramSlots = 0;
    for (std::string_view p : regs.ParamTypes)
        paramSlots += Slots(p);
    // ".locals N" names the registers before the parameters; ".registers N" all of them.
    int32_t locals = -1;
    SmaliLineReader lines(Body);
    std::string_view line;
    uint32_t number = 0;
    while (lines.Next(line, number)) {
        if (line.starts_with(".locals ") || line.starts_with(".registers ")) {
            int64_t n = 0;
            const bool all = line.starts_with(".registers ");
            // An instance method with parameters "JI" fills four slots, so ".registers 6" and
            // ".locals 2" both give two locals. The parameters then start at 2, 3 and 5, and Count
            // is 6.
            if (ReadLiteral(line.substr(line.find(' ') + 1), n) && n >= 0 && n < 65536)
                locals = all ? static_cast<int32_t>(n) - paramSlots : static_cast<int32_t>(n);
            break;
        }
        // The first label or instruction ends the search, so a method without the directive is not
        // scanned to its end.
        if (line == ".end method" || (!line.empty() && line.front() != '.' && line.front() != '#'))
            break;
    }
    // Without a usable directive locals is still -1 and becomes 0, which places the parameters
    // from register 0 on.
    regs.Locals = std::max(locals, 0);
    int32_t at = regs.Locals;
    for (std::string_view p : regs.ParamTypes) {
        regs.Params.push_back(at);
        at += Slots(p);
    }
    regs.Count = at;
    return regs;
}

std::vector<Insn> ReadInstructions(const MethodGraph& Graph, const Registers& Regs) {
    // Result i belongs to graph node i, so indices from the graph can be used on this vector
    // directly.
    std::vector<Insn> out(static_cast<size_t>(Graph.Size()));
    for (int32_t i = 0; i < Graph.Size(); ++i) {
        Insn& in = out[static_cast<size_t>(i)];
        in.Line = Graph[i].Line;
        in.Text = Graph[i].Text;
        Read(in, Regs);
        // The graph decides what transfers control: a test of a missing label is none.
        const MethodGraph::Kind kind = Graph[i].What;
        // Only What changes; the registers already read stay in place. As Unknown the instruction
        // counts as having an effect in HasEffect.
        if ((in.What == Op::If && kind != MethodGraph::Kind::Test) ||
            (in.What == Op::Goto && kind != MethodGraph::Kind::Goto) ||
            (in.What == Op::Switch && kind != MethodGraph::Kind::Switch))
            in.What = Op::Unknown;
    }
    return out;
}

// An Unknown instruction counts as an effect because nothing is known about what it does. False
// does not mean that it cannot throw: a CheckCast or an array read gives false here.
bool HasEffect(const Insn& I) {
    switch (I.What) {
    case Op::Invoke:
    case Op::InstancePut:
    case Op::StaticPut:
    case Op::ArrayPut:
    case Op::MonitorEnter:
    case Op::MonitorExit:
    case Op::Throw:
    case Op::FillArray:
    case Op::Unknown:
        return true;
    default:
        return false;
    }
}

// No operation gives true both here and in HasEffect. Work on registers alone, such as Move, Const
// or Binary, gives false in both.
bool ReadsMemory(const Insn& I) {
    switch (I.What) {
    case Op::InstanceGet:
    case Op::StaticGet:
    case Op::ArrayGet:
    case Op::ArrayLength:
        return true;
    default:
        return false;
    }
}

std::map<std::string_view, ArrayTable> ReadArrayTables(std::string_view Body, uint32_t MethodLine) {
    std::map<std::string_view, ArrayTable> tables;
    SmaliLineReader lines(Body);
    std::string_view line, label;
    uint32_t number = 0;
    // Points at the table being filled. Entries of a std::map do not move, so the pointer stays
    // valid until the table's end clears it.
    ArrayTable* open = nullptr;
    while (lines.Next(line, number)) {
        if (line == ".end method")
            break;
        if (open) {
            // Set before the test for the end, so that the closing line is inside the range from
            // First to Last.
            open->Last = MethodLine + number;
            if (line.starts_with(".end")) {
                open = nullptr;
            } else if (!line.empty()) {
                int64_t value = 0;
                // An entry that cannot be read is stored as 0 to keep the later positions right.
                // After the first such entry the rest are no longer parsed and are stored as 0
                // too, so Values holds real numbers only while Readable is true.
                open->Readable = open->Readable && ReadLiteral(line, value);
                open->Values.push_back(value);
            }
            continue;
        }
        if (line.starts_with(':')) {
            label = line.substr(1);
        } else if (line.starts_with(".array-data") && !label.empty()) {
            // The label on the line before names the table; a table without one is passed over.
            // The element width written after ".array-data" is not kept.
            open = &tables[label];
            open->First = open->Last = MethodLine + number;
        } else if (!line.empty() && !line.starts_with('#')) {
            // Any other line between a label and a table breaks the link, so a jump target earlier
            // in the code is not taken for a table's name. Blank and comment lines do not.
            label = {};
        }
    }
    return tables;
}

} // namespace kestrin::java
