/*
 * Keeps a stored tree's file mapped and builds its objects on demand. Open skims the file into a
 * skeleton of frames and part spans, reads the frame objects and links them under Root; Load and
 * LoadAll later read parts from their spans and hang them in the file's order. ClassOf and FieldOf
 * answer from the mapped bytes without making an object. The tables in State are indexed by part
 * or frame number and are changed without a lock, so loading calls must not overlap.
 */
#include "serial/PackParts.h"

#include "foundation/Runs.h"
#include "foundation/unitObjPool.h"
#include "serial/PackSkim.h"
#include "serial/unitCommonDataStruct.h"

#include <cstring>
#include <unordered_map>

namespace kestrin {

struct TPackParts::State {
    platform::MappedFile file;
    packskim::Skeleton skeleton;
    // Per part: the object once read, the frame it hangs from and its place among that frame's children.
    std::vector<TSerialObj*> objects;
    // For part p, children[frame[p]][place[p]] is its own entry.
    std::vector<size_t> frame;
    std::vector<size_t> place;
    // Per frame: its children in the file's order.
    std::vector<std::vector<Child>> children;
    // Also tells the file's own frame objects from children that AfterLoad added.
    std::unordered_map<const TSerialObj*, size_t> frameNumber;
    // Per frame: the first of the children its reading added after the file's own (a root's
    // AfterLoad may add one), which a reading of the whole file leaves after every part.
    std::vector<TSerialObj*> firstAdded;
};

TPackParts::TPackParts() = default;
TPackParts::~TPackParts() = default;

bool TPackParts::Open(std::u16string_view FileName, TSerialFile* Root, const std::function<bool(uint32_t)>& IsFrame) {
    auto state = std::make_unique<State>();
    if (!Root || !state->file.Open(FileName) || state->file.Content().size() > 0x7FFFFFFF)
        return false;
    const packskim::Skeleton& skeleton = state->skeleton;
    // The skim must succeed before Frames[0] is looked at, so the order of the two tests matters.
    if (!packskim::Skimmer(state->file.Content(), IsFrame).Skim(state->skeleton) ||
        skeleton.Frames[0].ClassID != Root->ClassID())
        return false;

    // The frame objects with their own fields; the root's are read into a spare first, so that
    // nothing of Root changes unless every frame reads as the file wrote it.
    std::vector<TSerialObj*> frames(skeleton.Frames.size(), nullptr);
    bool read = false;
    if (TDoubleDirLinkListItem* spare = Root->ClassType()->Create()) {
        spare->Reset();
        frames[0] = TSerialObj::AsSerial(spare);
        if (!frames[0])
            spare->Destroy();
        read = frames[0] != nullptr;
    }
    // Stops at the first frame that fails; the entries behind it stay null, which the clean-up
    // below allows for.
    for (size_t i = 0; read && i < skeleton.Frames.size(); ++i) {
        if (i > 0)
            frames[i] = GetSerialObj(skeleton.Frames[i].ClassID, nullptr);
        read = frames[i] && TSerialFile::ReadInto(frames[i], skeleton.Frames[i].Fields, skeleton.Frames[i].Depth);
    }
    // The spare goes whether or not the frames read well, since Root itself takes its place.
    if (frames[0])
        frames[0]->Destroy();
    if (!read) {
        // Starts at 1 because the spare in slot 0 is already destroyed.
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i])
                GlobalObjPool().ReturnObj(frames[i], nullptr);
        return false;
    }

    frames[0] = Root;
    Root->ClearItems(true);
    Root->FReadError = 0;
    // The same bytes the spare has just taken without a fault.
    TSerialFile::ReadInto(Root, skeleton.Frames[0].Fields, skeleton.Frames[0].Depth);
    state->objects.assign(skeleton.Spans.size(), nullptr);
    state->frame.assign(skeleton.Spans.size(), 0);
    state->place.assign(skeleton.Spans.size(), 0);
    state->children.resize(skeleton.Frames.size());
    for (size_t i = 0; i < skeleton.Frames.size(); ++i) {
        state->frameNumber.emplace(frames[i], i);
        std::vector<Child>& children = state->children[i];
        // The index is a frame number or a part number, depending on isFrame. Frames are linked
        // now; a part only gets an entry without an object.
        for (const auto& [isFrame, index] : skeleton.Frames[i].Children) {
            if (isFrame) {
                frames[i]->AddObj(frames[index]);
                children.push_back({frames[index], 0});
            } else {
                state->frame[index] = i;
                state->place[index] = children.size();
                children.push_back({nullptr, index});
            }
        }
    }
    state_ = std::move(state);
    root_ = Root;
    frames_ = std::move(frames);
    damaged_ = false;
    // Runs once the members are set and the frames linked. The modified flag is cleared
    // afterwards, so opening does not count as a change.
    Root->AfterLoad();
    Root->FModifyed.store(false);
    state_->firstAdded.assign(frames_.size(), nullptr);
    // No part is loaded yet, so a child missing from frameNumber was not in the file's frame. The
    // first such child of each frame is the mark that parts at the end are inserted ahead of.
    for (size_t i = 0; i < frames_.size(); ++i)
        for (TDoubleDirLinkListItem* c = frames_[i]->First(); c && !state_->firstAdded[i]; c = c->Next())
            if (!state_->frameNumber.contains(static_cast<const TSerialObj*>(c)))
                state_->firstAdded[i] = TSerialObj::AsSerial(c);
    return true;
}

