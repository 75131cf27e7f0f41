/*
 * Tests the serial objects from both ends: trees are packed and compared byte for byte or read
 * back, and hand-made packs, many of them damaged, are loaded. Load takes bytes through a
 * collecter to a tree, and Describe turns a tree into lines, so two trees are equal for these
 * tests when their lines are. Objects come from one global pool: a root has to be given back by
 * its test or by a holder such as Loaded, and its children go back with it. The file tests watch
 * the modified flag, the write error and the folder on disk.
 */
#include "SamplePacks.h"
#include "TestSupport.h"

#include "foundation/unitClassIDDef.h"
#include "serial/unitCommonDataStruct.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace kestrin {
namespace {

using test::CollecterOf;
using test::MakeString;
using test::PackBytes;
using test::PackWriter;
using test::Take;

// Gives a loaded tree back to the pool when the test ends.
struct Loaded {
    TSerialObj* obj;
    // Runs for failed loads too, where obj is null.
    ~Loaded() { GlobalObjPool().ReturnObj(obj, nullptr); }
    TSerialObj* operator->() const { return obj; }
};

Loaded Load(const std::string& bytes) {
    TIOCPDataCollecter* dp = CollecterOf(bytes);
    TSerialObj* obj = TSerialObj::LoadFromPack(dp);
    // The collecter goes back before the tree is looked at, so the checks also show that the tree
    // does not depend on it.
    GlobalObjPool().ReturnObj(dp, nullptr);
    // Built directly in the caller's variable, so the destructor runs once and the tree goes back
    // to the pool once.
    return Loaded{obj};
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because the byte is used as an index: a signed 0xFD would be negative after the
    // shift. A space follows the last byte as well, so expected strings end in one.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// One line per object: depth, class, identifier, caption and string, for comparing whole trees.
void Describe(TSerialObj* obj, int depth, std::vector<std::string>& out) {
    // Parents come before their children, and children in their order, so a wrong order shows up
    // as well as a wrong value. What a stub refers to is not part of the line.
    std::string line = std::string(depth * 2, ' ') + obj->ClassName() + " id=" + std::to_string(obj->ID()) +
                       " caption=" + platform::UnicodeToAnsi(obj->Caption());
    if (auto* s = dynamic_cast<TStringObj*>(obj))
        line += " str=" + platform::UnicodeToAnsi(s->Str());
    if (auto* f = dynamic_cast<TFuncInfo*>(obj))
        line += " func=" + std::to_string(f->FuncOrOperID()) + ":" + platform::UnicodeToAnsi(f->FuncOrOperDesc());
    out.push_back(line);
    // Calls itself for each level, which suits the small trees here; the nesting test measures
    // with the loop in Depth instead.
    for (int i = 0; i < obj->Count(); ++i)
        Describe(obj->Obj(i), depth + 1, out);
}

std::vector<std::string> Describe(TSerialObj* obj) {
    std::vector<std::string> out;
    Describe(obj, 0, out);
    return out;
}

// Follows the first child only, so it measures a chain and not the deepest branch of a wide tree.
// A node without children gives 0, a chain of n nodes gives n - 1.
int Depth(TDoubleDirLinkListItem* node) {
    int depth = 0;
    while (node->First()) {
        node = node->First();
        ++depth;
    }
    return depth;
}

// A file root that counts AfterLoad.
std::string ReadBytes(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TCountingFile : public TSerialFile {
    KESTRIN_CLASS(TCountingFile, TSerialFile)
public:
    int afterLoads = 0;
    // Counts instead of doing any work, so a test can tell that the hook ran exactly once for a
    // read.
    void AfterLoad() override { ++afterLoads; }
};
// With identifier 0 the pool cannot make this class from a pack, so a file written by it is read
// into an existing object and not through LoadFromFile.
KESTRIN_DEFINE_CLASS(TCountingFile, 0)

// A file remade at every run, as the translated code files are.
class TRemadeFile : public TCountingFile {
    KESTRIN_CLASS(TRemadeFile, TCountingFile)
protected:
    bool DurableWrites() const override { return false; }
    // This override and the one above are the only behaviour that differs from TCountingFile, so a
    // different result for the two classes in the inode test comes from them.
    bool KeepsSameFile() const override { return true; }
};
KESTRIN_DEFINE_CLASS(TRemadeFile, 0)

TEST(PackFormat, ByteExactSmallObjects) {
    auto* list = Take<TStoreList>();
    // Start marker -3, class 1004 (0x03EC) and end marker -1, lowest byte first. An identifier of
    // 0 and an empty caption leave no record.
    EXPECT_EQ(Hex(PackBytes(list)), "FD FF FF FF EC 03 00 00 FF FF FF FF ");
    GlobalObjPool().ReturnObj(list, nullptr);

    TStringObj* s = MakeString(7, u"ab");
    // The identifier comes before the string, and the empty caption is left out. The string takes
    // 6 bytes: two units and the zero unit.
    EXPECT_EQ(PackBytes(s), PackWriter()
                                .Start(1002)
                                .Record(TagSerialID, std::string("\x07\0\0\0", 4))
                                .Record(TStringObj::TagStr, std::string("a\0b\0\0\0", 6))
                                .End()
                                .bytes());
    GlobalObjPool().ReturnObj(s, nullptr);
}

TEST(PackFormat, TreeRoundTripsThroughAPack) {
    TStoreList* tree = test::MakeMixedTree();
    const std::vector<std::string> expected = Describe(tree);
    Loaded back = Load(PackBytes(tree));
    ASSERT_NE(back.obj, nullptr);
    EXPECT_EQ(Describe(back.obj), expected);
    // In the original the stub, third child of the root, refers to the inner list; after loading
    // it refers to nothing.
    EXPECT_EQ(dynamic_cast<TStubObj*>(back->Obj(2))->RealObj(), nullptr) << "a stub's reference is not packed";
    GlobalObjPool().ReturnObj(tree, nullptr);
}

TEST(PackFormat, ReadingRulesForUnknownAndOversizedRecords) {
    // Fields and children may come in any order; unknown tags are skipped.
    Loaded mixed = Load(PackWriter()
                            .Start(1004)
                            .Record(424242, "ignored")
                            .Start(1002)
                            .Utf16(TStringObj::TagStr, u"child")
                            .End()
                            .Utf16(TagSerialCaption, u"after child")
                            .End()
                            .bytes());
    // The unknown record is stepped over by its length, and the caption that follows the child
    // still lands on the root, not on the child.
    EXPECT_EQ(Describe(mixed.obj), (std::vector<std::string>{"TStoreList id=0 caption=after child",
                                                             "  TStringObj id=0 caption= str=child"}));

    // A length not below the allowance ends its object; the enclosing object reads on.
    const std::string oversized = PackWriter()
                                      .Start(1004)
                                      .Start(1002)
                                      .I32(PackFieldRecord)
                                      .U32(TStringObj::TagStr)
                                      .U32(0xFFFFFFF0u)
                                      .Start(1002)
                                      .Utf16(TStringObj::TagStr, u"sibling")
                                      .End()
                                      .End()
                                      .bytes();
    // The first child has no end marker of its own. Its bad length ends it on the spot, so the
    // next start marker is read by the root as a sibling, and the two end markers close that
    // sibling and the root.
    Loaded cut = Load(oversized);
    EXPECT_EQ(Describe(cut.obj),
              (std::vector<std::string>{"TStoreList id=0 caption=", "  TStringObj id=0 caption= str=",
                                        "  TStringObj id=0 caption= str=sibling"}));

    // Only the zero unit: an empty string. A short ID record fills only the low bytes.
    Loaded small = Load(PackWriter()
                            .Start(1002)
                            .Record(TStringObj::TagStr, std::string(2, '\0'))
                            .Record(TagSerialID, "\x05")
                            .End()
                            .bytes());
    // The one byte sets the lowest byte of the identifier and the others stay 0, which gives 5.
    EXPECT_EQ(Describe(small.obj), std::vector<std::string>{"TStringObj id=5 caption= str="});
}

TEST(PackFormat, DamagedAndForeignPacksGivePartialTrees) {
    TStoreList* tree = test::MakeMixedTree();
    const std::string whole = PackBytes(tree);
    GlobalObjPool().ReturnObj(tree, nullptr);
    // The cuts range from one missing byte in the last end marker to less than one marker at the
    // front.
    for (size_t cut : {whole.size() - 1, whole.size() / 2, size_t(30), size_t(9), size_t(3)}) {
        Loaded part = Load(whole.substr(0, cut));
        // Marker and class id take 8 bytes. Without both there is no root to make; from there on a
        // root of the right class comes back, however little follows.
        if (cut < 8) {
            EXPECT_EQ(part.obj, nullptr);
            continue;
        }
        ASSERT_NE(part.obj, nullptr) << "cut at " << cut;
        EXPECT_EQ(part->ClassID(), ClassIDs::TStoreList);
    }

    EXPECT_EQ(Load(PackWriter().I32(PackFieldRecord).bytes()).obj, nullptr) << "first marker not an object start";
    EXPECT_EQ(Load(PackWriter().Start(9999).End().bytes()).obj, nullptr) << "class unknown to the pool";
    EXPECT_EQ(Load(PackWriter().Start(0).End().bytes()).obj, nullptr);

    // A byte-stream block named as a child is no serial object: reading that object ends there.
    Loaded foreign = Load(PackWriter().Start(1004).Start(ClassIDs::TIOCPData).End().End().Start(1002).End().bytes());
    // Neither the block nor the object behind it becomes a child.
    EXPECT_EQ(foreign->Count(), 0);
}

TEST(PackFormat, NestingDepthIsCapped) {
    PackWriter deep;
    // Far past the cap, so a reader that followed each level would go deeper than the stack may
    // bear.
    constexpr int kLevels = 300000;
    for (int i = 0; i < kLevels; ++i)
        deep.Start(1004);
    for (int i = 0; i < kLevels; ++i)
        deep.End();
    Loaded tree = Load(deep.bytes());
    ASSERT_NE(tree.obj, nullptr);
    // Depth counts the steps between objects, so a chain of MaxPackDepth objects gives one less.
    EXPECT_EQ(Depth(tree.obj), TSerialObj::MaxPackDepth - 1);
    const std::string again = PackBytes(tree.obj);
    Loaded reread = Load(again);
    EXPECT_EQ(Depth(reread.obj), TSerialObj::MaxPackDepth - 1) << "a tree at the cap still round-trips";
}

TEST(SerialTree, SettersNotifyTheOwningFileOnlyOnRealChanges) {
    auto file = MakeItem<TSerialFile>();
    TStringObj* s = MakeString(1, u"x");
    file->AddObj(s);
    // The old string goes away with the tree, so s must point to a new object before it is used
    // again.
    file->ReadFromFile(u"/nonexistent/kestrin/file"); // clears the tree and the flag
    s = MakeString(1, u"x", u"cap");
    auto* holder = Take<TStoreList>();
    holder->AddObj(s);
    file->AddObj(holder);
    // Adding a subtree counts as a change, even though none of its setters ran after it joined the
    // file.
    ASSERT_TRUE(file->Modifyed());
    EXPECT_FALSE(file->WriteToFile(u"/nonexistent/kestrin/file", true));
    EXPECT_TRUE(file->Modifyed()) << "a tree that could not be written is still to be saved";
    EXPECT_EQ(file->WriteError(), ENOENT);
    // Empties the file once more, so holder and s are both replaced below.
    file->ReadFromFile(u"/nonexistent/kestrin/file");
    file->AddObj(holder = Take<TStoreList>());
    holder->AddObj(s = MakeString(1, u"x", u"cap"));
    test::TempDir dir;
    // Only a write that succeeds clears the flag, which gives the setters below a known start.
    ASSERT_TRUE(file->WriteToFile(dir.u16("file"), true));
    EXPECT_FALSE(file->Modifyed());
    EXPECT_EQ(file->WriteError(), 0);

    // These three calls set the values already there and must leave the flag alone. The one after
    // them changes a string two levels below the file, and the file has to hear of it.
    s->SetCaption(u"cap");
    s->SetID(1);
    s->SetStr(u"x");
    EXPECT_FALSE(file->Modifyed());
    s->SetStr(u"y");
    EXPECT_TRUE(file->Modifyed());
}

TEST(SerialTree, CloneAndAssign) {
    TStoreList* tree = test::MakeMixedTree();
    TSerialObj* deep = tree->Clone(true);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->Parent(), nullptr);
    EXPECT_EQ(Describe(deep), Describe(tree));
    // The copy has children of its own; sharing them would put one object under two parents.
    EXPECT_NE(deep->Obj(0), tree->Obj(0));
    TSerialObj* shallow = tree->Clone(false);
    // Clone(false) copies the object's own fields but no children.
    EXPECT_EQ(shallow->Count(), 0);
    EXPECT_EQ(shallow->Caption(), tree->Caption());

    TObjClassInfo* strings = GlobalObjPool().ClassInfo(ClassIDs::TStringObj);
    shallow->AddObj(MakeString(9, u"old"));
    // Taken after the old child was made and added, so the difference of 1 is that child alone.
    const uint32_t returnedBefore = strings->ReturnCount();
    // Unlike Clone(false), Assign with false does bring the children along: the old ones are
    // replaced, and the result describes the same as the source.
    shallow->Assign(tree, false);
    EXPECT_EQ(strings->ReturnCount(), returnedBefore + 1) << "the old child went back to the pool";
    EXPECT_EQ(Describe(shallow), Describe(tree));

    TStringObj* other = MakeString(1, u"z");
    other->Assign(tree, false); // another class: nothing happens
    EXPECT_EQ(other->Str(), u"z");
    // Four separate roots, so they are given back one by one. The casts are needed because the
    // elements of the list must have one type.
    for (TSerialObj* o : {static_cast<TSerialObj*>(tree), deep, shallow, static_cast<TSerialObj*>(other)})
        GlobalObjPool().ReturnObj(o, nullptr);
}

TEST(SerialTree, LookupsByIdentifierCaptionAndClass) {
    TStoreList* tree = test::MakeMixedTree();
    // FindItem goes through all levels: 4 sits in the inner list, not directly below the root.
    EXPECT_EQ(tree->FindItem(4)->Caption(), u"second");
    EXPECT_EQ(tree->FindItem(u"second")->ID(), 4u);
    EXPECT_EQ(tree->FindItemLowerLevel(4), nullptr) << "not a direct child";
    EXPECT_EQ(tree->FindItemLowerLevel(3)->ClassID(), ClassIDs::TStoreList);
    // The search begins with the object itself, so 1 finds the root's own caption. An identifier
    // that is not found gives an empty caption.
    EXPECT_EQ(tree->GetCaption(1), u"root 根");
    EXPECT_EQ(tree->GetCaption(99), u"");
    EXPECT_EQ(tree->Param(&TStubObj::Meta)->ClassID(), ClassIDs::TStubObj);
    // The tree does hold a TFuncInfo, but inside the inner list; the lookup by class covers direct
    // children only.
    EXPECT_EQ(tree->ParamByID(ClassIDs::TFuncInfo), nullptr);
    EXPECT_EQ(tree->Param(nullptr), nullptr);
    auto* noID = Take<TStoreList>();
    EXPECT_EQ(noID->FindItem(0u), noID) << "identifier 0 matches an object without one";
    GlobalObjPool().ReturnObj(noID, nullptr);
    GlobalObjPool().ReturnObj(tree, nullptr);
}

TEST(SerialTree, MergeUpdateListUpdateItemAndDelObj) {
    auto* target = Take<TStoreList>();
    TStringObj* one = MakeString(1, u"target one");
    // The two objects with identifier 1 get different children, 11 here and 10 in the list, to
    // show that a match merges the children and does not replace them.
    one->AddObj(MakeString(11, u"eleven"));
    target->AddObj(one);
    auto* list = Take<TStoreList>();
    TStringObj* incoming = MakeString(1, u"list one");
    incoming->AddObj(MakeString(10, u"ten"));
    list->AddObj(incoming);
    list->AddObj(MakeString(2, u"two"));
    target->Merge(list);
    // Identifier 1 exists on both sides: its string comes from the list, its child 11 stays and 10
    // is added behind it. Identifier 2 is new to the target and goes to the end.
    EXPECT_EQ(Describe(target), (std::vector<std::string>{
                                    "TStoreList id=0 caption=", "  TStringObj id=1 caption= str=list one",
                                    "    TStringObj id=11 caption= str=eleven", "    TStringObj id=10 caption= str=ten",
                                    "  TStringObj id=2 caption= str=two"}));

    TStringObj* fresh = MakeString(5, u"five");
    // No child has identifier 5, so the object passed in is itself added at the end and returned.
    EXPECT_EQ(target->UpdateItem(fresh, 0), fresh);
    EXPECT_EQ(target->Obj(target->Count() - 1), fresh);
    TStringObj* replacement = MakeString(2, u"TWO");
    TSerialObj* updated = target->UpdateItem(replacement, 0);
    // Identifier 2 exists already, so the update keeps its place at index 1 instead of adding an
    // object at the end.
    EXPECT_EQ(updated, target->Obj(1));
    EXPECT_EQ(static_cast<TStringObj*>(updated)->Str(), u"TWO");
    TStringObj* nested = MakeString(6, u"six");
    // The second argument is the identifier of the parent. 1 selects the object at index 0, while
    // the 0 used above meant the target itself, whose identifier is 0.
    target->UpdateItem(nested, 1);
    EXPECT_EQ(nested->Parent(), target->Obj(0));

    auto* foreignList = Take<TFuncInfo>();
    const int before = target->Count();
    target->UpdateList(foreignList);
    EXPECT_EQ(target->Count(), before) << "another class: the children stay";
    auto* sameList = Take<TStoreList>();
    sameList->AddObj(MakeString(8, u"eight"));
    // A list of the same class replaces the children as a whole: nothing of 1, 2 or 5 is left,
    // only 8.
    target->UpdateList(sameList);
    EXPECT_EQ(Describe(target),
              (std::vector<std::string>{"TStoreList id=0 caption=", "  TStringObj id=8 caption= str=eight"}));

    TSerialObj* child = target->Obj(0);
    target->DelObj(child);
    // DelObj takes the child out of the tree but does not give it back to the pool, so it can be
    // added again below.
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(target->Count(), 0);
    target->AddObj(child);
    // With nullptr as the place the object goes to the front, before the child with identifier 8.
    target->MoveObj(MakeString(3, u"front"), nullptr);
    EXPECT_EQ(target->Obj(0)->ID(), 3u);
    GlobalObjPool().ReturnObj(target, nullptr);
}

TEST(SerialFile, WritesOnlyWhenModifiedAndReadsMissingFilesAsEmpty) {
    test::TempDir dir;
    const UnicodeString path = dir.u16("saved");
    auto file = MakeItem<TCountingFile>();
    file->AddObj(test::MakeMixedTree());
    ASSERT_TRUE(file->WriteToFile(path, false));
    const std::vector<std::string> written = Describe(file.get());

    auto back = MakeItem<TCountingFile>();
    back->ReadFromFile(path);
    EXPECT_EQ(Describe(back.get()), written);
    EXPECT_EQ(back->afterLoads, 1);
    EXPECT_FALSE(back->Modifyed());

    // Removed behind the object's back: if the file exists again afterwards, a write must have
    // taken place.
    std::filesystem::remove(dir.path() / "saved");
    // The result is false because nothing was written, so false alone does not mean that the disk
    // failed.
    EXPECT_FALSE(back->WriteToFile(path, false));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "saved")) << "an unmodified tree leaves the disk alone";
    back->Obj(0)->SetCaption(u"changed");
    EXPECT_TRUE(back->WriteToFile(path, false));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "saved"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left behind";

