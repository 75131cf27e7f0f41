/*
 * Builds small smali trees in memory and checks how the elements handle names, setters, references
 * by name, pack records, pool recycling, copies and text descriptions. Most tests lean on the
 * helpers: Model mounts elements into a root and tells whether a change reached it, Fields and
 * OutgoingRefs flatten an element so that two can be compared, and Load rebuilds a tree from pack
 * bytes. A reference starts as a name, ResolveAllRef binds it to its target, and a bound reference
 * is also listed in the target's RefsToMe, which many tests count. Elements come from the shared
 * GlobalObjPool, so a test has to give back what it takes, through Held, Loaded or the tree that
 * owns the element.
 */
#include "TestSupport.h"
#include "serial/SamplePacks.h"

#include "foundation/Format.h"
#include "foundation/unitClassIDDef.h"
#include "smali/unitSmaliClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using namespace std::string_literals;
using test::CollecterOf;
using test::Held;
using test::PackBytes;
using test::PackWriter;
using test::Take;

// ---------------------------------------------------------------------------------------------------------------
// Helpers

// A model root: the file that change reports end in, with its source element.
class Model {
public:
    TSmaliRoot* root() const { return root_.get(); }
    TSmaliSource* source() const { return root_->Source(); }

    // The caption is set before the class is mounted, so the class already has its name when the
    // root files it under the package. An empty package string puts the class directly below the
    // source, as the full name "Top" in the names test shows.
    TSmaliClass* AddClass(std::string_view package, std::string_view name) {
        auto* cls = Take<TSmaliClass>();
        cls->SetCaption(name);
        root_->MountClass(cls, package);
        return cls;
    }
    // Makes an element of kind T, names it and hands it to the owner. Implements and annotations
    // are added with an empty caption, because what identifies them is kept in their own fields.
    template <class T> T* Add(TSmaliBase* owner, std::string_view caption) {
        auto* element = Take<T>();
        element->SetCaption(caption);
        owner->AddObj(element);
        return element;
    }

    // Writing the model clears its modified flag, so the next change report starts from clean.
    void Saved() { ASSERT_TRUE(root_->WriteToFile(dir_.u16("model"), true)); }
    bool Modified() const { return root_->Modifyed(); }

private:
    // Declared before root_, so the folder outlives the root: members are destroyed in reverse
    // order of declaration.
    test::TempDir dir_;
    ItemPtr<TSmaliRoot> root_ = MakeItem<TSmaliRoot>();
};

// Gives a loaded tree back to the pool when the test ends.
struct Loaded {
    TSmaliBase* obj;
    // The destructor returns the tree, so one Loaded stands for one tree and copying it would
    // return the tree twice. Load hands its result out without a copy, because a returned
    // temporary is built in place.
    ~Loaded() { GlobalObjPool().ReturnObj(obj, nullptr); }
    TSmaliBase* operator->() const { return obj; }
};

// Rebuilds a tree from pack bytes. The collecter goes back to the pool as soon as the object is
// built. If the object turns out not to be a smali element, it is returned here too and obj stays
// null, which is why the tests check obj or a cast of it before using it.
Loaded Load(const std::string& bytes) {
    TIOCPDataCollecter* dp = CollecterOf(bytes);
    TSerialObj* obj = TSerialObj::LoadFromPack(dp);
    GlobalObjPool().ReturnObj(dp, nullptr);
    TSmaliBase* element = TSmaliBase::AsSmali(obj);
    if (!element)
        GlobalObjPool().ReturnObj(obj, nullptr);
    return Loaded{element};
}

// The index counts from zero and is not checked against the number of parameters here, so the
// caller has to stay below ParamCount().
const TSmaliParamInfo* Param(TSmaliMethod* m, int index) {
    return &m->Params()[static_cast<size_t>(index)];
}

const TSmaliInvokeInfo* Invoke(TSmaliMethod* m, int index) {
    return &m->MethodCodes()[static_cast<size_t>(index)];
}

// File names are kept as UTF-16 while captions and type names are 8-bit; converting the former
// lets both go into one comparison line.
std::string U8(std::u16string_view text) {
    return platform::UnicodeToAnsi(text);
}

// Every packed field of an element, one line per element of the subtree, for whole-tree comparisons.
void Fields(TSmaliBase* e, int depth, std::vector<std::string>& out) {
    // The indentation grows by two spaces per level, so comparing the lines also compares the
    // nesting: an element that moved one level down no longer matches. The analysis step and the
    // data pointer are left out of the line, and the pool and copy tests check those separately.
    std::string line = std::string(depth * 2, ' ') + e->GetKindName() + " caption=" + e->Caption() +
                       " vis=" + std::to_string(e->Visible()) + " spec=" + std::to_string(e->Specifiers().Bits());
    // The casts are tried one after another and append what belongs to the matching kind. A
    // package or a source matches none of them and shows just the common part, for example
    // "Package caption= vis=3 spec=0".
    if (auto* c = dynamic_cast<TSmaliClass*>(e))
        line += " super=" + c->SuperClassName() + " source=" + U8(c->SourceFileName()) +
                " smali=" + U8(c->SmaliFileName()) + " decomp=" + U8(c->DeCompileFileName());
    if (auto* f = dynamic_cast<TSmaliField*>(e))
        line += " value=" + f->FieldValue() + " type=" + f->FieldType();
    if (auto* i = dynamic_cast<TSmaliImplement*>(e))
        line += " impl=" + i->ImplClass();
    if (auto* a = dynamic_cast<TSmaliAnnotation*>(e))
        line += " target=" + a->Target() + " targetClass=" + a->TargetClass();
    if (auto* m = dynamic_cast<TSmaliMethod*>(e)) {
        line += " params=" + m->ParamStr() + " return=" + m->ReturnType() +
                " locals=" + std::to_string(m->LocalVarCount()) + " invokes=[";
        // Calls are joined with ";" in stored order, so two methods with the same calls in a
        // different order compare as different.
        for (int i = 0; i < static_cast<int>(m->MethodCodes().size()); ++i)
            line += (i ? ";" : "") + TSmaliMethod::InvokeInfoToText(Invoke(m, i));
        line += "]";
    }
    out.push_back(line);
    for (TDoubleDirLinkListItem* c = e->First(); c; c = c->Next())
        if (TSmaliBase* child = TSmaliBase::AsSmali(c))
            Fields(child, depth + 1, out);
}

std::vector<std::string> Fields(TSmaliBase* e) {
    std::vector<std::string> out;
    Fields(e, 0, out);
    return out;
}

// The element's outgoing references, in resolution order.
std::vector<TSmaliReference*> OutgoingRefs(TSmaliBase* e) {
    // Collects the references of this one element and does not descend into children. Absent
    // references are skipped, so a method without a return type begins with its first typed
    // parameter. An annotation contributes nothing, since its target class is plain text.
    std::vector<TSmaliReference*> refs;
    auto add = [&](TSmaliReference* r) {
        if (r)
            refs.push_back(r);
    };
    if (auto* c = dynamic_cast<TSmaliClass*>(e))
        add(c->SuperClassRef());
    if (auto* f = dynamic_cast<TSmaliField*>(e))
        add(f->FieldTypeRef());
    if (auto* i = dynamic_cast<TSmaliImplement*>(e))
        add(i->ImplClassRef());
    if (auto* m = dynamic_cast<TSmaliMethod*>(e)) {
        // Return type, then parameters, then calls. Two methods with equal fields yield lists of
        // equal length and order, which lets the clone test compare the lists index by index.
        add(m->ReturnTypeRef());
        for (int i = 0; i < m->ParamCount(); ++i)
            add(Param(m, i)->ParamType());
        for (int i = 0; i < static_cast<int>(m->MethodCodes().size()); ++i)
            add(Invoke(m, i)->MethodRef());
    }
    return refs;
}

