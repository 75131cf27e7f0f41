/*
 * Drives an analysis on the calling thread: Run opens the folder, then passes queued messages to
 * run_ until RunFinished sets finished_. Between messages it checks the interrupt flag and, while
 * the timer is on, sends a tick about once a second. Status lines and the progress bar share
 * standard error, so barShown_ records whether a bar must be wiped before other text is written.
 */
#include "cli/CliRun.h"

#include "foundation/Format.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace kestrin::cli {

namespace {

// The handler does nothing but set this flag, as little else is allowed inside a signal handler.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

void Write(std::FILE* stream, std::u16string_view line) {
    const AnsiString text = platform::UnicodeToAnsi(line);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
}

} // namespace

void PrintOut(std::u16string_view Line) {
    Write(stdout, Line);
}
void PrintErr(std::u16string_view Line) {
    Write(stderr, Line);
}

void CliRun::CatchInterrupt() {
    std::signal(SIGINT, OnInterrupt);
}

CliRun::CliRun(bool LoadSaved, bool Verbose) : loadSaved_(LoadSaved), verbose_(Verbose) {}

bool CliRun::AskLoadSaved(std::u16string_view, std::u16string_view) {
    return loadSaved_;
}

void CliRun::ClearBar() {
    if (barShown_) {
        std::fputs("\r\x1b[K", stderr);
        barShown_ = false;
    }
}

void CliRun::SetStatusText(std::u16string_view Text) {
    if (!verbose_)
        return;
    ClearBar();
    PrintErr(Text);
}

void CliRun::ShowProgress(const UnicodeString* Text, int Total, int Done) {
    if (Text)
        progressText_ = *Text;
    // A zero total would divide by zero below, and the escape sequences belong on a terminal, not
    // in a redirected file.
    if (!verbose_ || Total == 0 || !::isatty(STDERR_FILENO))
        return;
    constexpr int width = 30;
    // Multiplied in 64 bits to avoid overflow; 50 of 200 gives 7 filled cells and 23 dots.
    const int filled = static_cast<int>(static_cast<int64_t>(Done) * width / Total);
    UnicodeString bar = u"\r[" + UnicodeString(static_cast<size_t>(filled), u'#') +
                        UnicodeString(static_cast<size_t>(width - filled), u'.') + u"] " +
                        Format(u"%d/%d %s", {Done, Total, progressText_});
    const AnsiString text = platform::UnicodeToAnsi(bar);
    std::fputs("\r\x1b[K", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    barShown_ = true;
}

bool CliRun::Run(std::u16string_view Folder, int Threads) {
    if (Threads > 0)
        run_.SetThreadCount(Threads);
    // Cleared before opening, so a finish reported during the open is not lost.
    finished_ = false;
    if (!run_.OpenApkDir(Folder))
        return false;
    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now() + std::chrono::seconds(1);
    while (!finished_) {
        if (g_interrupted) {
            run_.Stop();
            platform::PostedMessage late;
            // Messages still queued after the stop are handled here, so none are left over for a
            // later Run.
            while (queue_.Peek(late))
                run_.HandleMessage(late.Msg, late.WParam, late.LParam);
            ClearBar();
            return false;
        }
        platform::PostedMessage message;
        // The timeout bounds how long an idle queue can delay the interrupt and timer checks.
        if (queue_.Wait(message, std::chrono::milliseconds(100)))
            run_.HandleMessage(message.Msg, message.WParam, message.LParam);
        if (timer_ && Clock::now() >= nextTick) {
            run_.HandleMessage(WM_TIMER, 1, 0);
            // Counted from now, so a slow handler is not followed by a burst of missed ticks.
            nextTick = Clock::now() + std::chrono::seconds(1);
        }
    }
    ClearBar();
    return true;
}

} // namespace kestrin::cli
