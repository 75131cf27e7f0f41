// The follow index of a saved analysis: who refers to whom, as the resolved model held it, in a form
// a follow can walk without the model. A follow of a popular method reaches thousands of classes;
// read from here, it costs the index and the one class the followed element is in.
//
// The objects below the root are numbered in the order the file holds them (the order a tree is
// written in). The record: version, then the counts of objects, parts, references and captions, and
// the model's classes, methods and fields (as CountElements counts them);
// per object its class identifier, its caption's number and where its references start; per
// reference its holder's number and its type; per part (each object hanging from the frame of the
// file, as a reading a part at a time finds them, in the file's order) its first object's number;
// the captions. All numbers are 32-bit, in the pack's byte order.

#include "smali/FollowIndex.h"
#include "smali/unitSmaliClasses.h"

#include "foundation/unitClassIDDef.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kestrin {

namespace {

void Put(std::string& Out, uint32_t Value) {
    Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// The objects below the root in the order the file holds them, and the parts among them.
struct Numbering {
    std::vector<const TSerialObj*> objects;
    std::unordered_map<const TSerialObj*, uint32_t> number;
    std::vector<uint32_t> partFirst;

    void Subtree(const TSerialObj* Obj) {
        std::vector<const TDoubleDirLinkListItem*> pending{Obj};
        while (!pending.empty()) {
            const auto* serial = static_cast<const TSerialObj*>(pending.back());
            pending.pop_back();
            number.emplace(serial, static_cast<uint32_t>(objects.size()));
            objects.push_back(serial);
            const size_t at = pending.size();
            for (const TDoubleDirLinkListItem* c = serial->First(); c; c = c->Next())
                if (TSerialObj::AsSerial(const_cast<TDoubleDirLinkListItem*>(c)))
                    pending.push_back(c);
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(at), pending.end());
        }
    }

    // Below a frame object: frames are numbered and walked into, every other object is a part.
    void Frame(const TSerialObj* Obj, bool IsRoot) {
        if (!IsRoot) {
            number.emplace(Obj, static_cast<uint32_t>(objects.size()));
            objects.push_back(Obj);
        }
        for (const TDoubleDirLinkListItem* c = Obj->First(); c; c = c->Next()) {
            const TSerialObj* child = TSerialObj::AsSerial(const_cast<TDoubleDirLinkListItem*>(c));
            if (!child)
                continue;
            if (TSmaliRoot::IsFrameClass(child->ClassID())) {
                Frame(child, false);
            } else {
                partFirst.push_back(static_cast<uint32_t>(objects.size()));
                Subtree(child);
            }
        }
    }
};

} // namespace

std::string TSmaliRoot::EncodeFollowIndex() {
    Numbering numbering;
    numbering.Frame(this, true);
    const std::vector<const TSerialObj*>& objects = numbering.objects;
    std::vector<uint32_t> captions(objects.size(), kFollowIndexNone);
    std::unordered_map<const AnsiString*, uint32_t> captionNumber;
    std::vector<const AnsiString*> names;
    std::vector<uint32_t> refsAt{0};
    std::vector<uint32_t> holders;
    std::vector<uint8_t> types;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (const TSmaliBase* element = TSmaliBase::AsSmali(const_cast<TSerialObj*>(objects[i]))) {
            const AnsiString* caption = &element->Caption();
            const auto [known, fresh] = captionNumber.try_emplace(caption, static_cast<uint32_t>(names.size()));
            if (fresh)
                names.push_back(caption);
            captions[i] = known->second;
            for (const TSmaliReference* ref : element->RefsToMe()) {
                const auto holder = numbering.number.find(ref->SmaliRefHolder());
                holders.push_back(holder == numbering.number.end() ? kFollowIndexNone : holder->second);
                types.push_back(static_cast<uint8_t>(ref->RefType()));
            }
        }
        refsAt.push_back(static_cast<uint32_t>(holders.size()));
    }
    std::string out;
    Put(out, kFollowIndexVersion);
    Put(out, static_cast<uint32_t>(objects.size()));
    Put(out, static_cast<uint32_t>(numbering.partFirst.size()));
    Put(out, static_cast<uint32_t>(holders.size()));
    Put(out, static_cast<uint32_t>(names.size()));
    int counts[3] = {0, 0, 0};
    CountElements(counts[0], counts[1], counts[2]);
    for (int count : counts)
        Put(out, static_cast<uint32_t>(count));
    for (const TSerialObj* obj : objects)
        Put(out, obj->ClassID());
    for (uint32_t caption : captions)
        Put(out, caption);
    for (uint32_t at : refsAt)
        Put(out, at);
    for (uint32_t holder : holders)
        Put(out, holder);
    types.resize((types.size() + 3) / 4 * 4, 0);
    out.append(reinterpret_cast<const char*>(types.data()), types.size());
    for (uint32_t first : numbering.partFirst)
        Put(out, first);
    for (const AnsiString* name : names) {
        Put(out, static_cast<uint32_t>(name->size()));
        out.append(*name);
    }
    return out;
}

