#pragma once
// A stored tree read a part at a time. Its frame (the root and the objects a file says are frame, with
// their own fields) is read whole when the file is opened; each other object hanging from the frame
// (a part) is read from the mapped file when it is asked for, and hung in its place among its frame's
// children. A question about a few elements of a large saved tree then costs a look through the file
// and the parts it touches, not the whole tree.

#include "platform/File.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrin {

class TSerialObj;
class TSerialFile;

class TPackParts {
public:
    TPackParts();
    ~TPackParts();
    TPackParts(const TPackParts&) = delete;
    TPackParts& operator=(const TPackParts&) = delete;

    // Maps FileName and reads its frame into Root: Root's own records, the frame objects and their
    // links. False, with Root as it was, when the file cannot be mapped or is not one an ordinary
    // reading would take as it was written (damaged, say), and when its root is not of Root's class.
    // Root must outlive the parts' use, and its children must not be taken from it meanwhile.
    bool Open(std::u16string_view FileName, TSerialFile* Root, const std::function<bool(uint32_t)>& IsFrame);
    bool IsOpen() const { return root_ != nullptr; }

    // One child of a frame object, in the file's order: another frame object, or a part.
    struct Child {
        TSerialObj* Frame = nullptr; // none for a part
        size_t Part = 0;
    };
    // The frame objects, the root first, in the file's order.
    const std::vector<TSerialObj*>& Frames() const { return frames_; }
    // A frame object's children; none for an object that is no frame.
    const std::vector<Child>* ChildrenOf(const TSerialObj* Frame) const;

    size_t Count() const;
    uint32_t ClassOf(size_t Part) const;
    // The part's own field record Tag as the file holds it (its bytes, without the record's header);
    // nothing when the part has none. Reads nothing but that record's place in the file.
    std::optional<std::string_view> FieldOf(size_t Part, uint32_t Tag) const;
    bool Loaded(size_t Part) const;
    // The part, read and hung among its frame's children where the file has it; the same object when
    // it was read before. None when its records do not read as the file wrote them: Damaged() then
    // tells that the tree lacks what the file holds.
    TSerialObj* Load(size_t Part);
    // Every part not read yet, read on up to Threads threads and hung in its place; Loaded(Part) is
    // then told for each of them, in the file's order, on this thread. Parts that do not read as the
    // file wrote them are left out and make Damaged() true.
    void LoadAll(int Threads, const std::function<void(size_t Part)>& Loaded);
    bool Damaged() const { return damaged_; }

private:
    // The part read from the file, not hung anywhere; none when it does not read as written.
    TSerialObj* Read(size_t Part) const;

    struct State;
    std::unique_ptr<State> state_;
    TSerialFile* root_ = nullptr;
    std::vector<TSerialObj*> frames_;
    bool damaged_ = false;
};

} // namespace kestrin