    auto missing = MakeItem<TCountingFile>();
    missing->AddObj(MakeString(1, u"gone"));
    missing->ReadFromFile(dir.u16("missing"));
    // Reading a missing file empties the tree, calls AfterLoad once and leaves the flag clear,
    // just as reading an empty saved tree would.
    EXPECT_EQ(missing->Count(), 0);
    EXPECT_EQ(missing->afterLoads, 1);
    EXPECT_FALSE(missing->Modifyed());
    EXPECT_FALSE(missing->WriteToFile(dir.u16("no/such/folder/file"), true));

    EXPECT_EQ(TSerialFile::LoadFromFile(path), nullptr) << "the root's class has identifier 0, unknown to the pool";
}

// A file remade at every run that holds the bytes to be written already is left as it is (the same
// file, not a copy of it); a kept file is written again whatever it holds, so that saving it tells
// what the disk does now. Other bytes always replace the file.
TEST(SerialFile, ARemadeFileHoldingTheSameBytesIsNotWrittenAgain) {
    // A new file made while the old one still exists gets another inode number, so an equal number
    // tells that the file was not replaced. Comparing contents could not show this, since both
    // writes hold the same bytes.
    const auto inode = [](const std::filesystem::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_ino;
    };
    struct Case {
        const char* what;
        ItemPtr<TCountingFile> file;
        bool keptWhenSame;
    };
    Case cases[] = {{"remade", ItemPtr<TCountingFile>(NewItem<TRemadeFile>()), true},
                    {"kept", MakeItem<TCountingFile>(), false}};
    for (Case& c : cases) {
        test::TempDir dir;
        const UnicodeString path = dir.u16("saved");
        c.file->AddObj(test::MakeMixedTree());
        ASSERT_TRUE(c.file->WriteToFile(path, true)) << c.what;
        const auto first = inode(dir.path() / "saved");

        // Asks for the write with true, because the tree is unmodified after the first one and
        // would be skipped otherwise. Leaving an equal file in place still counts as success.
        ASSERT_TRUE(c.file->WriteToFile(path, true)) << c.what;
        EXPECT_EQ(inode(dir.path() / "saved") == first, c.keptWhenSame) << c.what;

        c.file->Obj(0)->SetCaption(u"changed");
        const std::vector<std::string> changed = Describe(c.file.get());
        const auto before = inode(dir.path() / "saved");
        // false is enough here, since the new caption has set the modified flag.
        ASSERT_TRUE(c.file->WriteToFile(path, false)) << c.what;
        EXPECT_NE(inode(dir.path() / "saved"), before) << c.what;
        auto back = MakeItem<TCountingFile>();
        back->ReadFromFile(path);
        // Below the root, whose class the reader names.
        const std::vector<std::string> read = Describe(back.get());
        // The first line names the root's class, which is TRemadeFile in one case and
        // TCountingFile in the reader, so the comparison starts below it.
        EXPECT_EQ(std::vector(read.begin() + 1, read.end()), std::vector(changed.begin() + 1, changed.end())) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left behind";
    }
}

