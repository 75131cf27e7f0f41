// The root of the smali model: packages and mounting, lookup by path, references and their
// resolution, search, follow, and a saved analysis that must read back into the same model.

#include "TestSupport.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "smali/unitSmaliClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrin {
namespace {

// A model built by hand: classes mounted by full name, members appended in declaration order. The
// whole tree goes back to the pool when the model ends.
class Model {
public:
    Model() : root_(MakeItem<TSmaliRoot>()) {}
    // A destructor's body runs before the members are destroyed, so the children go back to the
    // pool while root_ still holds the root they hang from.
    ~Model() { GlobalObjPool().ReturnChildObj(root_.get(), nullptr); }
    // The destructor gives the tree away, so a tree may belong to one model only; a copy would
    // lead to a second return of the same children.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    TSmaliRoot* root() const { return root_.get(); }
    TSmaliSource* source() const { return root_->Source(); }

    // "com.a.B" mounts B in com.a; a name without "." lands on the source.
    TSmaliClass* Class(std::string_view fullName, std::string_view super = {}) {
        // The class comes from the pool without an owner; mounting it below hands it to the tree,
        // which the model's destructor empties.
        auto* cls = GlobalObjPool().GetObj<TSmaliClass>(nullptr);
        // The last dot separates package and caption: in "com.a.B" it is at index 5, giving
        // "com.a" and "B". Without a dot the package is empty, which stands for the source.
        const size_t dot = fullName.rfind('.');
        cls->SetCaption(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1));
        cls->SetSuperClassName(super);
        root_->MountClass(cls, dot == std::string_view::npos ? std::string_view() : fullName.substr(0, dot));
        return cls;
    }

    // The type is only recorded as a name here. It leads to an element once ResolveAllRef has run,
    // so tests that check targets must resolve after building.
    static TSmaliField* Field(TSmaliClass* cls, std::string_view name, std::string_view type) {
        auto* field = GlobalObjPool().GetObj<TSmaliField>(nullptr);
        field->SetCaption(name);
        field->SetFieldType(type);
        cls->AddObj(field);
        return field;
    }

    // Parameters are given as one comma-separated list, blanks allowed. Two calls with the same
    // name and list make two separate methods, which several tests use to check that the first one
    // wins.
    static TSmaliMethod* Method(TSmaliClass* cls, std::string_view name, std::string_view params = {},
                                std::string_view ret = "void") {
        auto* method = GlobalObjPool().GetObj<TSmaliMethod>(nullptr);
        method->SetCaption(name);
        method->SetParamStr(params);
        method->SetReturnType(ret);
        cls->AddObj(method);
        return method;
    }

    // The element gets no caption of its own, so its full name ends with the dot after the class:
    // "Implement com.a.B." in the expectations below.
    static TSmaliImplement* Implement(TSmaliClass* cls, std::string_view iface) {
        auto* impl = GlobalObjPool().GetObj<TSmaliImplement>(nullptr);
        impl->SetImplClass(iface);
        cls->AddObj(impl);
        return impl;
    }

private:
    ItemPtr<TSmaliRoot> root_;
};

// Gives an element a readable name for comparisons, for example "Method com.a.B.run(int)". Null is
// accepted and reads "none", so an unresolved target can be passed straight in.
std::string Label(const TSmaliBase* e) {
    if (!e)
        return "none";
    std::string label = std::string(e->GetKindName()) + " " + e->FullName();
    // The parameter list is needed to tell overloads apart. ParamStr gives it without the blanks
    // it was set with, so "int, java.lang.String" appears as "int,java.lang.String".
    if (e->ClassID() == ClassIDs::TSmaliMethod)
        label += "(" + static_cast<const TSmaliMethod*>(e)->ParamStr() + ")";
    return label;
}

std::vector<std::string> Labels(const TSearchResult& result) {
    std::vector<std::string> labels;
    for (const TSmaliBase* e : result)
        labels.push_back(Label(e));
    return labels;
}

// Parents come before their children and siblings keep their list order. This is the tree order
// that the expected lists and the numbering below rely on.
void Preorder(TSmaliBase* e, std::vector<TSmaliBase*>& out) {
    out.push_back(e);
    // Children that are no smali elements are skipped, together with whatever hangs from them.
    for (TDoubleDirLinkListItem* c = e->First(); c; c = c->Next())
        if (TSmaliBase* child = TSmaliBase::AsSmali(c))
            Preorder(child, out);
}

std::vector<TSmaliBase*> Elements(TSmaliBase* top) {
    std::vector<TSmaliBase*> out;
    Preorder(top, out);
    return out;
}

// Names elements by their position in tree order as well, so that two elements with one name (the
// duplicates a damaged folder can hold) are told apart.
class Numbered {
public:
    explicit Numbered(TSmaliBase* top) {
        // The size is taken before the insertion, so the top element is number 0 and the numbers
        // follow tree order without gaps. Elements mounted after construction have no number.
        for (TSmaliBase* e : Elements(top))
            pos_.emplace(e, pos_.size());
    }
    std::string operator()(const TSmaliBase* e) const {
        const auto it = pos_.find(e);
        // An element outside the numbered tree, or null, gives "#?"; an unresolved target
        // therefore reads "#? none".
        return (it == pos_.end() ? std::string("#?") : "#" + std::to_string(it->second)) + " " + Label(e);
    }

private:
    std::unordered_map<const TSmaliBase*, size_t> pos_;
};

// An element's own references, in the order they resolve.
std::vector<TSmaliReference*> OutgoingRefs(TSmaliBase* e) {
    std::vector<TSmaliReference*> refs;
    auto add = [&](TSmaliReference* r) {
        // A reference that was not set is left out, so callers may use the results without a null
        // check.
        if (r)
            refs.push_back(r);
    };
    switch (e->ClassID()) {
    case ClassIDs::TSmaliClass:
        add(static_cast<TSmaliClass*>(e)->SuperClassRef());
        break;
    case ClassIDs::TSmaliField:
        add(static_cast<TSmaliField*>(e)->FieldTypeRef());
        break;
    case ClassIDs::TSmaliImplement:
        add(static_cast<TSmaliImplement*>(e)->ImplClassRef());
        break;
    case ClassIDs::TSmaliMethod: {
        auto* m = static_cast<TSmaliMethod*>(e);
        // The order matters: return type, then parameters, then invokes, the order in which the
        // targets' lists are expected to receive them. Field access records are not part of this
        // list.
        add(m->ReturnTypeRef());
        for (const TSmaliParamInfo& param : m->Params())
            add(param.ParamType());
        for (const TSmaliInvokeInfo& invoke : m->MethodCodes())
            add(invoke.MethodRef());
        break;
    }
    default:
        break;
    }
    return refs;
}

// One line per element: its outgoing references with their targets and its incoming references
// with their holders, every element named by tree position.
std::vector<std::string> RefSignature(TSmaliBase* top) {
    // The numbering is made once for the whole tree, so a target named in one line carries the
    // same number in the others, and signatures of two models built alike can be compared as text.
    const Numbered name(top);
    std::vector<std::string> lines;
    for (TSmaliBase* e : Elements(top)) {
        std::string line = name(e) + " out:";
        // The type is printed as its number, 0 for inheritance and 1 for a type use, followed by
        // the recorded name and the target. A name without a target still shows, so a lost name is
        // noticed as well as a lost target.
        for (TSmaliReference* r : OutgoingRefs(e))
            line += " " + std::to_string(r->RefType()) + "'" + GetRefName(r) + "'>" +
                    (r->SmaliObj() ? name(r->SmaliObj()) : "unresolved");
        line += " in:";
        // The incoming references keep the order of the target's list. Two models whose lists
        // differ only in order therefore give different signatures.
        for (TSmaliReference* r : e->RefsToMe())
            line += " " + std::to_string(r->RefType()) + "<" + name(r->SmaliRefHolder());
        lines.push_back(line);
    }
    return lines;
}

using Namer = std::function<std::string(const TSmaliBase*)>;

void Render(TDoubleDirLinkListItem* node, int depth, const Namer& name, std::vector<std::string>& out) {
    // Each node of a follow tree is a string object: Data points at the element, and Str holds a
    // mark, empty unless the element read or wrote a field.
    const auto* string = static_cast<TStringObj*>(node);
    // Two blanks per level show the nesting, so a node hung under the wrong parent changes the
    // expected text even when the set of names is right.
    out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                  name(static_cast<const TSmaliBase*>(string->Data())) +
                  (string->Str().empty() ? "" : " (" + platform::UnicodeToAnsi(string->Str()) + ")"));
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
        Render(c, depth + 1, name, out);
}

// The follow result as indented names ("none" for a node without Data); the tree goes back to the pool.
std::vector<std::string> FollowTree(TSmaliRoot* root, TSmaliBase* by, TReferenceType type, const Namer& name = Label) {
    std::vector<std::string> out;
    // Follow gives null when there is no element to follow, and the result is then an empty list.
    // An element that does not suit the follow gives a single "none" instead.
    if (TStringObj* tree = root->Follow(by, type)) {
        Render(tree, 0, name, out);
        // The lines are copies, so the tree can go back as soon as it is rendered.
        GlobalObjPool().ReturnObj(tree, nullptr);
    }
    return out;
}

// Counts the node itself as well as everything below it; a caller interested in the results alone
// subtracts one.
int CountNodes(TDoubleDirLinkListItem* node) {
    int count = 1;
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
        count += CountNodes(c);
    return count;
}

// The cast is made only after the class ID matches, so a path to another kind gives null. The
// lookup stops at the first member of a name: Member<TSmaliMethod> for "com.a.B.value" would give
// null, since the field comes first.
template <class T> T* Member(TSmaliRoot* root, std::string_view path) {
    TSmaliBase* e = root->FindSmaliClass(path);
    return e && e->ClassID() == T::Meta.ID ? static_cast<T*>(e) : nullptr;
}