const std::vector<TPackParts::Child>* TPackParts::ChildrenOf(const TSerialObj* Frame) const {
    if (!state_)
        return nullptr;
    const auto found = state_->frameNumber.find(Frame);
    return found == state_->frameNumber.end() ? nullptr : &state_->children[found->second];
}

size_t TPackParts::Count() const {
    return state_ ? state_->skeleton.Spans.size() : 0;
}

uint32_t TPackParts::ClassOf(size_t Part) const {
    if (Part >= Count())
        return 0;
    uint32_t classID = 0;
    // The class id follows the four-byte start marker. It is copied with memcpy because the
    // position in the file need not be aligned.
    std::memcpy(&classID, state_->file.Content().data() + state_->skeleton.Spans[Part].Begin + sizeof(int32_t),
                sizeof classID);
    return classID;
}

std::optional<std::string_view> TPackParts::FieldOf(size_t Part, uint32_t Tag) const {
    if (Part >= Count())
        return std::nullopt;
    const packskim::Span& span = state_->skeleton.Spans[Part];
    // The skim checked every record of the span: each header and length lies inside it.
    const std::string_view bytes = state_->file.Content().substr(span.Begin, span.End - span.Begin);
    // Skips the start marker and the class id.
    size_t at = 2 * sizeof(int32_t);
    for (;;) {
        int32_t marker = 0;
        std::memcpy(&marker, bytes.data() + at, sizeof marker);
        // The search ends at the first marker that is no field record, so records of nested
        // objects are never taken for the part's own.
        if (marker != PackFieldRecord)
            return std::nullopt;
        uint32_t header[2] = {0, 0};
        std::memcpy(header, bytes.data() + at + sizeof marker, sizeof header);
        // A record has 12 bytes before its data: marker, tag and length. With a first record of
        // length 5, the marker is at 8, the data at 20 and the next marker at 25. If a tag occurs
        // twice, the first one is returned.
        at += sizeof marker + sizeof header;
        if (header[0] == Tag)
            return bytes.substr(at, header[1]);
        at += header[1];
    }
}

bool TPackParts::Loaded(size_t Part) const {
    return Part < Count() && state_->objects[Part] != nullptr;
}

// Does not check Part; callers pass a number below Count(). It changes no member, which lets
// LoadAll call it from several threads.
TSerialObj* TPackParts::Read(size_t Part) const {
    const packskim::Span& span = state_->skeleton.Spans[Part];
    TSerialObj* obj = GetSerialObj(ClassOf(Part), nullptr);
    const size_t head = 2 * sizeof(int32_t);
    const std::string_view bytes = state_->file.Content().substr(span.Begin + head, span.End - span.Begin - head);
    if (obj && !TSerialFile::ReadInto(obj, bytes, span.Depth)) {
        // A partly read object goes back to the pool, so callers get a complete object or none.
        GlobalObjPool().ReturnObj(obj, nullptr);
        obj = nullptr;
    }
    return obj;
}

