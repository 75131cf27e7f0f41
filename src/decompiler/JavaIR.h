#pragma once
// A method's instructions as values, for the passes that turn it into Java: what each one does,
// which registers it reads and writes, and the literal, type, field or method it names. Read from
// the instruction lines the control-flow graph gives, so that the two always agree on what an
// instruction is.

#include "decompiler/unitSmaliDeCompiler_Graph.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace kestrin::java {

enum class Op : uint8_t {
    Unknown,
    Move,          // move*: Dest = Srcs[0]
    MoveResult,    // move-result*: Dest = the result of the call or filled array before it
    MoveException, // move-exception: Dest = the caught exception
    Return,        // return-void (no Srcs), return* Srcs[0]
    Const,         // const*: Dest = Literal (Wide for const-wide)
    ConstString,   // const-string*: Dest = Text
    ConstClass,    // const-class: Dest = Type.class
    MonitorEnter,  // Srcs[0]
    MonitorExit,   // Srcs[0]
    CheckCast,     // Dest (= Srcs[0]) cast to Type
    InstanceOf,    // Dest = Srcs[0] instanceof Type
    ArrayLength,   // Dest = Srcs[0].length
    NewInstance,   // Dest = a new, not yet constructed Type
    NewArray,      // Dest = new Type[Srcs[0]]
    FilledArray,   // a new Type array of Srcs, taken by the move-result after it
    FillArray,     // Srcs[0] filled from the table named by Label
    Throw,         // Srcs[0]
    Goto,
    Switch,      // on Srcs[0]
    Compare,     // Dest = compare Srcs[0], Srcs[1] (Operator: "cmp-long", "cmpl-float", ...)
    If,          // Srcs[0] Operator Srcs[1], or Srcs[0] Operator 0 when Zero
    ArrayGet,    // Dest = Srcs[0][Srcs[1]]
    ArrayPut,    // Srcs[1][Srcs[2]] = Srcs[0]
    InstanceGet, // Dest = Srcs[0].Field
    InstancePut, // Srcs[1].Field = Srcs[0]
    StaticGet,   // Dest = Field
    StaticPut,   // Field = Srcs[0]
    Invoke,      // Method on Srcs (the object first unless static)
    Unary,       // Dest = Operator Srcs[0] ("-", "~")
    Convert,     // Dest = (Type) Srcs[0], a primitive conversion
    Binary,      // Dest = Srcs[0] Operator Srcs[1], or Srcs[0] Operator Literal when HasLiteral
};

// What a value is, as the instructions that move it tell: one register, a pair, a reference.
enum class Kind : uint8_t { Single, Wide, Object };

struct FieldRef {
    std::string_view Class; // descriptor
    std::string_view Name;
    std::string_view Type; // descriptor
};

struct MethodRef {
    std::string_view Class; // descriptor
    std::string_view Name;
    std::vector<std::string_view> Params; // descriptors
    std::string_view Return;              // descriptor
};

struct Insn {
    Op What = Op::Unknown;
    uint32_t Line = 0;
    std::string_view Word; // the opcode as written ("add-int/lit8")
    std::string_view Text; // the whole line
    // The register written, -1 for none; a wide value's pair by its first register.
    int32_t Dest = -1;
    Kind DestKind = Kind::Single;
    // The registers read, in the order the instruction names them; a wide value by its first one.
    std::vector<int32_t> Srcs;
    bool HasLiteral = false;
    int64_t Literal = 0;
    // Const: whether the literal fills a pair (const-wide), and whether it is written as a high half.
    bool Wide = false;
    std::string_view Type;     // a type descriptor (ConstClass, CheckCast, InstanceOf, NewInstance, arrays, Convert)
    std::string_view Text2;    // ConstString: the literal, quotes included
    std::string_view Operator; // Binary, Unary, If, Compare
    std::string_view Operand; // Binary, Unary, Compare, arrays, fields: "int", "long", "float", "double", "object", ...
    bool Zero = false;        // If: a test against zero
    std::string_view Label;   // FillArray: the table's label
    std::string_view InvokeKind; // "virtual", "super", "direct", "static", "interface", "polymorphic", "custom"
    FieldRef Field;
    MethodRef Method;
};

// The method's registers as numbers: v0 .. v(locals - 1), then p0 .. from locals on.
struct Registers {
    int32_t Locals = 0;
    // Parameters: the first register of each (p0 is the object itself in an instance method).
    std::vector<int32_t> Params;
    std::vector<std::string_view> ParamTypes; // descriptors, the object's own class first in an instance method
    int32_t Count = 0;
};

// The registers of a method read from its ".method" line's descriptor and its ".locals" or
// ".registers" line.
Registers ReadRegisters(std::string_view MethodLine, std::string_view ClassDescriptor, bool Instance,
                        std::string_view Body);

// One register as written ("v3", "p1") as a number; -1 for anything else.
int32_t RegisterNumber(std::string_view Text, const Registers& Regs);

// Every instruction of the graph read into a value, in the graph's order.
std::vector<Insn> ReadInstructions(const MethodGraph& Graph, const Registers& Regs);

// An array's table: its values, and the lines from its head to its end.
struct ArrayTable {
    std::vector<int64_t> Values;
    bool Readable = true; // every value reads as a number
    uint32_t First = 0;
    uint32_t Last = 0;
};

// A literal as smali writes it: decimal or 0x hexadecimal with a sign, "L" for long, "t" "s" for
// byte and short, apktool's "# comment" after it; false for text that reads as no such number.
bool ReadLiteral(std::string_view text, int64_t& value);

// The array tables of a method's body by label (":array_0"); Body is the text after the ".method"
// line MethodLine.
std::map<std::string_view, ArrayTable> ReadArrayTables(std::string_view Body, uint32_t MethodLine);

// How many registers a value of a type descriptor fills.
inline int32_t Slots(std::string_view Descriptor) {
    return Descriptor == "J" || Descriptor == "D" ? 2 : 1;
}

// Whether the instruction may do something besides giving its value: a call, a store, a monitor, a
// throw, an allocation that runs a constructor later, a read that another thread's store may change.
bool HasEffect(const Insn& I);
// Whether it reads what stores and calls may change (a field, an array element, an array's length).
bool ReadsMemory(const Insn& I);

} // namespace kestrin::java
