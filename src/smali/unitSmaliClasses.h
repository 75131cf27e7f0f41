#pragma once
// The smali model: one tree of everything the analysed smali sources declare (packages, classes and
// their fields, methods, implemented interfaces and annotations), with typed references between
// elements. Workers fill it concurrently while they parse (packages and class mounting under the
// root's lock); afterwards the references are resolved once and the tree is browsed, searched and
// followed on one thread, saved and loaded as a pack.

#include "foundation/NameTable.h"
#include "foundation/TextLines.h"
#include "platform/File.h"
#include "serial/unitCommonDataStruct.h"
#include "smali/unitSmaliCommonFunc.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrin {

enum TReferenceType : uint8_t { rtInherite, rtTypeDefine, rtSetValue, rtGetValue, rtInvoke };
enum TMethodAnalyStep : uint8_t { masNormal, masArray, masIf, masSwitch };
enum TSearchType : uint8_t { stAll, stClass, stField, stMethod, stMethodParam, stMethodResult };

class TSmaliBase;
class TSmaliSource;
class TSmaliMethod;

using TSearchResult = std::vector<TSmaliBase*>;

// A typed link from the element that holds it to a named element; resolved once the name has been
// found in the model. Owned by the one field or record that holds it.
class TSmaliReference {
public:
    TReferenceType RefType() const { return FRefType; }
    void SetRefType(TReferenceType Value) { FRefType = Value; }
    const AnsiString& SmaliRefName() const { return *FSmaliRefName; }
    TSmaliBase* SmaliObj() const { return FSmaliObj; }
    TSmaliBase* SmaliRefHolder() const { return FSmaliRefHolder; }

    // A copy for the holder req: resolved, a new registered reference to the same target;
    // unresolved, a new unresolved reference with the same name and type.
    TSmaliReference* Clone(TSmaliBase* req) const;
    // The target's full name when resolved, else the stored name.
    AnsiString GetObjPath() const;

private:
    friend class TSmaliBase;
    friend class TSmaliMethod;

    // The name, one copy for the whole process (most references name the same few thousand
    // classes and methods).
    void SetName(std::string_view Name) { FSmaliRefName = &InternName(Name); }

    TReferenceType FRefType = rtInherite;
    const AnsiString* FSmaliRefName = &EmptyName();
    TSmaliBase* FSmaliObj = nullptr;
    TSmaliBase* FSmaliRefHolder = nullptr;
};

// The name a reference stands for: the target's full name when resolved, the stored name when not,
// the empty text without reference.
AnsiString GetRefName(const TSmaliReference* Ref);

class TSmaliBase : public TSerialObj {
    KESTRIN_CLASS(TSmaliBase, TSerialObj)
public:
    static constexpr uint32_t TagVisible = 10000;
    static constexpr uint32_t TagSpecifiers = 10001;
    static constexpr uint32_t TagCaption = 10002;

    static TSmaliBase* AsSmali(TDoubleDirLinkListItem* Item) {
        return Item && Item->ClassType()->InheritsFrom(&Meta) ? static_cast<TSmaliBase*>(Item) : nullptr;
    }

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    // Resolves this element's own outgoing references against the source element.
    virtual void ResolveRefs(TSmaliSource* Source) { (void)Source; }
    // Told by DeRef just before one of this element's references is destroyed.
    virtual void ReleaseRef(TSmaliReference* Ref) { (void)Ref; }
    // Appends the element's description lines.
    virtual void Output(TextLines& Lines);

