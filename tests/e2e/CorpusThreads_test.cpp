// A few hundred corpus files through three workers at once, for the thread checker: the queue, the
// shared package chain, the pool and the posted messages are all exercised, and the counts must
// still equal the test's own count of the files' directive lines.

#include "TestSupport.h"
#include "e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin::test {
namespace {

TEST(CorpusThreads, ThreeWorkersOnAFewHundredFiles) {
    const Corpus& corpus = SharedCorpus();
    KESTRIN_REQUIRE_CORPUS(corpus);

    // The first files by path share packages, so the workers mount classes into the same chains.
    TempDir work;
    const fs::path subset = work.path() / "subset";
    const std::vector<fs::path> files = SmaliFiles(corpus.folder);
    const std::size_t taken = std::min<std::size_t>(files.size(), 300);
    for (std::size_t i = 0; i < taken; ++i) {
        const fs::path target = subset / fs::relative(files[i], corpus.folder);
        fs::create_directories(target.parent_path());
        fs::copy_file(files[i], target);
    }

    fs::create_directories(work.path() / "appdata");
    fs::create_directories(work.path() / "tmp");
    ScopedEnv appData("APPDATA", (work.path() / "appdata").c_str());
    ScopedEnv tmp("TMPDIR", (work.path() / "tmp").c_str());
    // A second run in the same analysis, as when the window opens the folder again: the model of the
    // first goes back to the pool and the workers of the second take their objects from it.
    InProcessRun run;
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        ASSERT_TRUE(run.Analyse(subset, 3, std::chrono::seconds(120)));
        EXPECT_EQ(run.run.ThreadCount(), 3);
        const std::vector<ErrorRecord> errors = run.Errors();
        for (const ErrorRecord& e : errors)
            ADD_FAILURE() << "error record " << e;
        EXPECT_EQ(run.Counts(), ExpectedCounts(subset, errors));
    }
}

} // namespace
} // namespace kestrin::test
