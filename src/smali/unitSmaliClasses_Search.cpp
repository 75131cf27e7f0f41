// Queries on a resolved model: search by path, method lookup, and following reference chains.

#include "smali/unitSmaliClasses.h"

#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"

#include <algorithm>

namespace kestrin {

namespace {

// "class/method": the method name after the last "/", the class path before it; without "/" the
// whole text is the class path.
void SplitMethodPath(std::string_view path, std::string_view& classPath, std::string_view& methodName) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        classPath = path;
        methodName = {};
        return;
    }
    classPath = path.substr(0, slash);
    methodName = path.substr(slash + 1);
}

template <class Keep> void CollectMethods(TSmaliBase* cls, std::string_view name, Keep keep, TSearchResult& result) {
    for (TDoubleDirLinkListItem* c = cls->First(); c; c = c->Next())
        if (c->ClassID() == ClassIDs::TSmaliMethod) {
            auto* method = static_cast<TSmaliMethod*>(c);
            if (method->Caption() == name && keep(method))
                result.push_back(method);
        }
}

// Methods returning a type, in tree order.
void CollectMethodsReturning(TSmaliBase* node, std::string_view type, TSearchResult& result) {
    for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next()) {
        TSmaliBase* child = TSmaliBase::AsSmali(c);
        if (!child)
            continue;
        if (child->ClassID() == ClassIDs::TSmaliMethod) {
            if (static_cast<TSmaliMethod*>(child)->ReturnType() == type)
                result.push_back(child);
        } else if (child->First()) {
            CollectMethodsReturning(child, type, result);
        }
    }
}

} // namespace

TSearchResult TSmaliSource::FindMethod(std::string_view fullPath, std::string_view ParamStr) {
    TSearchResult result;
    std::string_view classPath, methodName;
    SplitMethodPath(fullPath, classPath, methodName);
    TSmaliBase* cls = FindClass(classPath, ClassIDs::TSmaliClass);
    if (!cls)
        return result;
    CollectMethods(
        cls, methodName, [&](TSmaliMethod* m) { return ParamStr.empty() || m->ParamStr() == ParamStr; }, result);
    return result;
}

// stMethodResult lists every method whose return type is the searched type name (for example
// "java.lang.String" or a class of the model), in tree order.
TSearchResult TSmaliRoot::Search(std::string_view fullPath, TSearchType searchType, std::string_view mthParam) {
    TSearchResult result;
    // The result kind looks through every method.
    if (searchType == stMethodResult)
        ReadAllParts();
    TSmaliSource* source = Source();
    if (!source)
        return result;
    switch (searchType) {
    case stAll:
    case stClass:
    case stField:
    case stMethodParam:
        if (TSmaliBase* found = source->FindClass(fullPath, 0))
            result.push_back(found);
        break;
    case stMethod: {
        std::string_view classPath, methodName;
        SplitMethodPath(fullPath, classPath, methodName);
        if (TSmaliBase* cls = source->FindClass(classPath, ClassIDs::TSmaliClass))
            CollectMethods(
                cls, methodName, [&](TSmaliMethod* m) { return m->ParamStr() == mthParam; }, result);
        break;
    }
    case stMethodResult:
        if (!fullPath.empty())
            CollectMethodsReturning(source, fullPath, result);
        break;
    }
    return result;
}

namespace {

struct FollowWalk {
    FollowWalk(TReferenceType Type, TSmaliRoot* Requester, TSmaliBase* Start)
        : type(Type), values(Type == rtSetValue || Type == rtGetValue), requester(Requester), path{Start} {}

    TReferenceType type;
    // A field's follow takes its reads and its writes, each marked.
    bool values;
    TSmaliRoot* requester;
    int budget = TSmaliRoot::MaxFollowNodes;
    std::vector<TSmaliBase*> path;

    // Adds a node per matching incoming reference, and expands it unless its holder already stands
    // on the path from the root: a recursive call or an inheritance loop ends there.
    void Collect(TStringObj* node, TSmaliBase* element) {
        for (TSmaliReference* ref : element->RefsToMe()) {
            if (values ? ref->RefType() != rtSetValue && ref->RefType() != rtGetValue : ref->RefType() != type)
                continue;
            if (budget <= 0)
                return;
            --budget;
            TSmaliBase* holder = ref->SmaliRefHolder();
            auto* child = GlobalObjPool().GetObj<TStringObj>(requester);
            child->SetData(holder);
            if (values)
                child->SetStr(ref->RefType() == rtSetValue ? TSmaliRoot::FollowWriteMark : TSmaliRoot::FollowReadMark);
            node->AddObj(child);
            if (holder && std::find(path.begin(), path.end(), holder) == path.end()) {
                path.push_back(holder);
                Collect(child, holder);
                path.pop_back();
            }
        }
    }
};

} // namespace

TStringObj* TSmaliRoot::Follow(TSmaliBase* followBy, TReferenceType followType) {
    if (!followBy)
        return nullptr;
    auto* root = GlobalObjPool().GetObj<TStringObj>(this);
    bool suitable = false;
    switch (followType) {
    case rtInherite:
    case rtTypeDefine:
        suitable = followBy->ClassID() == ClassIDs::TSmaliClass;
        break;
    case rtInvoke:
        suitable = followBy->ClassID() == ClassIDs::TSmaliMethod;
        break;
    case rtSetValue:
    case rtGetValue:
        suitable = followBy->ClassID() == ClassIDs::TSmaliField;
        break;
    }
    if (!suitable)
        return root;
    // A model read a part at a time knows the references to an element once it holds every class
    // and has resolved them.
    if (FParts && !FPartsResolved) {
        ReadAllParts();
        ResolveAllRef(FPartThreads);
        FPartsResolved = true;
    }
    root->SetData(followBy);
    FollowWalk walk(followType, this, followBy);
    walk.Collect(root, followBy);
    return root;
}

} // namespace kestrin