    // The element's own simple name (8-bit; the serial caption stays empty on smali elements).
    const AnsiString& Caption() const { return *FCaption; }
    void SetCaption(std::string_view Value);
    TCodeBlockVisible Visible() const { return FVisible; }
    void SetVisible(TCodeBlockVisible Value);
    TCodeBlockSpecifierSet Specifiers() const { return FSpecifier; }
    void SetSpecifiers(TCodeBlockSpecifierSet Value);
    // Free for the element's users (the switch being filled, the window's tree node); never stored.
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }
    const std::vector<TSmaliReference*>& RefsToMe() const { return FRefsToMe; }

    // The parent's full name, ".", the caption; the caption alone directly below the source.
    AnsiString GetFullName() const;
    AnsiString FullName() const { return GetFullName(); }
    // "Package", "Class", "Field", "Method", "Implement", "Annotation", "Source" or "N/A".
    const char* GetKindName() const;
    // The kind name of the elements of a class identifier.
    static const char* KindNameOf(uint32_t ClassID);
    // The specifier keywords in bit order, joined with ",".
    AnsiString GetSpecifierText() const;

    // The element at a dotted path below this one, or none; with clsTypeID not 0 only an element
    // of that class.
    TSmaliBase* FindClass(std::string_view ClsPath, uint32_t clsTypeID);
    // A new resolved reference to this element held by RefRequester, registered in RefsToMe.
    TSmaliReference* GetRef(TReferenceType RefType, TSmaliBase* RefRequester);
    // Unregisters and destroys a reference to this element; nothing when it is not registered.
    void DeRef(TSmaliReference* ref);
    // Resolves the references of this element and of all its descendants, parents first.
    void ResolveAllRef(TSmaliSource* sc);

protected:
    // The write side of every reference property: a new unresolved reference named Name (none for
    // the empty name), replacing the field's; nothing when the name is the current one.
    void SetRefName(TSmaliReference*& Field, std::string_view Name);
    // Resolves one reference field against the source by path.
    void ResolveRef(TSmaliReference* Ref, TSmaliSource* Source);
    // Destroys a reference field's reference, unregistering it from its target first.
    static void DropRef(TSmaliReference*& Field);
    // Destroys it without unregistering: for whole trees going back to the pool together.
    static void DiscardRef(TSmaliReference*& Field);
    static void AddRefToMe(TSmaliBase* target, TSmaliReference* ref);

private:
    friend class TSmaliReference;
    friend class TSmaliRoot;

    TCodeBlockVisible FVisible = cbvNone;
    std::vector<TSmaliReference*> FRefsToMe;
    TCodeBlockSpecifierSet FSpecifier;
    void* FData = nullptr;
    // Interned: the names of members repeat across classes ("<init>", "toString", "this$0").
    const AnsiString* FCaption = &EmptyName();
};

class TSmaliPackage : public TSmaliBase {
    KESTRIN_CLASS(TSmaliPackage, TSmaliBase)
public:
    void Reset() override;
    // The package at a dotted path below this one, created where missing.
    TSmaliPackage* NewPackage(std::string_view fullPath);
};

struct TResolveIndex;
struct TSmaliParts;
struct TFollowIndex;

// The top of the element tree: holds the top-level packages and any class without a package.
class TSmaliSource : public TSmaliPackage {
    KESTRIN_CLASS(TSmaliSource, TSmaliPackage)
public:
    TSmaliSource();
    ~TSmaliSource() override;
    void Reset() override;

    // The methods of the class at a path "class/method" whose parameter text equals ParamStr (any
    // parameters when ParamStr is empty), in declaration order.
    TSearchResult FindMethod(std::string_view fullPath, std::string_view ParamStr);

private:
    friend class TSmaliBase;
    friend class TSmaliMethod;
    friend class TSmaliRoot;
    // Built for one resolution run, so that lookups by name need not scan wide packages.
    std::unique_ptr<TResolveIndex> FIndex;
    // Of a model read a part at a time (owned by the root): where the classes not read yet are.
    TSmaliParts* FParts = nullptr;
};

class TSmaliClass : public TSmaliBase {
    KESTRIN_CLASS(TSmaliClass, TSmaliBase)
public:
    static constexpr uint32_t TagSuperClass = 1;
    static constexpr uint32_t TagSourceFile = 2;
    static constexpr uint32_t TagSmaliFile = 3;
    static constexpr uint32_t TagDeCompileFile = 4;
    static constexpr uint32_t TagSmaliHash = 5;
    static constexpr uint32_t TagSrcWriteError = 6;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    void ResolveRefs(TSmaliSource* Source) override;
    void Output(TextLines& Lines) override;

