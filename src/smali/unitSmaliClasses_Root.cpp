// The root of the model, mounting, lookup by path and the reference mechanics.

#include "smali/unitSmaliClasses.h"

#include "foundation/Runs.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"
#include "serial/PackParts.h"
#include "smali/FollowIndex.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace kestrin {

KESTRIN_DEFINE_CLASS(TSmaliRoot, 0)

// Lookup tables for one resolution run. Resolution makes one lookup per reference; walking the child
// lists would cost the width of every package on the path each time, and obfuscated applications put
// thousands of classes in one package. The tables give the same answers: the first child in child
// order with a caption, and a class's methods of one name in declaration order.
struct TResolveIndex {
    // Narrow lists are cheaper to scan than to index.
    static constexpr int WideList = 8;

    struct Key {
        const TDoubleDirLinkListItem* parent;
        std::string_view caption;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>{}(k.parent) * 31 + std::hash<std::string_view>{}(k.caption);
        }
    };

    // The children of a wide list all go into the shard of their parent: the shards are filled on
    // threads of their own, each going through the same lists.
    struct Shard {
        std::unordered_map<Key, TSmaliBase*, KeyHash> children;
        // A wide class's first method of each name, and, for the few names that have overloads,
        // the others in declaration order.
        std::unordered_map<Key, TSmaliMethod*, KeyHash> firstMethod;
        std::unordered_map<Key, std::vector<TSmaliMethod*>, KeyHash> moreMethods;
    };
    std::vector<Shard> shards;

    size_t ShardNumber(const TDoubleDirLinkListItem* parent) const {
        // Objects are aligned: the low bits of their addresses say nothing.
        const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent)) >> 4;
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) % shards.size();
    }
    const Shard& ShardOf(const TDoubleDirLinkListItem* parent) const { return shards[ShardNumber(parent)]; }

    explicit TResolveIndex(TSmaliSource* source, size_t Threads = 1) : shards(std::max<size_t>(Threads, 1)) {
        std::vector<TDoubleDirLinkListItem*> wide;
        size_t wideChildren = 0;
        std::vector<TDoubleDirLinkListItem*> pending{source};
        while (!pending.empty()) {
            TDoubleDirLinkListItem* node = pending.back();
            pending.pop_back();
            if (node->Count() > WideList) {
                wide.push_back(node);
                wideChildren += static_cast<size_t>(node->Count());
            }
            for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
                if (c->First())
                    pending.push_back(c);
        }
        OnThreads(shards.size(), [&](size_t number) {
            Shard& shard = shards[number];
            shard.children.reserve(wideChildren / shards.size());
            shard.firstMethod.reserve(wideChildren / shards.size());
            for (TDoubleDirLinkListItem* node : wide) {
                if (ShardNumber(node) != number)
                    continue;
                for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next()) {
                    TSmaliBase* child = TSmaliBase::AsSmali(c);
                    if (!child)
                        continue;
                    const Key key{node, child->Caption()};
                    shard.children.emplace(key, child);
                    if (child->ClassID() != ClassIDs::TSmaliMethod)
                        continue;
                    auto* method = static_cast<TSmaliMethod*>(child);
                    if (!shard.firstMethod.emplace(key, method).second)
                        shard.moreMethods[key].push_back(method);
                }
            }
        });
    }

    TSmaliBase* Child(TDoubleDirLinkListItem* parent, std::string_view caption) const {
        if (parent->Count() > WideList) {
            const auto& children = ShardOf(parent).children;
            const auto it = children.find(Key{parent, caption});
            return it == children.end() ? nullptr : it->second;
        }
        for (TDoubleDirLinkListItem* c = parent->First(); c; c = c->Next())
            if (TSmaliBase* child = TSmaliBase::AsSmali(c); child && child->Caption() == caption)
                return child;
        return nullptr;
    }
};

// A model read a part at a time: the saved analysis's classes, read when a lookup reaches them. A
// package's child of a caption is the first of its children in the file's order with that caption,
// as a walk through a whole model finds it.
struct TSmaliParts {
    explicit TSmaliParts(TSmaliRoot* Root) : root(Root) {}

    TSmaliRoot* root;
    TPackParts pack;
    std::unordered_map<TResolveIndex::Key, TPackParts::Child, TResolveIndex::KeyHash> first;
    // The parts read, by their objects.
    std::unordered_map<const TSerialObj*, size_t> partOf;
    size_t unread = 0;

    static std::string_view CaptionIn(std::string_view Record) {
        // Written with a closing zero, which the reader drops.
        return Record.empty() ? Record : Record.substr(0, Record.size() - 1);
    }

    void Index() {
        for (TSerialObj* frame : pack.Frames()) {
            const std::vector<TPackParts::Child>* children = pack.ChildrenOf(frame);
            if (!children)
                continue;
            for (const TPackParts::Child& child : *children) {
                std::string_view caption;
                if (child.Frame) {
                    const TSmaliBase* element = TSmaliBase::AsSmali(child.Frame);
                    if (!element)
                        continue;
                    caption = element->Caption();
                } else {
                    caption = CaptionIn(pack.FieldOf(child.Part, TSmaliBase::TagCaption).value_or(""));
                }
                first.try_emplace(TResolveIndex::Key{frame, caption}, child);
            }
        }
        unread = pack.Count();
    }

    // The child of a frame object by caption, read when it was not; none when there is none or it
    // could not be read.
    TSmaliBase* Child(const TDoubleDirLinkListItem* Frame, std::string_view Caption) {
        const auto found = first.find(TResolveIndex::Key{Frame, Caption});
        if (found == first.end())
            return nullptr;
        if (found->second.Frame)
            return TSmaliBase::AsSmali(found->second.Frame);
        return TSmaliBase::AsSmali(Read(found->second.Part));
    }

