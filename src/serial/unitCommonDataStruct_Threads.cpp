// Reading a stored tree on several threads: the frame of the tree (the objects a file says are its
// frame, with their own fields) is made on the calling thread, and the objects hanging from it are
// read on the threads, each from its own bytes, then hung in their places in the file's order.

#include "serial/PackSkim.h"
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
    packskim::Skeleton skeleton;
    if (!packskim::Skimmer(pack, IsFrame).Skim(skeleton) || skeleton.Frames[0].ClassID != ClassID())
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
    for (const packskim::Span& span : skeleton.Spans)
        bytes.push_back(span.End - span.Begin);
    const std::vector<size_t> starts = EqualRuns(bytes, static_cast<size_t>(Threads));
    std::vector<char> whole(starts.size() - 1, 1);
    const auto readRun = [&](size_t run) {
        const TObjPool::ThreadShelf shelf(GlobalObjPool());
        for (size_t i = starts[run]; i < starts[run + 1] && whole[run]; ++i) {
            const packskim::Span& span = skeleton.Spans[i];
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