bool TSmaliRoot::FollowFromIndex(TSmaliBase* followBy, TReferenceType followType, std::vector<FollowLine>& Lines) {
    Lines.clear();
    const TFollowIndex* read = FParts && followBy ? FollowIndexRead() : nullptr;
    if (!read || read->parts != PartCount())
        return false;
    const TFollowIndex& index = *read;
    switch (followType) {
    case rtInherite:
    case rtTypeDefine:
        if (followBy->ClassID() != ClassIDs::TSmaliClass)
            return true;
        break;
    case rtInvoke:
        if (followBy->ClassID() != ClassIDs::TSmaliMethod)
            return true;
        break;
    case rtSetValue:
    case rtGetValue:
        if (followBy->ClassID() != ClassIDs::TSmaliField)
            return true;
        break;
    }
    // The followed element's number: its part's first, and its place in that part's subtree.
    const TSerialObj* part = followBy;
    while (part->Parent() && !IsFrameClass(part->Parent()->ClassID()))
        part = static_cast<const TSerialObj*>(part->Parent());
    size_t partNumber = 0;
    if (!PartNumberOf(part, partNumber))
        return false;
    Numbering inPart;
    inPart.Subtree(part);
    const auto offset = inPart.number.find(followBy);
    const uint64_t start = uint64_t{index.partFirst[partNumber]} + offset->second;
    if (start >= index.objects || index.classes[start] != followBy->ClassID() ||
        (index.captions[start] == kFollowIndexNone || index.names[index.captions[start]] != followBy->Caption()))
        return false;

    // As Follow walks: depth first, each reference of the right type a node, every node counted
    // against the limit, a holder expanded unless it stands on the path from the root already.
    const bool values = followType == rtSetValue || followType == rtGetValue;
    struct Step {
        uint32_t element;
        uint32_t next;
    };
    std::vector<Step> path{{static_cast<uint32_t>(start), index.refsAt[start]}};
    int budget = MaxFollowNodes;
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next == index.refsAt[step.element + 1] || budget <= 0) {
            // Out of budget, every level stops at its next reference.
            path.pop_back();
            continue;
        }
        const uint32_t ref = step.next++;
        const auto type = static_cast<TReferenceType>(index.types[ref]);
        if (values ? type != rtSetValue && type != rtGetValue : type != followType)
            continue;
        --budget;
        const uint32_t holder = index.holders[ref];
        if (holder == kFollowIndexNone)
            return false; // a node without an element cannot be shown
        FollowLine line;
        line.Depth = static_cast<int>(path.size());
        line.Caption =
            index.captions[holder] == kFollowIndexNone ? AnsiString() : AnsiString(index.names[index.captions[holder]]);
        line.Kind = TSmaliBase::KindNameOf(index.classes[holder]);
        if (values)
            line.Mark = type == rtSetValue ? FollowWriteMark : FollowReadMark;
        Lines.push_back(std::move(line));
        if (std::none_of(path.begin(), path.end(), [holder](const Step& s) { return s.element == holder; }))
            path.push_back({holder, index.refsAt[holder]});
    }
    return true;
}

namespace {

void CountBelow(const TDoubleDirLinkListItem* Node, int& Classes, int& Methods, int& Fields) {
    for (const TDoubleDirLinkListItem* c = Node->First(); c; c = c->Next()) {
        switch (c->ClassID()) {
        case ClassIDs::TSmaliClass:
            ++Classes;
            break;
        case ClassIDs::TSmaliMethod:
            ++Methods;
            continue;
        case ClassIDs::TSmaliField:
            ++Fields;
            continue;
        default:
            break;
        }
        CountBelow(c, Classes, Methods, Fields);
    }
}

} // namespace

const TFollowIndex* TSmaliRoot::FollowIndexRead() {
    if (!FFollowIndex && !FFollowIndexRecord.empty()) {
        auto index = std::make_unique<TFollowIndex>();
        if (index->Read(FFollowIndexRecord))
            FFollowIndex = std::move(index);
        else
            FFollowIndexRecord.clear(); // damaged: asked no more
    }
    return FFollowIndex.get();
}

bool TSmaliRoot::CountElements(int& Classes, int& Methods, int& Fields) {
    Classes = Methods = Fields = 0;
    if (FParts) {
        const TFollowIndex* index = FollowIndexRead();
        if (!index)
            return false;
        Classes = static_cast<int>(index->counts[0]);
        Methods = static_cast<int>(index->counts[1]);
        Fields = static_cast<int>(index->counts[2]);
        return true;
    }
    if (TSmaliSource* source = Source())
        CountBelow(source, Classes, Methods, Fields);
    return true;
}

} // namespace kestrin
