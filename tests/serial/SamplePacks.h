#pragma once
// Sample serial trees and byte-level helpers shared by the serial tests and the fuzz seed writer.

#include "foundation/unitObjPool.h"
#include "serial/unitCommonDataStruct.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

template <class T> T* Take() {
    return GlobalObjPool().GetObj<T>(nullptr);
}

// A pooled object (with its subtree) that goes back to the pool when the scope ends.
template <class T> class Held {
public:
    Held() : obj_(Take<T>()) {}
    explicit Held(T* obj) : obj_(obj) {}
    ~Held() { GlobalObjPool().ReturnObj(obj_, nullptr); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    T* get() const { return obj_; }
    T* operator->() const { return obj_; }

private:
    T* obj_;
};

inline TStringObj* MakeString(uint32_t id, std::u16string_view str, std::u16string_view caption = {}) {
    auto* s = Take<TStringObj>();
    s->SetID(id);
    s->SetStr(str);
    s->SetCaption(caption);
    return s;
}

// A three-level tree holding every general serial class but the file content.
inline TStoreList* MakeMixedTree() {
    auto* root = Take<TStoreList>();
    root->SetID(1);
    root->SetCaption(u"root 根");
    root->AddObj(MakeString(2, u"alpha"));
    auto* inner = Take<TStoreList>();
    inner->SetID(3);
    inner->AddObj(MakeString(4, u"beta", u"second"));
    auto* func = Take<TFuncInfo>();
    func->SetID(5);
    func->SetFuncOrOperID(77);
    func->SetFuncOrOperDesc(u"describes 77");
    inner->AddObj(func);
    root->AddObj(inner);
    auto* stub = Take<TStubObj>();
    stub->SetRealObj(inner);
    root->AddObj(stub);
    return root;
}

// Bytes of a collecter, without consuming them.
inline std::string CollecterBytes(TIOCPDataCollecter* dp) {
    std::string bytes(dp->DataCapacity(), '\0');
    dp->GetBuf(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    return bytes;
}

inline std::string PackBytes(TSerialObj* obj) {
    auto* dp = Take<TIOCPDataCollecter>();
    obj->WriteToPack(dp);
    std::string bytes = CollecterBytes(dp);
    GlobalObjPool().ReturnObj(dp, nullptr);
    return bytes;
}

// A collecter holding the bytes, with the allowance a file of that size gets.
inline TIOCPDataCollecter* CollecterOf(const std::string& bytes) {
    auto* dp = Take<TIOCPDataCollecter>();
    dp->SetPackCapacity(static_cast<uint32_t>(bytes.size()));
    dp->WriteBuf(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return dp;
}

// Builds packs byte by byte, for damaged and hostile input.
class PackWriter {
public:
    PackWriter& I32(int32_t v) {
        Append(&v, 4);
        return *this;
    }
    PackWriter& U32(uint32_t v) {
        Append(&v, 4);
        return *this;
    }
    PackWriter& Start(uint32_t classID) { return I32(PackObjectStart).U32(classID); }
    PackWriter& End() { return I32(PackObjectEnd); }
    PackWriter& Record(uint32_t tag, const std::string& value) {
        I32(PackFieldRecord).U32(tag).U32(static_cast<uint32_t>(value.size()));
        bytes_ += value;
        return *this;
    }
    PackWriter& Utf16(uint32_t tag, std::u16string_view s) {
        std::string value(reinterpret_cast<const char*>(s.data()), s.size() * 2);
        value.append(2, '\0');
        return Record(tag, value);
    }
    PackWriter& Raw(const std::string& raw) {
        bytes_ += raw;
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    void Append(const void* p, size_t n) { bytes_.append(static_cast<const char*>(p), n); }
    std::string bytes_;
};

} // namespace kestrin::test