    TSerialObj* Read(size_t Part);
    // A part just read: its stamp, its number, and whoever shows the tree told.
    void Took(size_t Part, TSerialObj* Obj);
};

TSmaliSource::TSmaliSource() = default;
TSmaliSource::~TSmaliSource() = default;

void TSmaliSource::Reset() {
    inherited::Reset();
    // A pooled source is handed out again: nothing of the model it was in may stay.
    FParts = nullptr;
    FIndex.reset();
}

// ---------------------------------------------------------------------------------------------------
// References

TSmaliReference* TSmaliReference::Clone(TSmaliBase* req) const {
    if (FSmaliObj)
        return FSmaliObj->GetRef(FRefType, req);
    auto* copy = new TSmaliReference;
    copy->FRefType = FRefType;
    copy->FSmaliRefName = FSmaliRefName;
    return copy;
}

TSmaliReference* TSmaliBase::GetRef(TReferenceType RefType, TSmaliBase* RefRequester) {
    if (!RefRequester)
        return nullptr;
    auto* ref = new TSmaliReference;
    ref->FRefType = RefType;
    ref->SetName(GetFullName());
    ref->FSmaliObj = this;
    ref->FSmaliRefHolder = RefRequester;
    FRefsToMe.push_back(ref);
    return ref;
}

void TSmaliBase::DeRef(TSmaliReference* ref) {
    const auto it = std::find(FRefsToMe.begin(), FRefsToMe.end(), ref);
    if (it == FRefsToMe.end())
        return;
    if (ref->FSmaliRefHolder)
        ref->FSmaliRefHolder->ReleaseRef(ref);
    delete ref;
    *it = FRefsToMe.back();
    FRefsToMe.pop_back();
}

namespace {

// While references are resolved on several threads, each thread notes here the targets of the
// references it resolves instead of adding to the targets' lists, which other threads' references
// reach too; the notes are added afterwards, in one thread's order.
using RefNotes = std::vector<std::pair<TSmaliBase*, TSmaliReference*>>;
thread_local RefNotes* tRefNotes = nullptr;

// What a resolution run found for each name, on one thread. References name the same few thousand
// classes and methods over and over, and a name's target depends on the tree alone, which resolving
// does not change: each name (with its parameter types, for a call) is looked up once. The names are
// interned, so their addresses stand for them.
struct ResolveMemo {
    struct PairHash {
        size_t operator()(const std::pair<const void*, const void*>& Key) const noexcept {
            const auto a = reinterpret_cast<uintptr_t>(Key.first), b = reinterpret_cast<uintptr_t>(Key.second);
            return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6)));
        }
    };
    std::unordered_map<const void*, TSmaliBase*> types;
    std::unordered_map<const void*, TSmaliBase*> fields;
    std::unordered_map<std::pair<const void*, const void*>, TSmaliMethod*, PairHash> calls;
};
thread_local ResolveMemo* tMemo = nullptr;

// Sets a memo for the calling thread for as long as it lives (none when one is set already).
class MemoScope {
public:
    MemoScope() : owned_(tMemo == nullptr) {
        if (owned_)
            tMemo = &memo_;
    }
    ~MemoScope() {
        if (owned_)
            tMemo = nullptr;
    }
    MemoScope(const MemoScope&) = delete;
    MemoScope& operator=(const MemoScope&) = delete;

private:
    bool owned_;
    ResolveMemo memo_;
};

} // namespace

// A reference is unresolved, and so in no list, until the moment it is resolved: the list needs no
// search for a duplicate, which would make popular targets quadratic.
void TSmaliBase::AddRefToMe(TSmaliBase* target, TSmaliReference* ref) {
    if (!target || !ref || ref->FSmaliObj != target)
        return;
    if (tRefNotes)
        tRefNotes->emplace_back(target, ref);
    else
        target->FRefsToMe.push_back(ref);
}

TSmaliBase* TSmaliBase::FindClass(std::string_view ClsPath, uint32_t clsTypeID) {
    auto* Source = ClassID() == ClassIDs::TSmaliSource ? static_cast<TSmaliSource*>(this) : nullptr;
    const TResolveIndex* index = Source ? Source->FIndex.get() : nullptr;
    TSmaliParts* parts = Source ? Source->FParts : nullptr;
    TSmaliBase* node = this;
    std::string_view path = ClsPath;
    for (;;) {
        if (!path.empty() && path.front() == '.')
            path.remove_prefix(1);
        if (path.empty() || path.front() == '[')
            return clsTypeID != 0 && node->ClassID() != clsTypeID ? nullptr : node;
        const size_t dot = path.find('.');
        const std::string_view segment = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        TSmaliBase* next = nullptr;
        if (parts && (node->ClassID() == ClassIDs::TSmaliSource || node->ClassID() == ClassIDs::TSmaliPackage)) {
            next = parts->Child(node, segment);
        } else if (index) {
            next = index->Child(node, segment);
        } else {
            for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
                if (TSmaliBase* child = AsSmali(c); child && child->Caption() == segment) {
                    next = child;
                    break;
                }
        }
        if (!next)
            return nullptr;
        node = next;
    }
}

void TSmaliBase::ResolveRef(TSmaliReference* Ref, TSmaliSource* Source) {
    if (!Ref || Ref->FSmaliObj || !Source)
        return;
    TSmaliBase* target = nullptr;
    if (tMemo) {
        const auto [known, fresh] = tMemo->types.try_emplace(Ref->FSmaliRefName, nullptr);
        if (fresh)
            known->second = Source->FindClass(*Ref->FSmaliRefName, 0);
        target = known->second;
    } else {
        target = Source->FindClass(*Ref->FSmaliRefName, 0);
    }
    // A name that ends on the source (an array descriptor such as "[I") names no element.
    if (!target || target == Source)
        return;
    Ref->FSmaliObj = target;
    Ref->FSmaliRefName = &EmptyName();
    Ref->FSmaliRefHolder = this;
    AddRefToMe(target, Ref);
}

