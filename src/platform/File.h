#pragma once
// Files, folders and directory listings.

#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kestrin::platform {

// A point in time as 100-nanosecond intervals since 1 January 1601 (UTC), held as two 32-bit words,
// low word first: the form in which file times are stored in packs.
struct FileTime {
    uint32_t LowDateTime = 0;
    uint32_t HighDateTime = 0;

    uint64_t Value() const { return (static_cast<uint64_t>(HighDateTime) << 32) | LowDateTime; }
    static FileTime FromValue(uint64_t v) {
        return FileTime{static_cast<uint32_t>(v & 0xFFFFFFFFu), static_cast<uint32_t>(v >> 32)};
    }
    // Seconds and nanoseconds since 1970 and back.
    static FileTime FromUnix(int64_t seconds, int64_t nanoseconds);
    void ToUnix(int64_t& seconds, int64_t& nanoseconds) const;
    bool operator==(const FileTime&) const = default;
};

enum class FileMode {
    OpenRead,       // an existing file, for reading
    CreateWrite,    // created or emptied, for writing
    AppendExisting, // an existing file, writes go to its end
};

// What tells whether a file changed: its size and when it was last written (nanoseconds since the
// epoch).
struct FileStamp {
    uint64_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reading opens regular files only (links to them included): a pipe, socket or device is never
    // opened, since reading one can block for ever or never end (LastError: NotRegularFileError).
    bool Open(std::u16string_view path, FileMode mode);
    bool IsOpen() const { return fd_ >= 0; }
    // Takes over an open descriptor, closing what this held.
    void Adopt(int fd) {
        Close();
        fd_ = fd;
    }
    // False when the system reports that written data could not be stored.
    bool Close();
    // Puts what was written onto the disk; false (with LastError) when that fails.
    bool Sync();

    // -1 when the size cannot be read.
    int64_t Size() const;
    // The size and time a file opened for reading had when it was opened (read with the check that
    // it is a regular file, so it costs nothing more); zero for other files.
    FileStamp OpenedStamp() const { return openedStampKnown_ ? openedStamp_ : FileStamp{}; }
    // False when the open file cannot be examined.
    bool Stamp(FileStamp& stamp) const;
    // Bytes read (fewer than len only at the end of the file), or -1 on an error.
    int64_t Read(void* buf, size_t len);
    // Bytes written (all of them unless an error stops it), or -1 when nothing could be written.
    int64_t Write(const void* buf, size_t len);
    // The pieces one after another, in as few calls to the system as it takes; the same answer.
    int64_t Write(std::span<const std::string_view> Pieces);
    bool Seek(uint64_t offset);

    bool GetLastWriteTime(FileTime& time) const;
    bool SetLastWriteTime(const FileTime& time);

    // The error of the last failed operation (errno).
    int LastError() const { return error_; }

private:
    friend class MappedFile;

    int fd_ = -1;
    int error_ = 0;
    FileStamp openedStamp_;
    bool openedStampKnown_ = false;
};

// A regular file's whole content mapped read-only into memory: nothing is copied, and its pages
// are read in as they are used. Files that are written by being replaced (WriteWholeFile) are safe
// to map; one that another program shortens while it is mapped is not.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be opened or mapped (Error, when given, says why).
    bool Open(std::u16string_view path, int* Error = nullptr);
    std::string_view Content() const { return {static_cast<const char*>(data_), size_}; }

private:
    void Unmap();

    void* data_ = nullptr;
    size_t size_ = 0;
};

// The error of opening for reading something that is not a regular file.
inline constexpr int NotRegularFileError = -1;
// The error of a file larger than the reader takes.
inline constexpr int FileTooLargeError = -2;

// The whole content of a file; false when it cannot be opened or read (Error, when given, says why).
bool ReadWholeFile(std::u16string_view path, std::string& content, int* Error = nullptr);
// The same into a buffer that is kept as large as the largest file read into it, so that reading
// file after file neither allocates nor clears memory again; the content is its first Length bytes.
// Files larger than MaxSize are not read. Stamp, when given, is the stamp of the file that was read.
bool ReadWholeFile(std::u16string_view path, std::string& buffer, size_t& Length, uint64_t MaxSize = UINT64_MAX,
                   int* Error = nullptr, FileStamp* Stamp = nullptr);

// Whether path is a regular file holding exactly the bytes of Pieces one after another: what a writer
// of that content can leave as it is.
bool FileHolds(std::u16string_view path, std::span<const std::string_view> Pieces);
// The system's message for an error number, or for one of the errors above.
UnicodeString ErrorText(int error);

// Creates one folder (the parent must exist). False when it fails, also when it exists already.
bool CreateFolder(std::u16string_view path);
bool FileExists(std::u16string_view path);
// Whether the path itself is a symbolic link (to whatever, or to nothing).
bool IsLink(std::u16string_view path);
bool DirectoryExists(std::u16string_view path);
bool RemoveFile(std::u16string_view path);
// Replaces `to` in one step when it exists.
bool RenameFile(std::u16string_view from, std::u16string_view to);

// What identifies a folder whatever path leads to it (through links included).
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// False when the path cannot be examined.
bool GetFileIdentity(std::u16string_view path, FileIdentity& identity);

// False when the path cannot be examined.
bool GetFileStamp(std::u16string_view path, FileStamp& stamp);
// The stamp of the running program's own file; zero where the system does not tell.
FileStamp ProgramStamp();

// Writes a whole file in one step: into a temporary file beside it, then renamed over it, so that a
// reader sees the old content or the new, never a part. 0 when done, otherwise the error number (the
// old file left as it was, no temporary file left behind). Durable: the data is on the disk before
// the file takes the old one's place, so that it survives a crash of the machine too.
int WriteWholeFile(std::u16string_view path, std::span<const std::string_view> Pieces, bool Durable);
int WriteWholeFile(std::u16string_view path, std::string_view content);

// The path made absolute and normalised: no ".", "..", doubled or trailing separators, links resolved
// where the folders exist. The path unchanged when that cannot be done.
UnicodeString CanonicalPath(std::u16string_view path);

struct DirEntry {
    UnicodeString Name;       // as PathFromNative gives it
    bool IsDirectory = false; // a folder, or a link to a folder
    bool IsSymlink = false;
    bool IsRegular = false; // a regular file, or a link to one
    uint64_t Size = 0;      // of a regular file whose size the listing was asked for
};

// Whether a folder exists and holds nothing.
bool FolderIsEmpty(std::u16string_view dir);
// Every entry of a folder, hidden ones included, without "." and "..", ordered by name so that
// the order does not depend on the file system. False when the folder cannot be listed.
// With SizesOf, the size of each regular file whose name ends with it is read too (one more look at
// each of those files).
bool ListDirectory(std::u16string_view dir, std::vector<DirEntry>& entries, std::u16string_view SizesOf = {});

} // namespace kestrin::platform
