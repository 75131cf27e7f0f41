/*
 * Wraps the POSIX file calls behind UTF-16 paths, which NativePath turns into the system's form,
 * and reports failures through return values and error numbers. File owns one descriptor and keeps
 * the last error and the stamp seen at opening. OpenWhole uses it to open and size a file in one
 * go for both ReadWholeFile and MappedFile. WriteWholeFile puts new content under its final name
 * only when it is complete: first by way of a nameless file, and where that cannot be had, through
 * a temporary file and a rename. The remaining functions ask about, compare or list what a path
 * leads to.
 */
#include "platform/File.h"

#include "platform/Path.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace kestrin::platform {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta = 116444736000000000ULL;

} // namespace

// Counts in steps of 100 ns, so anything finer is dropped: 1 s and 250 ns become 10000002 ticks
// before the epoch shift.
FileTime FileTime::FromUnix(int64_t seconds, int64_t nanoseconds) {
    const int64_t ticks = seconds * 10000000 + nanoseconds / 100;
    return FromValue(static_cast<uint64_t>(ticks) + kEpochDelta);
}

void FileTime::ToUnix(int64_t& seconds, int64_t& nanoseconds) const {
    // The unsigned difference wraps for times before 1970, and the cast turns it into the negative
    // tick count that is meant.
    const int64_t ticks = static_cast<int64_t>(Value() - kEpochDelta);
    seconds = ticks / 10000000;
    nanoseconds = (ticks % 10000000) * 100;
    // Division rounds toward zero, so a time before 1970 can leave a negative remainder, while a
    // timespec needs 0 to 999999999. One tick before 1970 gives 0 s and -100 ns, which becomes -1
    // s and 999999900 ns.
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        seconds -= 1;
    }
}

File::~File() {
    Close();
}

File::File(File&& other) noexcept
    : fd_(other.fd_), error_(other.error_), openedStamp_(other.openedStamp_),
      openedStampKnown_(other.openedStampKnown_) {
    // The source gives up the descriptor; otherwise both destructors would close the same number.
    other.fd_ = -1;
    other.openedStampKnown_ = false;
}

File& File::operator=(File&& other) noexcept {
    // Without this test, moving a file onto itself would close it. The descriptor held so far is
    // closed before the new one is taken over.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        error_ = other.error_;
        openedStamp_ = other.openedStamp_;
        openedStampKnown_ = other.openedStampKnown_;
        other.fd_ = -1;
        other.openedStampKnown_ = false;
    }
    return *this;
}