    AnsiString SuperClassName() const { return GetRefName(FSuperClassRef); }
    void SetSuperClassName(std::string_view Value) { SetRefName(FSuperClassRef, Value); }
    TSmaliReference* SuperClassRef() const { return FSuperClassRef; }
    const UnicodeString& SourceFileName() const { return FSourceFileName; }
    void SetSourceFileName(std::u16string_view Value);
    const UnicodeString& SmaliFileName() const { return FSmaliFileName; }
    void SetSmaliFileName(std::u16string_view Value);
    const UnicodeString& DeCompileFileName() const { return FDeCompileFileName; }
    // Every "/" of the value becomes ".".
    void SetDeCompileFileName(std::u16string_view Value);
    const AnsiString& SmaliClassName() const { return Caption(); }
    // The stable hash of the smali text the class was read from; the class's code file carries the
    // same value, so a code file left from other text is recognised. 0 when not known.
    uint64_t SmaliHash() const { return FSmaliHash; }
    void SetSmaliHash(uint64_t Value);
    // The system's error when the class's code file could not be written; 0 when it was.
    int32_t SrcWriteError() const { return FSrcWriteError; }
    void SetSrcWriteError(int32_t Value);
    // The size and time of the smali file as it was read; all zero when not known. The saved
    // analysis keeps the stamps of all classes together ahead of the model (see TSmaliRoot).
    const platform::FileStamp& SmaliStamp() const { return FSmaliStamp; }
    void SetSmaliStamp(const platform::FileStamp& Value) { FSmaliStamp = Value; }

private:
    friend class TSmaliRoot;
    TSmaliReference* FSuperClassRef = nullptr;
    UnicodeString FSourceFileName;
    UnicodeString FSmaliFileName;
    UnicodeString FDeCompileFileName;
    uint64_t FSmaliHash = 0;
    int32_t FSrcWriteError = 0;
    platform::FileStamp FSmaliStamp;
};

class TSmaliField : public TSmaliBase {
    KESTRIN_CLASS(TSmaliField, TSmaliBase)
public:
    static constexpr uint32_t TagFieldValue = 1;
    static constexpr uint32_t TagFieldType = 2;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    void ResolveRefs(TSmaliSource* Source) override;
    void Output(TextLines& Lines) override;

    const AnsiString& FieldValue() const { return FFieldValue; }
    void SetFieldValue(std::string_view Value);
    AnsiString FieldType() const { return GetRefName(FFieldTypeRef); }
    void SetFieldType(std::string_view Value) { SetRefName(FFieldTypeRef, Value); }
    TSmaliReference* FieldTypeRef() const { return FFieldTypeRef; }

private:
    AnsiString FFieldValue;
    TSmaliReference* FFieldTypeRef = nullptr;
};

class TSmaliImplement : public TSmaliBase {
    KESTRIN_CLASS(TSmaliImplement, TSmaliBase)
public:
    static constexpr uint32_t TagImplClass = 1;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    void ResolveRefs(TSmaliSource* Source) override;
    void Output(TextLines& Lines) override;

    AnsiString ImplClass() const { return GetRefName(FImplClassRef); }
    void SetImplClass(std::string_view Value) { SetRefName(FImplClassRef, Value); }
    TSmaliReference* ImplClassRef() const { return FImplClassRef; }

private:
    TSmaliReference* FImplClassRef = nullptr;
};

class TSmaliAnnotation : public TSmaliBase {
    KESTRIN_CLASS(TSmaliAnnotation, TSmaliBase)
public:
    static constexpr uint32_t TagTarget = 1;
    static constexpr uint32_t TagTargetClass = 2;

    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const AnsiString& Target() const { return FTarget; }
    void SetTarget(std::string_view Value);
    const AnsiString& TargetClass() const { return FTargetClass; }
    void SetTargetClass(std::string_view Value);

private:
    AnsiString FTarget;
    AnsiString FTargetClass;
};