void TSmaliBase::ResolveAllRef(TSmaliSource* sc) {
    // The top call on the source builds the lookup tables for the whole run and drops them after.
    struct IndexScope {
        TSmaliSource* source = nullptr;
        ~IndexScope() {
            if (source)
                source->FIndex.reset();
        }
    } scope;
    if (sc && this == sc && !sc->FIndex) {
        sc->FIndex = std::make_unique<TResolveIndex>(sc);
        scope.source = sc;
    }
    ResolveRefs(sc);
    for (TDoubleDirLinkListItem* c = First(); c; c = c->Next())
        if (TSmaliBase* child = AsSmali(c))
            child->ResolveAllRef(sc);
}

void TSmaliClass::ResolveRefs(TSmaliSource* Source) {
    if (FSuperClassRef)
        FSuperClassRef->SetRefType(rtInherite);
    ResolveRef(FSuperClassRef, Source);
}

void TSmaliField::ResolveRefs(TSmaliSource* Source) {
    if (FFieldTypeRef)
        FFieldTypeRef->SetRefType(rtTypeDefine);
    ResolveRef(FFieldTypeRef, Source);
}

void TSmaliImplement::ResolveRefs(TSmaliSource* Source) {
    if (FImplClassRef)
        FImplClassRef->SetRefType(rtTypeDefine);
    ResolveRef(FImplClassRef, Source);
}

void TSmaliMethod::ResolveRefs(TSmaliSource* Source) {
    ResolveReturnType(Source);
    ResolveParamTypes(Source);
    ResolveUses(Source);
}

void TSmaliMethod::ResolveReturnType(TSmaliSource* Source) {
    if (FReturnTypeRef)
        FReturnTypeRef->SetRefType(rtTypeDefine);
    ResolveRef(FReturnTypeRef, Source);
}

void TSmaliMethod::ResolveParamTypes(TSmaliSource* Source) {
    for (TSmaliParamInfo& param : FParams)
        if (TSmaliReference* type = param.FParamType) {
            type->SetRefType(rtTypeDefine);
            ResolveRef(type, Source);
        }
}

void TSmaliMethod::ResolveUses(TSmaliSource* Source) {
    for (TSmaliInvokeInfo& info : FMethodCodes)
        ResolveInvoke(&info, Source);
    for (TSmaliFieldAccessInfo& info : FFieldAccesses)
        ResolveFieldAccess(&info, Source);
}

namespace {

// Parameter lists compared type by type: the records join types with ", ", the methods with ",".
bool SameParameters(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        while (i < a.size() && a[i] == ' ')
            ++i;
        while (j < b.size() && b[j] == ' ')
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (a[i] != b[j])
            return false;
        ++i;
        ++j;
    }
}

TSmaliMethod* DeclaredMethod(TSmaliBase* cls, std::string_view name, std::string_view params,
                             const TResolveIndex* index) {
    if (index && cls->Count() > TResolveIndex::WideList) {
        const TResolveIndex::Key key{cls, name};
        const TResolveIndex::Shard& shard = index->ShardOf(cls);
        const auto first = shard.firstMethod.find(key);
        if (first == shard.firstMethod.end())
            return nullptr;
        if (SameParameters(first->second->ParamStr(), params))
            return first->second;
        const auto more = shard.moreMethods.find(key);
        if (more != shard.moreMethods.end())
            for (TSmaliMethod* m : more->second)
                if (SameParameters(m->ParamStr(), params))
                    return m;
        return nullptr;
    }
    for (TDoubleDirLinkListItem* c = cls->First(); c; c = c->Next())
        if (c->ClassID() == ClassIDs::TSmaliMethod) {
            auto* m = static_cast<TSmaliMethod*>(c);
            if (m->Caption() == name && SameParameters(m->ParamStr(), params))
                return m;
        }
    return nullptr;
}

// The class's super class, where the model holds it.
TSmaliBase* SuperClassOf(TSmaliBase* cls, TSmaliSource* source) {
    const TSmaliReference* super = static_cast<TSmaliClass*>(cls)->SuperClassRef();
    if (!super || !source)
        return nullptr;
    TSmaliBase* next = super->SmaliObj();
    if (!next || next->ClassID() != ClassIDs::TSmaliClass)
        next = source->FindClass(super->SmaliRefName(), ClassIDs::TSmaliClass);
    return next && next->ClassID() == ClassIDs::TSmaliClass ? next : nullptr;
}

} // namespace

namespace {

// The method a call of "class.method" with those parameter types reaches (see ResolveInvoke).
TSmaliMethod* CalledMethod(std::string_view Path, std::string_view Params, TSmaliSource* Source,
                           const TResolveIndex* index) {
    const size_t dot = Path.rfind('.');
    if (dot == std::string_view::npos)
        return nullptr;
    const std::string_view name = Path.substr(dot + 1);
    TSmaliBase* cls = Source->FindClass(Path.substr(0, dot), ClassIDs::TSmaliClass);
    // A damaged model may have an inheritance loop: the chain is followed a bounded number of steps.
    for (int hops = 0; cls && hops < 256; ++hops) {
        if (TSmaliMethod* target = DeclaredMethod(cls, name, Params, index))
            return target;
        cls = SuperClassOf(cls, Source);
    }
    return nullptr;
}

// The field a use of "class.field" reaches (see ResolveFieldAccess).
TSmaliBase* UsedField(std::string_view Path, TSmaliSource* Source, const TResolveIndex* index) {
    const size_t dot = Path.rfind('.');
    if (dot == std::string_view::npos)
        return nullptr;
    const std::string_view name = Path.substr(dot + 1);
    TSmaliBase* cls = Source->FindClass(Path.substr(0, dot), ClassIDs::TSmaliClass);
    for (int hops = 0; cls && hops < 256; ++hops, cls = SuperClassOf(cls, Source)) {
        if (index && cls->Count() > TResolveIndex::WideList) {
            // The index keeps a class's first member of each name: a field, or a method of the same
            // name, in which case the class is looked through.
            const auto& children = index->ShardOf(cls).children;
            const auto found = children.find(TResolveIndex::Key{cls, name});
            if (found != children.end() && found->second->ClassID() == ClassIDs::TSmaliField)
                return found->second;
            if (found == children.end())
                continue;
        }
        for (TDoubleDirLinkListItem* c = cls->First(); c; c = c->Next())
            if (c->ClassID() == ClassIDs::TSmaliField && static_cast<TSmaliField*>(c)->Caption() == name)
                return static_cast<TSmaliField*>(c);
    }
    return nullptr;
}

} // namespace

