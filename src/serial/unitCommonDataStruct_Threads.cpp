// Reading a stored tree on several threads: the frame of the tree (the objects a file says are its
// frame, with their own fields) is made on the calling thread, and the objects hanging from it are
// read on the threads, each from its own bytes, then hung in their places in the file's order.

#include "serial/unitCommonDataStruct.h"

#include "foundation/Runs.h"
#include "foundation/unitObjPool.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kestrin {

namespace {

// The bytes of one object of a pack, from its start marker to its end marker, and the depth it is
// read at.
struct Span {
    size_t Begin = 0;
    size_t End = 0;
    int Depth = 0;
};

// What a look through a whole pack found: the frame objects, each with its field records and its
// children in order, and the other objects as spans.
struct Skeleton {
    struct Frame {
        uint32_t ClassID = 0;
        int Depth = 1;
        // The frame's field records as the pack holds them, ended with an end marker.
        std::string Fields;
        // Children in order: frames (true) and spans (false), by index.
        std::vector<std::pair<bool, size_t>> Children;
    };
    std::vector<Frame> Frames; // Frames[0]: the root
    std::vector<Span> Spans;
};

class Skimmer {
public:
    Skimmer(std::string_view Pack, const std::function<bool(uint32_t)>& IsFrame) : pack_(Pack), isFrame_(IsFrame) {}

    // False at anything an ordinary reading would not read as it was written: a damaged or unusual
    // pack is read the ordinary way, whose handling of damage is the one that counts.
    bool Skim(Skeleton& Out) {
        int32_t marker = 0;
        uint32_t classID = 0;
        if (!Take(marker) || marker != PackObjectStart || !Take(classID))
            return false;
        Out.Frames.push_back({classID, 1, {}, {}});
        std::vector<size_t> open{0};
        while (!open.empty()) {
            Skeleton::Frame* frame = &Out.Frames[open.back()];
            const size_t at = at_;
            if (!Take(marker))
                return false;
            if (marker == PackFieldRecord) {
                if (!frame->Children.empty() || !SkipField())
                    return false;
                frame->Fields.append(pack_.substr(at, at_ - at));
            } else if (marker == PackObjectStart) {
                uint32_t id = 0;
                if (!Take(id) || frame->Depth >= TSerialObj::MaxPackDepth || !IsSerialClass(id))
                    return false;
                if (isFrame_(id)) {
                    frame->Children.emplace_back(true, Out.Frames.size());
                    const int depth = frame->Depth + 1;
                    Out.Frames.push_back({id, depth, {}, {}});
                    open.push_back(Out.Frames.size() - 1);
                    continue;
                }
                if (!SkipObject(frame->Depth + 1))
                    return false;
                frame->Children.emplace_back(false, Out.Spans.size());
                Out.Spans.push_back({at, at_, frame->Depth + 1});
            } else if (marker == PackObjectEnd) {
                frame->Fields.append(reinterpret_cast<const char*>(&PackObjectEnd), sizeof PackObjectEnd);
                open.pop_back();
            } else {
                return false;
            }
        }
        return true;
    }

private:
    template <class T> bool Take(T& Value) {
        if (pack_.size() - at_ < sizeof Value)
            return false;
        std::memcpy(&Value, pack_.data() + at_, sizeof Value);
        at_ += sizeof Value;
        return true;
    }

    // A field record's header and data; at least an end marker must follow it.
    bool SkipField() {
        uint32_t header[2] = {0, 0};
        if (!Take(header) || header[1] > pack_.size() - at_ || pack_.size() - at_ - header[1] < sizeof(int32_t))
            return false;
        at_ += header[1];
        return true;
    }

    // The rest of an object whose start marker and class were taken, read at Depth, up to and with
    // its end marker.
    bool SkipObject(int Depth) {
        int open = 1;
        while (open > 0) {
            int32_t marker = 0;
            if (!Take(marker))
                return false;
            if (marker == PackFieldRecord) {
                if (!SkipField())
                    return false;
            } else if (marker == PackObjectStart) {
                uint32_t id = 0;
                if (!Take(id) || Depth + open - 1 >= TSerialObj::MaxPackDepth || !IsSerialClass(id))
                    return false;
                ++open;
            } else if (marker == PackObjectEnd) {
                --open;
            } else {
                return false;
            }
        }
        return true;
    }

    bool IsSerialClass(uint32_t ID) {
        if (const auto known = serial_.find(ID); known != serial_.end())
            return known->second;
        const TObjClassInfo* entry = ID != 0 ? GlobalObjPool().ClassInfo(ID) : nullptr;
        const bool serial = entry && entry->ClassInfo() && !entry->OnlyOneInstance() &&
                            entry->ClassInfo()->InheritsFrom(&TSerialObj::Meta);
        serial_.emplace(ID, serial);
        return serial;
    }