// One formal parameter of a method: its element type and the number of "[]" pairs after it. A
// plain value in its method's list, owning its reference.
class TSmaliParamInfo {
public:
    TSmaliReference* ParamType() const { return FParamType; }
    int ArrayDim() const { return FArrayDim; }

private:
    friend class TSmaliMethod;
    TSmaliReference* FParamType = nullptr;
    int32_t FArrayDim = 0;
};

// One invoke instruction of a method body: the invoked method, its parameter and return texts. A
// plain value in its method's list, owning its reference.
class TSmaliInvokeInfo {
public:
    TSmaliReference* MethodRef() const { return FMethodRef; }
    const AnsiString& MethodParam() const { return *FMethodParam; }
    const AnsiString& MethodReturn() const { return *FMethodReturn; }

private:
    friend class TSmaliMethod;
    TSmaliReference* FMethodRef = nullptr;
    // One copy of each text for the whole process, as a reference's name.
    const AnsiString* FMethodParam = &EmptyName();
    const AnsiString* FMethodReturn = &EmptyName();
};

// One field read or written by a method (iget*, sget* read; iput*, sput* write): the field as
// "class.field", resolved like a call, through the class's super classes, to the field a use
// reaches; the reference's kind says which (rtGetValue, rtSetValue). A plain value in its method's
// list, owning its reference.
class TSmaliFieldAccessInfo {
public:
    TSmaliReference* FieldRef() const { return FFieldRef; }
    bool Writes() const { return FWrite; }

private:
    friend class TSmaliMethod;
    TSmaliReference* FFieldRef = nullptr;
    bool FWrite = false;
};

class TSmaliMethod : public TSmaliBase {
    KESTRIN_CLASS(TSmaliMethod, TSmaliBase)
public:
    static constexpr uint32_t TagInvoke = 1;
    static constexpr uint32_t TagReturnType = 2;
    static constexpr uint32_t TagLocalVarCount = 3;
    static constexpr uint32_t TagParamStr = 4;
    static constexpr uint32_t TagFieldAccess = 5;
    static constexpr uint32_t TagDropped = 10;

    void Reset() override;
    void Return() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;
    void ResolveRefs(TSmaliSource* Source) override;
    void Output(TextLines& Lines) override;

    AnsiString ReturnType() const { return GetRefName(FReturnTypeRef); }
    void SetReturnType(std::string_view Value) { SetRefName(FReturnTypeRef, Value); }
    TSmaliReference* ReturnTypeRef() const { return FReturnTypeRef; }
    int32_t LocalVarCount() const { return FLocalVarCount; }
    void SetLocalVarCount(int32_t Value);
    TMethodAnalyStep MthAlayStep() const { return FMthAlayStep; }
    void SetMthAlayStep(TMethodAnalyStep Value) { FMthAlayStep = Value; }

    // The parameter types joined with "," (no blank), "[]" once per dimension.
    AnsiString ParamStr() const { return ParamsToText(); }
    // Splits the text at "," and appends one parameter per non-empty piece.
    void SetParamStr(std::string_view Value);
    // Appends one parameter from a text such as " java.lang.String[][] ".
    void AddParams(std::string_view Piece);
    const std::vector<TSmaliParamInfo>& Params() const { return FParams; }
    int ParamCount() const { return static_cast<int>(FParams.size()); }

    // Records one invoke instruction: the invoked method's path ("class.method"), parameter types
    // and return type. Nothing for an empty path.
    void AddInvokeCode(std::string_view mthPath, std::string_view Pars, std::string_view rt);
    const std::vector<TSmaliInvokeInfo>& MethodCodes() const { return FMethodCodes; }

    static AnsiString InvokeInfoToText(const TSmaliInvokeInfo* Info);

