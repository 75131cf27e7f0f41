#pragma once
// A look through a whole pack that reads no object: where the frame objects are, with their own field
// records, and where every other object hanging from them begins and ends. The threaded reading and
// the reading a part at a time both start from it.

#include "foundation/unitObjPool.h"
#include "serial/unitCommonDataStruct.h"

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrin::packskim {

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

} // namespace kestrin::packskim