// An invoke record names "class.method" with the parameter types. It resolves to the method the
// class declares with those parameters or, failing that, to the nearest declaration up the class's
// super class chain inside the model: the method a call of it really runs, for all a reader can see.
void TSmaliMethod::ResolveInvoke(TSmaliInvokeInfo* Info, TSmaliSource* Source) {
    TSmaliReference* ref = Info->FMethodRef;
    if (!ref || ref->FSmaliObj || !Source)
        return;
    TSmaliMethod* target = nullptr;
    if (tMemo) {
        const auto [known, fresh] = tMemo->calls.try_emplace({ref->FSmaliRefName, Info->FMethodParam}, nullptr);
        if (fresh)
            known->second = CalledMethod(*ref->FSmaliRefName, *Info->FMethodParam, Source, Source->FIndex.get());
        target = known->second;
    } else {
        target = CalledMethod(*ref->FSmaliRefName, *Info->FMethodParam, Source, Source->FIndex.get());
    }
    if (target) {
        ref->FSmaliObj = target;
        ref->FRefType = rtInvoke;
        ref->FSmaliRefHolder = this;
        AddRefToMe(target, ref);
    }
}

// A field record names "class.field". It resolves to the field the class declares by that name or,
// failing that, to the nearest declaration up the class's super class chain inside the model: the
// field a read or write of it really reaches.
void TSmaliMethod::ResolveFieldAccess(TSmaliFieldAccessInfo* Info, TSmaliSource* Source) {
    TSmaliReference* ref = Info->FFieldRef;
    if (!ref || !Source)
        return;
    TSmaliBase* field = nullptr;
    if (tMemo) {
        const auto [known, fresh] = tMemo->fields.try_emplace(ref->FSmaliRefName, nullptr);
        if (fresh)
            known->second = UsedField(*ref->FSmaliRefName, Source, Source->FIndex.get());
        field = known->second;
    } else {
        field = UsedField(*ref->FSmaliRefName, Source, Source->FIndex.get());
    }
    if (field) {
        ref->FSmaliObj = field;
        ref->FRefType = Info->FWrite ? rtSetValue : rtGetValue;
        ref->FSmaliRefHolder = this;
        AddRefToMe(field, ref);
    }
}

TSmaliClass* TSmaliRoot::FindClassByName(std::string_view FullName) {
    TSmaliSource* source = Source();
    TSmaliBase* found = source ? source->FindClass(FullName, ClassIDs::TSmaliClass) : nullptr;
    return found && found->ClassID() == ClassIDs::TSmaliClass ? static_cast<TSmaliClass*>(found) : nullptr;
}

TSmaliMethod* TSmaliRoot::FindMethodInChain(std::string_view ClassName, std::string_view Name, std::string_view Params,
                                            MethodsByName* Known) {
    TSmaliSource* source = Source();
    TSmaliBase* cls = FindClassByName(ClassName);
    for (int hops = 0; cls && hops < 256; ++hops, cls = SuperClassOf(cls, source)) {
        if (!Known || cls->Count() <= TResolveIndex::WideList) {
            if (TSmaliMethod* method = DeclaredMethod(cls, Name, Params, nullptr))
                return method;
            continue;
        }
        auto [methods, fresh] = Known->of_.try_emplace(cls);
        if (fresh)
            for (TDoubleDirLinkListItem* c = cls->First(); c; c = c->Next())
                if (c->ClassID() == ClassIDs::TSmaliMethod) {
                    auto* m = static_cast<TSmaliMethod*>(c);
                    methods->second[m->Caption()].push_back(m);
                }
        if (const auto named = methods->second.find(Name); named != methods->second.end())
            for (TSmaliMethod* m : named->second)
                if (SameParameters(m->ParamStr(), Params))
                    return m;
    }
    return nullptr;
}