    // Records one field read or write: the field's path ("class.field"). Nothing for an empty path.
    void AddFieldAccess(std::string_view FieldPath, bool Write);
    const std::vector<TSmaliFieldAccessInfo>& FieldAccesses() const { return FFieldAccesses; }
    // Forgets the recorded field uses (as an analysis saved before they were recorded has none).
    void ClearFieldAccesses();

private:
    friend class TSmaliRoot;
    // The parts of ResolveRefs, in its order: the return type; the parameter types, which resolving
    // other methods' calls reads; the calls and the field uses.
    void ResolveReturnType(TSmaliSource* Source);
    void ResolveParamTypes(TSmaliSource* Source);
    void ResolveUses(TSmaliSource* Source);
    AnsiString ParamsToText() const;
    void AddInvokeFromText(std::string_view Text);
    void ResolveInvoke(TSmaliInvokeInfo* Info, TSmaliSource* Source);
    void ResolveFieldAccess(TSmaliFieldAccessInfo* Info, TSmaliSource* Source);
    void ClearLists(bool Unregister);

    std::vector<TSmaliParamInfo> FParams;
    std::vector<TSmaliInvokeInfo> FMethodCodes;
    std::vector<TSmaliFieldAccessInfo> FFieldAccesses;
    TSmaliReference* FReturnTypeRef = nullptr;
    int32_t FLocalVarCount = 0;
    TMethodAnalyStep FMthAlayStep = masNormal;
};

// The file object of one smali model: the source element as its only child, the analysed folder's
// name, the folder of the translated code files, and the lock that guards the package chain while
// workers mount classes.
class TSmaliRoot : public TSerialFile {
    KESTRIN_CLASS(TSmaliRoot, TSerialFile)
public:
    static constexpr uint32_t TagAPKFile = 1;
    static constexpr uint32_t TagSrcRootPath = 2;
    static constexpr uint32_t TagSourceFolder = 3;
    // Present in analyses saved since methods record the fields they read and write.
    static constexpr uint32_t TagFieldAccesses = 4;
    // The smali file stamps of the classes, so that reopening can tell which files changed: present
    // in analyses saved since then.
    static constexpr uint32_t TagFileStamps = 5;
    // The references to every element, as the resolved model holds them, in a form a follow reads
    // without the model: written with a model whose references are resolved, read only by a model
    // read a part at a time.
    static constexpr uint32_t TagFollowIndex = 6;
    // A follow result stops growing at this many nodes: a call graph can have more paths than any
    // reader could look at.
    static constexpr int MaxFollowNodes = 100000;
    // The marks a field's follow puts on its nodes (their Str): the method reads or writes it.
    static constexpr std::u16string_view FollowReadMark = u"读";
    static constexpr std::u16string_view FollowWriteMark = u"写";

    TSmaliRoot();
    ~TSmaliRoot() override;
    void Reset() override;
    void Return() override;
    void AfterLoad() override;
    void CopyFieldsTo(TSerialObj* Dest) override;
    void CopyFieldsFrom(TSerialObj* Source) override;
    void ReadField(uint32_t Tag, uint32_t Len, TIOCPDataCollecter* dp) override;
    void WriteFields(TIOCPDataCollecter* dp) override;

