// Control-flow reconstruction: labels, tests, jumps, sparse switches and try/catch turned into
// nested blocks while the method body is read, one line at a time.

#include "decompiler/unitSmaliDeCompiler_Flow.h"

#include "decompiler/unitSmaliDeCompiler_Translate.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"

namespace kestrin {

namespace {

// Pieces between single spaces, empty ones included, so that joining them gives the text back.
std::vector<AnsiString> SplitWords(std::string_view text) {
    std::vector<AnsiString> words;
    size_t start = 0;
    for (;;) {
        const size_t space = text.find(' ', start);
        words.emplace_back(text.substr(start, space - start));
        if (space == std::string_view::npos)
            return words;
        start = space + 1;
    }
}

// The first block of the root's subtree, in depth-first order, that match takes.
template <class Match> TCodeBlock* FindInTree(TCodeBlock* root, Match match) {
    for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root))
        if (TCodeBlock* block = TCodeBlock::AsCode(node); block && match(block))
            return block;
    return nullptr;
}

bool IsAncestorOrSelf(const TDoubleDirLinkListItem* ancestor, const TDoubleDirLinkListItem* block) {
    for (; block; block = block->Parent())
        if (block == ancestor)
            return true;
    return false;
}

// Levels below the block down to its deepest descendant.
int Height(TDoubleDirLinkListItem* root) {
    int height = 0;
    int depth = 0;
    for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root, depth))
        height = std::max(height, depth);
    return height;
}

// Whether blocks levels deep below parent stay within the nesting the translation allows.
bool RoomBelow(const TDoubleDirLinkListItem* parent, int levels) {
    return parent && parent->Level() + levels <= MaxCodeDepth;
}

// Moves the blocks, in order, to the end of dest. A block that holds dest stays where it is: moving
// it would hang the tree from itself.
void MoveAll(const std::vector<TDoubleDirLinkListItem*>& blocks, TCodeBlock* dest) {
    for (TDoubleDirLinkListItem* block : blocks)
        if (!IsAncestorOrSelf(block, dest))
            dest->AppendItem(block);
}

constexpr std::string_view kMonitorEnter = "synchronized-enter";
constexpr std::string_view kMonitorExit = "synchronized-exit";