TSmaliField* TSmaliRoot::FindFieldInChain(std::string_view ClassName, std::string_view Name) {
    TSmaliSource* source = Source();
    TSmaliBase* cls = FindClassByName(ClassName);
    for (int hops = 0; cls && hops < 256; ++hops, cls = SuperClassOf(cls, source))
        for (TDoubleDirLinkListItem* c = cls->First(); c; c = c->Next())
            if (c->ClassID() == ClassIDs::TSmaliField && static_cast<TSmaliField*>(c)->Caption() == Name)
                return static_cast<TSmaliField*>(c);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// TSmaliRoot

namespace {

// Every class below a package, depth first.
void ForEachClass(TDoubleDirLinkListItem* Package, const std::function<void(TSmaliClass*)>& Visit) {
    if (!Package)
        return;
    for (TDoubleDirLinkListItem* c = Package->First(); c; c = c->Next()) {
        if (c->ClassID() == ClassIDs::TSmaliClass)
            Visit(static_cast<TSmaliClass*>(c));
        else if (c->ClassID() == ClassIDs::TSmaliPackage)
            ForEachClass(c, Visit);
    }
}

// The stamps record: per class with a known stamp, the smali file's name (its length in UTF-16
// units, then the units), its size and its time, all in the pack's byte order.
std::string EncodeStamps(TSmaliSource* Source) {
    std::string out;
    const auto put = [&out](const void* data, size_t size) {
        out.append(static_cast<const char*>(data), size);
    };
    ForEachClass(Source, [&](TSmaliClass* cls) {
        const platform::FileStamp& stamp = cls->SmaliStamp();
        if (stamp == platform::FileStamp{} || cls->SmaliFileName().empty())
            return;
        const auto units = static_cast<uint32_t>(cls->SmaliFileName().size());
        put(&units, sizeof units);
        put(cls->SmaliFileName().data(), units * sizeof(char16_t));
        put(&stamp.Size, sizeof stamp.Size);
        put(&stamp.ModifiedNs, sizeof stamp.ModifiedNs);
    });
    return out;
}

// False when the record is damaged; what was read before the damage is kept.
bool DecodeStamps(std::string_view In, TSmaliRoot::FileStamps& Stamps) {
    const auto take = [&In](void* value, size_t size) {
        if (In.size() < size)
            return false;
        std::memcpy(value, In.data(), size);
        In.remove_prefix(size);
        return true;
    };
    while (!In.empty()) {
        uint32_t units = 0;
        if (!take(&units, sizeof units) || units > In.size() / sizeof(char16_t))
            return false;
        UnicodeString file(units, u'\0');
        platform::FileStamp stamp;
        if (!take(file.data(), units * sizeof(char16_t)) || !take(&stamp.Size, sizeof stamp.Size) ||
            !take(&stamp.ModifiedNs, sizeof stamp.ModifiedNs))
            return false;
        Stamps[std::move(file)] = stamp;
    }
    return true;
}

// Hands each of the root's own records (the ones before its first child) to Visit, reading no more
// of the file than they take; Visit returns false to stop. False when the file cannot be read or
// is no pack.
bool ReadRootRecords(std::u16string_view FileName, const std::function<bool(uint32_t, std::string_view)>& Visit) {
    platform::File file;
    if (!file.Open(FileName, platform::FileMode::OpenRead))
        return false;
    std::string buffer;
    size_t at = 0;
    // Makes the next Size bytes readable at `at`; false at the end of the file.
    const auto have = [&](size_t size) {
        while (buffer.size() - at < size) {
            const size_t before = buffer.size();
            const size_t more = std::max<size_t>(64 * 1024, size - (before - at));
            buffer.resize(before + more);
            const int64_t got = file.Read(buffer.data() + before, more);
            buffer.resize(before + static_cast<size_t>(std::max<int64_t>(got, 0)));
            if (got <= 0)
                return false;
        }
        return true;
    };
    const auto take = [&](int32_t& value) {
        if (!have(sizeof value))
            return false;
        std::memcpy(&value, buffer.data() + at, sizeof value);
        at += sizeof value;
        return true;
    };
    int32_t marker = 0, classID = 0;
    if (!take(marker) || marker != PackObjectStart || !take(classID))
        return false;
    while (take(marker) && marker == PackFieldRecord) {
        int32_t tag = 0, length = 0;
        if (!take(tag) || !take(length) || length < 0 || !have(static_cast<size_t>(length)))
            return false;
        if (!Visit(static_cast<uint32_t>(tag), std::string_view(buffer).substr(at, static_cast<size_t>(length))))
            return true;
        at += static_cast<size_t>(length);
    }
    return true;
}

} // namespace

TSmaliRoot::TSmaliRoot() = default;
TSmaliRoot::~TSmaliRoot() = default;

void TSmaliRoot::Reset() {
    DropParts();
    inherited::Reset();
    FLoadedStamps.clear();
    FStampsKnown = false;
    AfterLoad();
    FAPKFile.clear();
    FSrcRootPath.clear();
    FSourceFolder.clear();
    FFieldAccessRecorded = false;
    if (!FLocker)
        FLocker = MakeItem<TCriticalDDLLItem>();
}

void TSmaliRoot::Return() {
    DropParts();
    FLocker.reset();
    inherited::Return();
}

void TSmaliRoot::AfterLoad() {
    FRefsResolved.store(false, std::memory_order_relaxed);
    if (!ParamByID(ClassIDs::TSmaliSource))
        if (auto* source = GlobalObjPool().GetObj<TSmaliSource>(this))
            AddObj(source);
    // The classes of a model read a part at a time take their stamps as they are read.
    if (FLoadedStamps.empty() || FReadingParts)
        return;
    ForEachClass(Source(), [this](TSmaliClass* cls) {
        if (const auto found = FLoadedStamps.find(cls->SmaliFileName()); found != FLoadedStamps.end())
            cls->SetSmaliStamp(found->second);
    });
    FLoadedStamps = {};
}

void TSmaliRoot::DropParts() {
    if (TSmaliSource* source = Source())
        source->FParts = nullptr;
    FParts.reset();
    FPartsResolved = false;
    FFollowIndexRecord = {};
    FFollowIndex.reset();
}

TSerialObj* TSmaliParts::Read(size_t Part) {
    const bool fresh = !pack.Loaded(Part);
    TSerialObj* obj = pack.Load(Part);
    if (obj && fresh)
        Took(Part, obj);
    return obj;
}

void TSmaliParts::Took(size_t Part, TSerialObj* Obj) {
    --unread;
    partOf.emplace(Obj, Part);
    if (Obj->ClassID() == ClassIDs::TSmaliClass) {
        auto* cls = static_cast<TSmaliClass*>(Obj);
        if (const auto found = root->FLoadedStamps.find(cls->SmaliFileName()); found != root->FLoadedStamps.end())
            cls->SetSmaliStamp(found->second);
    }
    if (root->FOnPartRead)
        if (TSmaliBase* element = TSmaliBase::AsSmali(Obj))
            root->FOnPartRead(Part, element);
}

bool TSmaliRoot::ReadPartsFromFile(std::u16string_view FileName, int Threads) {
    DropParts();
    FPartThreads = std::max(Threads, 1);
    auto parts = std::make_unique<TSmaliParts>(this);
    FReadingParts = true;
    const bool read = parts->pack.Open(FileName, this, IsFrameClass);
    FReadingParts = false;
    TSmaliSource* source = Source();
    if (!read || !source)
        return false;
    parts->Index();
    FParts = std::move(parts);
    source->FParts = FParts.get();
    return true;
}

size_t TSmaliRoot::PartCount() const {
    return FParts ? FParts->pack.Count() : 0;
}

bool TSmaliRoot::PartNumberOf(const TSerialObj* Part, size_t& Number) const {
    if (!FParts)
        return false;
    const auto found = FParts->partOf.find(Part);
    if (found == FParts->partOf.end())
        return false;
    Number = found->second;
    return true;
}

bool TSmaliRoot::Partial() const {
    return FParts && FParts->unread > 0;
}

bool TSmaliRoot::PartsDamaged() const {
    return FParts && FParts->pack.Damaged();
}

void TSmaliRoot::ForEachStoredClass(
    const std::function<void(std::u16string_view SmaliFile, std::u16string_view CodeFile)>& Visit) {
    if (!FParts) {
        ForEachClass(Source(), [&](TSmaliClass* cls) { Visit(cls->SmaliFileName(), cls->DeCompileFileName()); });
        return;
    }
    // A text record as the file holds it: UTF-16 units and a closing zero.
    const auto text = [](std::optional<std::string_view> record) {
        UnicodeString out;
        if (record && record->size() >= 2) {
            out.resize(record->size() / 2 - 1);
            std::memcpy(out.data(), record->data(), out.size() * sizeof(char16_t));
        }
        return out;
    };
    TPackParts& pack = FParts->pack;
    for (size_t part = 0; part < pack.Count(); ++part)
        if (pack.ClassOf(part) == ClassIDs::TSmaliClass)
            Visit(text(pack.FieldOf(part, TSmaliClass::TagSmaliFile)),
                  text(pack.FieldOf(part, TSmaliClass::TagDeCompileFile)));
}

void TSmaliRoot::ReadAllParts() {
    if (!FParts || FParts->unread == 0)
        return;
    FParts->pack.LoadAll(FPartThreads, [this](size_t Part) { FParts->Took(Part, FParts->pack.Load(Part)); });
}

void TSmaliRoot::SetOnPartRead(std::function<void(size_t Part, TSmaliBase* Element)> OnPartRead) {
    FOnPartRead = std::move(OnPartRead);
}

void TSmaliRoot::ForEachChildOf(
    const TSmaliBase* Package,
    const std::function<void(TSmaliBase* Element, size_t Part, uint32_t ClassID, std::string_view Caption)>& Visit) {
    constexpr size_t None = std::string_view::npos;
    const std::vector<TPackParts::Child>* children = FParts ? FParts->pack.ChildrenOf(Package) : nullptr;
    if (!children) {
        for (TDoubleDirLinkListItem* c = Package->First(); c; c = c->Next())
            if (TSmaliBase* element = TSmaliBase::AsSmali(c))
                Visit(element, None, element->ClassID(), element->Caption());
        return;
    }
    for (const TPackParts::Child& child : *children) {
        if (child.Frame) {
            if (TSmaliBase* element = TSmaliBase::AsSmali(child.Frame))
                Visit(element, None, element->ClassID(), element->Caption());
            continue;
        }
        const uint32_t classID = FParts->pack.ClassOf(child.Part);
        const TObjClassInfo* info = GlobalObjPool().ClassInfo(classID);
        if (!info || !info->ClassInfo() || !info->ClassInfo()->InheritsFrom(&TSmaliBase::Meta))
            continue;
        if (FParts->pack.Loaded(child.Part)) {
            if (TSmaliBase* element = TSmaliBase::AsSmali(FParts->pack.Load(child.Part)))
                Visit(element, child.Part, classID, element->Caption());
        } else {
            Visit(nullptr, child.Part, classID,
                  TSmaliParts::CaptionIn(FParts->pack.FieldOf(child.Part, TSmaliBase::TagCaption).value_or("")));
        }
    }
}

TSmaliBase* TSmaliRoot::ReadPart(size_t Part) {
    return FParts ? TSmaliBase::AsSmali(FParts->Read(Part)) : nullptr;
}

bool TSmaliRoot::IsFrameClass(uint32_t ClassID) {
    return ClassID == ClassIDs::TSmaliSource || ClassID == ClassIDs::TSmaliPackage;
}

TSmaliSource* TSmaliRoot::Source() {
    return static_cast<TSmaliSource*>(ParamByID(ClassIDs::TSmaliSource));
}

void TSmaliRoot::SetAPKFile(std::u16string_view Value) {
    if (FAPKFile == Value)
        return;
    FAPKFile = Value;
    NotifyChanged();
}

void TSmaliRoot::SetSrcRootPath(std::u16string_view Value) {
    if (FSrcRootPath == Value)
        return;
    FSrcRootPath = Value;
    NotifyChanged();
}

void TSmaliRoot::SetSourceFolder(std::u16string_view Value) {
    if (FSourceFolder == Value)
        return;
    FSourceFolder = Value;
    NotifyChanged();
}

UnicodeString TSmaliRoot::StoredSourceFolder(std::u16string_view FileName) {
    UnicodeString folder;
    ReadRootRecords(FileName, [&folder](uint32_t Tag, std::string_view Value) {
        if (Tag != TagSourceFolder)
            return true;
        const size_t units = Value.size() / 2;
        folder.assign(units > 0 ? units - 1 : 0, u'\0');
        std::memcpy(folder.data(), Value.data(), folder.size() * sizeof(char16_t));
        return false;
    });
    return folder;
}

bool TSmaliRoot::StoredFileStamps(std::u16string_view FileName, FileStamps& Stamps) {
    Stamps.clear();
    bool found = false;
    ReadRootRecords(FileName, [&](uint32_t Tag, std::string_view Value) {
        if (Tag != TagFileStamps)
            return true;
        found = DecodeStamps(Value, Stamps);
        return false;
    });
    return found;
}

int TSmaliRoot::DropClasses(const std::function<bool(TSmaliClass*)>& Drop) {
    FRefsResolved.store(false, std::memory_order_relaxed);
    std::vector<TSmaliClass*> dropped;
    ForEachClass(Source(), [&](TSmaliClass* cls) {
        if (Drop(cls))
            dropped.push_back(cls);
    });
    for (TSmaliClass* cls : dropped) {
        TDoubleDirLinkListItem* package = cls->Parent();
        GlobalObjPool().ReturnObj(cls, this);
        // A package holds only packages and classes: one left empty goes, and so may its parent.
        while (package && package != Source() && package->ClassID() == ClassIDs::TSmaliPackage && !package->First()) {
            TDoubleDirLinkListItem* parent = package->Parent();
            GlobalObjPool().ReturnObj(package, this);
            package = parent;
        }
    }
    if (!dropped.empty())
        NotifyChanged();
    return static_cast<int>(dropped.size());
}

namespace {

void SortChildren(TDoubleDirLinkListItem* Package) {
    std::vector<TSmaliBase*> children;
    for (TDoubleDirLinkListItem* c = Package->First(); c; c = c->Next())
        if (TSmaliBase* element = TSmaliBase::AsSmali(c))
            children.push_back(element);
    const auto rank = [](const TSmaliBase* e) {
        return e->ClassID() == ClassIDs::TSmaliPackage ? 0 : 1;
    };
    const auto before = [&rank](const TSmaliBase* a, const TSmaliBase* b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a->Caption() < b->Caption();
    };
    if (!std::is_sorted(children.begin(), children.end(), before)) {
        std::stable_sort(children.begin(), children.end(), before);
        for (TSmaliBase* child : children) {
            Package->RemoveItem(child, false);
            Package->AppendItem(child);
        }
    }
    for (TSmaliBase* child : children)
        if (child->ClassID() == ClassIDs::TSmaliPackage)
            SortChildren(child);
}

} // namespace

void TSmaliRoot::SortPackages() {
    if (TSmaliSource* source = Source())
        SortChildren(source);
}

void TSmaliRoot::CopyFieldsTo(TSerialObj* Dest) {
    inherited::CopyFieldsTo(Dest);
    if (auto* dest = dynamic_cast<TSmaliRoot*>(Dest)) {
        dest->FAPKFile = FAPKFile;
        dest->FSrcRootPath = FSrcRootPath;
        dest->FSourceFolder = FSourceFolder;
        dest->FFieldAccessRecorded = FFieldAccessRecorded;
        dest->FStampsKnown = FStampsKnown;
    }
}

void TSmaliRoot::CopyFieldsFrom(TSerialObj* Source) {
    if (auto* source = dynamic_cast<TSmaliRoot*>(Source))
        source->CopyFieldsTo(this);
    else
        inherited::CopyFieldsFrom(Source);
}

void TSmaliRoot::ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) {
    switch (Tag) {
    case TagAPKFile:
        GetStrField(dp, FAPKFile, Len);
        break;
    case TagSrcRootPath:
        GetStrField(dp, FSrcRootPath, Len);
        break;
    case TagSourceFolder:
        GetStrField(dp, FSourceFolder, Len);
        break;
    case TagFieldAccesses: {
        int32_t recorded = 0;
        GetFixedField(dp, recorded, Len);
        FFieldAccessRecorded = recorded != 0;
        break;
    }
    case TagFileStamps: {
        std::string record(Len, '\0');
        if (Len > 0)
            dp->ReadBuf(record.data(), Len);
        FLoadedStamps.clear();
        // A damaged record only means that every class counts as changed.
        FStampsKnown = DecodeStamps(record, FLoadedStamps);
        if (!FStampsKnown)
            FLoadedStamps.clear();
        break;
    }
    case TagFollowIndex:
        // Only a model read a part at a time answers from it; a whole model has its references.
        if (FReadingParts) {
            FFollowIndexRecord.assign(Len, '\0');
            if (Len > 0)
                dp->ReadBuf(FFollowIndexRecord.data(), Len);
        } else {
            dp->DataProcessed(Len);
        }
        break;
    default:
        inherited::ReadField(Tag, Len, dp);
        break;
    }
}