// A write the system refuses half-way (here: past the process's file size limit, as a full disk
// would) leaves the file that was there, no temporary file, and the tree still to be saved.
TEST(SerialFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    test::TempDir dir;
    const UnicodeString path = dir.u16("saved");
    auto file = MakeItem<TCountingFile>();
    file->AddObj(MakeString(1, u"old"));
    ASSERT_TRUE(file->WriteToFile(path, true));
    const std::string before = ReadBytes(dir.path() / "saved");

    // One of these strings already takes 35 * 2 + 2 = 72 bytes, more than the 64 bytes of room
    // given below.
    for (int i = 0; i < 200; ++i)
        file->AddObj(MakeString(static_cast<uint32_t>(i + 2), u"a longer text than the limit allows"));
    // Starts as true, so the check below proves that the call returned false.
    bool written = true;
    {
        // Room for the old content and a little more, so the write begins and then fails part of
        // the way. The limit ends with this block, before the files are checked and the write is
        // tried again.
        test::ScopedFileSizeLimit limit(before.size() + 64);
        written = file->WriteToFile(path, false);
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(file->WriteError(), EFBIG);
    EXPECT_TRUE(file->Modifyed());
    EXPECT_EQ(ReadBytes(dir.path() / "saved"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left behind";
    // The same tree is written once the system takes it.
    EXPECT_TRUE(file->WriteToFile(path, false));
    EXPECT_GT(ReadBytes(dir.path() / "saved").size(), before.size());
}

TEST(SerialFile, LoadFromFileMakesTheRootOfTheStoredClass) {
    test::TempDir dir;
    TStoreList* tree = test::MakeMixedTree();
    // A plain pack is all the file holds, without any header. The stream is a temporary and closes
    // at the end of the statement, so the file is complete before it is loaded.
    std::ofstream(dir.path() / "list.pack", std::ios::binary) << PackBytes(tree);
    GlobalObjPool().ReturnObj(tree, nullptr);
    TSerialObj* loaded = TSerialFile::LoadFromFile(dir.u16("list.pack"));
    ASSERT_NE(loaded, nullptr);
    // The class comes from the id stored in the pack; the caller names none.
    EXPECT_EQ(loaded->ClassID(), ClassIDs::TStoreList);
    EXPECT_EQ(loaded->Count(), 3);
    GlobalObjPool().ReturnObj(loaded, nullptr);
    EXPECT_EQ(TSerialFile::LoadFromFile(dir.u16("missing")), nullptr);
}

TEST(FileContent, EmbedsAFileAndRecreatesItInTheTemporaryFolder) {
    // Two folders, so the recreated file cannot be confused with its source.
    test::TempDir source, temp;
    test::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
    const std::string content = std::string(10000, 'k') + "end";
    std::ofstream(source.path() / "notes.txt", std::ios::binary) << content;
    // A fixed time in the past, so the comparison at the end fails if the copy merely gets the
    // time at which it was made.
    std::filesystem::last_write_time(source.path() / "notes.txt",
                                     std::filesystem::file_time_type(std::chrono::seconds(1500000000)));

    auto* embedded = Take<TFileContent>();
    embedded->SetFileName(source.u16("notes.txt"));
    // Packing is what reads the file. It also cuts the name down to its last part, so the source
    // folder does not get into the pack.
    const std::string pack = PackBytes(embedded);
    EXPECT_EQ(embedded->FileName(), u"notes.txt") << "the object keeps the shortened name";
    GlobalObjPool().ReturnObj(embedded, nullptr);

    // Loading writes the file as a side effect, into the folder TMPDIR names, and the object's
    // name becomes the full path there.
    Loaded back = Load(pack);
    auto* copy = dynamic_cast<TFileContent*>(back.obj);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FileName(), temp.u16("notes.txt"));
    std::ifstream in(temp.path() / "notes.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), content);
    EXPECT_EQ(std::filesystem::last_write_time(temp.path() / "notes.txt"),
              std::filesystem::last_write_time(source.path() / "notes.txt"));

    auto* absent = Take<TFileContent>();
    absent->SetFileName(source.u16("absent"));
    // Without a readable file there are no records at all, not even the name: only class 1008 and
    // its end.
    EXPECT_EQ(PackBytes(absent), PackWriter().Start(1008).End().bytes()) << "a file that cannot be opened";
    GlobalObjPool().ReturnObj(absent, nullptr);
}

TEST(FileContent, NamesFromAPackNeverLeaveTheTemporaryFolder) {
    test::TempDir outer;
    // The temporary folder lies inside another test folder, so a name such as ../x that climbed
    // out would leave a file where the count below sees it.
    std::filesystem::create_directory(outer.path() / "temp");
    test::ScopedEnv tmpdir("TMPDIR", (outer.path() / "temp").c_str());
    struct Case {
        std::u16string name;
        const char* expected; // file made in the temporary folder, or none
    };
    // Only the part behind the last slash or backslash counts. ../x leaves x, while dir/ leaves
    // nothing, and . and .. are no file names, so no file is made for them.
    const Case cases[] = {{u"../x", "x"},  {u"..\\y", "y"}, {u"/abs/z", "z"},  {u"..", nullptr},
                          {u".", nullptr}, {u"", nullptr},  {u"dir/", nullptr}};
    for (const Case& c : cases) {
        PackWriter pack;
        pack.Start(1008);
        if (!c.name.empty())
            pack.Utf16(TFileContent::TagFileName, c.name);
        // The string object behind the content shows that reading stays in step: if the payload
        // were left unread when no file is made, the child would be lost.
        pack.Record(TFileContent::TagContent, "payload").Start(1002).Utf16(TStringObj::TagStr, u"after").End().End();
        Loaded back = Load(pack.bytes());
        ASSERT_NE(back.obj, nullptr);
        EXPECT_EQ(back->Count(), 1) << "the record is consumed either way";
        if (c.expected) {
            EXPECT_TRUE(std::filesystem::exists(outer.path() / "temp" / c.expected)) << c.expected;
        }
    }
    // The one entry is the folder temp itself; the three inside it are x, y and z.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outer.path()), {}), 1) << "nothing outside temp";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outer.path() / "temp"), {}), 3);
    EXPECT_EQ(PlainFileName(u"a/b\\c"), u"c");
}

} // namespace
} // namespace kestrin