void TPackParts::LoadAll(int Threads, const std::function<void(size_t Part)>& Loaded) {
    if (!state_)
        return;
    std::vector<size_t> unread;
    std::vector<size_t> bytes;
    for (size_t part = 0; part < Count(); ++part)
        if (!state_->objects[part]) {
            unread.push_back(part);
            bytes.push_back(state_->skeleton.Spans[part].End - state_->skeleton.Spans[part].Begin);
        }
    if (unread.empty())
        return;
    std::vector<TSerialObj*> read(unread.size(), nullptr);
    // Run r covers the entries from starts[r] up to but not including starts[r + 1], hence one run
    // fewer than there are boundaries.
    const std::vector<size_t> starts = EqualRuns(bytes, static_cast<size_t>(std::max(Threads, 1)));
    OnThreads(starts.size() - 1, [&](size_t run) {
        const TObjPool::ThreadShelf shelf(GlobalObjPool());
        // Each run writes only its own slots of read, so the threads need no lock; the tree is not
        // touched until later.
        for (size_t i = starts[run]; i < starts[run + 1]; ++i)
            read[i] = Read(unread[i]);
    });
    for (size_t i = 0; i < unread.size(); ++i) {
        state_->objects[unread[i]] = read[i];
        damaged_ = damaged_ || !read[i];
    }
    // Each frame's children from its last to its first, each new one ahead of the one after it: the
    // file's order at the cost of one pass.
    const bool modified = root_->Modifyed();
    for (size_t frame = 0; frame < frames_.size(); ++frame) {
        TSerialObj* after = state_->firstAdded[frame];
        const std::vector<Child>& children = state_->children[frame];
        // With children p0, F, p1, first p1 goes ahead of the first added child, or to the end if
        // there is none; then F becomes the mark, and p0 goes ahead of F.
        for (size_t k = children.size(); k-- > 0;) {
            if (children[k].Frame) {
                after = children[k].Frame;
                continue;
            }
            TSerialObj* obj = state_->objects[children[k].Part];
            if (!obj)
                continue;
            // A part hung by an earlier Load stays where it is and only serves as the mark for the
            // one before it.
            if (!obj->Parent()) {
                if (after)
                    frames_[frame]->InsertItem(obj, after);
                else
                    frames_[frame]->AddObj(obj);
            }
            after = obj;
        }
    }
    // Cleared only if it was clear before, so a change made earlier is still reported.
    if (!modified)
        root_->FModifyed.store(false);
    // Told after all parts are hung, so a callback sees the finished tree. Parts loaded by earlier
    // calls are not told again.
    for (size_t i = 0; i < unread.size(); ++i)
        if (read[i])
            Loaded(unread[i]);
}

TSerialObj* TPackParts::Load(size_t Part) {
    if (Part >= Count())
        return nullptr;
    if (TSerialObj* known = state_->objects[Part])
        return known;
    TSerialObj* obj = Read(Part);
    // The table entry stays null, so a later call tries the part again.
    if (!obj) {
        damaged_ = true;
        return nullptr;
    }
    // Ahead of the next sibling the tree holds, so the frame's children keep the file's order.
    const size_t frame = state_->frame[Part];
    const std::vector<Child>& siblings = state_->children[frame];
    TSerialObj* before = nullptr;
    // Siblings not read yet are passed over: with p0, p1, F and p1 unread, p0 goes ahead of F. A
    // later load of p1 also goes ahead of F and so lands between them.
    for (size_t k = state_->place[Part] + 1; k < siblings.size() && !before; ++k)
        before = siblings[k].Frame ? siblings[k].Frame : state_->objects[siblings[k].Part];
    if (!before)
        before = state_->firstAdded[frame];
    // Reading a part is no change of the tree the file holds.
    const bool modified = root_->Modifyed();
    if (before)
        frames_[frame]->InsertItem(obj, before);
    else
        frames_[frame]->AddObj(obj);
    if (!modified)
        root_->FModifyed.store(false);
    state_->objects[Part] = obj;
    return obj;
}

} // namespace kestrin