// Needs a resolved reference, because the target is dereferenced. Demanding a count of exactly one
// catches a missing registration as well as one that was entered twice.
bool Registered(TSmaliReference* ref) {
    const auto& list = ref->SmaliObj()->RefsToMe();
    return std::count(list.begin(), list.end(), ref) == 1;
}

// Every registration in the target's list belongs to a reference its holder still holds.
void ExpectNoStaleRegistrations(TSmaliBase* target) {
    for (TSmaliReference* ref : target->RefsToMe()) {
        // The holder is asked for what it holds now. If a reference was replaced but not taken off
        // the target's list, its pointer is missing from this list and the check reports it.
        const std::vector<TSmaliReference*> held = OutgoingRefs(ref->SmaliRefHolder());
        EXPECT_NE(std::find(held.begin(), held.end(), ref), held.end()) << "a registration outlived its reference";
    }
}

// Unregisters a loose element's resolved references by copying a blank element of its kind over it.
// Given back to the pool as it is, it would leave its registrations behind in the targets: only whole
// trees go back with resolved references.
void DropRefs(TSmaliBase* e) {
    // The blank has to be of the same kind as the element, so that the assignment reaches the
    // fields in which that kind keeps its references. The blank itself goes back to the pool when
    // this function ends.
    Held<TSmaliBase> blank(TSmaliBase::AsSmali(GlobalObjPool().GetObj(e->ClassID(), nullptr)));
    e->Assign(blank.get(), true);
}

// The description lines after the given ones, as 8-bit text.
std::vector<std::string> Describe(TSmaliBase* e, const std::vector<std::string>& before = {}) {
    // The text collecter can be filled beforehand, which lets a test show that Output appends its
    // lines and leaves the earlier ones alone.
    TextLines lines;
    for (const std::string& line : before)
        lines.Add(platform::AnsiToUnicode(line));
    e->Output(lines);
    std::vector<std::string> out;
    for (const UnicodeString& line : lines.Texts())
        out.push_back(U8(line));
    return out;
}

// Gives a subtree back to the pool and takes `wanted` out again. The idle list of its class is emptied
// first, so whatever comes out of it afterwards was parked by this subtree.
template <class T> T* Recycle(TDoubleDirLinkListItem* subtree, T* wanted) {
    TObjPool& pool = GlobalObjPool();
    // The idle list is chosen by the static type T, not by the object's real class. Calling this
    // with a TSmaliBase pointer to a method would search the wrong list, so callers pass the exact
    // type.
    TObjClassInfo* idle = pool.ClassInfo(T::Meta.ID);
    std::vector<T*> earlier;
    // While idle objects exist, GetObj takes one of them and the count falls, which ends the loop.
    // The objects are kept aside so that they cannot be mistaken for ones parked by the subtree.
    while (idle->Count() > 0)
        earlier.push_back(pool.GetObj<T>(nullptr));
    pool.ReturnObj(subtree, nullptr);
    T* back = nullptr;
    std::vector<T*> others;
    // A subtree may park several objects of the class: the method test returns both "run" and
    // "go". Objects are taken out until the wanted one appears; if the list runs empty first, the
    // result is null and the caller's assertion fails.
    while (!back && idle->Count() > 0) {
        T* obj = pool.GetObj<T>(nullptr);
        if (obj == wanted)
            back = obj;
        else
            others.push_back(obj);
    }
    // The objects taken along the way go back, so afterwards the pool lacks just the wanted one,
    // which now belongs to the caller.
    for (T* obj : others)
        pool.ReturnObj(obj, nullptr);
    for (T* obj : earlier)
        pool.ReturnObj(obj, nullptr);
    return back;
}

// ---------------------------------------------------------------------------------------------------------------
// Names

TEST(SmaliElementNames, FullNamesJoinTheChainBelowTheSource) {
    Model m;
    TSmaliClass* top = m.AddClass("", "Top");
    TSmaliClass* cls = m.AddClass("com.a.b", "C");
    auto* field = m.Add<TSmaliField>(cls, "f");
    auto* method = m.Add<TSmaliMethod>(cls, "foo");
    auto* impl = m.Add<TSmaliImplement>(cls, "");
    // FindClass also finds packages. Mounting a class into "com.a.b" created the chain com, a and
    // b, and the full names below are built by joining the captions along it.
    TSmaliBase* com = m.source()->FindClass("com", 0);
    ASSERT_NE(com, nullptr);

    EXPECT_EQ(top->FullName(), "Top");
    EXPECT_EQ(cls->FullName(), "com.a.b.C");
    EXPECT_EQ(field->FullName(), "com.a.b.C.f");
    EXPECT_EQ(method->FullName(), "com.a.b.C.foo");
    EXPECT_EQ(impl->FullName(), "com.a.b.C.") << "an empty caption still gets its separator";
    EXPECT_EQ(com->FullName(), "com");
    EXPECT_EQ(m.source()->FindClass("com.a.b", 0)->FullName(), "com.a.b");
    EXPECT_EQ(m.source()->FullName(), "");

    // Outside a model the chain stops at the first parent that is no smali element.
    Held<TSmaliField> loose;
    loose->SetCaption("g");
    EXPECT_EQ(loose->FullName(), "g");
    Held<TStoreList> list;
    auto* inList = Take<TSmaliMethod>();
    inList->SetCaption("run");
    list->AddObj(inList);
    EXPECT_EQ(inList->FullName(), "run");
}

// Checks the kind name of each element type and the "N/A" of the plain base class, then how
// implements and annotations look when shown by caption and kind. With the empty caption, "%s
// [%s]" gives " [Implement]", leading space included.
TEST(SmaliElementNames, KindNamesAndEmptyCaptionsOfImplementsAndAnnotations) {
    Held<TSmaliPackage> package;
    Held<TSmaliSource> source;
    Held<TSmaliClass> cls;
    Held<TSmaliField> field;
    Held<TSmaliMethod> method;
    Held<TSmaliImplement> impl;
    Held<TSmaliAnnotation> annotation;
    const std::pair<TSmaliBase*, std::string> cases[] = {
        {package.get(), "Package"},       {source.get(), "Source"}, {cls.get(), "Class"},
        {field.get(), "Field"},           {method.get(), "Method"}, {impl.get(), "Implement"},
        {annotation.get(), "Annotation"},
    };
    for (const auto& [element, kind] : cases)
        EXPECT_EQ(element->GetKindName(), kind);
    EXPECT_EQ(MakeItem<TSmaliBase>()->GetKindName(), "N/A"s);

    // Their names live in their own fields, so the tree shows them by kind alone.
    impl->SetImplClass("java.lang.Runnable");
    annotation->SetTarget("system");
    annotation->SetTargetClass("dalvik.annotation.Signature");
    // The casts give both pointers the common type that the braced list needs.
    for (TSmaliBase* e : {static_cast<TSmaliBase*>(impl.get()), static_cast<TSmaliBase*>(annotation.get())})
        EXPECT_EQ(U8(Format(u"%s [%s]", {e->Caption(), e->GetKindName()})), " ["s + e->GetKindName() + "]");
}