// A small application used by the search, follow and saved-analysis tests:
//   com.a.A        run(int), <init>(), field count
//   com.a.B : A    implements Listener; next:B, value:int, run(), run(int), run() again, value():B
//   com.a.C : B    call(B,B):B invokes C.run(int) (lands on B's) and C.<init>() (on A's); loop() calls itself
//   com.a.Listener onEvent(B[])
//   com.b.Main     listener:Listener, cache:B[]; main(String[]) invokes C.call, B.run(int) and an outside method
void BuildApp(Model& m) {
    TSmaliClass* a = m.Class("com.a.A", "java.lang.Object");
    a->SetVisible(cbvPublic);
    // The quotes are part of the value, unlike in the file name that follows.
    a->SetSourceFileName(u"\"A.java\"");
    a->SetSmaliFileName(u"smali/com/a/A.smali");
    TSmaliField* count = Model::Field(a, "count", "int");
    count->SetFieldValue("0x1");
    count->SetSpecifiers({cbsStatic, cbsFinal});
    Model::Method(a, "run", "int")->SetLocalVarCount(3);
    // Without return type, as a damaged line leaves it.
    Model::Method(a, "<init>", "", "")->SetSpecifiers({cbsConstructor});

    TSmaliClass* b = m.Class("com.a.B", "com.a.A");
    Model::Implement(b, "com.a.Listener");
    Model::Field(b, "next", "com.a.B");
    Model::Field(b, "value", "int");
    // Two methods run() stand around run(int). Searches must list both in this order, and a lookup
    // by path must stop at the first.
    Model::Method(b, "run");
    Model::Method(b, "run", "int");
    Model::Method(b, "run");
    // Shares its name with the field above it, so the path "com.a.B.value" leads to the field and
    // the method is reached through searches only.
    Model::Method(b, "value", "", "com.a.B");

    TSmaliClass* c = m.Class("com.a.C", "com.a.B");
    // Names B three times, as return type and as two parameters, so this method appears three
    // times among the users of B.
    TSmaliMethod* call = Model::Method(c, "call", "com.a.B, com.a.B", "com.a.B");
    // C declares no run, so this is resolved up the chain to B.run(int). A.run(int) lies one class
    // further and stays without callers.
    call->AddInvokeCode("com.a.C.run", "int", "void");
    // Neither C nor B has a constructor here, so the search goes on to the one in A.
    call->AddInvokeCode("com.a.C.<init>", "", "void");
    TSmaliMethod* loop = Model::Method(c, "loop");
    loop->AddInvokeCode("com.a.C.loop", "", "void");

    TSmaliClass* listener = m.Class("com.a.Listener");
    listener->SetSpecifiers({cbsInterface, cbsAbstract});
    // As a parameter, "com.a.B[]" is split into B and one dimension and refers to B. The field
    // "cache" below has the same type but stays unresolved, because a field's type is looked up
    // with its brackets.
    Model::Method(listener, "onEvent", "com.a.B[]");

    TSmaliClass* main = m.Class("com.b.Main", "java.lang.Object");
    Model::Field(main, "listener", "com.a.Listener");
    Model::Field(main, "cache", "com.a.B[]");
    TSmaliMethod* entry = Model::Method(main, "main", "java.lang.String[]");
    entry->AddInvokeCode("com.a.C.call", "com.a.B, com.a.B", "com.a.B");
    entry->AddInvokeCode("com.a.B.run", "int", "void");
    // Names a class outside the model, which leaves an invoke without target among resolved ones.
    entry->AddInvokeCode("android.util.Log.d", "java.lang.String, java.lang.String", "int");
    auto* note = GlobalObjPool().GetObj<TSmaliAnnotation>(nullptr);
    note->SetTarget("runtime");
    note->SetTargetClass("dalvik.annotation.Signature");
    main->AddObj(note);
}

// ---------------------------------------------------------------------------------------------------
// Packages and mounting