void TSmaliRoot::WriteFields(TIOCPDataCollecter* dp) {
    inherited::WriteFields(dp);
    PutStrField(dp, TagAPKFile, FAPKFile);
    PutStrField(dp, TagSrcRootPath, FSrcRootPath);
    PutStrField(dp, TagSourceFolder, FSourceFolder);
    if (FFieldAccessRecorded)
        PutFixedField(dp, TagFieldAccesses, int32_t{1});
    if (FStampsKnown) {
        const std::string stamps = EncodeStamps(Source());
        PutField(dp, TagFileStamps, stamps.data(), static_cast<uint32_t>(stamps.size()));
    }
    if (FRefsResolved.load(std::memory_order_relaxed)) {
        const std::string index = EncodeFollowIndex();
        PutField(dp, TagFollowIndex, index.data(), static_cast<uint32_t>(index.size()));
    }
}

void TSmaliRoot::Lock() {
    if (FLocker)
        FLocker->Lock();
}

void TSmaliRoot::UnLock() {
    if (FLocker)
        FLocker->UnLock();
}

TSmaliPackage* TSmaliRoot::NewPackage(std::string_view fullPath) {
    TSmaliSource* source = Source();
    if (!source)
        return nullptr;
    Lock();
    TSmaliPackage* package = source->NewPackage(fullPath);
    UnLock();
    return package;
}