std::vector<TDoubleDirLinkListItem*> Children(TDoubleDirLinkListItem* block) {
    std::vector<TDoubleDirLinkListItem*> children;
    for (TDoubleDirLinkListItem* c = block->First(); c; c = c->Next())
        children.push_back(c);
    return children;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Searches

TCodeMethodDef* FindEnclosingMethod(TCodeBlock* block) {
    for (TDoubleDirLinkListItem* item = block; item; item = item->Parent())
        if (auto* method = As<TCodeMethodDef>(item))
            return method;
    return nullptr;
}

TLabelBlock* FindLabelBackward(TCodeBlock* block, std::optional<std::string_view> label, bool climb) {
    // The translation keeps its current block inside the method, so the siblings passed on the way
    // are never method definitions; a method definition is only ever met as an ancestor.
    for (TCodeBlock* level = block; level && !As<TCodeMethodDef>(level);
         level = climb ? TCodeBlock::AsCode(level->Parent()) : nullptr) {
        TLabelBlock* found = label ? NearestLabel(*label, level) : NearestLabelBlock(level);
        if (found)
            return found;
    }
    return nullptr;
}

TCodeConditionDef* FindConditionByFalseLabel(TCodeBlock* root, std::string_view label) {
    return static_cast<TCodeConditionDef*>(FindInTree(root, [label](TCodeBlock* block) {
        const auto* condition = As<TCodeConditionDef>(block);
        return condition && condition->FalseBranchLabel() == label;
    }));
}

TLabelBlock* FindLabelBlock(TCodeBlock* root, std::string_view label, TDDLLItemClass cls) {
    return static_cast<TLabelBlock*>(FindInTree(root, [label, cls](TCodeBlock* block) {
        return SameClassID(block, cls) && IsLabelBlockClassID(block->ClassID()) &&
               static_cast<TLabelBlock*>(block)->CodeLabel() == label;
    }));
}

TCodeConditionDef* FindSwitchByDataLabel(TCodeBlock* root, std::string_view label) {
    return static_cast<TCodeConditionDef*>(FindInTree(root, [label](TCodeBlock* block) {
        const auto* condition = As<TCodeConditionDef>(block);
        return condition && condition->ConditionSwitch() && condition->FalseBranchLabel() == label;
    }));
}

TCodeConditionDef* FindEnclosingSwitch(TCodeBlock* block) {
    for (TDoubleDirLinkListItem* item = block; item && !As<TCodeMethodDef>(item); item = item->Parent())
        if (auto* condition = As<TCodeConditionDef>(item); condition && condition->ConditionSwitch())
            return condition;
    return nullptr;
}

namespace {

std::pair<TCodeConditionDef*, TCodeConditionBranchDef*> NewConditionWithBranch(FileTranslation& file) {
    auto* condition = file.New<TCodeConditionDef>();
    auto* branch = file.New<TCodeConditionBranchDef>();
    condition->AddCode(branch);
    file.Stand(condition);
    return {condition, branch};
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Flat reads

void NewSegment(FileTranslation& File) {
    if (!File.MethodDef)
        return;
    auto* segment = File.New<TCodeTempConditionBlock>();
    File.MethodDef->AddCode(segment);
    File.Current = segment;
}

namespace {

// A label opens a segment. A handler's is a catch block, which its move-exception names the
// exception of; a switch table's is the table block its lines are read into; any other holds a
// plain label (which an array's data takes the place of).
void FlatLabel(FileTranslation& File, std::string_view label) {
    TLabelType type = GetLabelType(label);
    if (type == ltGoto && label.starts_with("catchall_"))
        type = ltCatch;
    else if (type == ltGoto && label.starts_with("pswitch_data_"))
        type = ltSwitchData;
    TLabelBlock* segment = nullptr;
    if (type == ltCatch)
        segment = File.New<TCodeCatchBlockDef>();
    else if (type == ltSwitchData)
        segment = File.New<TCodeSwitchLabels>();
    else
        segment = File.New<TCodeTempConditionBlock>();
    segment->SetCodeLabel(label);
    File.MethodDef->AddCode(segment);
    File.Current = segment;
    if (type == ltCatch || type == ltSwitchData) {
        File.Stand(segment);
        return;
    }
    auto* marker = File.New<TCodeLabelDef>();
    marker->SetCodeLabel(label);
    File.Stand(marker);
    segment->AddCode(marker);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Labels

void HandleLabel(FileTranslation& File, std::string_view label) {
    TCodeBlock*& current = File.Current;
    if (!current)
        return;
    if (File.Flat) {
        if (File.MethodDef)
            FlatLabel(File, label);
        return;
    }
    // Every block a label makes stands for the label's line.
    const auto made = [&](auto* block) {
        File.Stand(block);
        return block;
    };
    const auto opens = [&](TLabelBlock* block) {
        block->SetCodeLabel(label);
        current->AddCode(made(block));
        current = block;
    };
    TLabelType type = GetLabelType(label);
    // The handler of a .catchall entry opens a handler like a catch label; a packed switch's cases and
    // table are a sparse one's.
    if (type == ltGoto && label.starts_with("catchall_"))
        type = ltCatch;
    else if (type == ltGoto && label.starts_with("pswitch_data_"))
        type = ltSwitchData;
    else if (type == ltGoto && label.starts_with("pswitch_"))
        type = ltCase;
    // Below the deepest nesting allowed a label opens nothing: it stays a plain label.
    if (type != ltGoto && type != ltTryEnd && type != ltArrayData && !RoomBelow(current, 2))
        type = ltGoto;
    switch (type) {
    case ltGoto: {
        if (As<TCodeConditionBranchDef>(current) && TCodeBlock::AsCode(current->Parent())) {
            current = TCodeBlock::AsCode(current->Parent());
            if (As<TCodeConditionDef>(current) && TCodeBlock::AsCode(current->Parent()))
                current = TCodeBlock::AsCode(current->Parent());
        }
        auto* block = made(File.New<TCodeLabelDef>());
        block->SetCodeLabel(label);
        current->AddCode(block);
        break;
    }
    case ltCond: {
        TCodeConditionDef* condition = FindConditionByFalseLabel(FindEnclosingMethod(current), label);
        if (condition && !condition->ConditionSwitch() && condition->First() == current && current->Next() == nullptr &&
            File.FallsIn && TCodeBlock::AsCode(condition->Parent())) {
            // The if's part runs on into the label: the code after it is where both ways meet, after
            // the if, not an else.
            current = TCodeBlock::AsCode(condition->Parent());
            auto* block = made(File.New<TCodeLabelDef>());
            block->SetCodeLabel(label);
            current->AddCode(block);
        } else if (condition && !condition->ConditionSwitch() && As<TCodeConditionBranchDef>(condition->LastCode()) &&
                   RoomBelow(condition, 1)) {
            auto* branch = made(File.New<TCodeConditionBranchDef>());
            condition->AddCode(branch);
            current = branch;
        } else {
            opens(File.New<TCodeTempConditionBlock>());
        }
        break;
    }
    case ltCase:
        if (TCodeConditionDef* sw = FindEnclosingSwitch(current)) {
            auto* branch = made(File.New<TCodeConditionBranchDef>());
            branch->SetCaseStatement(label);
            sw->AddCode(branch);
            current = branch;
        }
        break;
    case ltSwitchData:
        opens(File.New<TCodeSwitchLabels>());
        break;
    case ltTryStart:
        opens(File.New<TCodeTryBlockDef>());
        break;
    case ltCatch:
        opens(File.New<TCodeCatchBlockDef>());
        break;
    case ltTryEnd: {
        const AnsiString start = "try_start_" + GetLabelSuffix(label);
        if (TLabelBlock* tryBlock = FindLabelBlock(FindEnclosingMethod(current), start, &TCodeTryBlockDef::Meta))
            if (TCodeBlock* parent = TCodeBlock::AsCode(tryBlock->Parent()))
                current = parent;
        break;
    }
    case ltArrayData:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Tests and jumps

namespace {
void MergeSameCondition(FileTranslation& File, TCodeConditionDef* condition);

// The condition under which the line after a test runs, the one under which its jump is taken,
// and the statement the test takes in as its condition (whose lines it then stands for too).
struct TestTexts {
    CodeText fallThrough;
    CodeText jump;
    TCodeBlock* taken = nullptr;
};

TestTexts ConditionTexts(TSmaliKeywordInsExt ext, const TrimmedPieces& op, TCodeBlock* last) {
    const auto texts = [](AnsiString fallThrough, AnsiString jump) {
        return TestTexts{CodeText(fallThrough), CodeText(jump), nullptr};
    };
    switch (ext) {
    case sckieEqz:
        // An instance test is the condition only when it is the tested register's value. A call
        // still a statement here kept no result (a moved result makes it a definition): the test
        // reads another register, and the call stays a statement of its own.
        if (As<TCodeInternalDef>(last) && As<TCodeInternalDef>(last)->Result() == op[0]) {
            const CodeText statement = last->DoOutputCode();
            return {statement, "!(" + statement + ")", last};
        }
        return texts(AnsiString(op[0]), Concat({op[0], " == 0"}));
    case sckieNez:
        return texts(Concat({op[0], " == 0"}), Concat({op[0], " != 0"}));
    case sckieEq:
        return texts(Concat({op[1], " != ", op[0]}), Concat({op[1], " == ", op[0]}));
    case sckieNe:
        return texts(Concat({op[1], " == ", op[0]}), Concat({op[1], " != ", op[0]}));
    case sckieGe:
        return texts(Concat({op[0], " < ", op[1]}), Concat({op[0], " >= ", op[1]}));
    case sckieGt:
        return texts(Concat({op[0], " <= ", op[1]}), Concat({op[0], " > ", op[1]}));
    case sckieLe:
        return texts(Concat({op[0], " > ", op[1]}), Concat({op[0], " <= ", op[1]}));
    case sckieLtz:
        return texts(Concat({op[0], " >= 0"}), Concat({op[0], " < 0"}));
    case sckieGez:
        return texts(Concat({op[0], " < 0"}), Concat({op[0], " >= 0"}));
    case sckieGtz:
        return texts(Concat({op[0], " <= 0"}), Concat({op[0], " > 0"}));
    case sckieLez:
        return texts(Concat({op[0], " > 0"}), Concat({op[0], " <= 0"}));
    default: // sckieLt
        return texts(Concat({op[0], " >= ", op[1]}), Concat({op[0], " < ", op[1]}));
    }
}

} // namespace

bool TestStep(FileTranslation& File, TSmaliKeywordInsExt ext, std::string_view operands) {
    File.MethodJumps = true;
    TCodeBlock*& current = File.Current;
    const TrimmedPieces op(operands, ',');
    const bool oneRegister =
        ext == sckieEqz || ext == sckieNez || ext == sckieLtz || ext == sckieGez || ext == sckieGtz || ext == sckieLez;
    const bool twoRegisters =
        ext == sckieEq || ext == sckieNe || ext == sckieGe || ext == sckieLt || ext == sckieGt || ext == sckieLe;
    if (!(oneRegister && op.size() == 2) && !(twoRegisters && op.size() == 3))
        return false;
    if (!op.back().starts_with(':') || !RoomBelow(current, 2))
        return false;
    const AnsiString label(op.back().substr(1));

    const TestTexts texts = ConditionTexts(ext, op, File.InBlock(LastAddedCode(current)));
    const CodeText& fallThrough = texts.fallThrough;
    const CodeText& jump = texts.jump;
    TCodeBlock* taken = texts.taken;

    if (File.Flat) {
        // The test alone; the structure built from the graph puts it in its place.
        auto* marker = File.New<TCodeConditionDef>();
        File.Stand(marker);
        File.FoldInto(taken, marker);
        marker->SetConditionStatement(fallThrough);
        marker->SetConditionType(ext);
        marker->SetFalseBranchLabel(label);
        File.JumpTexts[File.LineNo] = jump;
        current->AddCode(marker);
        NewSegment(File);
        return true;
    }

    FileTranslation::TestRecord& record = File.TestRecords[File.LineNo];
    record.FallThrough = fallThrough;
    record.Jump = jump;
    record.Lines = SmaliLineSet();
    record.Lines.Add(File.LineNo);
    if (taken)
        record.Lines.Add(taken->SmaliLines());
    if (TLabelBlock* head = FindLabelBackward(current, label, true)) {
        // A jump back: the code from the label on repeats while the jump is taken.
        auto* parent = TCodeBlock::AsCode(head->Parent());
        auto* loop = File.New<TCodeLoopDef>();
        loop->SetLoopJudge(jump);
        loop->Tests() = TCodeTestExpr::Single(File.LineNo, true);
        File.Stand(loop);
        File.FoldInto(taken, loop);
        parent->InsertCode(loop, head);
        MoveAll(Children(head), loop);
        File.FoldInto(head, loop);
        current = parent;
        return true;
    }
    auto [condition, branch] = NewConditionWithBranch(File);
    File.FoldInto(taken, condition);
    condition->SetConditionStatement(fallThrough);
    condition->Tests() = TCodeTestExpr::Single(File.LineNo, false);
    condition->SetConditionType(ext);
    condition->SetFalseBranchLabel(label);
    branch->SetBranchLabel(label);
    current->AddCode(condition);
    current = branch;
    MergeSameCondition(File, condition);
    return true;
}

namespace {

// Two tests in a row to one label: both must hold for the code after them.
void MergeSameCondition(FileTranslation& File, TCodeConditionDef* condition) {
    auto* branch = As<TCodeConditionBranchDef>(condition->Parent());
    auto* outer = branch ? As<TCodeConditionDef>(branch->Parent()) : nullptr;
    if (!outer || outer->FalseBranchLabel() != condition->FalseBranchLabel())
        return;
    // Definitions between the two tests feed the second one; their values go into its text. The
    // merge only holds when nothing else stands between the tests; otherwise the second test stays
    // nested in the first, and nothing is folded.
    std::vector<CodeText> words = condition->ConditionStatementCode().Split(' ');
    std::vector<TCodeVarDef*> feeding;
    TDoubleDirLinkListItem* before = condition->Prev();
    for (; auto* def = As<TCodeVarDef>(before); before = before->Prev()) {
        const AnsiString name = def->VarName();
        const auto word =
            std::find_if(words.begin(), words.end(), [&name](const CodeText& w) { return w.Text() == name; });
        if (word == words.end())
            break;
        *word = def->ValueCode();
        feeding.push_back(def);
    }
    if (before)
        return;
    // The test taken apart says what it says here, its definitions taken in.
    if (const auto record = condition->Tests().Empty() ? File.TestRecords.end()
                                                       : File.TestRecords.find(condition->Tests().Items.front().Line);
        record != File.TestRecords.end()) {
        std::vector<CodeText> jumpWords = record->second.Jump.Split(' ');
        for (auto def = feeding.begin(); def != feeding.end(); ++def) {
            const AnsiString name = (*def)->VarName();
            const auto word = std::find_if(jumpWords.begin(), jumpWords.end(),
                                           [&name](const CodeText& w) { return w.Text() == name; });
            if (word != jumpWords.end())
                *word = (*def)->ValueCode();
            record->second.Lines.Add((*def)->SmaliLines());
        }
        record->second.FallThrough = CodeText::Join(words, " ");
        record->second.Jump = CodeText::Join(jumpWords, " ");
    }
    for (TCodeVarDef* def : feeding)
        File.FoldInto(def, outer);
    outer->SetConditionStatement(outer->ConditionStatementCode() + " && " + CodeText::Join(words, " "));
    outer->Tests().Join(condition->Tests(), TCodeTestExpr::Op::And);
    File.Current = branch;
    File.FoldInto(condition, outer);
}

} // namespace

namespace {

// The test of the condition whose text reads the definition's name first takes the definition in,
// as the condition's text did: what the test says when taken apart from the condition.
void TakeInto(FileTranslation& File, const TCodeTestExpr& tests, TCodeVarDef& def) {
    const AnsiString name = def.VarName();
    for (const TCodeTestExpr::Item& item : tests.Items) {
        const auto record = File.TestRecords.find(item.Line);
        if (item.What != TCodeTestExpr::Op::Test || record == File.TestRecords.end())
            continue;
        std::vector<CodeText> fall = record->second.FallThrough.Split(' ');
        const auto word =
            std::find_if(fall.begin(), fall.end(), [&name](const CodeText& w) { return w.Text() == name; });
        if (word == fall.end())
            continue;
        *word = def.ValueCode();
        record->second.FallThrough = CodeText::Join(fall, " ");
        std::vector<CodeText> jump = record->second.Jump.Split(' ');
        if (const auto other =
                std::find_if(jump.begin(), jump.end(), [&name](const CodeText& w) { return w.Text() == name; });
            other != jump.end())
            *other = def.ValueCode();
        record->second.Jump = CodeText::Join(jump, " ");
        record->second.Lines.Add(def.SmaliLines());
        return;
    }
    File.TestsTakenApart = false;
}

} // namespace

bool JumpStep(FileTranslation& File, std::string_view operands) {
    File.MethodJumps = true;
    TCodeBlock*& current = File.Current;
    if (!current || !operands.starts_with(':'))
        return false;
    const std::string_view label = operands.substr(1);
    if (File.Flat) {
        auto* jump = File.New<TCodeGotoDef>();
        jump->SetCodeLabel(label);
        File.Stand(jump);
        current->AddCode(jump);
        NewSegment(File);
        return true;
    }

    if (TLabelBlock* head = FindLabelBackward(current, label, true)) {
        // A jump back to a loop head: the test after the head, which the jump lies in, is the loop's.
        TCodeConditionDef* condition = nullptr;
        for (TDoubleDirLinkListItem* item = head; item && !condition; item = item->Next())
            condition = As<TCodeConditionDef>(item);
        // A switch is no loop's test.
        if (!condition || condition->ConditionSwitch() || !IsAncestorOrSelf(condition, current->Parent())) {
            // A jump back that makes no loop stays a jump.
            auto* jump = File.New<TCodeGotoDef>();
            jump->SetCodeLabel(label);
            jump->SetShown(true);
            File.Stand(jump);
            current->AddCode(jump);
            return true;
        }
        auto* parent = TCodeBlock::AsCode(condition->Parent());
        auto* loop = File.New<TCodeLoopDef>();
        File.Stand(loop);
        parent->InsertCode(loop, condition);
        std::vector<CodeText> words = condition->ConditionStatementCode().Split(' ');
        auto* def = As<TCodeVarDef>(head->Next());
        const AnsiString name = def ? def->VarName() : AnsiString();
        const auto word = std::find_if(words.begin(), words.end(),
                                       [&name, def](const CodeText& w) { return def && w.Text() == name; });
        // The definition after the loop's head feeds its condition; one the condition does not
        // read stays a statement of its own.
        if (word != words.end()) {
            *word = def->ValueCode();
            loop->SetLoopJudge(CodeText::Join(words, " "));
            TakeInto(File, condition->Tests(), *def);
            File.FoldInto(def, loop);
        } else {
            loop->SetLoopJudge(condition->ConditionStatementCode());
        }
        loop->Tests() = condition->Tests();
        MoveAll(Children(condition), loop);
        current = parent;
        File.FoldInto(condition, loop);
        return true;
    }

    auto* jump = File.New<TCodeGotoDef>();
    jump->SetCodeLabel(label);
    File.Stand(jump);
    current->AddCode(jump);
    if (auto* temp = As<TCodeTempConditionBlock>(current)) {
        // The end of an else part: the test's first branch was followed by a jump to this label.
        TCodeConditionDef* condition = FindConditionByFalseLabel(FindEnclosingMethod(temp), temp->CodeLabel());
        TDoubleDirLinkListItem* second = condition && condition->First() ? condition->First()->Next() : nullptr;
        auto* target = As<TCodeLabelDef>(second);
        if (!target || target->CodeLabel() != label || IsAncestorOrSelf(temp, condition))
            return true;
        std::vector<TDoubleDirLinkListItem*> moving = Children(temp);
        for (TDoubleDirLinkListItem* item = second; item; item = item->Next())
            moving.push_back(item);
        int height = 0;
        for (TDoubleDirLinkListItem* item : moving)
            height = std::max(height, Height(item) + 1);
        if (!RoomBelow(condition, height + 1))
            return true;
        auto* branch = File.New<TCodeConditionBranchDef>();
        condition->InsertCode(branch, static_cast<TCodeBlock*>(second));
        MoveAll(moving, branch);
        current = TCodeBlock::AsCode(temp->Parent());
        File.FoldInto(temp, branch);
        return true;
    }
    // Out of the branch the jump ends; a jump at the method's own level leaves the method as it is.
    if (!As<TCodeMethodDef>(current))
        if (TCodeBlock* parent = TCodeBlock::AsCode(current->Parent()))
            current = parent;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Sparse switches

bool SwitchStep(FileTranslation& File, TSmaliKeywordInsExt ext, std::string_view operands) {
    TCodeBlock*& current = File.Current;
    const TrimmedPieces op(operands, ',');
    if (ext != sckieSwitch || op.size() != 2 || !op[1].starts_with(':') || !RoomBelow(current, 2))
        return false;
    if (File.Flat) {
        auto* marker = File.New<TCodeConditionDef>();
        File.Stand(marker);
        marker->SetConditionSwitch(1);
        marker->SetConditionStatement(op[0]);
        marker->SetFalseBranchLabel(op[1].substr(1));
        marker->SetConditionType(sckieSwitch);
        current->AddCode(marker);
        NewSegment(File);
        return true;
    }
    auto [condition, branch] = NewConditionWithBranch(File);
    branch->SetCaseStatement("default");
    condition->SetConditionSwitch(1);
    condition->SetConditionStatement(op[0]);
    condition->SetFalseBranchLabel(op[1].substr(1));
    condition->SetConditionType(sckieSwitch);
    current->AddCode(condition);
    current = branch;
    return true;
}

// A switch table is read as one right after its data label, when a switch before it named that
// label: the graph reads it so from the text alone, whatever blocks the lines before made.
void SwitchDataStart(FileTranslation& File, TSmaliKeywordInsExt ext) {
    const std::string_view label = File.TableLabel;
    const bool dataLabel = GetLabelType(label) == ltSwitchData || label.starts_with("pswitch_data_");
    const bool named = std::find(File.SwitchTables.begin(), File.SwitchTables.end(), label) != File.SwitchTables.end();
    if (ext != sckieSwitch || !dataLabel || !named || !File.Method || !File.Current)
        return;
    auto* table = As<TCodeSwitchLabels>(File.Current);
    if (!table || table->CodeLabel() != label) {
        // The label opened no table block (too deep for one): the table gets one here.
        table = File.New<TCodeSwitchLabels>();
        table->SetCodeLabel(label);
        File.Current->AddCode(table);
        File.Current = table;
    }
    File.Stand(table);
    File.SwitchFilling = FindSwitchByDataLabel(FindEnclosingMethod(table), label);
    File.SwitchPacked = false;
    File.Method->SetMthAlayStep(masSwitch);
}

void PackedSwitchDataStart(FileTranslation& File, TSmaliKeywordInsExt ext, std::string_view firstKey) {
    const std::optional<int32_t> first = ReadConstInteger(firstKey);
    if (!first)
        return;
    SwitchDataStart(File, ext);
    if (File.SwitchFilling) {
        File.SwitchPacked = true;
        File.SwitchNextKey = *first;
    }
}

void SwitchDataLine(FileTranslation& File, std::string_view word, std::string_view rest) {
    TCodeBlock*& current = File.Current;
    TCodeConditionDef* sw = File.SwitchFilling;
    if (word == ".end") {
        File.Method->SetMthAlayStep(masNormal);
        File.SwitchFilling = nullptr;
        if (auto* table = As<TCodeSwitchLabels>(current)) {
            File.Stand(table);
            current = TCodeBlock::AsCode(table->Parent());
            // In a sound file nothing stands between the table's label and the table; whatever a
            // damaged one put there stays, where the table was.
            for (TDoubleDirLinkListItem* child : Children(table))
                if (current && !IsAncestorOrSelf(child, current))
                    current->InsertItem(child, table);
            // A table no switch of the tree takes stays, standing for its lines.
            if (sw)
                File.FoldInto(table, sw);
        }
        if (File.Flat)
            NewSegment(File);
        return;
    }
    // "0x1 -> :sswitch_0": the first branch still named after the target takes the value. The
    // table is the switch instruction's own: the switch stands for its lines.
    if (auto* table = As<TCodeSwitchLabels>(current))
        File.Stand(table);
    AnsiString key(word);
    std::string_view target;
    std::vector<AnsiString> words;
    if (File.SwitchPacked) {
        // ":pswitch_0": the next key, written as smali writes keys.
        if (!word.starts_with(':'))
            return;
        const int64_t value = File.SwitchNextKey++;
        char text[24];
        std::snprintf(text, sizeof text, "%s0x%llx", value < 0 ? "-" : "",
                      static_cast<unsigned long long>(value < 0 ? -value : value));
        key = text;
        target = word.substr(1);
    } else {
        words = SplitWords(rest);
        if (words.size() != 2 || words[1].empty())
            return;
        target = std::string_view(words[1]).substr(1);
    }
    if (!current || !sw || !sw->ConditionSwitch())
        return;
    for (TDoubleDirLinkListItem* c = sw->First(); c; c = c->Next())
        if (auto* branch = As<TCodeConditionBranchDef>(c); branch && branch->CaseStatement() == target) {
            branch->SetCaseStatement(key);
            return;
        }
}

// ---------------------------------------------------------------------------------------------------
// Returns, try and catch

void SharedExit(FileTranslation&, TCodeConditionDef* condition, TCodeBlock* returnBlock) {
    TCodeMethodDef* method = FindEnclosingMethod(condition);
    if (!method || method->ReturnLabel())
        return;
    TLabelBlock* label = FindLabelBackward(returnBlock, std::nullopt, false);
    if (!label)
        return;
    std::vector<TDoubleDirLinkListItem*> moving;
    for (TDoubleDirLinkListItem* item = label; item; item = item->Next())
        moving.push_back(item);
    MoveAll(moving, method);
    method->SetReturnLabel(label);
}

bool CatchStep(FileTranslation& File, TSmaliKeywordInsExt ext, std::string_view operands) {
    // "Ljava/io/IOException; {:try_start_0 .. :try_end_0} :catch_0"
    std::vector<AnsiString> words = SplitWords(operands);
    // A class that reads as none makes no handler: the line stays as it is.
    if (words.size() < 5 || !IsClassDescriptor(words[0]))
        return false;
    auto* delay = NewItem<TDelayCode>();
    delay->FIns = sckiDotCatch;
    delay->FinsExt = ext;
    delay->FCodes = std::move(words);
    delay->LineNo = File.LineNo;
    File.DelayCodes->AddObj(delay);
    return true;
}

void ApplyDelayCodes(FileTranslation& File, TCodeMethodDef* methodDef) {
    for (TDoubleDirLinkListItem* item = File.DelayCodes->First(); item && methodDef; item = item->Next()) {
        auto* delay = static_cast<TDelayCode*>(item);
        if (delay->FIns != sckiDotCatch || delay->FCodes.size() < 5)
            continue;
        const std::string_view handler =
            std::string_view(delay->FCodes[4]).substr(std::min<size_t>(1, delay->FCodes[4].size()));
        auto* catchBlock =
            static_cast<TCodeCatchBlockDef*>(FindLabelBlock(methodDef, handler, &TCodeCatchBlockDef::Meta));
        if (!catchBlock)
            continue;
        catchBlock->AddExceptClass(TypeName(delay->FCodes[0]));
        catchBlock->AddSmaliLine(delay->LineNo, &File.Quiet);
        const std::string_view start =
            std::string_view(delay->FCodes[1]).substr(std::min<size_t>(2, delay->FCodes[1].size()));
        TLabelBlock* tryBlock = FindLabelBlock(methodDef, start, &TCodeTryBlockDef::Meta);
        if (!tryBlock)
            continue;
        auto* parent = TCodeBlock::AsCode(tryBlock->Parent());
        // A handler that holds its own try block cannot go after it.
        if (!parent || IsAncestorOrSelf(catchBlock, parent) || tryBlock->Next() == catchBlock)
            continue;
        if (!RoomBelow(parent, Height(catchBlock) + 1))
            continue;
        if (auto* next = TCodeBlock::AsCode(tryBlock->Next()))
            parent->InsertCode(catchBlock, next);
        else
            parent->AppendItem(catchBlock);
    }
    File.DelayCodes->ClearItems(true);
}

} // namespace kestrin

// ---------------------------------------------------------------------------------------------------
// Synchronized blocks

namespace kestrin {

namespace {

// Debug directives kept as text stand between statements without being any.
bool IsDirectiveText(TDoubleDirLinkListItem* item) {
    auto* text = As<TCodeUnDeCompDef>(item);
    return text && text->Directive();
}

TDoubleDirLinkListItem* NextStatement(TDoubleDirLinkListItem* item) {
    item = item ? item->Next() : nullptr;
    while (IsDirectiveText(item))
        item = item->Next();
    return item;
}

TDoubleDirLinkListItem* LastStatement(TDoubleDirLinkListItem* block) {
    TDoubleDirLinkListItem* item = block->Last();
    while (IsDirectiveText(item))
        item = item->Prev();
    return item;
}

bool IsMonitor(TDoubleDirLinkListItem* item, std::string_view which, std::string_view reg) {
    auto* call = As<TCodeInvokeDef>(item);
    return call && call->FuncName() == which && call->RealParamText() == reg;
}

// "catch (java.lang.Throwable v1) { synchronized-exit(v0); throw v1; }", the release perhaps in a
// try of its own (the handler guards itself), and no other handler on the same try after it.
bool IsReleaseHandler(TDoubleDirLinkListItem* item, std::string_view reg) {
    auto* handler = As<TCodeCatchBlockDef>(item);
    if (!handler || As<TCodeCatchBlockDef>(NextStatement(handler)))
        return false;
    std::string_view classes = handler->ExceptClass();
    while (!classes.empty()) {
        const size_t comma = std::min(classes.find(", "), classes.size());
        if (classes.substr(0, comma) != "java.lang.Throwable")
            return false;
        classes.remove_prefix(std::min(comma + 2, classes.size()));
    }
    TDoubleDirLinkListItem* first = handler->First();
    while (IsDirectiveText(first))
        first = first->Next();
    TDoubleDirLinkListItem* release = first;
    if (auto* guard = As<TCodeTryBlockDef>(release); guard && guard->First() == LastStatement(guard))
        release = guard->First();
    TDoubleDirLinkListItem* rethrow = NextStatement(first);
    return IsMonitor(release, kMonitorExit, reg) && As<TCodeThrowDef>(rethrow) && !NextStatement(rethrow);
}

bool ReleasesWithin(TDoubleDirLinkListItem* root, std::string_view reg) {
    for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root))
        if (IsMonitor(node, kMonitorExit, reg))
            return true;
    return false;
}

// The lines of the block and every block below it now stand with into.
void StandSubtree(FileTranslation& file, TDoubleDirLinkListItem* root, TCodeBlock* into) {
    for (TDoubleDirLinkListItem* node = root; node; node = node->NextInSubtree(root))
        if (TCodeBlock* block = TCodeBlock::AsCode(node))
            file.Stand(into, block->SmaliLines());
}

void SettleMonitor(FileTranslation& file, TCodeInvokeDef* enter) {
    auto* parent = TCodeBlock::AsCode(enter->Parent());
    if (!parent)
        return;
    const AnsiString reg = enter->RealParamText();
    std::vector<TDoubleDirLinkListItem*> region;
    TDoubleDirLinkListItem* exit = nullptr;
    TCodeTryBlockDef* guarded = nullptr;
    TDoubleDirLinkListItem* innerExit = nullptr;
    for (TDoubleDirLinkListItem* item = enter->Next(); item && !exit && !innerExit; item = item->Next()) {
        if (IsMonitor(item, kMonitorExit, reg)) {
            exit = item;
        } else if (IsMonitor(item, kMonitorEnter, reg)) {
            return; // the same monitor again before it is released: left as statements
        } else if (auto* t = As<TCodeTryBlockDef>(item); t && IsReleaseHandler(NextStatement(t), reg)) {
            // The region's try: its normal path releases at its end, or right after its handler.
            if (IsMonitor(LastStatement(t), kMonitorExit, reg)) {
                guarded = t;
                innerExit = LastStatement(t);
            } else if (IsMonitor(NextStatement(NextStatement(t)), kMonitorExit, reg)) {
                guarded = t;
                exit = NextStatement(NextStatement(t));
            } else {
                region.push_back(item);
            }
        } else {
            region.push_back(item);
        }
        // A release inside a block the region would take: the pair does not enclose a region here.
        if (!exit && !innerExit && ReleasesWithin(region.back(), reg))
            return;
    }
    if (!exit && !innerExit)
        return;
    // Without a handler that releases it, the monitor stays held when the code between throws,
    // which a synchronized block would not do: the pair stays statements.
    if (!guarded &&
        std::any_of(region.begin(), region.end(), [](TDoubleDirLinkListItem* item) { return !IsDirectiveText(item); }))
        return;
    std::vector<TDoubleDirLinkListItem*> moving = region;
    TDoubleDirLinkListItem* handler = guarded ? NextStatement(guarded) : nullptr;
    if (guarded) {
        for (TDoubleDirLinkListItem* c = guarded->First(); c; c = c->Next())
            if (c != innerExit)
                moving.push_back(c);
        // Directives between the try, its handler and a release after them go along.
        if (exit)
            for (TDoubleDirLinkListItem* c = guarded->Next(); c && c != exit; c = c->Next())
                if (c != handler)
                    moving.push_back(c);
    }
    int height = 0;
    for (TDoubleDirLinkListItem* item : moving)
        height = std::max(height, Height(item) + 1);
    if (!RoomBelow(parent, height + 1))
        return;

    auto* sync = file.New<TCodeSynchronizedDef>();
    sync->SetObjName(reg);
    parent->InsertCode(sync, enter);
    MoveAll(moving, sync);
    if (guarded) {
        StandSubtree(file, handler, sync);
        file.Remove(TCodeBlock::AsCode(handler));
        file.FoldInto(TCodeBlock::AsCode(innerExit), sync);
        file.FoldInto(guarded, sync);
    }
    file.FoldInto(TCodeBlock::AsCode(exit), sync);
    file.FoldInto(enter, sync);
}

} // namespace

void SettleMonitors(FileTranslation& File, TCodeMethodDef* MethodDef) {
    std::vector<TCodeInvokeDef*> enters;
    for (TDoubleDirLinkListItem* node = MethodDef; node; node = node->NextInSubtree(MethodDef))
        if (auto* call = As<TCodeInvokeDef>(node); call && call->FuncName() == kMonitorEnter)
            enters.push_back(call);
    for (TCodeInvokeDef* enter : enters)
        SettleMonitor(File, enter);
}

} // namespace kestrin
