#pragma once
// Drives one analysis run from the command line: the posted messages go to a queue this thread
// waits on, the one-second progress timer is the wait's timeout, and Ctrl+C stops the run cleanly.

#include "app/AnalysisRun.h"

#include <chrono>

namespace kestrin::cli {

class CliRun : public AnalysisObserver {
public:
    // Verbose runs write their status texts and, on a terminal, a progress bar to standard error.
    CliRun(bool LoadSaved, bool Verbose);

    // Runs the analysis of Folder to its end; false when it was interrupted.
    bool Run(std::u16string_view Folder, int Threads);
    AnalysisRun& Analysis() { return run_; }

    bool AskLoadSaved(std::u16string_view Text, std::u16string_view Caption) override;
    void ShowProgress(const UnicodeString* Text, int Total, int Done) override;
    void SetStatusText(std::u16string_view Text) override;
    void StartTimer() override { timer_ = true; }
    void StopTimer() override { timer_ = false; }
    void RunFinished() override { finished_ = true; }

    // Installs the Ctrl+C handler that makes a running Run stop.
    static void CatchInterrupt();

private:
    void ClearBar();

    bool loadSaved_;
    bool verbose_;
    bool barShown_ = false;
    bool timer_ = false;
    bool finished_ = false;
    UnicodeString progressText_;
    platform::MessageQueue queue_;
    AnalysisRun run_{&queue_, this};
};

// Lines written to standard output / error, converted to UTF-8.
void PrintOut(std::u16string_view Line);
void PrintErr(std::u16string_view Line);

} // namespace kestrin::cli