TEST(SmaliRootPackages, NewPackageFindsOrCreatesEachSegmentOnce) {
    Model m;
    TSmaliRoot* root = m.root();
    // An empty path stands for the source itself, which is why classes without a package land
    // there.
    EXPECT_EQ(root->NewPackage(""), m.source());

    TSmaliPackage* b = root->NewPackage("com.a.b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->FullName(), "com.a.b");
    EXPECT_EQ(root->NewPackage("com.a.b"), b);
    // A dot at the end adds no segment and leads to the same package.
    EXPECT_EQ(root->NewPackage("com.a.b."), b);
    EXPECT_EQ(m.source()->NewPackage("com.a.b"), b);
    // Three calls for the same path have left a single "com" under the source; a chain made anew
    // by any of them would raise this count.
    EXPECT_EQ(m.source()->Count(), 1);
    EXPECT_EQ(b->Parent()->Count(), 1) << "package a holds b once";

    TSmaliBase* com = root->FindSmaliClass("com");
    EXPECT_EQ(root->NewPackage("com..a"), com) << "an empty segment ends the chain";

    // A class is never taken for a package: the package is made beside it.
    TSmaliClass* cls = m.Class("com.x");
    // The class x already holds this caption in com. NewPackage passes over it, and the repeated
    // call below finds the package although the class still comes first.
    TSmaliPackage* x = root->NewPackage("com.x");
    EXPECT_NE(static_cast<TSmaliBase*>(x), cls);
    EXPECT_EQ(x->ClassID(), ClassIDs::TSmaliPackage);
    EXPECT_EQ(x->Parent(), com);
    EXPECT_EQ(root->NewPackage("com.x"), x);

    TSmaliClass* top = m.Class("Top");
    EXPECT_EQ(top->Parent(), m.source()) << "a class without package lands on the source";
    EXPECT_EQ(top->FullName(), "Top");
}

TEST(SmaliRootPackages, DuplicateClassesStaySideBySideAndTheFirstWins) {
    Model m;
    TSmaliClass* first = m.Class("com.a.B");
    TSmaliClass* second = m.Class("com.a.B");
    // Declared by the second class only, so that an invoke which resolved would reveal a search of
    // the wrong class.
    Model::Method(second, "only");
    TSmaliClass* user = m.Class("com.u.User", "com.a.B");
    TSmaliField* f = Model::Field(user, "f", "com.a.B");
    TSmaliMethod* call = Model::Method(user, "call");
    call->AddInvokeCode("com.a.B.only", "", "void");
    m.root()->ResolveAllRef();

    EXPECT_EQ(first->Parent(), second->Parent());
    // The later class is placed directly behind the earlier one, and lookups by path rely on that
    // order.
    EXPECT_EQ(first->Next(), second);
    EXPECT_EQ(m.root()->FindSmaliClass("com.a.B"), first);
    EXPECT_EQ(user->SuperClassRef()->SmaliObj(), first);
    EXPECT_EQ(f->FieldTypeRef()->SmaliObj(), first);
    // The two are the super class of User and the type of its field. The unresolved invoke leaves
    // no entry anywhere.
    EXPECT_EQ(first->RefsToMe().size(), 2u);
    EXPECT_TRUE(second->RefsToMe().empty());
    // The invoke looks in the first class only, even though the second declares the method.
    EXPECT_EQ(call->MethodCodes().front().MethodRef()->SmaliObj(), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Lookup by path

TEST(SmaliRootFindClass, PathsLeadToPackagesClassesAndMembers) {
    Model m;
    BuildApp(m);
    struct Case {
        const char* path;
        uint32_t type;
        std::string expected;
    };
    const Case cases[] = {
        {"com.a.B", 0, "Class com.a.B"},
        {".com.a.B", 0, "Class com.a.B"},
        {"com.a.B", ClassIDs::TSmaliClass, "Class com.a.B"},
        {"com.a", 0, "Package com.a"},
        {"com.a", ClassIDs::TSmaliClass, "none"},
        {"com.a.B.next", 0, "Field com.a.B.next"},
        // The first member named "value" is the field; the filter does not look further.
        {"com.a.B.value", 0, "Field com.a.B.value"},
        {"com.a.B.value", ClassIDs::TSmaliMethod, "none"},
        {"com.a.B.run", 0, "Method com.a.B.run()"},
        {"", 0, "Source "},
        {"[I", 0, "Source "},
        {"[I", ClassIDs::TSmaliClass, "none"},
        {"java.lang.Object", 0, "none"},
        {"com.a.b", 0, "none"},
        {"com.a.B[]", 0, "none"},
        {"int", 0, "none"},
    };
    // A type of 0 accepts any kind. Another value is checked against the element the path led to
    // and does not steer the search, so a package under the class filter gives "none". Letter case
    // counts: "com.a.b" is not "com.a.B".
    for (const Case& c : cases)
        EXPECT_EQ(Label(m.source()->FindClass(c.path, c.type)), c.expected) << c.path << " / " << c.type;

    TSmaliBase* b = m.root()->FindSmaliClass("com.a.B");
    // The same call on a class takes member names without the class's own path before them.
    EXPECT_EQ(Label(b->FindClass("next", 0)), "Field com.a.B.next") << "paths are relative to the element";
}

// ---------------------------------------------------------------------------------------------------
// References

TEST(SmaliRootResolve, OutsideTypesStayUnresolvedAndStillRead) {
    Model m;
    TSmaliClass* b = m.Class("com.a.B");
    TSmaliClass* user = m.Class("com.u.User", "java.lang.Object");
    TSmaliField* arrayField = Model::Field(user, "all", "com.a.B[]");
    TSmaliField* descriptor = Model::Field(user, "raw", "[I");
    TSmaliMethod* method = Model::Method(user, "take", "com.a.B[], int, com.a.B", "java.lang.String");
    // Names recorded above become references to elements here; before this call there would be no
    // targets to check.
    m.root()->ResolveAllRef();

    EXPECT_EQ(user->SuperClassRef()->SmaliObj(), nullptr);
    EXPECT_EQ(user->SuperClassName(), "java.lang.Object");
    // The brackets stay in a field's type name, and no element is called "com.a.B[]". The name has
    // to survive, as it is all that is left to read the type from.
    EXPECT_EQ(arrayField->FieldTypeRef()->SmaliObj(), nullptr);
    EXPECT_EQ(arrayField->FieldType(), "com.a.B[]");
    // A descriptor is no element: the type keeps its name instead of reading as the (nameless) source.
    EXPECT_EQ(descriptor->FieldTypeRef()->SmaliObj(), nullptr);
    EXPECT_EQ(descriptor->FieldType(), "[I");
    // The lookup of "[I" alone leads to the source, as the path test shows; resolution must not
    // register the field there.
    EXPECT_TRUE(m.source()->RefsToMe().empty());
    EXPECT_EQ(method->ReturnTypeRef()->SmaliObj(), nullptr);
    EXPECT_EQ(method->ReturnType(), "java.lang.String");

    // The parameter "com.a.B[]" is B with one dimension; two parameters of type B give two references.
    const TSmaliParamInfo* first = &method->Params().front();
    const TSmaliParamInfo* last = &method->Params().back();
    EXPECT_EQ(first->ArrayDim(), 1);
    EXPECT_EQ(first->ParamType()->SmaliObj(), b);
    ASSERT_EQ(b->RefsToMe().size(), 2u);
    // The list follows the order of the parameters. The int between them refers to nothing in the
    // model and leaves no entry.
    EXPECT_EQ(b->RefsToMe()[0], first->ParamType());
    EXPECT_EQ(b->RefsToMe()[1], last->ParamType());
    for (TSmaliReference* ref : b->RefsToMe()) {
        EXPECT_EQ(ref->RefType(), rtTypeDefine);
        EXPECT_EQ(ref->SmaliRefHolder(), method);
    }
    // The text is put together from the parsed parameters: the dimension turns back into brackets,
    // and the blanks after the commas are gone.
    EXPECT_EQ(method->ParamStr(), "com.a.B[],int,com.a.B");
}

TEST(SmaliRootReferences, GetRefAndDeRef) {
    Model m;
    TSmaliClass* b = m.Class("com.a.B");
    TSmaliClass* other = m.Class("com.a.Other");
    TSmaliField* f1 = Model::Field(other, "f1", "int");
    TSmaliField* f2 = Model::Field(other, "f2", "int");

    // Without a holder no reference is made, and the list of the element stays as it was.
    EXPECT_EQ(b->GetRef(rtTypeDefine, nullptr), nullptr);
    EXPECT_TRUE(b->RefsToMe().empty());

    // References are taken by hand here, in a known order and without a resolution run, so the
    // list operations can be checked on their own.
    TSmaliReference* r1 = b->GetRef(rtTypeDefine, f1);
    TSmaliReference* r2 = b->GetRef(rtInherite, other);
    TSmaliReference* r3 = b->GetRef(rtTypeDefine, f2);
    EXPECT_EQ(r1->SmaliObj(), b);
    EXPECT_EQ(r1->SmaliRefHolder(), f1);
    EXPECT_EQ(r2->RefType(), rtInherite);
    // The reference was given no name; with a target set, it reads the target's full name.
    EXPECT_EQ(r1->SmaliRefName(), "com.a.B");
    EXPECT_EQ(b->RefsToMe(), (std::vector<TSmaliReference*>{r1, r2, r3}));

    TSmaliReference* elsewhere = other->GetRef(rtTypeDefine, f1);
    // A reference listed by another element must be ignored: removing one by position alone would
    // damage b's list.
    b->DeRef(elsewhere);
    EXPECT_EQ(b->RefsToMe(), (std::vector<TSmaliReference*>{r1, r2, r3})) << "not listed: nothing happens";
    EXPECT_EQ(other->RefsToMe(), (std::vector<TSmaliReference*>{elsewhere}));

    // Removal moves the last entry into the gap: r1, r2, r3 becomes r3, r2. Holder order therefore
    // lasts only until the first removal, and nothing may depend on it afterwards.
    b->DeRef(r1);
    EXPECT_EQ(b->RefsToMe(), (std::vector<TSmaliReference*>{r3, r2})) << "the last entry fills the freed place";
    b->DeRef(r3);
    b->DeRef(r2);
    other->DeRef(elsewhere);
    EXPECT_TRUE(b->RefsToMe().empty());
    EXPECT_TRUE(other->RefsToMe().empty());
}

TEST(SmaliRootReferences, ClonesOfResolvedReferencesAreRegisteredForTheirNewHolder) {
    Model m;
    TSmaliClass* b = m.Class("com.a.B");
    // Serves as the target of an invoke, so that copying a method can be checked for type
    // references and invoke references separately.
    TSmaliMethod* target = Model::Method(b, "target", "int");
    TSmaliClass* user = m.Class("com.u.User");
    TSmaliField* typed = Model::Field(user, "typed", "com.a.B");
    TSmaliField* outside = Model::Field(user, "outside", "java.lang.String");
    TSmaliMethod* method = Model::Method(user, "m", "com.a.B[], long", "com.a.B");
    method->AddInvokeCode("com.a.B.target", "int", "void");
    method->AddInvokeCode("java.lang.Object.wait", "", "void");
    // The clones below differ by whether their original has a target, so this must come first.
    m.root()->ResolveAllRef();

    // A clone of a resolved reference takes over target and type, gets the new holder, and is
    // added at the end of the target's list.
    TSmaliReference* copy = typed->FieldTypeRef()->Clone(outside);
    EXPECT_EQ(copy->SmaliObj(), b);
    EXPECT_EQ(copy->RefType(), rtTypeDefine);
    EXPECT_EQ(copy->SmaliRefHolder(), outside);
    EXPECT_EQ(b->RefsToMe().back(), copy);
    // Takes the clone out of the list again, so that the count taken further down covers the
    // model's own references.
    b->DeRef(copy);

    // Without a target there is no list to enter, and the clone does not keep the holder it was
    // given. Nothing else knows of it, so the test deletes it.
    TSmaliReference* loose = outside->FieldTypeRef()->Clone(typed);
    EXPECT_EQ(loose->SmaliObj(), nullptr);
    EXPECT_EQ(loose->SmaliRefHolder(), nullptr);
    EXPECT_EQ(loose->SmaliRefName(), "java.lang.String");
    EXPECT_EQ(loose->RefType(), rtTypeDefine);
    delete loose;

    // A method copy clones every reference of its records for itself.
    const size_t typeRefs = b->RefsToMe().size();
    auto* twin = GlobalObjPool().GetObj<TSmaliMethod>(nullptr);
    user->AddObj(twin);
    // The copy must not share references with its original: each one belongs to one holder, and a
    // shared one would be listed for the wrong method.
    twin->CopyFieldsFrom(method);
    EXPECT_EQ(twin->ParamStr(), "com.a.B[],long");
    EXPECT_EQ(twin->ReturnType(), "com.a.B");
    // The return type and the parameter B[] add one each. The type long has no target, and the
    // invoke is counted at the method it calls.
    EXPECT_EQ(b->RefsToMe().size(), typeRefs + 2);
    for (size_t i = typeRefs; i < b->RefsToMe().size(); ++i)
        EXPECT_EQ(b->RefsToMe()[i]->SmaliRefHolder(), twin);
    ASSERT_EQ(target->RefsToMe().size(), 2u);
    EXPECT_EQ(target->RefsToMe()[1]->SmaliRefHolder(), twin);
    EXPECT_EQ(target->RefsToMe()[1]->RefType(), rtInvoke);
    const TSmaliInvokeInfo* unresolved = &twin->MethodCodes().back();
    EXPECT_EQ(unresolved->MethodRef()->SmaliObj(), nullptr);
    // A copied invoke without a target still has its recorded name, from which a later run could
    // resolve it.
    EXPECT_EQ(GetRefName(unresolved->MethodRef()), "java.lang.Object.wait");
}

TEST(SmaliRootResolve, RefsToMeListsHoldersInTreeOrder) {
    Model m;
    TSmaliClass* b = m.Class("com.t.B");
    TSmaliClass* sub = m.Class("com.t.Sub");
    TSmaliField* f = Model::Field(sub, "f", "int");
    TSmaliMethod* method = Model::Method(sub, "m");
    TSmaliClass* impl = m.Class("com.u.Impl");
    // These first types lead nowhere in the model. The names that count are set further down, in
    // reverse, so that the order of the list can come from the tree alone.
    TSmaliImplement* implements = Model::Implement(impl, "java.io.Serializable");
    TSmaliClass* top = m.Class("Top");
    TSmaliField* g = Model::Field(top, "g", "int");
    // Named in the opposite order to the tree's.
    g->SetFieldType("com.t.B");
    implements->SetImplClass("com.t.B");
    method->SetParamStr("com.t.B");
    method->SetReturnType("com.t.B");
    f->SetFieldType("com.t.B");
    sub->SetSuperClassName("com.t.B");
    m.root()->ResolveAllRef();

    std::vector<std::string> holders;
    // A leading 0 marks an inheritance, 1 a type use. The method is listed twice, once for its
    // return type and once for its parameter.
    for (TSmaliReference* ref : b->RefsToMe())
        holders.push_back(std::to_string(ref->RefType()) + " " + Label(ref->SmaliRefHolder()));
    EXPECT_EQ(holders,
              (std::vector<std::string>{"0 Class com.t.Sub", "1 Field com.t.Sub.f", "1 Method com.t.Sub.m(com.t.B)",
                                        "1 Method com.t.Sub.m(com.t.B)", "1 Implement com.u.Impl.", "1 Field Top.g"}));
    // Index 0 is the super class, 1 the field f, 2 the return type and 3 the parameter; the label
    // alone could not tell the last two apart.
    EXPECT_EQ(b->RefsToMe()[2], method->ReturnTypeRef()) << "the return type before the parameters";

    // Within one method: return type, parameters, invokes, whatever order they were written in. A
    // type name that leads to a method makes all three point at one target.
    TSmaliMethod* target = Model::Method(b, "target");
    TSmaliMethod* user = Model::Method(m.Class("com.t.User"), "user");
    // Written before the types, yet expected last in the target's list.
    user->AddInvokeCode("com.t.B.target", "", "void");
    user->SetParamStr("com.t.B.target, int, com.t.B.target");
    user->SetReturnType("com.t.B.target");
    // A second run on a model already resolved: names set since the first run are picked up.
    m.root()->ResolveAllRef();
    const std::vector<TSmaliParamInfo>& params = user->Params();
    // Compares the reference objects themselves, as four entries with one holder would look the
    // same as text.
    EXPECT_EQ(target->RefsToMe(),
              (std::vector<TSmaliReference*>{user->ReturnTypeRef(), params.front().ParamType(),
                                             params.back().ParamType(), user->MethodCodes().front().MethodRef()}));
}

TEST(SmaliRootResolve, SecondRunChangesNothing) {
    Model m;
    BuildApp(m);
    m.root()->ResolveAllRef();
    // Taken after the first run; the text catches changed targets, holders and orders.
    const std::vector<std::string> once = RefSignature(m.source());
    // The lists are kept as pointers too. References thrown away and made again would give the
    // same text but different objects.
    std::vector<std::vector<TSmaliReference*>> lists;
    for (TSmaliBase* e : Elements(m.source()))
        lists.push_back(e->RefsToMe());

    m.root()->ResolveAllRef();
    EXPECT_EQ(RefSignature(m.source()), once);
    std::vector<std::vector<TSmaliReference*>> again;
    for (TSmaliBase* e : Elements(m.source()))
        again.push_back(e->RefsToMe());
    // Equal pointers in equal order: the second run neither replaced a reference nor registered
    // one twice.
    EXPECT_EQ(again, lists);
}

TEST(SmaliRootResolve, InvokesResolveByParameterListUpTheSuperChain) {
    Model m;
    TSmaliClass* a = m.Class("com.v.A", "java.lang.Object");
    // The declarations are spread over the chain C, B, A: run(int) only in A, run() only in B. The
    // result thus shows how far up a search went.
    Model::Method(a, "run", "int");
    Model::Method(a, "run", "int,java.lang.String");
    Model::Method(a, "go");
    TSmaliClass* b = m.Class("com.v.B", "com.v.A");
    Model::Method(b, "run");
    m.Class("com.v.C", "com.v.B");
    m.Class("com.v.D", "java.lang.Object");
    // One caller holds an invoke for each case, so a single resolution run covers the whole table.
    TSmaliMethod* caller = Model::Method(m.Class("com.w.Caller"), "call");

    struct Case {
        const char* path;
        const char* params;
        std::string expected;
    };
    // The whole list has to match: "java.lang.Strin" is a mere prefix and "int, int" has the right
    // count, and neither is accepted. "com.v.run" names a package before the last dot and "run"
    // names no class at all.
    const Case cases[] = {
        {"com.v.A.run", "int", "Method com.v.A.run(int)"},
        {"com.v.A.run", "int, java.lang.String", "Method com.v.A.run(int,java.lang.String)"},
        {"com.v.A.run", "int,java.lang.String", "Method com.v.A.run(int,java.lang.String)"},
        {"com.v.A.run", "int, java.lang.Strin", "none"},
        {"com.v.A.run", "int, int", "none"},
        {"com.v.A.run", "", "none"},
        // Not declared by the named class: the nearest declaration up its super class chain.
        {"com.v.C.run", "", "Method com.v.B.run()"},
        {"com.v.C.run", "int", "Method com.v.A.run(int)"},
        {"com.v.B.go", "", "Method com.v.A.go()"},
        {"com.v.D.run", "int", "none"},
        {"com.v.run", "int", "none"},
        {"run", "", "none"},
    };
    for (const Case& c : cases)
        caller->AddInvokeCode(c.path, c.params, "void");
    m.root()->ResolveAllRef();

    // Walks the table in step with the records. This works because invokes are kept in the order
    // they were added, unresolved ones included.
    const Case* c = cases;
    for (const TSmaliInvokeInfo& invoke : caller->MethodCodes()) {
        TSmaliReference* ref = invoke.MethodRef();
        SCOPED_TRACE(std::string(c->path) + "(" + c->params + ")");
        EXPECT_EQ(Label(ref->SmaliObj()), c->expected);
        EXPECT_EQ(ref->SmaliRefName(), c->path) << "an invoke keeps the name it was recorded with";
        if (TSmaliBase* target = ref->SmaliObj()) {
            EXPECT_EQ(ref->RefType(), rtInvoke);
            EXPECT_EQ(ref->SmaliRefHolder(), caller);
            // Counted by identity, so a reference registered twice with its target would fail
            // here.
            EXPECT_EQ(std::count(target->RefsToMe().begin(), target->RefsToMe().end(), ref), 1);
        }
        ++c;
    }
}

// A package wider than the narrow-list threshold, holding a duplicate class, a class and a package
// of one caption in both orders, and a class with many members among which two share a name.
void BuildWide(Model& m) {
    // Ten classes alone exceed the width of 8 that the tests check before they rely on the index.
    for (int i = 0; i < 10; ++i)
        m.Class("com.w.K" + std::to_string(i));
    // A second K3, and the only one with a method. Whatever looks for go must stop at the first K3
    // and find nothing.
    Model::Method(m.Class("com.w.K3"), "go");
    // The class X comes before the package X, and for Y it is the other way round. A path with
    // more segments follows whichever of the two comes first.
    TSmaliClass* x = m.Class("com.w.X");
    m.root()->NewPackage("com.w.X");
    // Mounted in the package X, which the class X hides: the path "com.w.X.Inner" looks into the
    // class and ends there.
    m.Class("com.w.X.Inner");
    m.root()->NewPackage("com.w.Y");
    m.Class("com.w.Y");
    m.Class("com.w.Y.Inner");
    // A field named like a method that follows much later. A path finds the field, while an invoke
    // must pass over it.
    Model::Field(x, "dup", "int");
    for (int i = 0; i < 8; ++i)
        Model::Field(x, "f" + std::to_string(i), "int");
    Model::Method(x, "dup", "int");
    // Two equal overloads, so that an index which kept the last one instead of the first would be
    // noticed.
    Model::Method(x, "run", "int");
    Model::Method(x, "run", "int");
    Model::Method(x, "run");
    Model::Method(x, "pair", "int,java.lang.String");

    TSmaliClass* h = m.Class("com.h.H", "com.w.K3");
    // Covers the first of two duplicates, captions shared by class and package, a member, a path
    // that goes on behind a field, a missing name, a package and a dot at the end.
    const char* types[] = {"com.w.K3",      "com.w.X",       "com.w.Y",       "com.w.X.dup", "com.w.X.Inner",
                           "com.w.Y.Inner", "com.w.K9",      "com.w.Nope",    "com.w.X.f7",  "com.w",
                           "com.w.K3.go",   "com.w.X.dup.z", "com.w.Y.Inner."};
    int n = 0;
    // Thirteen fields t0 to t12 and the method call make this class wide as well.
    for (const char* type : types)
        Model::Field(h, "t" + std::to_string(n++), type);
    TSmaliMethod* call = Model::Method(h, "call", "com.w.X, com.w.K0", "com.w.Y");
    call->AddInvokeCode("com.w.X.run", "int", "void");
    call->AddInvokeCode("com.w.X.run", "", "void");
    call->AddInvokeCode("com.w.X.dup", "int", "void");
    // Y leads to the package, which has no methods, so this stays unresolved although a class Y
    // exists.
    call->AddInvokeCode("com.w.Y.run", "", "void");
    call->AddInvokeCode("com.w.K3.go", "", "void");
    // H itself has no go, and its super class name leads to the first K3, which has none either.
    call->AddInvokeCode("com.h.H.go", "", "void");
    call->AddInvokeCode("com.w.X.pair", "int, java.lang.String", "void");
}

TEST(SmaliRootResolve, IndexAnswersLikeThePlainWalk) {
    Model indexed;
    BuildWide(indexed);
    // Checks the premise: with fewer children these lists would not be wide, and the comparison
    // below would prove nothing about the index.
    ASSERT_GT(indexed.root()->FindSmaliClass("com.w")->Count(), 8);
    ASSERT_GT(indexed.root()->FindSmaliClass("com.w.X")->Count(), 8);
    // The answers of the plain walk, taken before resolution starts.
    std::vector<TSmaliBase*> expected;
    TSmaliClass* h = Member<TSmaliClass>(indexed.root(), "com.h.H");
    // Collects the targets in field order, so that they can be compared position by position with
    // those the references get.
    for (TDoubleDirLinkListItem* c = h->First(); c; c = c->Next())
        if (c->ClassID() == ClassIDs::TSmaliField)
            expected.push_back(indexed.root()->FindSmaliClass(static_cast<TSmaliField*>(c)->FieldType()));
    // Called on the root, and this is the run that uses the index; a call on an element below it
    // does not.
    indexed.root()->ResolveAllRef();

    std::vector<TSmaliBase*> got;
    for (TDoubleDirLinkListItem* c = h->First(); c; c = c->Next())
        if (c->ClassID() == ClassIDs::TSmaliField)
            got.push_back(static_cast<TSmaliField*>(c)->FieldTypeRef()->SmaliObj());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Label(got[0]), "Class com.w.K3");
    // Super class and field type are looked up for different purposes but must agree on which of
    // the two K3 is meant.
    EXPECT_EQ(got[0], h->SuperClassRef()->SmaliObj());
    EXPECT_EQ(Label(got[1]), "Class com.w.X");
    EXPECT_EQ(Label(got[2]), "Package com.w.Y");
    EXPECT_EQ(Label(got[3]), "Field com.w.X.dup");
    EXPECT_EQ(got[4], nullptr) << "the class X comes first and has no member Inner";
    EXPECT_EQ(Label(got[5]), "Class com.w.Y.Inner");

    // The same model resolved element by element below the source never builds the index.
    Model plain;
    BuildWide(plain);
    for (TDoubleDirLinkListItem* c = plain.source()->First(); c; c = c->Next())
        TSmaliBase::AsSmali(c)->ResolveAllRef(plain.source());
    // The models have different objects, so they are compared as text with tree positions.
    // Position tells the two K3 and the two run(int) apart, which names could not.
    EXPECT_EQ(RefSignature(indexed.source()), RefSignature(plain.source()));

    // First run(int) in declaration order; the Y package hides the Y class; the first K3 has no "go";
    // blanks in the recorded parameter list do not matter in a wide class either.
    const Numbered name(indexed.source());
    auto* call = Member<TSmaliMethod>(indexed.root(), "com.h.H.call");
    std::vector<std::string> invoked;
    for (const TSmaliInvokeInfo& invoke : call->MethodCodes())
        invoked.push_back(name(invoke.MethodRef()->SmaliObj()));
    auto* x = Member<TSmaliClass>(indexed.root(), "com.w.X");
    // In declaration order: 0 is dup(int), 1 and 2 are the two run(int), 3 is run() and 4 is pair.
    // The expectation below picks 1, 3, 0 and 4, with three unresolved invokes before the last.
    std::vector<TSmaliMethod*> methods;
    for (TDoubleDirLinkListItem* c = x->First(); c; c = c->Next())
        if (c->ClassID() == ClassIDs::TSmaliMethod)
            methods.push_back(static_cast<TSmaliMethod*>(c));
    EXPECT_EQ(invoked, (std::vector<std::string>{name(methods[1]), name(methods[3]), name(methods[0]), "#? none",
                                                 "#? none", "#? none", name(methods[4])}));

    // The tables live for one run only: a later mount is found, and the next run sees it.
    TSmaliClass* late = indexed.Class("com.w.Late");
    EXPECT_EQ(indexed.root()->FindSmaliClass("com.w.Late"), late);
    TSmaliField* lateUse = Model::Field(h, "late", "com.w.Late");
    // The tables have to be built anew for this run; ones kept from the run before would not know
    // the class mounted since.
    indexed.root()->ResolveAllRef();
    EXPECT_EQ(lateUse->FieldTypeRef()->SmaliObj(), late);
}

TEST(SmaliRootResolve, MethodsFoundByNameAnswerLikeThePlainWalk) {
    Model m;
    BuildWide(m);
    // H has to be wide too, since two of the cases start their search there.
    ASSERT_GT(m.root()->FindSmaliClass("com.h.H")->Count(), 8);
    const Numbered name(m.source());
    struct Case {
        const char* cls;
        const char* method;
        const char* params;
        const char* expected;
    };
    const Case cases[] = {
        {"com.w.X", "run", "int", "first run(int) in declaration order"},
        {"com.w.X", "run", "", "run()"},
        {"com.w.X", "pair", "int, java.lang.String", "pair, blanks aside"},
        {"com.w.X", "dup", "int", "the method, not the field"},
        {"com.w.X", "run", "long", "no such overload"},
        {"com.h.H", "go", "", "up the chain from a wide class, to the first K3, which has none"},
        {"com.h.H", "call", "com.w.X,com.w.K0", "a wide class's own"},
        {"com.w.Nope", "go", "", "no such class"},
    };
    // Shared by all calls below: passing it lets a search keep the methods it gathered by name and
    // answer from them later. The tree does not change meanwhile, so what was gathered stays
    // valid.
    TSmaliRoot::MethodsByName known;
    for (int round = 0; round < 2; ++round) // the second round answers from what the first gathered
        for (const Case& c : cases)
            EXPECT_EQ(name(m.root()->FindMethodInChain(c.cls, c.method, c.params, &known)),
                      name(m.root()->FindMethodInChain(c.cls, c.method, c.params)))
                << c.expected;
    // Not merely the same: the right ones.
    std::vector<TSmaliMethod*> methods;
    for (TDoubleDirLinkListItem* c = Member<TSmaliClass>(m.root(), "com.w.X")->First(); c; c = c->Next())
        if (c->ClassID() == ClassIDs::TSmaliMethod)
            methods.push_back(static_cast<TSmaliMethod*>(c));
    // Index 1 is the first run(int) and index 3 is run(), with dup(int) at 0 and the second
    // run(int) at 2.
    EXPECT_EQ(m.root()->FindMethodInChain("com.w.X", "run", "int", &known), methods[1]);
    EXPECT_EQ(m.root()->FindMethodInChain("com.w.X", "run", "", &known), methods[3]);
    EXPECT_EQ(m.root()->FindMethodInChain("com.w.X", "run", "long", &known), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Search

TEST(SmaliRootSearch, ByPathWithEveryKind) {
    Model m;
    BuildApp(m);
    m.root()->ResolveAllRef();
    struct Case {
        TSearchType type;
        const char* path;
        const char* param;
        std::vector<std::string> expected;
    };
    // A method search takes class and method separated by "/" and matches the parameter list
    // exactly, so an empty list means run() and not every run. Inherited methods do not count:
    // "com.a.C/run" finds nothing. A result search compares return types over the whole model. The
    // remaining kinds are plain path lookups, which is why a field search may return a method.
    const Case cases[] = {
        {stAll, "com.a.B", "", {"Class com.a.B"}},
        {stAll, "com.a.B.value", "", {"Field com.a.B.value"}},
        {stAll, "", "", {"Source "}},
        {stClass, "com.a", "ignored", {"Package com.a"}},
        {stField, "com.a.B.next", "", {"Field com.a.B.next"}},
        {stField, "com.a.C.call", "", {"Method com.a.C.call(com.a.B,com.a.B)"}},
        {stMethodParam, "com.b.Main", "", {"Class com.b.Main"}},
        {stAll, "com.a.Nothing", "", {}},
        {stMethod, "com.a.B/run", "", {"Method com.a.B.run()", "Method com.a.B.run()"}},
        {stMethod, "com.a.B/run", "int", {"Method com.a.B.run(int)"}},
        {stMethod, "com.a.B/run", "long", {}},
        {stMethod, "com.a.C/run", "int", {}},
        {stMethod, "com.a/run", "", {}},
        {stMethod, "com.a.B", "", {}},
        {stMethodResult, "com.a.B", "", {"Method com.a.B.value()", "Method com.a.C.call(com.a.B,com.a.B)"}},
        {stMethodResult,
         "void",
         "",
         {"Method com.a.A.run(int)", "Method com.a.B.run()", "Method com.a.B.run(int)", "Method com.a.B.run()",
          "Method com.a.C.loop()", "Method com.a.Listener.onEvent(com.a.B[])",
          "Method com.b.Main.main(java.lang.String[])"}},
        {stMethodResult, "", "", {}},
        {stMethodResult, "int", "", {}},
    };
    // The types are printed as numbers in a failure message, followed by path and parameter, which
    // identifies the row.
    for (const Case& c : cases)
        EXPECT_EQ(Labels(m.root()->Search(c.path, c.type, c.param)), c.expected)
            << "type " << int(c.type) << " '" << c.path << "' '" << c.param << "'";

    // The two run() are told apart by position: declaration order.
    const TSearchResult runs = m.root()->Search("com.a.B/run", stMethod, "");
    ASSERT_EQ(runs.size(), 2u);
    // The method run(int) lies between the two, so the second run() is two steps behind the first.
    EXPECT_EQ(runs[0]->Next()->Next(), runs[1]);
}

TEST(SmaliRootSearch, FindMethodListsOverloadsInDeclarationOrder) {
    Model m;
    BuildApp(m);
    struct Case {
        const char* path;
        const char* params;
        std::vector<std::string> expected;
    };
    // Here an empty parameter list means every overload, so all three run methods are listed,
    // whereas a method search through Search takes it as "no parameters". Methods of super classes
    // are left out in both.
    const Case cases[] = {
        {"com.a.B/run", "", {"Method com.a.B.run()", "Method com.a.B.run(int)", "Method com.a.B.run()"}},
        {"com.a.B/run", "int", {"Method com.a.B.run(int)"}},
        {"com.a.C/call", "com.a.B,com.a.B", {"Method com.a.C.call(com.a.B,com.a.B)"}},
        {"com.a.C/run", "", {}},
        {"com.a/run", "", {}},
        {"com.a.B/value", "", {"Method com.a.B.value()"}},
        {"com.a.B", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Labels(m.source()->FindMethod(c.path, c.params)), c.expected) << c.path << " '" << c.params << "'";
}

// ---------------------------------------------------------------------------------------------------
// Follow

// A field's follow lists the methods that read or write it, once per record in tree order, each marked; a record
// resolves up the class chain as a call does, and one naming a class outside the model resolves to
// nothing.
TEST(SmaliRootFollow, FieldReadsAndWritesAreMarked) {
    // The records are made through a subclass, directly, on a wide class, on an outside class and
    // on a missing field, so that each way of resolving occurs once.
    Model m;
    TSmaliClass* base = m.Class("com.f.Base");
    TSmaliField* size = Model::Field(base, "size", "int");
    TSmaliField* shared = Model::Field(base, "SHARED", "java.lang.String");
    TSmaliClass* sub = m.Class("com.f.Sub", "com.f.Base");
    // A wide class whose method of the field's name comes first: the field is still found.
    TSmaliClass* wide = m.Class("com.f.Wide");
    // With the ten methods after it the class is wide, and this one takes the field's name first.
    // A record that settled for the first member called "count" would get a method.
    Model::Method(wide, "count");
    for (int i = 0; i < 10; ++i)
        Model::Method(wide, "m" + std::to_string(i));
    TSmaliField* count = Model::Field(wide, "count", "int");
    TSmaliMethod* grow = Model::Method(sub, "grow");
    // The flag tells a write (true) from a read (false). Sub declares no size, so both records
    // lead up to the field in Base.
    grow->AddFieldAccess("com.f.Sub.size", false); // through the subclass
    grow->AddFieldAccess("com.f.Sub.size", true);
    grow->AddFieldAccess("com.f.Base.SHARED", false); // static: the same record
    grow->AddFieldAccess("com.f.Wide.count", true);
    grow->AddFieldAccess("java.util.List.size", false); // outside the model
    // The class is known here but neither it nor its super class has the field; this record gets
    // no target and appears in no follow.
    grow->AddFieldAccess("com.f.Sub.missing", true);
    // Added after grow, yet expected before it in the results: Base precedes Sub in the tree, and
    // the order comes from there.
    TSmaliMethod* reset = Model::Method(base, "reset");
    reset->AddFieldAccess("com.f.Base.size", true);
    reset->AddFieldAccess("com.f.Base.SHARED", true);
    m.root()->ResolveAllRef();

    struct Case {
        TSmaliBase* field;
        TReferenceType type;
        std::vector<std::string> expected;
    };
    // Asking for writes and asking for reads give the same list, reads and writes together. The
    // mark behind each method tells them apart: 读 for a read, 写 for a write. A method with both
    // records is listed twice.
    const Case cases[] = {
        {size,
         rtSetValue,
         {"Field com.f.Base.size", "  Method com.f.Base.reset() (写)", "  Method com.f.Sub.grow() (读)",
          "  Method com.f.Sub.grow() (写)"}},
        {size,
         rtGetValue,
         {"Field com.f.Base.size", "  Method com.f.Base.reset() (写)", "  Method com.f.Sub.grow() (读)",
          "  Method com.f.Sub.grow() (写)"}},
        {shared,
         rtSetValue,
         {"Field com.f.Base.SHARED", "  Method com.f.Base.reset() (写)", "  Method com.f.Sub.grow() (读)"}},
        {count, rtSetValue, {"Field com.f.Wide.count", "  Method com.f.Sub.grow() (写)"}},
        // A method or a class is no field.
        {grow, rtSetValue, {"none"}},
        {base, rtGetValue, {"none"}},
    };
    // Each follow builds its own tree, which FollowTree returns to the pool before the next row.
    for (const Case& c : cases)
        EXPECT_EQ(FollowTree(m.root(), c.field, c.type), c.expected) << Label(c.field);
    // The call and type follows do not see field records.
    EXPECT_EQ(FollowTree(m.root(), grow, rtInvoke), std::vector<std::string>{"Method com.f.Sub.grow()"});
}

TEST(SmaliRootFollow, InheritanceTypeUseAndInvocation) {
    Model m;
    BuildApp(m);
    TSmaliRoot* root = m.root();
    root->ResolveAllRef();

    // Subclasses of subclasses are included: C appears under B, not beside it.
    EXPECT_EQ(FollowTree(root, root->FindSmaliClass("com.a.A"), rtInherite),
              (std::vector<std::string>{"Class com.a.A", "  Class com.a.B", "    Class com.a.C"}));

    // Type uses go one level deep. The method call is listed three times, for its return type and
    // its two parameters; the array parameter of onEvent counts as a use of B.
    EXPECT_EQ(FollowTree(root, root->FindSmaliClass("com.a.B"), rtTypeDefine),
              (std::vector<std::string>{
                  "Class com.a.B", "  Field com.a.B.next", "  Method com.a.B.value()",
                  "  Method com.a.C.call(com.a.B,com.a.B)", "  Method com.a.C.call(com.a.B,com.a.B)",
                  "  Method com.a.C.call(com.a.B,com.a.B)", "  Method com.a.Listener.onEvent(com.a.B[])"}));
    // Implementing an interface is listed with the type uses and not as inheritance.
    EXPECT_EQ(
        FollowTree(root, root->FindSmaliClass("com.a.Listener"), rtTypeDefine),
        (std::vector<std::string>{"Class com.a.Listener", "  Implement com.a.B.", "  Field com.b.Main.listener"}));

    // Invokes recorded on C land on the nearest declaration above it; callers of callers follow.
    EXPECT_EQ(FollowTree(root, root->Search("com.a.B/run", stMethod, "int").at(0), rtInvoke),
              (std::vector<std::string>{"Method com.a.B.run(int)", "  Method com.a.C.call(com.a.B,com.a.B)",
                                        "    Method com.b.Main.main(java.lang.String[])",
                                        "  Method com.b.Main.main(java.lang.String[])"}));
    // The call was recorded on C and resolved to A two classes up; the caller of that caller is
    // listed one level deeper.
    EXPECT_EQ(FollowTree(root, root->FindSmaliClass("com.a.A.<init>"), rtInvoke),
              (std::vector<std::string>{"Method com.a.A.<init>()", "  Method com.a.C.call(com.a.B,com.a.B)",
                                        "    Method com.b.Main.main(java.lang.String[])"}));
    // Nobody is listed although C.run(int) is called: B's declaration is nearer and takes the
    // call.
    EXPECT_EQ(FollowTree(root, root->Search("com.a.A/run", stMethod, "int").at(0), rtInvoke),
              (std::vector<std::string>{"Method com.a.A.run(int)"}));
}

TEST(SmaliRootFollow, UnsuitableElementsAndNoResults) {
    Model m;
    BuildApp(m);
    TSmaliRoot* root = m.root();
    root->ResolveAllRef();
    TSmaliBase* a = root->FindSmaliClass("com.a.A");
    TSmaliBase* run = root->Search("com.a.A/run", stMethod, "int").at(0);

    // No element gives no tree at all. The rows below give a tree whose single node has no Data,
    // so callers have to handle both.
    EXPECT_EQ(root->Follow(nullptr, rtInherite), nullptr);
    struct Case {
        TSmaliBase* by;
        TReferenceType type;
        std::vector<std::string> expected;
    };
    // Inheritance and type use need a class, invocation needs a method, and reads and writes need
    // a field. An element of the right kind that nobody refers to still gives its own node, so "no
    // results" and "unsuitable" look different.
    const Case cases[] = {
        {run, rtInherite, {"none"}},
        {run, rtTypeDefine, {"none"}},
        {a, rtInvoke, {"none"}},
        {a, rtSetValue, {"none"}},
        {a, rtGetValue, {"none"}},
        {root->FindSmaliClass("com.a"), rtTypeDefine, {"none"}},
        {root->FindSmaliClass("com.b.Main"), rtTypeDefine, {"Class com.b.Main"}},
        {root->FindSmaliClass("com.a.C"), rtInherite, {"Class com.a.C"}},
        {root->FindSmaliClass("com.b.Main.main"), rtInvoke, {"Method com.b.Main.main(java.lang.String[])"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FollowTree(root, c.by, c.type), c.expected) << Label(c.by) << " by " << int(c.type);
}

TEST(SmaliRootFollow, AnElementAlreadyOnThePathIsShownButNotExpanded) {
    Model m;
    TSmaliRoot* root = m.root();
    // Self call, called from elsewhere too.
    TSmaliMethod* self = Model::Method(m.Class("com.r.Self"), "again");
    self->AddInvokeCode("com.r.Self.again", "", "void");
    Model::Method(m.Class("com.r.Outer"), "start")->AddInvokeCode("com.r.Self.again", "", "void");
    // Mutual recursion entered from a third method.
    TSmaliMethod* ping = Model::Method(m.Class("com.r.Ping"), "ping");
    ping->AddInvokeCode("com.r.Pong.pong", "", "void");
    Model::Method(m.Class("com.r.Pong"), "pong")->AddInvokeCode("com.r.Ping.ping", "", "void");
    // Pong.pong has two callers, the one that closes the cycle and this one. The cycle must not
    // keep this one from being listed.
    Model::Method(m.Class("com.r.Entry"), "enter")->AddInvokeCode("com.r.Pong.pong", "", "void");
    // A diamond: reaching one element along two paths is no cycle, both are expanded.
    TSmaliMethod* z = Model::Method(m.Class("com.d.Z"), "z");
    Model::Method(m.Class("com.d.X"), "x")->AddInvokeCode("com.d.Z.z", "", "void");
    Model::Method(m.Class("com.d.Y"), "y")->AddInvokeCode("com.d.Z.z", "", "void");
    // D.d reaches Z.z through both X.x and Y.y. Only the current path counts as visited, so D.d
    // and its caller appear below each of them.
    TSmaliMethod* d = Model::Method(m.Class("com.d.D"), "d");
    d->AddInvokeCode("com.d.X.x", "", "void");
    d->AddInvokeCode("com.d.Y.y", "", "void");
    Model::Method(m.Class("com.d.E"), "e")->AddInvokeCode("com.d.D.d", "", "void");
    // An inheritance loop in a damaged folder; an invoke into it that matches nothing still ends.
    TSmaliClass* la = m.Class("com.l.A", "com.l.B");
    m.Class("com.l.B", "com.l.A");
    m.Class("com.l.C", "com.l.A");
    // No class in the loop declares the method, so the climb from A to B and back has to notice
    // the repetition; otherwise the resolution below would not end.
    Model::Method(m.Class("com.l.User"), "use")->AddInvokeCode("com.l.A.missing", "", "void");
    // All the separate graphs above are resolved in one run, as their classes do not refer to one
    // another.
    root->ResolveAllRef();

    // The repeated element is shown without children of its own; its other caller follows at the
    // same level.
    EXPECT_EQ(FollowTree(root, self, rtInvoke),
              (std::vector<std::string>{"Method com.r.Self.again()", "  Method com.r.Self.again()",
                                        "  Method com.r.Outer.start()"}));
    EXPECT_EQ(FollowTree(root, ping, rtInvoke),
              (std::vector<std::string>{"Method com.r.Ping.ping()", "  Method com.r.Pong.pong()",
                                        "    Method com.r.Ping.ping()", "    Method com.r.Entry.enter()"}));
    EXPECT_EQ(FollowTree(root, z, rtInvoke),
              (std::vector<std::string>{"Method com.d.Z.z()", "  Method com.d.X.x()", "    Method com.d.D.d()",
                                        "      Method com.d.E.e()", "  Method com.d.Y.y()", "    Method com.d.D.d()",
                                        "      Method com.d.E.e()"}));
    EXPECT_EQ(FollowTree(root, la, rtInherite),
              (std::vector<std::string>{"Class com.l.A", "  Class com.l.B", "    Class com.l.A", "  Class com.l.C"}));
}

TEST(SmaliRootFollow, StopsAddingNodesAtTheLimit) {
    // Each method is called twice by the next: 2 + 4 + ... + 2^17 callers, no cycle, far over the limit.
    Model m;
    constexpr int kLevels = 17;
    // Makes 18 methods, L0 to L17, where each calls the one before it. The follow starts at L0 and
    // climbs 17 levels, with twice as many nodes on each.
    for (int i = 0; i < kLevels + 1; ++i) {
        TSmaliMethod* method = Model::Method(m.Class("com.g.L" + std::to_string(i)), "m");
        if (i > 0)
            for (int k = 0; k < 2; ++k)
                method->AddInvokeCode("com.g.L" + std::to_string(i - 1) + ".m", "", "void");
    }
    m.root()->ResolveAllRef();

    TStringObj* tree = m.root()->Follow(m.root()->FindSmaliClass("com.g.L0.m"), rtInvoke);
    ASSERT_NE(tree, nullptr);
    // The node of the followed method does not count towards the limit, so it is subtracted. The
    // callers would number 262142 without the limit.
    EXPECT_EQ(CountNodes(tree) - 1, TSmaliRoot::MaxFollowNodes);
    // Depth first: the first branch reached the bottom before the limit cut the rest.
    int depth = 0;
    // Follows first children only, so it measures the first branch. A walk level by level would
    // have met the limit before reaching the deepest one.
    for (TDoubleDirLinkListItem* node = tree->First(); node; node = node->First())
        ++depth;
    EXPECT_EQ(depth, kLevels);
    GlobalObjPool().ReturnObj(tree, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Saved analysis

std::vector<std::string> Describe(TSmaliBase* top) {
    // Joins the text output of every element in tree order, so two models with equal lists agree
    // in what they print, and where.
    std::vector<std::string> lines;
    for (TSmaliBase* e : Elements(top)) {
        TextLines out;
        e->Output(out);
        for (const UnicodeString& line : out.Texts())
            lines.push_back(platform::UnicodeToAnsi(line));
    }
    return lines;
}

// Every follow the window offers, from every element, named by tree position.
std::vector<std::string> AllFollows(TSmaliRoot* root) {
    // One numbering serves all the follows, so duplicates stay distinguishable and lists from two
    // models can be compared.
    const Numbered name(root->Source());
    std::vector<std::string> lines;
    // Covers the three kinds even where the element does not suit them; such a follow adds a
    // "none" line and keeps the lists of two models aligned.
    for (TSmaliBase* e : Elements(root->Source()))
        for (TReferenceType type : {rtInherite, rtTypeDefine, rtInvoke}) {
            const std::vector<std::string> tree = FollowTree(root, e, type, name);
            lines.insert(lines.end(), tree.begin(), tree.end());
        }
    return lines;
}

TEST(SmaliRootSavedAnalysis, ReadsBackIntoTheSameModel) {
    test::TempDir dir;
    const UnicodeString file = dir.u16("app");
    // Declared outside the block below because they must outlive the first model: what is loaded
    // is compared with text, not with objects already returned to the pool.
    std::vector<std::string> description, follows, signature;
    {
        Model m;
        BuildApp(m);
        // Duplicates and a reference resolved to a member must survive too.
        m.Class("com.a.B");
        Model::Field(m.Class("com.b.Extra", "com.a.C"), "member", "com.a.B.next");
        m.root()->SetAPKFile(u"app");
        // Needed before the follows and the signature are taken, since both read resolved targets.
        m.root()->ResolveAllRef();
        description = Describe(m.source());
        follows = AllFollows(m.root());
        signature = RefSignature(m.source());
        ASSERT_TRUE(m.root()->WriteToFile(file, true));
    }
    Model loaded;
    loaded.root()->ReadFromFile(file);
    // Targets are compared after a new resolution in the loaded model, just as they were in the
    // first one.
    loaded.root()->ResolveAllRef();
    EXPECT_EQ(loaded.root()->APKFile(), u"app");
    EXPECT_EQ(Describe(loaded.source()), description);
    EXPECT_EQ(AllFollows(loaded.root()), follows);
    // Includes the order of incoming references and the choice between duplicates, which the
    // printed descriptions need not show.
    EXPECT_EQ(RefSignature(loaded.source()), signature);
    EXPECT_GT(follows.size(), Elements(loaded.source()).size()) << "some follows found something";
}

// The bytes a model writes: two models that write the same are the same model.
std::string PackOf(TSmaliRoot* root, const test::TempDir& dir) {
    // The same file is overwritten by each call, so the bytes have to be read back before the next
    // one.
    const UnicodeString file = dir.u16("written");
    // An ASSERT returns without a value and so cannot be used in a function that returns one.
    EXPECT_TRUE(root->WriteToFile(file, true));
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(file, bytes));
    return bytes;
}

TEST(SmaliRootSavedAnalysis, ReadOnThreadsIsTheReadOnOneAndLeavesDamagedFilesToIt) {
    test::TempDir dir;
    const UnicodeString file = dir.u16("app");
    {
        Model m;
        BuildApp(m);
        m.Class("Loose", "com.a.B");
        m.root()->SetAPKFile(u"app");
        // Written without resolving first, so the file carries no follow index; the comparisons of
        // written bytes below depend on this.
        ASSERT_TRUE(m.root()->WriteToFile(file, true));
    }
    // Kept in memory as the expected result and as the source of the damaged copies.
    std::string whole;
    ASSERT_TRUE(platform::ReadWholeFile(file, whole));

    Model one;
    one.root()->ReadFromFile(file);
    Model threads;
    // The last argument tells the frame of the tree from what hangs in it; here the model's own
    // predicate is used.
    ASSERT_TRUE(threads.root()->ReadFromFileOnThreads(file, 3, TSmaliRoot::IsFrameClass));
    // Reading must not count as a change.
    EXPECT_FALSE(threads.root()->Modifyed());
    // Compared before either model is resolved, since a resolved model also writes its follow
    // index and would no longer match the file.
    EXPECT_EQ(PackOf(threads.root(), dir), PackOf(one.root(), dir));
    EXPECT_EQ(PackOf(threads.root(), dir), whole);
    one.root()->ResolveAllRef();
    threads.root()->ResolveAllRef();
    EXPECT_EQ(Describe(threads.source()), Describe(one.source()));
    EXPECT_FALSE(Model().root()->ReadFromFileOnThreads(file, 1, TSmaliRoot::IsFrameClass))
        << "one thread reads as ever";

    // Cut anywhere, or with a record that is no record, a file is either read as it would be on one
    // thread or left to that reading untouched.
    std::vector<std::string> damaged;
    // Cuts in the early part, the middle and the late part, and one two bytes before the end,
    // where almost everything has been read by the time the end is missed.
    for (size_t cut : {whole.size() / 10, whole.size() / 2, whole.size() * 9 / 10, whole.size() - 2})
        damaged.push_back(whole.substr(0, cut));
    damaged.push_back(whole + "trailing bytes");
    std::string marker = whole;
    // Overwrites four bytes in the middle and keeps the length, so the damage shows in the content
    // and not in the size.
    std::memset(marker.data() + whole.size() / 2, 0x55, 4);
    damaged.push_back(marker);
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        // Zero means that the file was written.
        ASSERT_EQ(platform::WriteWholeFile(dir.u16("damaged"), bytes), 0);
        Model expected;
        expected.root()->ReadFromFile(dir.u16("damaged"));
        Model read;
        // A name set beforehand shows whether a refused reading changed the model: it must still
        // be there afterwards.
        read.root()->SetAPKFile(u"untouched");
        // Refusing is allowed, but then the model has to be as it was, since the plain reading
        // that follows starts from it.
        if (!read.root()->ReadFromFileOnThreads(dir.u16("damaged"), 3, TSmaliRoot::IsFrameClass)) {
            EXPECT_EQ(read.root()->APKFile(), u"untouched");
            read.root()->ReadFromFile(dir.u16("damaged"));
        }
        // Holds on both paths: whichever reading took the file, the result equals the plain one,
        // damage included.
        EXPECT_EQ(PackOf(read.root(), dir), PackOf(expected.root(), dir));
    }
}

// Describes the element alone, where Describe goes on into everything below it. Packages need this
// form, because their content may not have been read yet.
std::vector<std::string> Described(TSmaliBase* e) {
    TextLines out;
    e->Output(out);
    std::vector<std::string> lines;
    for (const UnicodeString& line : out.Texts())
        lines.push_back(platform::UnicodeToAnsi(line));
    return lines;
}

// The classes of the model read so far.
int ClassesRead(TSmaliRoot* root) {
    int count = 0;
    // Walks only what is in the tree at the moment, so it does not cause further classes to be
    // read; a match adds 1.
    for (TSmaliBase* e : Elements(root->Source()))
        count += e->ClassID() == ClassIDs::TSmaliClass;
    return count;
}

TEST(SmaliRootSavedAnalysis, ReadInPartsReadsWhatALookupReachesAndAnswersAsTheWhole) {
    test::TempDir dir;
    const UnicodeString file = dir.u16("app");
    {
        Model m;
        BuildApp(m);
        // A class by the name of a package ahead of it, and one without a package.
        m.Class("com.a.B.inner");
        m.Class("com.a", "com.a.B");
        m.Class("Loose", "com.a.B");
        // Each class gets its own file name and stamp, so a stamp that ends up with the wrong
        // class changes the written bytes.
        int n = 0;
        for (TSmaliBase* e : Elements(m.source()))
            if (e->ClassID() == ClassIDs::TSmaliClass) {
                auto* cls = static_cast<TSmaliClass*>(e);
                cls->SetSmaliFileName(u"smali/f" + platform::AnsiToUnicode(std::to_string(++n)) + u".smali");
                cls->SetSmaliStamp({static_cast<uint64_t>(n), 1000 + n});
            }
        m.root()->SetStampsKnown(true);
        m.root()->SetAPKFile(u"app");
        ASSERT_TRUE(m.root()->WriteToFile(file, true));
    }
    std::string whole;
    ASSERT_TRUE(platform::ReadWholeFile(file, whole));
    Model full;
    full.root()->ReadFromFile(file);
    // Taken from the complete reading, as the number that a model read in parts must reach once it
    // has read everything.
    const int classes = ClassesRead(full.root());

    // Every element's path leads to what it leads to in the whole model, reading its class alone.
    for (TSmaliBase* e : Elements(full.source())) {
        const AnsiString path = e->FullName();
        SCOPED_TRACE(path);
        // A new model for each path: in a shared one, classes read for earlier paths would add up
        // and the limit of one class below would say nothing.
        Model parts;
        ASSERT_TRUE(parts.root()->ReadPartsFromFile(file));
        EXPECT_EQ(parts.root()->APKFile(), u"app");
        // Opening the file reads the frame; the classes are still to come, and Partial says so.
        EXPECT_TRUE(parts.root()->Partial());
        TSmaliBase* found = parts.root()->FindSmaliClass(path);
        TSmaliBase* expected = full.root()->FindSmaliClass(path);
        // A path may lead nowhere even though it came from an element: "com.a.B.inner" is looked
        // for in the class B, which hides the package. Both models have to agree on that.
        ASSERT_EQ(found == nullptr, expected == nullptr);
        if (found) {
            EXPECT_EQ(Label(found), Label(expected));
            // A package's description is its own; what hangs from it is read as lookups reach it.
            const auto described = [](TSmaliBase* e) {
                // For a package only its own lines are compared, as the classes below it are read
                // in one model and not in the other. A class or member is compared with everything
                // below it.
                return TSmaliRoot::IsFrameClass(e->ClassID()) ? Described(e) : Describe(e);
            };
            EXPECT_EQ(described(found), described(expected));
        }
        // Zero is fine for a path that ends at a package or the source.
        EXPECT_LE(ClassesRead(parts.root()), 1) << "the class the path leads into, no other";
        EXPECT_FALSE(parts.root()->Modifyed());
        EXPECT_FALSE(parts.root()->PartsDamaged());
    }

    // What needs every class reads them all: the result search, and the follows, which resolve too.
    Model parts;
    ASSERT_TRUE(parts.root()->ReadPartsFromFile(file));
    const auto labels = [](const TSearchResult& found) {
        std::vector<std::string> out;
        for (TSmaliBase* e : found)
            out.push_back(Label(e));
        return out;
    };
    // Return types can only be compared with the methods at hand, so this search first has to read
    // the remaining classes.
    EXPECT_EQ(labels(parts.root()->Search("com.a.B", stMethodResult, "")),
              labels(full.root()->Search("com.a.B", stMethodResult, "")));
    EXPECT_EQ(ClassesRead(parts.root()), classes);
    // With everything read there is nothing left to fetch.
    EXPECT_FALSE(parts.root()->Partial());
    // Byte equality also covers the places of duplicates and of classes read late, which a
    // comparison of names would miss.
    EXPECT_TRUE(PackOf(parts.root(), dir) == whole) << "every class in its place, with its stamp";
    // Only now, after the byte comparison; the follows of the complete model need targets.
    full.root()->ResolveAllRef();
    for (const char* path : {"com.a.A", "com.a.B.run", "com.a.C.loop"})
        for (TReferenceType type : {rtInherite, rtTypeDefine, rtInvoke}) {
            // A new model again, so each follow starts from an unread state and has to fetch what
            // it needs by itself.
            Model fresh;
            ASSERT_TRUE(fresh.root()->ReadPartsFromFile(file));
            EXPECT_EQ(FollowTree(fresh.root(), fresh.root()->FindSmaliClass(path), type),
                      FollowTree(full.root(), full.root()->FindSmaliClass(path), type));
        }

    // Damaged anywhere, a file is not read in parts, or its parts read as a whole reading reads them,
    // or the parts that do not say so.
    for (size_t at = 0; at + 4 <= whole.size(); at += 3) {
        // The position of the damaged byte, to find the failing case among many.
        SCOPED_TRACE(at);
        std::string bytes = whole;
        // XOR with a value other than zero is certain to change the byte, whatever it was.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x41);
        ASSERT_EQ(platform::WriteWholeFile(dir.u16("damaged"), bytes), 0);
        Model read;
        read.root()->SetAPKFile(u"untouched");
        // A refusal must leave the model alone, checked by the name set before. There is then
        // nothing further to compare for this position.
        if (!read.root()->ReadPartsFromFile(dir.u16("damaged"))) {
            EXPECT_EQ(read.root()->APKFile(), u"untouched");
            continue;
        }
        // Some damage lies inside a class and is met only when that class is read, so everything
        // has to be read before the question below.
        read.root()->ReadAllParts();
        // Damage that was reported releases the reading from matching; damage that was not
        // reported must give what the complete reading gives.
        if (read.root()->PartsDamaged())
            continue;
        Model expected;
        // Both models start with the same name, so they also agree if the damage keeps the name
        // from being read.
        expected.root()->SetAPKFile(u"untouched");
        expected.root()->ReadFromFile(dir.u16("damaged"));
        EXPECT_TRUE(PackOf(read.root(), dir) == PackOf(expected.root(), dir));
    }
    EXPECT_FALSE(Model().root()->ReadPartsFromFile(dir.u16("missing")));

    // A file without a source: reading it adds one after the file's objects, and the parts are hung
    // ahead of it as a whole reading has them.
    {
        Model m;
        TSmaliSource* source = m.source();
        // The source is detached first and returned to the pool afterwards; from here on the model
        // has none, and the class below is put directly under the root.
        m.root()->DelObj(source);
        GlobalObjPool().ReturnObj(source, nullptr);
        auto* loose = GlobalObjPool().GetObj<TSmaliClass>(nullptr);
        loose->SetCaption("Loose");
        m.root()->AddObj(loose);
        ASSERT_TRUE(m.root()->WriteToFile(dir.u16("sourceless"), true));
    }
    Model sourceless;
    ASSERT_TRUE(sourceless.root()->ReadPartsFromFile(dir.u16("sourceless")));
    sourceless.root()->ReadAllParts();
    Model oneReading;
    oneReading.root()->ReadFromFile(dir.u16("sourceless"));
    // The position of the added source relative to the class shows in the bytes, so parts hung
    // behind it would be noticed.
    EXPECT_TRUE(PackOf(sourceless.root(), dir) == PackOf(oneReading.root(), dir));
}

// A follow as its lines: depth, caption, kind and mark, the way the command line prints it.
std::vector<std::string> FollowLines(TSmaliRoot* root, TSmaliBase* by, TReferenceType type) {
    std::vector<std::string> out;
    // A lambda cannot call itself by name, so it is kept in a std::function that it captures by
    // reference; it must be used while that variable lives, as it is here.
    std::function<void(TDoubleDirLinkListItem*, int)> walk = [&](TDoubleDirLinkListItem* node, int depth) {
        // Begins with the children: the followed element gets no line, and depth starts at 1. A
        // tree whose only node has no Data gives no lines, and so the element can be used below
        // without a null check.
        for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next()) {
            auto* string = static_cast<TStringObj*>(c);
            const auto* element = static_cast<const TSmaliBase*>(string->Data());
            out.push_back(std::to_string(depth) + " " + std::string(element->Caption()) + " [" +
                          element->GetKindName() + "] " + platform::UnicodeToAnsi(string->Str()));
            walk(c, depth + 1);
        }
    };
    if (TStringObj* tree = root->Follow(by, type)) {
        walk(tree, 1);
        GlobalObjPool().ReturnObj(tree, nullptr);
    }
    return out;
}

std::vector<std::string> IndexLines(const std::vector<TSmaliRoot::FollowLine>& lines) {
    // Writes the same layout as FollowLines, for example "1 B [Class] " for an unmarked line, so
    // the two results can be compared directly.
    std::vector<std::string> out;
    for (const TSmaliRoot::FollowLine& line : lines)
        out.push_back(std::to_string(line.Depth) + " " + line.Caption + " [" + line.Kind + "] " +
                      platform::UnicodeToAnsi(line.Mark));
    return out;
}

// The follows a model read a part at a time answers from the saved follow index are Follow's on the
// whole, resolved model, for every element and kind: loops, the limit and a field's marks included.
TEST(SmaliRootSavedAnalysis, TheFollowIndexAnswersAsTheResolvedModel) {
    test::TempDir dir;
    // Saves the model once and asks each question twice: from the complete, resolved reading and
    // from a reading in parts. The second argument limits how many elements are asked, which keeps
    // the model with very many callers affordable.
    const auto check = [&dir](Model& m, int elementsAtMost) {
        const UnicodeString file = dir.u16("app");
        // The index is written only for a model whose references are resolved at the moment of
        // saving.
        m.root()->ResolveAllRef();
        ASSERT_TRUE(m.root()->WriteToFile(file, true));
        Model whole;
        whole.root()->ReadFromFile(file);
        whole.root()->ResolveAllRef();
        int answered = 0;
        for (TSmaliBase* e : Elements(whole.source())) {
            if (answered >= elementsAtMost)
                break;
            bool asked = false;
            for (TReferenceType type : {rtInherite, rtTypeDefine, rtInvoke, rtSetValue}) {
                SCOPED_TRACE(std::string(e->FullName()) + " " + std::to_string(type));
                // A new model for each kind, so that what an earlier question read cannot help
                // with this one.
                Model parts;
                ASSERT_TRUE(parts.root()->ReadPartsFromFile(file));
                TSmaliBase* found = parts.root()->FindSmaliClass(e->FullName());
                // A path may lead to another element of the same name, such as a field ahead of a
                // method; only when both sides mean the same kind and label can the answers be
                // compared. Packages and the source are left out.
                if (found != nullptr && found->ClassID() == e->ClassID() && Label(found) == Label(e) &&
                    !TSmaliRoot::IsFrameClass(e->ClassID())) {
                    std::vector<TSmaliRoot::FollowLine> lines;
                    // A kind that does not suit the element must still be answered: the call
                    // succeeds and gives no lines, as FollowLines does.
                    ASSERT_TRUE(parts.root()->FollowFromIndex(found, type, lines));
                    EXPECT_EQ(IndexLines(lines), FollowLines(whole.root(), e, type));
                    EXPECT_TRUE(parts.root()->Partial()) << "no class but the followed one is read";
                    asked = true;
                }
            }
            // Counts elements, not questions: an element asked for four kinds adds 1.
            answered += asked;
        }
        // If no element passed the conditions above, the loop would compare nothing and still
        // succeed.
        EXPECT_GT(answered, 0);
    };
    {
        Model m;
        BuildApp(m);
        TSmaliClass* c = m.root()->FindClassByName("com.a.C");
        Model::Method(c, "again")->AddInvokeCode("com.a.C.again", "", "void");
        TSmaliMethod* writer = Model::Method(m.root()->FindClassByName("com.b.Main"), "touch");
        // The class C has no field value, so this write is resolved up to B, next to the read
        // recorded on B directly.
        writer->AddFieldAccess("com.a.C.value", true);
        writer->AddFieldAccess("com.a.B.value", false);
        m.Class("com.l.A", "com.l.B");
        m.Class("com.l.B", "com.l.A");
        // The limit lies far above the number of elements in this model, so none is left out.
        check(m, 1000);
    }
    {
        // Each method is called twice by the next: far more callers than a follow lists.
        Model m;
        for (int i = 0; i < 18; ++i) {
            TSmaliMethod* method = Model::Method(m.Class("com.g.L" + std::to_string(i)), "m");
            if (i > 0)
                for (int k = 0; k < 2; ++k)
                    method->AddInvokeCode("com.g.L" + std::to_string(i - 1) + ".m", "", "void");
        }
        check(m, 2); // L0 and L0.m, whose callers pass the limit
    }

    // Saved with its references unresolved, or changed since they were, a model writes no index.
    Model m;
    BuildApp(m);
    m.root()->ResolveAllRef();
    // Mounting a class after the resolution makes the resolved state outdated, which is enough to
    // keep the index from being written.
    m.Class("com.a.Late");
    const UnicodeString file = dir.u16("unresolved");
    ASSERT_TRUE(m.root()->WriteToFile(file, true));
    Model parts;
    ASSERT_TRUE(parts.root()->ReadPartsFromFile(file));
    std::vector<TSmaliRoot::FollowLine> lines;
    // The caller has to be told that there is no index; an empty list with success would read as
    // "no subclasses".
    EXPECT_FALSE(parts.root()->FollowFromIndex(parts.root()->FindSmaliClass("com.a.A"), rtInherite, lines));
}

TEST(SmaliRootSavedAnalysis, FieldRecordsAreKeptAndAnOlderFileSaysItHasNone) {
    test::TempDir dir;
    const UnicodeString file = dir.u16("app");
    std::vector<std::string> follow;
    {
        Model m;
        TSmaliClass* cls = m.Class("com.f.A");
        TSmaliField* field = Model::Field(cls, "x", "int");
        Model::Method(cls, "get")->AddFieldAccess("com.f.A.x", false);
        Model::Method(cls, "set")->AddFieldAccess("com.f.A.x", true);
        // Says that field accesses were gathered for this model. It is separate from the records,
        // so a model without any access can be told from one saved before they were kept.
        m.root()->SetFieldAccessRecorded(true);
        m.root()->ResolveAllRef();
        follow = FollowTree(m.root(), field, rtSetValue);
        // One line for the field, one for get and one for set.
        ASSERT_EQ(follow.size(), 3u);
        ASSERT_TRUE(m.root()->WriteToFile(file, true));
        // The same model as an analysis saved before the records: neither records nor the mark.
        m.root()->SetFieldAccessRecorded(false);
        // Clears the records as well as the flag, so that the second file has neither.
        for (TDoubleDirLinkListItem* c = cls->First(); c; c = c->Next())
            if (c->ClassID() == ClassIDs::TSmaliMethod)
                static_cast<TSmaliMethod*>(c)->ClearFieldAccesses();
        ASSERT_TRUE(m.root()->WriteToFile(dir.u16("old"), true));
    }
    Model loaded;
    loaded.root()->ReadFromFile(file);
    loaded.root()->ResolveAllRef();
    EXPECT_TRUE(loaded.root()->FieldAccessRecorded());
    // The names are compared together with their marks, so the saved records must have kept read
    // and write apart.
    EXPECT_EQ(FollowTree(loaded.root(), Member<TSmaliField>(loaded.root(), "com.f.A.x"), rtSetValue), follow);

    Model old;
    old.root()->ReadFromFile(dir.u16("old"));
    old.root()->ResolveAllRef();
    EXPECT_FALSE(old.root()->FieldAccessRecorded());
    // The follow alone gives only the field and looks like a field nobody uses; the flag checked
    // above is what tells the two cases apart.
    EXPECT_EQ(FollowTree(old.root(), Member<TSmaliField>(old.root(), "com.f.A.x"), rtSetValue),
              std::vector<std::string>{"Field com.f.A.x"});
}

} // namespace
} // namespace kestrin