    const UnicodeString& APKFile() const { return FAPKFile; }
    void SetAPKFile(std::u16string_view Value);
    const UnicodeString& SrcRootPath() const { return FSrcRootPath; }
    void SetSrcRootPath(std::u16string_view Value);
    // The absolute path of the analysed folder: a saved analysis names the folder it belongs to.
    // Written ahead of the model, so it can be read without loading the rest.
    const UnicodeString& SourceFolder() const { return FSourceFolder; }
    void SetSourceFolder(std::u16string_view Value);
    // Whether the methods carry their field reads and writes: true for a model a run made, false
    // for one loaded from an analysis saved before they were recorded.
    bool FieldAccessRecorded() const { return FFieldAccessRecorded; }
    void SetFieldAccessRecorded(bool Value) { FFieldAccessRecorded = Value; }
    // The source folder a saved analysis names, read from the head of the file alone; empty when the
    // file names none or cannot be read.
    static UnicodeString StoredSourceFolder(std::u16string_view FileName);
    // Smali file (relative to the analysed folder) -> its stamp when it was read.
    using FileStamps = std::unordered_map<UnicodeString, platform::FileStamp>;
    // The stamps a saved analysis keeps, read from the head of the file alone; false when the file
    // keeps none (saved before stamps were kept) or cannot be read.
    static bool StoredFileStamps(std::u16string_view FileName, FileStamps& Stamps);
    // The stamps a model read a part at a time keeps for its classes not read yet.
    const FileStamps& LoadedStamps() const { return FLoadedStamps; }
    // Whether the model was read from a file that kept the stamps (or made by a run, which sets them).
    bool StampsKnown() const { return FStampsKnown; }
    void SetStampsKnown(bool Value) { FStampsKnown = Value; }

    // Takes every class for which Drop says so out of the model and gives it back to the pool, and
    // then every package left empty; the number of classes taken. For a model whose references are
    // not resolved yet (nothing else points into a class).
    int DropClasses(const std::function<bool(TSmaliClass*)>& Drop);
    // Orders every package's children as the class tree shows them: subpackages, then classes, each
    // by name. A run's workers mount classes in the order they finish; this makes the model, and
    // all that lists or saves it, the same whatever that order was.
    void SortPackages();

    // Reads a saved analysis a part at a time: the packages now, each class when a lookup by path
    // (FindClass and what is built on it: Search, FindClassByName, the chain lookups) reaches it.
    // For questions about a few elements of a large saved analysis. While it is partial, nothing may
    // walk the whole tree, resolve its references or change it; Search and Follow read every class
    // first where they need them all. False, with the model as it was, when the file cannot be read
    // so (not mapped, damaged, no analysis).
    bool ReadPartsFromFile(std::u16string_view FileName, int Threads = 1);
    // Whether classes of the file are still unread.
    bool Partial() const;
    // Whether a class a lookup reached could not be read as the file holds it: the answers are then
    // not the file's, and the file must be read whole.
    bool PartsDamaged() const;
    // Every class a model read a part at a time holds, read or not, in the file's order: its smali
    // file and code file names.
    void
    ForEachStoredClass(const std::function<void(std::u16string_view SmaliFile, std::u16string_view CodeFile)>& Visit);
    // Reads every class not read yet (on the threads the model was opened with): the model is then
    // the file's whole, unresolved.
    void ReadAllParts();
    // Told of every class read from the file after the model was opened a part at a time, with its
    // part's number: what shows the tree can hang it in its place.
    void SetOnPartRead(std::function<void(size_t Part, TSmaliBase* Element)> OnPartRead);
    // The children of a package (or the source) of a model read a part at a time, in the file's
    // order: the packages and the classes read (Element set, Part npos for a package), and the
    // classes not read yet (Element none) with their captions. A whole model lists its children,
    // each with Part npos.
    void ForEachChildOf(
        const TSmaliBase* Package,
        const std::function<void(TSmaliBase* Element, size_t Part, uint32_t ClassID, std::string_view Caption)>& Visit);
    // The class of a part, read now when it was not (none when it cannot be read).
    TSmaliBase* ReadPart(size_t Part);
    // The classes, methods and fields of the model: every class, and the methods and fields of
    // classes; for a model read a part at a time, as its saved index counted them (false when it
    // keeps none).
    bool CountElements(int& Classes, int& Methods, int& Fields);