TSmaliPackage* TSmaliRoot::MountClass(TSmaliClass* Class, std::string_view PackagePath) {
    FRefsResolved.store(false, std::memory_order_relaxed);
    TSmaliPackage* package = NewPackage(PackagePath);
    if (package && Class) {
        Lock();
        package->AddObj(Class);
        UnLock();
    }
    return package;
}

TSmaliBase* TSmaliRoot::FindSmaliClass(std::string_view FullName) {
    TSmaliSource* source = Source();
    return source ? source->FindClass(FullName, 0) : nullptr;
}

// Resolving on several threads. Resolving a call or a field use reads other elements: the classes'
// super classes and the methods' parameter types. Those are resolved first, on this thread, with
// their registrations noted and set aside; then each thread takes a run of classes, in tree order,
// and resolves the rest of their members, noting every registration (the set-aside ones at the
// places a single thread would have made them); last, the notes are added run after run. The lists
// of references come out as one thread makes them.
void TSmaliRoot::ResolveAllRef(int Threads) {
    TSmaliSource* source = Source();
    if (!source)
        return;
    std::vector<TSmaliClass*> classes;
    ForEachClass(source, [&classes](TSmaliClass* cls) { classes.push_back(cls); });
    // Below that, threads cost more than they save.
    constexpr size_t kClassesPerThread = 256;
    Threads = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(std::max(Threads, 1)), classes.size() / kClassesPerThread));
    if (Threads <= 1) {
        const MemoScope memo;
        source->ResolveAllRef(source);
        FRefsResolved.store(true, std::memory_order_relaxed);
        return;
    }
    struct IndexScope {
        TSmaliSource* source;
        ~IndexScope() { source->FIndex.reset(); }
    } scope{source};
    source->FIndex = std::make_unique<TResolveIndex>(source, static_cast<size_t>(Threads));

    // Runs of classes of about equal work: the members, and each method's calls and field uses.
    std::vector<size_t> work(classes.size());
    for (size_t i = 0; i < classes.size(); ++i) {
        size_t w = 1 + static_cast<size_t>(classes[i]->Count());
        for (TDoubleDirLinkListItem* c = classes[i]->First(); c; c = c->Next())
            if (c->ClassID() == ClassIDs::TSmaliMethod) {
                const auto* m = static_cast<TSmaliMethod*>(c);
                w += static_cast<size_t>(static_cast<int>(m->FMethodCodes.size()) +
                                         static_cast<int>(m->FFieldAccesses.size()));
            }
        work[i] = w;
    }
    const std::vector<size_t> starts = EqualRuns(work, static_cast<size_t>(Threads));

    // What other resolutions read, resolved first, run by run on the threads too: each of those
    // lookups reads the index only, and what it registers is noted.
    std::vector<RefNotes> earlyNotes(starts.size() - 1);
    const auto resolveEarly = [&](size_t run) {
        const MemoScope memo;
        tRefNotes = &earlyNotes[run];
        for (size_t i = starts[run]; i < starts[run + 1]; ++i) {
            TSmaliClass* cls = classes[i];
            cls->ResolveRefs(source);
            for (TDoubleDirLinkListItem* c = cls->First(); c; c = c->Next())
                if (c->ClassID() == ClassIDs::TSmaliMethod)
                    static_cast<TSmaliMethod*>(c)->ResolveParamTypes(source);
        }
        tRefNotes = nullptr;
    };
    OnThreads(earlyNotes.size(), resolveEarly);
    std::vector<RefNotes> notes(starts.size() - 1);
    const auto resolveRun = [&](size_t run) {
        // The references of these classes the first pass resolved, registered below where one
        // thread resolving everything in tree order would have registered them.
        std::unordered_set<const TSmaliReference*> early;
        early.reserve(earlyNotes[run].size());
        for (const auto& [target, ref] : earlyNotes[run])
            early.insert(ref);
        const MemoScope memo;
        tRefNotes = &notes[run];
        for (size_t i = starts[run]; i < starts[run + 1]; ++i) {
            TSmaliClass* cls = classes[i];
            if (TSmaliReference* super = cls->FSuperClassRef; super && early.contains(super))
                TSmaliBase::AddRefToMe(super->SmaliObj(), super);
            for (TDoubleDirLinkListItem* c = cls->First(); c; c = c->Next()) {
                TSmaliBase* member = TSmaliBase::AsSmali(c);
                if (!member)
                    continue;
                if (member->ClassID() != ClassIDs::TSmaliMethod) {
                    member->ResolveAllRef(source);
                    continue;
                }
                // A method as ResolveRefs resolves it, its parameter types resolved already.
                auto* method = static_cast<TSmaliMethod*>(member);
                method->ResolveReturnType(source);
                for (const TSmaliParamInfo& param : method->FParams)
                    if (TSmaliReference* type = param.ParamType(); type && early.contains(type))
                        TSmaliBase::AddRefToMe(type->SmaliObj(), type);
                method->ResolveUses(source);
                for (TDoubleDirLinkListItem* d = member->First(); d; d = d->Next())
                    if (TSmaliBase* inner = TSmaliBase::AsSmali(d))
                        inner->ResolveAllRef(source);
            }
        }
        tRefNotes = nullptr;
    };
    OnThreads(notes.size(), resolveRun);
    for (const RefNotes& run : notes)
        for (const auto& [target, ref] : run)
            target->FRefsToMe.push_back(ref);
    FRefsResolved.store(true, std::memory_order_relaxed);
}

} // namespace kestrin