TEST(SmaliElementNames, SpecifierTextListsKeywordsInBitOrder) {
    // The sets are written in mixed order on purpose. {cbsAbstract, cbsInterface} must still give
    // "interface,abstract", because the text follows the bit positions and not the order in which
    // the specifiers were named.
    const std::pair<TCodeBlockSpecifierSet, std::string> cases[] = {
        {{}, ""},
        {{cbsStatic, cbsFinal}, "static,final"},
        {{cbsAbstract, cbsInterface}, "interface,abstract"},
        {{cbsVarargs}, "varargs"},
        {{cbsVarargs, cbsInterface, cbsSynthetic, cbsConstructor, cbsEnum, cbsBridge, cbsVolatile, cbsAnnotation,
          cbsFinal, cbsStatic, cbsAbstract},
         "interface,abstract,constructor,static,final,enum,annotation,volatile,bridge,synthetic,varargs"},
    };
    Held<TSmaliMethod> method;
    for (const auto& [set, text] : cases) {
        method->SetSpecifiers(set);
        EXPECT_EQ(method->GetSpecifierText(), text);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Setters and references by name

TEST(SmaliElementSetters, NotifyTheFileOnlyWhenTheValueChanges) {
    Model m;
    TSmaliClass* cls = m.AddClass("com.a.b", "C");
    auto* field = m.Add<TSmaliField>(cls, "f");
    auto* method = m.Add<TSmaliMethod>(cls, "run");
    auto* impl = m.Add<TSmaliImplement>(cls, "");
    auto* annotation = m.Add<TSmaliAnnotation>(cls, "");

    struct Case {
        const char* what;
        std::function<void()> set;
    };
    // Setters that take one value and can be called again with it are listed here. SetParamStr and
    // AddInvokeCode do not fit, because a second call appends another entry and changes the model
    // again.
    const Case cases[] = {
        {"Caption",
         [&] {
             cls->SetCaption("Renamed");
         }},
        {"Visible",
         [&] {
             field->SetVisible(cbvProtected);
         }},
        {"Specifiers",
         [&] {
             method->SetSpecifiers({cbsStatic, cbsFinal});
         }},
        {"SourceFileName",
         [&] {
             cls->SetSourceFileName(u"\"C.java\"");
         }},
        {"SmaliFileName",
         [&] {
             cls->SetSmaliFileName(u"smali/com/a/b/C.smali");
         }},
        {"DeCompileFileName",
         [&] {
             cls->SetDeCompileFileName(u"com/a/b/C.src");
         }},
        {"SuperClassName",
         [&] {
             cls->SetSuperClassName("java.lang.Object");
         }},
        {"FieldValue",
         [&] {
             field->SetFieldValue("0x1");
         }},
        {"FieldType",
         [&] {
             field->SetFieldType("int");
         }},
        {"ImplClass",
         [&] {
             impl->SetImplClass("java.lang.Runnable");
         }},
        {"Target",
         [&] {
             annotation->SetTarget("system");
         }},
        {"TargetClass",
         [&] {
             annotation->SetTargetClass("dalvik.annotation.Signature");
         }},
        {"ReturnType",
         [&] {
             method->SetReturnType("void");
         }},
        {"LocalVarCount",
         [&] {
             method->SetLocalVarCount(3);
         }},
    };
    // Each setter runs twice with the same value. Saving clears the flag first, so the first call
    // has to set it; after another save the second call must leave it clear, because the value is
    // already there. The save in between is essential: without it, the flag of the first call
    // would still be set and the second check would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.Saved();
        c.set();
        EXPECT_TRUE(m.Modified());
        m.Saved();
        c.set();
        EXPECT_FALSE(m.Modified());
    }

    // The slashes of "com/a/b/C.src" are stored as dots. Giving either spelling again counts as no
    // change, so the comparison has to use the converted name; comparing the raw text would report
    // a change on every repeated call with slashes.
    EXPECT_EQ(cls->DeCompileFileName(), u"com.a.b.C.src");
    m.Saved();
    cls->SetDeCompileFileName(u"com.a.b.C.src");
    EXPECT_FALSE(m.Modified()) << "compared after the slashes became dots";
}

// Follows one reference through its states: unresolved, resolved, replaced by another name and
// removed. The current name is compared in two ways, with the stored text before resolution and
// with the target's full name afterwards, and in both cases the same reference object has to
// survive.
TEST(SmaliElementRefs, TheCurrentNameChangesNothingAndTheEmptyNameRemovesTheReference) {
    Model m;
    TSmaliClass* a = m.AddClass("com.a", "A");
    TSmaliClass* b = m.AddClass("com.a", "B");
    auto* field = m.Add<TSmaliField>(m.AddClass("com.a", "F"), "f");
    b->SetSuperClassName("com.a.A");
    field->SetFieldType("com.a.A");

    // The pointer is remembered so that the later checks can tell a kept reference from a new one
    // carrying the same name.
    TSmaliReference* super = b->SuperClassRef();
    m.Saved();
    b->SetSuperClassName("com.a.A");
    EXPECT_FALSE(m.Modified());
    EXPECT_EQ(b->SuperClassRef(), super) << "the stored name: the reference stays";

    // Two references name com.a.A, the super class of B and the type of the field, so A's list
    // must hold two entries once they are resolved.
    m.root()->ResolveAllRef();
    ASSERT_EQ(super->SmaliObj(), a);
    ASSERT_EQ(a->RefsToMe().size(), 2u);
    m.Saved();
    b->SetSuperClassName("com.a.A");
    EXPECT_FALSE(m.Modified());
    EXPECT_EQ(b->SuperClassRef(), super);
    EXPECT_EQ(super->SmaliObj(), a) << "the target's full name: the reference stays resolved";

    // Another name unregisters the resolved reference from its target before replacing it.
    field->SetFieldType("int");
    EXPECT_TRUE(m.Modified());
    EXPECT_EQ(field->FieldTypeRef()->SmaliObj(), nullptr);
    EXPECT_EQ(field->FieldType(), "int");
    EXPECT_EQ(a->RefsToMe(), std::vector<TSmaliReference*>{super});

    m.Saved();
    // An empty name leaves no reference object behind, and the getter then answers with an empty
    // string. A's list becomes empty as well, since the field's reference was already taken off it
    // when its type became "int".
    b->SetSuperClassName("");
    EXPECT_TRUE(m.Modified());
    EXPECT_EQ(b->SuperClassRef(), nullptr);
    EXPECT_EQ(b->SuperClassName(), "");
    EXPECT_TRUE(a->RefsToMe().empty());
    EXPECT_EQ(PackBytes(b), PackWriter().Start(ClassIDs::TSmaliClass).Record(10002, "B\0"s).End().bytes())
        << "no super class record any more";
}

// ---------------------------------------------------------------------------------------------------------------
// Method parameters and invoke records

TEST(SmaliMethodParams, ParameterTextRoundTrips) {
    struct Case {
        std::string_view text;
        std::string readBack;
        int count;
    };
    // The text is split at commas, the pieces are trimmed and blank ones are dropped. " int ,
    // ,java.lang.String[][] " has three pieces, of which the middle one is blank, so two
    // parameters remain and are written back without spaces.
    const Case cases[] = {
        {" int , ,java.lang.String[][] ", "int,java.lang.String[][]", 2},
        {"int[],java.lang.String", "int[],java.lang.String", 2},
        {"[]", "[]", 1},
        {" [][] ,long", "[][],long", 2},
        {"", "", 0},
        {" , ,", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        Held<TSmaliMethod> method;
        method->SetParamStr(c.text);
        EXPECT_EQ(method->ParamCount(), c.count);
        EXPECT_EQ(method->ParamStr(), c.readBack);
    }

    Held<TSmaliMethod> method;
    method->SetParamStr(" int , ,java.lang.String[][] ");
    EXPECT_EQ(GetRefName(Param(method.get(), 0)->ParamType()), "int");
    // The brackets are counted and cut off, so the reference carries the bare type name:
    // "java.lang.String[][]" becomes "java.lang.String" with dimension 2, and "int" has dimension
    // 0.
    EXPECT_EQ(Param(method.get(), 0)->ArrayDim(), 0);
    EXPECT_EQ(GetRefName(Param(method.get(), 1)->ParamType()), "java.lang.String");
    EXPECT_EQ(Param(method.get(), 1)->ArrayDim(), 2);
    // SetParamStr adds to the existing list in spite of its name. Whoever wants to replace the
    // parameters has to start from a method without parameters.
    method->SetParamStr("long");
    EXPECT_EQ(method->ParamStr(), "int,java.lang.String[][],long") << "writing appends";

    // Brackets without a type still count as one parameter. Its type reference is null, so code
    // that walks the parameters has to allow for that, as OutgoingRefs does.
    Held<TSmaliMethod> dims;
    dims->SetParamStr("[]");
    EXPECT_EQ(Param(dims.get(), 0)->ArrayDim(), 1);
    EXPECT_EQ(Param(dims.get(), 0)->ParamType(), nullptr) << "a dimension without a type";
}

// Checks how calls are recorded and turned into "path|parameters|return" text, and then how that
// text is read back from records with fewer or more separators than the writer produces.
TEST(SmaliMethodInvokes, RecordsTheirTextsAndReadThemBack) {
    Model m;
    auto* method = m.Add<TSmaliMethod>(m.AddClass("com.a", "B"), "go");
    m.Saved();
    method->AddInvokeCode("", "int", "void");
    EXPECT_EQ(method->MethodCodes().size(), 0u);
    EXPECT_FALSE(m.Modified()) << "an empty path records nothing";

    // The parameter and return texts are kept as given, including the space after the comma, and
    // may be empty. Both separators are written even then, which gives "com.a.B.stop||".
    method->AddInvokeCode("com.a.B.run", "int, java.lang.String", "void");
    method->AddInvokeCode("com.a.B.stop", "", "");
    ASSERT_EQ(method->MethodCodes().size(), 2u);
    EXPECT_EQ(TSmaliMethod::InvokeInfoToText(Invoke(method, 0)), "com.a.B.run|int, java.lang.String|void");
    EXPECT_EQ(TSmaliMethod::InvokeInfoToText(Invoke(method, 1)), "com.a.B.stop||");

    // The text is cut at the first two "|"; what is missing stays empty.
    Loaded back = Load(PackWriter()
                           .Start(ClassIDs::TSmaliMethod)
                           .Record(1, "com.a.B.run\0"s)
                           .Record(1, "com.a.B.put|int\0"s)
                           .Record(1, "com.a.B.get|int|a|b\0"s)
                           .End()
                           .bytes());
    auto* loaded = dynamic_cast<TSmaliMethod*>(back.obj);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->MethodCodes().size(), 3u);
    const std::vector<std::string> expected[] = {
        {"com.a.B.run", "", ""}, {"com.a.B.put", "int", ""}, {"com.a.B.get", "int", "a|b"}};
    // Traced for the third record: "com.a.B.get|int|a|b" is cut after "get" and after "int", and
    // the rest, "a|b", is the return text with its separator kept. The first record has no
    // separator, so parameters and return stay empty.
    for (int i = 0; i < 3; ++i) {
        const TSmaliInvokeInfo* info = Invoke(loaded, i);
        EXPECT_EQ((std::vector<std::string>{GetRefName(info->MethodRef()), info->MethodParam(), info->MethodReturn()}),
                  expected[i]);
        EXPECT_EQ(info->MethodRef()->SmaliObj(), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Pack records

TEST(SmaliElementPack, RecordsOfEachElementByteForByte) {
    // The expected bytes pin down the stored format: a change that alters them also alters what
    // older packs mean to the reader. Text records end in a zero byte, which is why the literals
    // are std::string ones; a plain literal with an embedded zero would be cut short. Tags from 1
    // upward depend on the element kind, so tag 1 is a call in a method, the super class in a
    // class and the value in a field.
    struct Case {
        const char* what;
        std::function<TSmaliBase*()> make;
        std::string bytes;
    };
    const Case cases[] = {
        {"method with only a caption",
         [] {
             // Visibility, specifiers, return type, local count and parameters are untouched here
             // and leave no record: a default value is not written, and the reader gets it from a
             // fresh element.
             auto* m = Take<TSmaliMethod>();
             m->SetCaption("run");
             return m;
         },
         PackWriter().Start(ClassIDs::TSmaliMethod).Record(10002, "run\0"s).End().bytes()},
        {"invoke with empty texts",
         [] {
             auto* m = Take<TSmaliMethod>();
             m->SetCaption("m");
             m->AddInvokeCode("com.a.B.run", "", "");
             return m;
         },
         PackWriter().Start(ClassIDs::TSmaliMethod).Record(10002, "m\0"s).Record(1, "com.a.B.run||\0"s).End().bytes()},
        {"method with every record",
         [] {
             // Fills every field a method packs. Two calls give two records with tag 1, in the
             // order they were added. Static and final are bits 4 and 5, so the specifiers are
             // 0x0030, stored low byte first as 30 00. The local count -2 becomes the four bytes
             // FE FF FF FF, which shows that the sign is kept.
             auto* m = Take<TSmaliMethod>();
             m->SetVisible(cbvProtected);
             m->SetSpecifiers({cbsStatic, cbsFinal});
             m->SetCaption("f");
             m->AddInvokeCode("a.B.x", "int", "void");
             m->AddInvokeCode("a.B.y", "", "");
             m->SetReturnType("int");
             m->SetLocalVarCount(-2);
             m->SetParamStr("int,long[]");
             return m;
         },
         PackWriter()
             .Start(ClassIDs::TSmaliMethod)
             .Record(10000, "\x02"s)
             .Record(10001, "\x30\x00"s)
             .Record(10002, "f\0"s)
             .Record(1, "a.B.x|int|void\0"s)
             .Record(1, "a.B.y||\0"s)
             .Record(2, "int\0"s)
             .Record(3, "\xFE\xFF\xFF\xFF"s)
             .Record(4, "int,long[]\0"s)
             .End()
             .bytes()},
        {"fresh package", [] { return Take<TSmaliPackage>(); },
         PackWriter().Start(ClassIDs::TSmaliPackage).Record(10000, "\x03"s).End().bytes()},
        {"class",
         [] {
             auto* c = Take<TSmaliClass>();
             c->SetCaption("C");
             c->SetSuperClassName("com.a.A");
             c->SetSourceFileName(u"\"C.java\"");
             c->SetSmaliFileName(u"smali/com/a/C.smali");
             c->SetDeCompileFileName(u"com.a.C.src");
             return c;
         },
         PackWriter()
             .Start(ClassIDs::TSmaliClass)
             .Record(10002, "C\0"s)
             .Record(1, "com.a.A\0"s)
             .Utf16(2, u"\"C.java\"")
             .Utf16(3, u"smali/com/a/C.smali")
             .Utf16(4, u"com.a.C.src")
             .End()
             .bytes()},
        {"field",
         [] {
             auto* f = Take<TSmaliField>();
             f->SetFieldValue("0x1");
             f->SetFieldType("int");
             return f;
         },
         PackWriter().Start(ClassIDs::TSmaliField).Record(1, "0x1\0"s).Record(2, "int\0"s).End().bytes()},
        {"implements",
         [] {
             auto* i = Take<TSmaliImplement>();
             i->SetImplClass("java.lang.Runnable");
             return i;
         },
         PackWriter().Start(ClassIDs::TSmaliImplement).Record(1, "java.lang.Runnable\0"s).End().bytes()},
        {"annotation",
         [] {
             auto* a = Take<TSmaliAnnotation>();
             a->SetTarget("system");
             a->SetTargetClass("dalvik.annotation.Signature");
             return a;
         },
         PackWriter()
             .Start(ClassIDs::TSmaliAnnotation)
             .Record(1, "system\0"s)
             .Record(2, "dalvik.annotation.Signature\0"s)
             .End()
             .bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The element is held from here on, so it goes back to the pool even when the comparison
        // fails.
        Held<TSmaliBase> element(c.make());
        EXPECT_EQ(PackBytes(element.get()), c.bytes);
    }
}

// Resolves a model, packs it and loads it again. The references were bound to objects when the
// model was packed, so their names have to come from the targets, and the loaded tree has to carry
// those names without being bound to anything.
TEST(SmaliElementPack, ResolvedTreeRoundTripsByName) {
    Model m;
    TSmaliClass* a = m.AddClass("com.a", "A");
    a->SetVisible(cbvPublic);
    a->SetSpecifiers({cbsAbstract});
    a->SetSourceFileName(u"\"A.java\"");
    a->SetSmaliFileName(u"smali/com/a/A.smali");
    a->SetDeCompileFileName(u"com.a.A.src");
    auto* run = m.Add<TSmaliMethod>(a, "run");
    run->SetParamStr("int");

    TSmaliClass* b = m.AddClass("com.a", "B");
    b->SetSuperClassName("com.a.A");
    auto* field = m.Add<TSmaliField>(b, "TAG");
    field->SetVisible(cbvPrivate);
    field->SetSpecifiers({cbsStatic, cbsFinal});
    // The quotes and the letters outside ASCII are part of the value and have to survive packing
    // unchanged.
    field->SetFieldValue("\"ünïcode\"");
    field->SetFieldType("com.a.A");
    auto* go = m.Add<TSmaliMethod>(b, "go");
    go->SetParamStr("com.a.A[],int");
    go->SetReturnType("com.a.A");
    go->SetLocalVarCount(4);
    go->AddInvokeCode("com.a.A.run", "int", "void");
    go->AddInvokeCode("java.io.PrintStream.println", "java.lang.String", "void");
    m.Add<TSmaliImplement>(b, "")->SetImplClass("com.a.A");
    auto* annotation = m.Add<TSmaliAnnotation>(b, "");
    annotation->SetTarget("system");
    annotation->SetTargetClass("dalvik.annotation.Signature");
    m.root()->ResolveAllRef();
    // The five references to A are B's super class, the field's type, the parameter and the return
    // type of "go", and the implemented class. The call goes to the method "run" and is counted
    // there instead. These checks make sure that the tree really is resolved before it is packed.
    ASSERT_EQ(a->RefsToMe().size(), 5u);
    ASSERT_EQ(run->RefsToMe().size(), 1u);

    const std::vector<std::string> expected = Fields(m.source());
    Loaded back = Load(PackBytes(m.source()));
    ASSERT_NE(back.obj, nullptr);
    EXPECT_EQ(back->ClassID(), ClassIDs::TSmaliSource);
    EXPECT_EQ(Fields(back.obj), expected);

    // Names only: the loaded tree waits for its own resolution.
    auto* loadedB = dynamic_cast<TSmaliClass*>(back->FindClass("com.a.B", 0));
    ASSERT_NE(loadedB, nullptr);
    EXPECT_EQ(loadedB->SuperClassRef()->SmaliObj(), nullptr);
    EXPECT_EQ(loadedB->SuperClassRef()->SmaliRefName(), "com.a.A");
    // The children are walked as well, because the field, the method and the implements element
    // hold references of their own that must still be unbound.
    for (TDoubleDirLinkListItem* c = loadedB->First(); c; c = c->Next())
        for (TSmaliReference* ref : OutgoingRefs(TSmaliBase::AsSmali(c)))
            EXPECT_EQ(ref->SmaliObj(), nullptr);
}

// Feeds the reader records it has to pass over: unknown tags between known ones, an undefined
// visibility and specifier bits that have no meaning. What follows such a record must still be
// read. For the specifiers, the bytes 31 F0 are 0xF031; without bits 12 to 15 this leaves 0x0031,
// which is 49. The visibility 7 falls back to 0.
TEST(SmaliElementPack, ReadingSkipsUnknownTagsAndDamagedValues) {
    struct Case {
        const char* what;
        std::string pack;
        std::string fields;
    };
    const Case cases[] = {
        {"method tag 10 is dropped",
         PackWriter()
             .Start(ClassIDs::TSmaliMethod)
             .Record(10002, "run\0"s)
             .Record(10, "dropped\0"s)
             .Record(2, "int\0"s)
             .End()
             .bytes(),
         "Method caption=run vis=0 spec=0 params= return=int locals=0 invokes=[]"},
        {"unknown tags",
         PackWriter()
             .Start(ClassIDs::TSmaliClass)
             .Record(77, "whatever")
             .Record(10002, "C\0"s)
             .Record(10003, "\x01\x02"s)
             .Record(1, "com.a.A\0"s)
             .End()
             .bytes(),
         "Class caption=C vis=0 spec=0 super=com.a.A source= smali= decomp="},
        {"visibility outside the enumeration, specifier bits 12-15",
         PackWriter()
             .Start(ClassIDs::TSmaliField)
             .Record(10000, "\x07"s)
             .Record(10001, "\x31\xF0"s)
             .Record(2, "int\0"s)
             .End()
             .bytes(),
         "Field caption= vis=0 spec=49 value= type=int"},
        {"a visibility in range",
         PackWriter().Start(ClassIDs::TSmaliAnnotation).Record(10000, "\x02"s).Record(5, "x\0"s).End().bytes(),
         "Annotation caption= vis=2 spec=0 target= targetClass="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded back = Load(c.pack);
        ASSERT_NE(back.obj, nullptr);
        EXPECT_EQ(Fields(back.obj), std::vector<std::string>{c.fields});
    }

    // Uses the first entry of the table, so the method with tag 10 has to stay at index 0. Writing
    // the loaded method again gives a pack without that record: the tag is dropped for good and
    // not carried along.
    Loaded dropped = Load(cases[0].pack);
    EXPECT_EQ(PackBytes(dropped.obj),
              PackWriter().Start(ClassIDs::TSmaliMethod).Record(10002, "run\0"s).Record(2, "int\0"s).End().bytes());
}

// ---------------------------------------------------------------------------------------------------------------
// Pool lifecycle

TEST(SmaliElementPool, MethodGivenBackInTheSwitchStateComesBackClean) {
    // A bare source without a root is enough here. The method is filled in every way that has to
    // be undone, with parameters, return type, call, local count, analysis step and data pointer,
    // and it is both a holder and a target of references.
    auto* source = Take<TSmaliSource>();
    auto* cls = Take<TSmaliClass>();
    cls->SetCaption("C");
    source->NewPackage("com.a")->AddObj(cls);
    auto* run = Take<TSmaliMethod>();
    run->SetCaption("run");
    run->SetVisible(cbvPublic);
    run->SetSpecifiers({cbsStatic});
    run->SetParamStr("int,com.a.C[]");
    run->SetReturnType("com.a.C");
    run->AddInvokeCode("java.io.PrintStream.println", "java.lang.String", "void");
    run->SetLocalVarCount(3);
    run->SetMthAlayStep(masSwitch);
    int marker = 0;
    run->SetData(&marker);
    cls->AddObj(run);
    auto* go = Take<TSmaliMethod>();
    go->SetCaption("go");
    // The record says "void" although "run" returns com.a.C, and the call is still expected to
    // resolve: the check below finds one registration in the list of "run".
    go->AddInvokeCode("com.a.C.run", "int, com.a.C[]", "void");
    cls->AddObj(go);
    source->ResolveAllRef(source);
    ASSERT_EQ(run->RefsToMe().size(), 1u);
    ASSERT_NE(run->ReturnTypeRef()->SmaliObj(), nullptr);

    // The whole tree goes back at once, while its references are still bound to each other. The
    // method is then fished out of the pool, and the check that it is the same object matters,
    // because a different one would prove nothing about the reset.
    TSmaliMethod* back = Recycle(source, run);
    ASSERT_EQ(back, run);
    Held<TSmaliMethod> held(back);
    EXPECT_EQ(back->MthAlayStep(), masNormal);
    EXPECT_EQ(back->ParamCount(), 0);
    EXPECT_EQ(back->MethodCodes().size(), 0u);
    EXPECT_EQ(back->ReturnTypeRef(), nullptr);
    EXPECT_TRUE(back->RefsToMe().empty());
    EXPECT_EQ(back->Data(), nullptr);
    EXPECT_EQ(Fields(back),
              std::vector<std::string>{"Method caption= vis=0 spec=0 params= return= locals=0 invokes=[]"});
}

TEST(SmaliElementPool, EveryKindComesBackEmptyAndPackagesPublic) {
    int marker = 0;
    // A template, so that Recycle sees the exact type and looks into the matching idle list. The
    // fields common to the elements are set here, while those of a particular kind are set by the
    // caller beforehand. A failed assertion leaves this lambda, and the remaining kinds are still
    // checked.
    auto check = [&]<class T>(T* element, const std::string& empty) {
        SCOPED_TRACE(empty);
        element->SetCaption("x");
        element->SetVisible(cbvPrivate);
        element->SetSpecifiers({cbsFinal});
        element->SetData(&marker);
        T* back = Recycle(element, element);
        ASSERT_EQ(back, element);
        Held<T> held(back);
        EXPECT_EQ(Fields(back), std::vector<std::string>{empty});
        EXPECT_EQ(back->Data(), nullptr);
    };

    auto* cls = Take<TSmaliClass>();
    cls->SetSuperClassName("java.lang.Object");
    cls->SetSourceFileName(u"\"C.java\"");
    cls->SetSmaliFileName(u"smali/C.smali");
    cls->SetDeCompileFileName(u"C.src");
    check(cls, "Class caption= vis=0 spec=0 super= source= smali= decomp=");
    auto* field = Take<TSmaliField>();
    field->SetFieldValue("1");
    field->SetFieldType("int");
    check(field, "Field caption= vis=0 spec=0 value= type=");
    auto* impl = Take<TSmaliImplement>();
    impl->SetImplClass("java.lang.Runnable");
    check(impl, "Implement caption= vis=0 spec=0 impl=");
    auto* annotation = Take<TSmaliAnnotation>();
    annotation->SetTarget("system");
    annotation->SetTargetClass("dalvik.annotation.Signature");
    check(annotation, "Annotation caption= vis=0 spec=0 target= targetClass=");
    // Packages and sources come back with visibility 3, which is public, and not with 0. The
    // private visibility set before the return must not shine through.
    check(Take<TSmaliPackage>(), "Package caption= vis=3 spec=0");
    check(Take<TSmaliSource>(), "Source caption= vis=3 spec=0");
}

// ---------------------------------------------------------------------------------------------------------------
// Field copies

// A resolved model: A with run(int); B extends A with a field, a method, an implements element and an
// annotation that refer to A, plus references that stay unresolved.
struct CopyModel {
    // Has to stay the first member: the initialisers below call it, and members are initialised in
    // the order of their declaration. For the same reason each class stands before the elements
    // that are added to it.
    Model m;
    TSmaliClass* a = m.AddClass("com.a", "A");
    TSmaliMethod* run = m.Add<TSmaliMethod>(a, "run");
    TSmaliClass* b = m.AddClass("com.a", "B");
    TSmaliField* field = m.Add<TSmaliField>(b, "f");
    TSmaliMethod* go = m.Add<TSmaliMethod>(b, "go");
    TSmaliImplement* impl = m.Add<TSmaliImplement>(b, "");
    TSmaliAnnotation* annotation = m.Add<TSmaliAnnotation>(b, "");
    int marker = 0;

    CopyModel() {
        a->SetVisible(cbvPublic);
        run->SetParamStr("int");
        b->SetVisible(cbvPublic);
        b->SetSpecifiers({cbsFinal});
        b->SetSuperClassName("com.a.A");
        b->SetSourceFileName(u"\"B.java\"");
        b->SetSmaliFileName(u"smali/com/a/B.smali");
        b->SetDeCompileFileName(u"com.a.B.src");
        field->SetFieldValue("0x1");
        field->SetFieldType("com.a.A");
        go->SetVisible(cbvProtected);
        go->SetParamStr("com.a.A[],java.lang.String");
        go->SetReturnType("com.a.A");
        go->SetLocalVarCount(2);
        go->AddInvokeCode("com.a.A.run", "int", "void");
        // Nothing in the model is called com.x.Y, so this reference stays a name, as does the
        // parameter type java.lang.String. The copy tests need both kinds, because bound and
        // unbound references are copied differently.
        go->AddInvokeCode("com.x.Y.call", "", "boolean");
        go->SetMthAlayStep(masSwitch);
        impl->SetImplClass("com.a.A");
        annotation->SetTarget("runtime");
        annotation->SetTargetClass("com.a.Marker");
        // The element type of the list is spelled out because the pointers have different types,
        // from which it could not be deduced.
        for (TSmaliBase* e : std::initializer_list<TSmaliBase*>{a, run, b, field, go, impl, annotation})
            e->SetData(&marker);
        // Comes after the names have been set, so that the references to A and to its method "run"
        // are bound. Afterwards A has five registrations: B's super class, the field type, the
        // return type and first parameter of "go", and the implemented class.
        m.root()->ResolveAllRef();
    }
};

TEST(SmaliElementCopies, CloneCopiesFieldsAndClonesReferencesForTheCopy) {
    CopyModel cm;
    ASSERT_EQ(cm.a->RefsToMe().size(), 5u);
    for (TSmaliBase* e : std::initializer_list<TSmaliBase*>{cm.a, cm.b, cm.field, cm.go, cm.impl, cm.annotation}) {
        SCOPED_TRACE(e->GetKindName());
        // The copy has no parent and no children: B owns four elements, yet the copy must show a
        // single line.
        Held<TSmaliBase> copy(TSmaliBase::AsSmali(e->Clone(false)));
        ASSERT_NE(copy.get(), nullptr);
        EXPECT_EQ(Fields(copy.get()), std::vector<std::string>{Fields(e)[0]});
        EXPECT_EQ(copy->Parent(), nullptr);
        EXPECT_EQ(copy->FullName(), copy->Caption()) << "named by its own place, not the original's";
        EXPECT_TRUE(copy->RefsToMe().empty());
        EXPECT_EQ(copy->Data(), nullptr);

        const std::vector<TSmaliReference*> original = OutgoingRefs(e);
        const std::vector<TSmaliReference*> copied = OutgoingRefs(copy.get());
        ASSERT_EQ(copied.size(), original.size());
        for (size_t i = 0; i < copied.size(); ++i) {
            EXPECT_NE(copied[i], original[i]);
            EXPECT_EQ(copied[i]->RefType(), original[i]->RefType());
            EXPECT_EQ(copied[i]->SmaliObj(), original[i]->SmaliObj());
            // A bound reference is cloned with the copy as its holder and enters itself in the
            // target's list. An unbound one takes over just the name and has no holder yet. For
            // "go" the order is return type, two parameters and two calls; the return type, the
            // first parameter and the first call are bound.
            if (original[i]->SmaliObj()) {
                EXPECT_EQ(copied[i]->SmaliRefHolder(), copy.get());
                EXPECT_TRUE(Registered(copied[i]));
            } else {
                EXPECT_EQ(copied[i]->SmaliRefHolder(), nullptr);
                EXPECT_EQ(copied[i]->SmaliRefName(), original[i]->SmaliRefName());
            }
        }
        // "go" is in the switch state, but its copy starts in the normal one: the analysis step is
        // not treated as a field of the method.
        if (auto* method = dynamic_cast<TSmaliMethod*>(copy.get())) {
            EXPECT_EQ(method->MthAlayStep(), masNormal);
        }

        // While the copy of "go" lives, A has seven registrations and "run" has two. Dropping the
        // copy's references has to bring them back to five and one, otherwise the next round would
        // start from wrong counts.
        DropRefs(copy.get());
        EXPECT_EQ(cm.a->RefsToMe().size(), 5u);
        EXPECT_EQ(cm.run->RefsToMe().size(), 1u);
    }
}

TEST(SmaliElementCopies, AssignReplacesTheReceiversFieldsAndKeepsItsOwnState) {
    CopyModel cm;
    // Receivers that already hold resolved references into the model.
    TSmaliClass* d = cm.m.AddClass("com.a", "D");
    // D and its method add three references to A, namely the super class, the return type and the
    // second parameter, and one call to "run". That raises the counts from five to eight and from
    // one to two.
    d->SetSuperClassName("com.a.A");
    auto* h = cm.m.Add<TSmaliMethod>(d, "h");
    h->SetReturnType("com.a.A");
    h->SetParamStr("long,com.a.A");
    h->AddInvokeCode("com.a.A.run", "int", "void");
    h->SetMthAlayStep(masIf);
    int own = 0;
    d->SetData(&own);
    h->SetData(&own);
    cm.m.root()->ResolveAllRef();
    ASSERT_EQ(cm.a->RefsToMe().size(), 8u);
    ASSERT_EQ(cm.run->RefsToMe().size(), 2u);

    // The receivers already hold bound references, so the assignment has to unregister them before
    // it takes the new ones. It also has to empty the parameter list of "h", or its two parameters
    // would become four.
    d->Assign(cm.b, true);
    h->Assign(cm.go, true);
    EXPECT_EQ(Fields(d)[0], Fields(cm.b)[0]);
    EXPECT_EQ(Fields(h)[0], Fields(cm.go)[0]);
    EXPECT_EQ(h->ParamCount(), 2) << "the receiver's parameters are replaced, not appended to";
    // D keeps its own child "h" and gets none of B's four children.
    EXPECT_EQ(d->Count(), 1) << "only the element itself";
    EXPECT_EQ(d->Data(), &own);
    EXPECT_EQ(h->Data(), &own);
    EXPECT_EQ(h->MthAlayStep(), masIf);
    // The old references went away with their registrations; the copies registered anew.
    ExpectNoStaleRegistrations(cm.a);
    ExpectNoStaleRegistrations(cm.run);
    // The totals match those before the assignment because D and "h" gave up three references to A
    // and gained three. Had the old ones stayed registered, the list would hold eleven.
    EXPECT_EQ(cm.a->RefsToMe().size(), 8u);
    EXPECT_EQ(cm.run->RefsToMe().size(), 2u);
    for (TSmaliReference* ref : OutgoingRefs(d))
        EXPECT_EQ(ref->SmaliRefHolder(), d);
    // "h" now also holds two unbound references, to java.lang.String and com.x.Y.call. Those have
    // no holder, hence the condition, whereas D's single reference is bound and is checked without
    // one.
    for (TSmaliReference* ref : OutgoingRefs(h))
        if (ref->SmaliObj()) {
            EXPECT_EQ(ref->SmaliRefHolder(), h);
        }

    // A receiver of every kind, filled from the pool's side.
    for (TSmaliBase* e : std::initializer_list<TSmaliBase*>{cm.a, cm.field, cm.impl, cm.annotation}) {
        SCOPED_TRACE(e->GetKindName());
        Held<TSmaliBase> receiver(TSmaliBase::AsSmali(GlobalObjPool().GetObj(e->ClassID(), nullptr)));
        receiver->SetCaption("old");
        receiver->Assign(e, true);
        EXPECT_EQ(Fields(receiver.get())[0], Fields(e)[0]);
        EXPECT_EQ(receiver->Data(), nullptr);
        // The receiver is not part of a tree, so its bound references must be taken off the
        // model's lists before it goes back to the pool.
        DropRefs(receiver.get());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Descriptions

TEST(SmaliElementOutput, ClassIsDescribedInSevenLinesAfterWhatWasThere) {
    Model m;
    TSmaliClass* cls = m.AddClass("com.example", "MainActivity");
    cls->SetVisible(cbvPublic);
    cls->SetSuperClassName("android.app.Activity");
    cls->SetSourceFileName(u"\"MainActivity.java\"");
    cls->SetSmaliFileName(u"smali/com/example/MainActivity.smali");
    cls->SetDeCompileFileName(u"com.example.MainActivity.src");
    m.Add<TSmaliMethod>(cls, "onCreate");

    EXPECT_EQ(Describe(cls, {"kept"}), (std::vector<std::string>{
                                           "kept",
                                           "Name: MainActivity [Class]",
                                           "FullName: com.example.MainActivity",
                                           "Visible: public",
                                           "Specifiers: ",
                                           "Super class: android.app.Activity",
                                           "Source filename: \"MainActivity.java\"",
                                           "Smali filename: smali/com/example/MainActivity.smali",
                                       }));

    // Labels are printed even when there is nothing to show after them. An unset visibility gives
    // an empty text, and a class outside a package has its caption as full name.
    TSmaliClass* bare = m.AddClass("", "Bare");
    bare->SetSpecifiers({cbsAbstract, cbsInterface});
    EXPECT_EQ(Describe(bare), (std::vector<std::string>{"Name: Bare [Class]", "FullName: Bare",
                                                        "Visible: ", "Specifiers: interface,abstract",
                                                        "Super class: ", "Source filename: ", "Smali filename: "}));
}

TEST(SmaliElementOutput, PackagesSourceImplementsAndAnnotations) {
    Model m;
    TSmaliClass* cls = m.AddClass("com.example", "MainActivity");
    auto* impl = m.Add<TSmaliImplement>(cls, "");
    impl->SetImplClass("java.lang.Runnable");
    auto* annotation = m.Add<TSmaliAnnotation>(cls, "");
    annotation->SetTarget("system");
    annotation->SetTargetClass("dalvik.annotation.Signature");

    EXPECT_EQ(Describe(m.source()->FindClass("com.example", 0)),
              (std::vector<std::string>{"Name: example [Package]", "FullName: com.example", "Visible: public",
                                        "Specifiers: "}));
    EXPECT_EQ(Describe(m.source()),
              (std::vector<std::string>{"Name:  [Source]", "FullName: ", "Visible: public", "Specifiers: "}));
    EXPECT_EQ(Describe(impl),
              (std::vector<std::string>{"Name:  [Implement]", "FullName: com.example.MainActivity.",
                                        "Visible: ", "Specifiers: ", "Implement : java.lang.Runnable"}));
    // Target and target class are set above but are not part of the text, so an annotation shows
    // just the four common lines. The trailing dot of the full name comes from the empty caption.
    EXPECT_EQ(Describe(annotation),
              (std::vector<std::string>{"Name:  [Annotation]", "FullName: com.example.MainActivity.",
                                        "Visible: ", "Specifiers: "}));
}

TEST(SmaliElementOutput, FieldsShowTheirValueOnlyWhenTheyHaveOne) {
    Model m;
    TSmaliClass* cls = m.AddClass("com.example", "MainActivity");
    auto* tag = m.Add<TSmaliField>(cls, "TAG");
    tag->SetVisible(cbvPrivate);
    // Given as final before static, and still described as "static,final".
    tag->SetSpecifiers({cbsFinal, cbsStatic});
    tag->SetFieldType("java.lang.String");
    tag->SetFieldValue("\"héllo 世界\"");
    auto* count = m.Add<TSmaliField>(cls, "count");
    count->SetFieldType("int");

    EXPECT_EQ(Describe(tag), (std::vector<std::string>{"Name: TAG [Field]", "FullName: com.example.MainActivity.TAG",
                                                       "Visible: private", "Specifiers: static,final",
                                                       "Type: java.lang.String", "Value: \"héllo 世界\""}));
    // This field has no value, so the line for it is left out altogether, unlike the type line,
    // which is printed for both fields.
    EXPECT_EQ(Describe(count),
              (std::vector<std::string>{"Name: count [Field]", "FullName: com.example.MainActivity.count",
                                        "Visible: ", "Specifiers: ", "Type: int"}));
}

TEST(SmaliElementOutput, MethodsShowTheirClassParametersAndReturnType) {
    Model m;
    TSmaliClass* cls = m.AddClass("com.example", "MainActivity");
    auto* onCreate = m.Add<TSmaliMethod>(cls, "onCreate");
    onCreate->SetVisible(cbvProtected);
    onCreate->SetReturnType("void");
    // The local count does not show up in the description, although it is one of the packed
    // fields.
    onCreate->SetLocalVarCount(3);
    auto* put = m.Add<TSmaliMethod>(cls, "put");
    put->SetParamStr("int,java.lang.String[]");
    // A method without a class has no line for the class it belongs to, while the lines for
    // parameters and return type remain.
    Held<TSmaliMethod> loose;
    loose->SetCaption("alone");

    EXPECT_EQ(Describe(onCreate),
              (std::vector<std::string>{
                  "Name: onCreate [Method]", "FullName: com.example.MainActivity.onCreate", "Visible: protected",
                  "Specifiers: ", "Belong to class: com.example.MainActivity", "Param(0): ", "ReturnType: void"}));
    EXPECT_EQ(Describe(put),
              (std::vector<std::string>{"Name: put [Method]", "FullName: com.example.MainActivity.put",
                                        "Visible: ", "Specifiers: ", "Belong to class: com.example.MainActivity",
                                        "Param(2): int,java.lang.String[]", "ReturnType: "}));
    EXPECT_EQ(Describe(loose.get()), (std::vector<std::string>{"Name: alone [Method]", "FullName: alone", "Visible: ",
                                                               "Specifiers: ", "Param(0): ", "ReturnType: "}));
}

// Describes the same method before and after resolution. An unbound call shows its recorded path;
// a bound one shows the full name of the method it found, which may lie in another class than the
// record says.
TEST(SmaliElementOutput, InvokeLinesShowTheStoredPathUntilResolved) {
    Model m;
    TSmaliClass* a = m.AddClass("com.a", "A");
    m.Add<TSmaliMethod>(a, "run");
    TSmaliClass* b = m.AddClass("com.a", "B");
    b->SetSuperClassName("com.a.A");
    auto* go = m.Add<TSmaliMethod>(b, "go");
    // Called through the subclass: the record names B, the method is declared in A.
    go->AddInvokeCode("com.a.B.run", "", "void");
    go->AddInvokeCode("com.x.Y.call", "int, long", "boolean");
    // The seven lines that both descriptions share; the call lines follow them.
    const std::vector<std::string> head = {
        "Name: go [Method]",        "FullName: com.a.B.go", "Visible: ",   "Specifiers: ",
        "Belong to class: com.a.B", "Param(0): ",           "ReturnType: "};
    auto with = [&](std::vector<std::string> invokes) {
        std::vector<std::string> lines = head;
        lines.insert(lines.end(), invokes.begin(), invokes.end());
        return lines;
    };

    EXPECT_EQ(Describe(go), with({"  Invok: com.a.B.run():void", "  Invok: com.x.Y.call(int, long):boolean"}));
    // The lookup finds no "run" in B and goes on to its super class A, so the first line changes
    // from com.a.B.run to com.a.A.run. Nothing matches com.x.Y.call, and that line stays as it
    // was. The parameter and return texts come from the record in both cases.
    m.root()->ResolveAllRef();
    ASSERT_NE(Invoke(go, 0)->MethodRef()->SmaliObj(), nullptr);
    EXPECT_EQ(Describe(go), with({"  Invok: com.a.A.run():void", "  Invok: com.x.Y.call(int, long):boolean"}));
}

} // namespace
} // namespace kestrin