    // The source element, or none.
    TSmaliSource* Source();
    // The frame of a saved model, read on one thread while the classes hanging from it are read on
    // several: the source and the packages (below the root).
    static bool IsFrameClass(uint32_t ClassID);
    void Lock();
    void UnLock();
    // The package at a dotted path, created where missing, under the lock.
    TSmaliPackage* NewPackage(std::string_view fullPath);
    // Mounts a class in the package at PackagePath (the source for the empty path), under the lock.
    TSmaliPackage* MountClass(TSmaliClass* Class, std::string_view PackagePath);
    TSmaliBase* FindSmaliClass(std::string_view FullName);
    // The class of that full name; none when the name is no class's.
    TSmaliClass* FindClassByName(std::string_view FullName);
    // Methods of wide classes by name, gathered as lookups reach them: for many lookups in a model
    // that does not change meanwhile (the names of one printed class resolved one after another).
    class MethodsByName {
        friend class TSmaliRoot;
        std::unordered_map<const TSmaliBase*, std::unordered_map<std::string_view, std::vector<TSmaliMethod*>>> of_;
    };
    // The member a class has by that name (and parameter types, joined with "," or ", "), declared by
    // it or by the nearest class up its super-class chain in the model: the one a use of it reaches.
    TSmaliMethod* FindMethodInChain(std::string_view ClassName, std::string_view Name, std::string_view Params,
                                    MethodsByName* Known = nullptr);
    TSmaliField* FindFieldInChain(std::string_view ClassName, std::string_view Name);
    // Resolves every reference of the model, on up to Threads threads. The result, the order of
    // every element's list of references to it included, is that of one thread.
    void ResolveAllRef(int Threads = 1);

    TSearchResult Search(std::string_view fullPath, TSearchType searchType, std::string_view mthParam);
    // The chain of elements that refer to followBy through references of followType, as a tree of
    // pooled string objects whose Data is an element; the caller gives it back. None for none.
    // rtSetValue or rtGetValue on a field gives the methods that read or write it, each marked.
    TStringObj* Follow(TSmaliBase* followBy, TReferenceType followType);
    // One node of a follow: the element's caption and kind name, its depth below the followed
    // element (1 for the first level), and for a field's follow its mark (FollowReadMark or
    // FollowWriteMark; empty otherwise).
    struct FollowLine {
        int Depth = 1;
        AnsiString Caption;
        const char* Kind = "";
        std::u16string_view Mark;
    };
    // Follow's nodes, in its order and within its limit, read from the follow index of the saved
    // analysis a model read a part at a time came from, so that no other class is read and nothing
    // resolved. False when there is no index to answer from (the model is whole, or the file was
    // saved with its references unresolved, or its index does not fit it): Follow answers then.
    bool FollowFromIndex(TSmaliBase* followBy, TReferenceType followType, std::vector<FollowLine>& Lines);

private:
    friend struct TSmaliParts;
    UnicodeString FAPKFile;
    UnicodeString FSrcRootPath;
    UnicodeString FSourceFolder;
    bool FFieldAccessRecorded = false;
    bool FStampsKnown = false;
    // The stamps read from the file until AfterLoad hands them to the classes (or, while the model
    // is partial, until the last class is read).
    FileStamps FLoadedStamps;
    std::unique_ptr<TSmaliParts> FParts;
    bool FReadingParts = false;
    bool FPartsResolved = false;
    int FPartThreads = 1;
    std::function<void(size_t Part, TSmaliBase* Element)> FOnPartRead;
    // Whether every reference was resolved since the tree last changed: only then is the follow
    // index written. Workers mount classes at once.
    std::atomic<bool> FRefsResolved{false};
    // The follow index as read by a model read a part at a time, and read back when first asked.
    std::string FFollowIndexRecord;
    std::unique_ptr<TFollowIndex> FFollowIndex;
    const TFollowIndex* FollowIndexRead();
    std::string EncodeFollowIndex();
    // Of a model read a part at a time: how many parts its file has, and which of them an object read
    // from one of them is.
    size_t PartCount() const;
    bool PartNumberOf(const TSerialObj* Part, size_t& Number) const;
    void DropParts();
    ItemPtr<TCriticalDDLLItem> FLocker;
};

// Registers the smali model's classes with the pool (after the serialization layer's).
void InitSmaliUnit();

} // namespace kestrin
