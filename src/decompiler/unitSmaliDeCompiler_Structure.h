#pragma once
// A method's structure built from its control-flow graph, for the methods the label patterns print
// wrongly. The body has been read flat (a level of segments, each test, jump and switch a block of
// its own); the graph's basic blocks take those blocks, and the method is laid out again:
//
// - tests that only lead to one another become one condition with && and ||;
// - every block is placed where its dominator's code is, either inline at the one branch that leads
//   to it, or after the construct of its dominator when several branches lead there (a join), when
//   it follows a loop or a try, or when it is a switch's case;
// - loops are read where their test sits (while, do ... while, while (true) with break), tries cover
//   the blocks of their handler lists, the handlers become their catches, a monitor's try and handler
//   a synchronized block;
// - the jumps left over become break, continue or, where nothing else can say it, goto and a label.
//
// Where the graph cannot be laid out so (control that enters a loop in the middle, a handler that
// covers itself outside a monitor's pattern, a method that falls off its end, ...), the method is
// printed in smali order with its labels and gotos instead: never a wrong nesting.

#include "decompiler/unitSmaliDeCompiler_Graph.h"
#include "decompiler/unitSmaliDeCompiler_State.h"

namespace kestrin {

// Takes the method's tree the label patterns built apart into one flat segment of its statements,
// each test a block of its own again, as a flat read would give them; false (and the tree as it
// was) where that cannot be done: a statement that stands for lines of two basic blocks, a
// synchronized block, a definition a loop's condition took in.
bool TakeApart(FileTranslation& File, const MethodGraph& Graph);

// Lays out the method's flat segments as structure; false leaves them as they are (the graph
// could not be laid out).
bool BuildStructure(FileTranslation& File, const MethodGraph& Graph);

// Lays out the method's flat segments in smali order, with labels and gotos for every jump that is
// not to the next block; true unless the segments do not fit the graph.
bool BuildLinear(FileTranslation& File, const MethodGraph& Graph);

} // namespace kestrin