    std::string_view pack_;
    const std::function<bool(uint32_t)>& isFrame_;
    size_t at_ = 0;
    std::unordered_map<uint32_t, bool> serial_;
};

} // namespace

// Reads the records of Bytes into Obj as an ordinary reading at Depth would; true when the reading
// took them all, to the end marker they end with, and not a byte more. A record its reader takes
// more or less of than it says is read differently within the file, where other records follow,
// than alone: the file is then read the ordinary way.
bool TSerialFile::ReadInto(TSerialObj* Obj, std::string_view Bytes, int Depth) {
    static constexpr int32_t Sentinel = 0x4B535452;
    auto* dp = GlobalObjPool().GetObj<TIOCPDataCollecter>(nullptr);
    if (!dp)
        return false;
    dp->WriteBuf(Bytes.data(), static_cast<uint32_t>(Bytes.size()));
    dp->WriteBuf(&Sentinel, sizeof Sentinel);
    Obj->ReadFromPackAt(dp, Depth);
    int32_t rest = 0;
    const bool exact = dp->DataCapacity() == sizeof rest && (dp->ReadBuf(&rest, sizeof rest), rest == Sentinel);
    GlobalObjPool().ReturnObj(dp, nullptr);
    return exact;
}

bool TSerialFile::ReadFromFileOnThreads(std::u16string_view FileName, int Threads,
                                        const std::function<bool(uint32_t)>& IsFrame) {
    platform::MappedFile file;
    if (Threads < 2 || !file.Open(FileName) || file.Content().size() > 0x7FFFFFFF)
        return false;
    const std::string_view pack = file.Content();
    Skeleton skeleton;
    if (!Skimmer(pack, IsFrame).Skim(skeleton) || skeleton.Frames[0].ClassID != ClassID())
        return false;

    // The frame objects with their own fields, the root's read into a spare one for now: nothing of
    // this tree changes until the whole file is known to read as it would on one thread.
    std::vector<TSerialObj*> frames(skeleton.Frames.size(), nullptr);
    std::vector<TSerialObj*> objects(skeleton.Spans.size(), nullptr);
    const auto giveBack = [&] {
        for (TSerialObj* obj : objects)
            if (obj)
                GlobalObjPool().ReturnObj(obj, nullptr);
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i])
                GlobalObjPool().ReturnObj(frames[i], nullptr);
        if (frames[0])
            frames[0]->Destroy();
    };
    bool read = true;
    if (TDoubleDirLinkListItem* spare = ClassType()->Create()) {
        spare->Reset();
        frames[0] = AsSerial(spare);
        if (!frames[0])
            spare->Destroy();
    }
    for (size_t i = 0; read && i < skeleton.Frames.size(); ++i) {
        if (i > 0)
            frames[i] = GetSerialObj(skeleton.Frames[i].ClassID, this);
        read = frames[i] && ReadInto(frames[i], skeleton.Frames[i].Fields, skeleton.Frames[i].Depth);
    }

    // The spans, in runs of about equal bytes, one run a thread.
    std::vector<size_t> bytes;
    bytes.reserve(skeleton.Spans.size());
    for (const Span& span : skeleton.Spans)
        bytes.push_back(span.End - span.Begin);
    const std::vector<size_t> starts = EqualRuns(bytes, static_cast<size_t>(Threads));
    std::vector<char> whole(starts.size() - 1, 1);
    const auto readRun = [&](size_t run) {
        const TObjPool::ThreadShelf shelf(GlobalObjPool());
        for (size_t i = starts[run]; i < starts[run + 1] && whole[run]; ++i) {
            const Span& span = skeleton.Spans[i];
            uint32_t classID = 0;
            std::memcpy(&classID, pack.data() + span.Begin + sizeof(int32_t), sizeof classID);
            objects[i] = GetSerialObj(classID, nullptr);
            const size_t head = 2 * sizeof(int32_t);
            whole[run] = objects[i] &&
                         ReadInto(objects[i], pack.substr(span.Begin + head, span.End - span.Begin - head), span.Depth);
        }
    };
    if (read) {
        OnThreads(whole.size(), readRun);
        read = std::find(whole.begin(), whole.end(), 0) == whole.end();
    }
    if (!read) {
        giveBack();
        return false;
    }

    // The tree: the root's fields (read as the spare took them), then, deepest frame first, each
    // frame's children in the file's order, every one of them whole by then as in an ordinary reading.
    frames[0]->Destroy();
    frames[0] = this;
    ClearItems(true);
    FReadError = 0;
    ReadInto(this, skeleton.Frames[0].Fields, skeleton.Frames[0].Depth);
    for (size_t i = skeleton.Frames.size(); i-- > 0;)
        for (const auto& [isFrame, index] : skeleton.Frames[i].Children)
            frames[i]->AddObj(isFrame ? frames[index] : objects[index]);
    AfterLoad();
    FModifyed.store(false);
    return true;
}

} // namespace kestrin