namespace {
// Folds the modification time into one count of nanoseconds: 2 s and 5 ns give 2000000005.
FileStamp StampOf(const struct stat& st) {
    return FileStamp{static_cast<uint64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
} // namespace

// An object can be used for one file after another, as the earlier one is closed first. On failure
// the object holds no descriptor and error_ says why.
bool File::Open(std::u16string_view path, FileMode mode) {
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case FileMode::OpenRead:
        // Not blocking: opening a pipe without a writer would wait; what is opened is checked below.
        flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY;
        break;
    case FileMode::CreateWrite:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case FileMode::AppendExisting:
        // Without O_CREAT a missing file is an error here, not a new file.
        flags |= O_WRONLY | O_APPEND;
        break;
    }
    const AnsiString native = NativePath(path);
    struct stat st {};
    // Looking first keeps pipes and devices from being opened at all. A failing stat is passed
    // over, since the open below then reports the reason.
    if (mode == FileMode::OpenRead && ::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? EISDIR : NotRegularFileError;
        return false;
    }
    do {
        fd_ = ::open(native.c_str(), flags, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    // The entry may have been replaced between the look and the opening.
    if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
        // Close comes before error_ is set, because a failing close would write its own error
        // there.
        Close();
        error_ = S_ISDIR(st.st_mode) ? EISDIR : NotRegularFileError;
        return false;
    }
    // O_NONBLOCK stays set: reads of a regular file never wait for data, so it changes nothing, and
    // clearing it would cost two more calls for every file a run reads.
    if (mode == FileMode::OpenRead) {
        // Reuses what the check above read, so a caller gets size and time without a further call
        // on the file.
        openedStamp_ = StampOf(st);
        openedStampKnown_ = true;
    }
    return true;
}

// Closing a file that is not open counts as success.
bool File::Close() {
    openedStampKnown_ = false;
    if (fd_ < 0)
        return true;
    const int result = ::close(fd_);
    // Given up whatever close returned: Linux frees the descriptor even on EINTR, and a second try
    // could close a file another thread has just opened under the same number.
    fd_ = -1;
    if (result != 0 && errno != EINTR) {
        error_ = errno;
        return false;
    }
    return true;
}

bool File::Sync() {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (::fsync(fd_) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

// Gives -1 when the file is closed or cannot be examined. Being const, it leaves error_ as it was.
int64_t File::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

bool File::Stamp(FileStamp& stamp) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return false;
    stamp = StampOf(st);
    return true;
}

// Keeps reading until len bytes are in or the file ends, so a short count does not come from an
// interrupted or partial read. An error after some bytes still returns their count, with error_
// set: 60 bytes and then a failure give 60, not -1.
int64_t File::Read(void* buf, size_t len) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    auto* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::read(fd_, p + done, len - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// Goes on after partial writes. As in Read, an error after some bytes returns the count so far, so
// a caller must compare the result with len to know that all went out.
int64_t File::Write(const void* buf, size_t len) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(fd_, p + done, len - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// Sends many pieces with few system calls and without joining them in memory. The position is kept
// as a piece and an offset into it, since writev may stop anywhere. The result follows the rule of
// the other Write.
int64_t File::Write(std::span<const std::string_view> Pieces) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    constexpr size_t MaxPieces = 1024; // IOV_MAX on Linux
    iovec vectors[MaxPieces];
    size_t next = 0;     // the first piece not yet (wholly) in vectors
    size_t nextDone = 0; // bytes of that piece already written
    int64_t done = 0;
    while (next < Pieces.size()) {
        size_t count = 0;
        for (size_t i = next; i < Pieces.size() && count < MaxPieces; ++i) {
            // Only the first piece of a round can be partly written; those after it go out from
            // their start.
            const size_t skip = i == next ? nextDone : 0;
            if (Pieces[i].size() > skip)
                vectors[count++] = iovec{const_cast<char*>(Pieces[i].data() + skip), Pieces[i].size() - skip};
        }
        // Only empty pieces are left, and they need no call.
        if (count == 0)
            break;
        const ssize_t n = ::writev(fd_, vectors, static_cast<int>(count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return done > 0 ? done : -1;
        }
        done += n;
        // Steps over what went out: whole pieces, then into the one it stopped in.
        size_t left = static_cast<size_t>(n);
        // With pieces of 3, 0 and 5 bytes and 4 bytes written, the first takes 3, the empty one
        // takes none, and 1 is left over: the next round starts at byte 1 of the third piece.
        while (next < Pieces.size() && left >= Pieces[next].size() - nextDone) {
            left -= Pieces[next].size() - nextDone;
            ++next;
            nextDone = 0;
        }
        // Added rather than assigned, as one long piece may be cut by several writes in a row.
        nextDone += left;
    }
    return done;
}

bool File::Seek(uint64_t offset) {
    if (fd_ < 0 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool File::GetLastWriteTime(FileTime& time) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return false;
    time = FileTime::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

bool File::SetLastWriteTime(const FileTime& time) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    time.ToUnix(seconds, nanoseconds);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    if (::futimens(fd_, times) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

UnicodeString ErrorText(int error) {
    // These two codes are this program's own and not system error numbers, so they are answered
    // before strerror_r is asked.
    if (error == NotRegularFileError)
        return u"not a regular file";
    if (error == FileTooLargeError)
        return u"file too large";
    char buf[256] = {};
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(error, buf, sizeof buf);
    return AnsiToUnicode(text ? text : buf);
}

// Makes one level only: it returns false when the parent is missing, and also when the folder is
// already there.
bool CreateFolder(std::u16string_view path) {
    return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

namespace {

// Opens a file to be taken whole and tells its size, and its stamp when asked (one look at the open
// file gives both); false (Error, when given, says why) when it cannot be opened or examined.
bool OpenWhole(File& file, std::u16string_view path, int64_t& size, int* Error, FileStamp* Stamp = nullptr) {
    if (file.Open(path, FileMode::OpenRead)) {
        const FileStamp stamp = file.OpenedStamp();
        size = static_cast<int64_t>(stamp.Size);
        if (Stamp)
            *Stamp = stamp;
        return true;
    }
    if (Error)
        *Error = file.IsOpen() ? errno : file.LastError();
    return false;
}

} // namespace

// The buffer grows but never shrinks, so one buffer can serve many files without being allocated
// again. Length, not buffer.size(), tells how much is valid: a 40-byte file read into a buffer of
// 100 leaves old bytes from 40 on.
bool ReadWholeFile(std::u16string_view path, std::string& buffer, size_t& Length, uint64_t MaxSize, int* Error,
                   FileStamp* Stamp) {
    Length = 0;
    File file;
    const auto fail = [&](int error) {
        if (Error)
            *Error = error;
        return false;
    };
    int64_t size = 0;
    if (!OpenWhole(file, path, size, Error, Stamp))
        return false;
    // Checked before the buffer grows, so an oversized file costs no memory. A file of exactly
    // MaxSize is still read.
    if (static_cast<uint64_t>(size) > MaxSize)
        return fail(FileTooLargeError);
    if (buffer.size() < static_cast<size_t>(size))
        buffer.resize(static_cast<size_t>(size));
    // Reads no further than the size seen at opening, even if the file has grown; if it has
    // shrunk, Length comes out smaller.
    const int64_t got = file.Read(buffer.data(), static_cast<size_t>(size));
    if (got < 0)
        return fail(file.LastError());
    Length = static_cast<size_t>(got);
    return true;
}

MappedFile::~MappedFile() {
    Unmap();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// Resets both fields, so a second call does nothing. A null data_ stands for an empty file as well
// as for none.
void MappedFile::Unmap() {
    if (data_)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool MappedFile::Open(std::u16string_view path, int* Error) {
    Unmap();
    File file;
    int64_t size = 0;
    if (!OpenWhole(file, path, size, Error))
        return false;
    // mmap refuses a length of zero, so an empty file has to succeed without a mapping.
    if (size == 0)
        return true; // nothing to map; the content is empty
    // Read in at once: a search goes through all of it, and one call costs less than a fault a page.
    void* data = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd_, 0);
    if (data == MAP_FAILED) {
        if (Error)
            *Error = errno;
        return false;
    }
    // The mapping outlives the descriptor, which file closes on return.
    data_ = data;
    size_ = static_cast<size_t>(size);
    return true;
}

// The other overload leaves the buffer longer than the file when it was so before; the resize cuts
// content to the bytes read. On failure content may already have been changed.
bool ReadWholeFile(std::u16string_view path, std::string& content, int* Error) {
    size_t length = 0;
    if (!ReadWholeFile(path, content, length, UINT64_MAX, Error))
        return false;
    content.resize(length);
    return true;
}

// True for anything but a folder, pipes and devices included. Links are followed, so one that
// leads nowhere does not exist here.
bool FileExists(std::u16string_view path) {
    struct stat st {};
    return ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, so a link that leads nowhere still counts.
bool IsLink(std::u16string_view path) {
    struct stat st {};
    return ::lstat(NativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool DirectoryExists(std::u16string_view path) {
    struct stat st {};
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a link rather than its target, and fails on a folder.
bool RemoveFile(std::u16string_view path) {
    return ::unlink(NativePath(path).c_str()) == 0;
}

// Replaces an existing file at the new name in one step, but only within one file system.
// WriteWholeFile and its helper take the reason of a failure from errno.
bool RenameFile(std::u16string_view from, std::u16string_view to) {
    return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool GetFileStamp(std::u16string_view path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0)
        return false;
    stamp = StampOf(st);
    return true;
}

// Goes by the running executable, whatever path it was started from. Where that cannot be looked
// up, the default stamp is returned.
FileStamp ProgramStamp() {
    FileStamp stamp;
#if defined(__linux__)
    GetFileStamp(u"/proc/self/exe", stamp);
#endif
    return stamp;
}

// Tells whether the file's bytes equal the pieces joined together. The size is compared first, so
// most differing lengths cost no read; a file that cannot be opened or read counts as different.
bool FileHolds(std::u16string_view path, std::span<const std::string_view> Pieces) {
    uint64_t total = 0;
    for (std::string_view piece : Pieces)
        total += piece.size();
    File file;
    if (!file.Open(path, FileMode::OpenRead) || file.OpenedStamp().Size != total)
        return false;
    // One buffer per thread, kept between calls, so threads can compare at once without sharing
    // it.
    thread_local std::vector<char> buffer(64 * 1024);
    size_t piece = 0;
    size_t offset = 0; // into Pieces[piece]
    for (uint64_t compared = 0; compared < total;) {
        const int64_t n =
            file.Read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(buffer.size(), total - compared)));
        if (n <= 0)
            return false;
        for (size_t at = 0; at < static_cast<size_t>(n);) {
            // Moves past finished and empty pieces. It stops before the end of Pieces, because the
            // bytes read never exceed total and some are still to be compared. For "ab", "" and
            // "cd", two bytes are compared, both ended pieces are passed, then the last two are
            // compared.
            while (offset == Pieces[piece].size()) {
                ++piece;
                offset = 0;
            }
            const size_t length = std::min(static_cast<size_t>(n) - at, Pieces[piece].size() - offset);
            if (std::memcmp(buffer.data() + at, Pieces[piece].data() + offset, length) != 0)
                return false;
            at += length;
            offset += length;
        }
        compared += static_cast<uint64_t>(n);
    }
    // Grown since its size was read: not the same.
    char more = 0;
    return file.Read(&more, 1) == 0;
}

namespace {

// Lies in the folder of path, so the later rename stays within one file system. The process id
// tells processes apart and the counter tells calls within one apart, as in a.txt.tmp-812-0.
UnicodeString TemporaryNameBeside(std::u16string_view path) {
    static std::atomic<uint32_t> counter{0};
    return UnicodeString(path) + u".tmp-" + AnsiToUnicode(std::to_string(::getpid())) + u"-" +
           AnsiToUnicode(std::to_string(counter.fetch_add(1)));
}

enum class Unnamed { Written, Failed, NotHere };

// The file is written with no name in path's folder and named once it is whole. A free name costs
// the folder one change of its entries (the link) instead of two (the temporary name, then the
// rename): the workers writing thousands of files into one folder wait half as often for its lock.
// NotHere when the file system makes no unnamed files (or the name cannot be given; nothing is
// left behind then); Failed with Error set when the writing failed.
Unnamed WriteUnnamedThenName(std::u16string_view path, std::span<const std::string_view> Pieces, uint64_t total,
                             bool Durable, int& Error) {
#if defined(__linux__) && defined(O_TMPFILE)
    const AnsiString native = NativePath(path);
    const size_t slash = native.rfind('/');
    // The slash is kept so that a file directly under the root gives "/": out/a.txt gives out/,
    // and a bare a.txt gives the current folder.
    const AnsiString folder = slash == AnsiString::npos ? AnsiString(".") : native.substr(0, slash + 1);
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Whatever the reason, the caller goes on to the named temporary file, and its opening reports
    // an error such as a missing folder.
    if (fd < 0)
        return Unnamed::NotHere;
    File file;
    file.Adopt(fd);
    // A short count is a failure even after a partial success. The sync comes before the link, so
    // a durable file has its content on disk before it gets a name.
    if (file.Write(Pieces) != static_cast<int64_t>(total) || (Durable && !file.Sync())) {
        Error = file.LastError() != 0 ? file.LastError() : EIO;
        return Unnamed::Failed;
    }
    // Linking through this entry needs no special privilege, but AT_SYMLINK_FOLLOW is required to
    // reach the file behind it. It must happen before the close, since a file without a name is
    // gone once its last descriptor closes.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    UnicodeString named = UnicodeString(path);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, native.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        // linkat does not overwrite, so EEXIST means that the name is taken and not that linking
        // is impossible.
        if (errno != EEXIST)
            return Unnamed::NotHere;
        // An earlier file of that name is replaced at once, as by the rename of a named temporary.
        named = TemporaryNameBeside(path);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, NativePath(named).c_str(), AT_SYMLINK_FOLLOW) != 0)
            return Unnamed::NotHere;
    }
    // A full disk may show only when the data goes out, at the closing.
    if (!file.Close()) {
        Error = file.LastError();
        // The file has a name by now and would stay behind. That name is path itself if it was
        // free, otherwise the temporary one, and then the earlier file is untouched.
        RemoveFile(named);
        return Unnamed::Failed;
    }
    // The names differ only when path was taken; the rename then swaps the new content in.
    if (named != path && !RenameFile(named, path)) {
        Error = errno;
        RemoveFile(named);
        return Unnamed::Failed;
    }
    return Unnamed::Written;
#else
    (void)path, (void)Pieces, (void)total, (void)Durable, (void)Error;
    return Unnamed::NotHere;
#endif
}

} // namespace

// Returns 0 or an error number. The content is finished elsewhere before it takes the name, so a
// failed write does not leave half of it in place of an earlier file.
int WriteWholeFile(std::u16string_view path, std::span<const std::string_view> Pieces, bool Durable) {
    uint64_t total = 0;
    for (std::string_view piece : Pieces)
        total += piece.size();
    int error = 0;
    switch (WriteUnnamedThenName(path, Pieces, total, Durable, error)) {
    case Unnamed::Written:
        return 0;
    case Unnamed::Failed:
        return error;
    case Unnamed::NotHere:
        break;
    }
    const UnicodeString temporary = TemporaryNameBeside(path);
    File file;
    if (!file.Open(temporary, FileMode::CreateWrite))
        return file.LastError();
    if (file.Write(Pieces) != static_cast<int64_t>(total))
        error = file.LastError() != 0 ? file.LastError() : EIO;
    // A full disk may show only when the data goes out: at the sync or at the closing.
    if (error == 0 && Durable && !file.Sync())
        error = file.LastError();
    // Closes after an earlier error too, but keeps the first error, which is nearer to the cause.
    if (!file.Close() && error == 0)
        error = file.LastError();
    // Renamed only after the write, the sync and the close have succeeded; until then path still
    // holds its earlier content.
    if (error == 0 && !RenameFile(temporary, path))
        error = errno;
    if (error != 0)
        RemoveFile(temporary);
    return error;
}

int WriteWholeFile(std::u16string_view path, std::string_view content) {
    return WriteWholeFile(path, std::span(&content, 1), false);
}

// Device and inode together name a file, so two paths that reach the same one through links give
// equal identities.
bool GetFileIdentity(std::u16string_view path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0)
        return false;
    identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

// The part of the path that exists is resolved, and a tail that does not exist yet is allowed. If
// resolving fails, the path comes back unchanged.
UnicodeString CanonicalPath(std::u16string_view path) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::path(NativePath(path)), ec);
    if (ec)
        return UnicodeString(path);
    std::string text = canonical.string();
    // Drops trailing slashes so that one folder has one spelling; the length test keeps the root
    // "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return PathFromNative(text);
}

// A folder that cannot be opened is reported as not empty, so false does not prove that it has
// entries.
bool FolderIsEmpty(std::u16string_view dir) {
    DIR* d = ::opendir(NativePath(dir).c_str());
    if (!d)
        return false;
    bool empty = true;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    ::closedir(d);
    return empty;
}

// Lists one level, without "." and "..". File sizes are looked up only for names ending in
// SizesOf, since each costs a call. When the folder cannot be opened, entries is left empty.
bool ListDirectory(std::u16string_view dir, std::vector<DirEntry>& entries, std::u16string_view SizesOf) {
    entries.clear();
    const AnsiString native = NativePath(dir);
    const AnsiString sized = SizesOf.empty() ? AnsiString() : NativePath(SizesOf);
    DIR* d = ::opendir(native.c_str());
    if (!d)
        return false;
    // Entries are examined relative to the open folder, so no full paths are built. The descriptor
    // belongs to d and is closed with it.
    const int dfd = ::dirfd(d);
    std::vector<std::pair<AnsiString, DirEntry>> found;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        DirEntry entry;
        struct stat st {};
        // The kind the listing gives is enough for folders and files; links and file systems that
        // give no kind are looked at.
        if (e->d_type == DT_DIR || e->d_type == DT_REG) {
            entry.IsDirectory = e->d_type == DT_DIR;
            entry.IsRegular = e->d_type == DT_REG;
        } else if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.IsSymlink = S_ISLNK(st.st_mode);
            if (entry.IsSymlink) {
                struct stat target {};
                // Follows the link to learn what it leads to; a link that leads nowhere is neither
                // folder nor regular file.
                const bool reached = ::fstatat(dfd, e->d_name, &target, 0) == 0;
                entry.IsDirectory = reached && S_ISDIR(target.st_mode);
                entry.IsRegular = reached && S_ISREG(target.st_mode);
            } else {
                entry.IsDirectory = S_ISDIR(st.st_mode);
                entry.IsRegular = S_ISREG(st.st_mode);
            }
        }
        if (!sized.empty() && entry.IsRegular && std::string_view(e->d_name).ends_with(sized)) {
            struct stat target {};
            // Follows links, so a link to a file gets the size of its target.
            if (::fstatat(dfd, e->d_name, &target, 0) == 0)
                entry.Size = static_cast<uint64_t>(target.st_size);
        }
        found.emplace_back(e->d_name, std::move(entry));
    }
    ::closedir(d);
    // readdir gives no fixed order. Sorting by the bytes of the native names makes the result the
    // same from run to run.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.reserve(found.size());
    for (auto& [name, entry] : found) {
        entry.Name = PathFromNative(name);
        entries.push_back(std::move(entry));
    }
    return true;
}

} // namespace kestrin::platform
