// The same answer on every run: two whole runs of one folder, with one worker and with three, and
// the same temporary folder (the saved analysis names it), write the same saved analysis and the
// same translated files byte for byte, and follow, search, grep and export print the same.

#include "TestSupport.h"
#include "e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kestrin::test {
namespace {

// Every file below a folder by its path relative to it, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
    return files;
}

struct RunResult {
    std::map<std::string, std::string> saved;      // the application-data folder after the run
    std::map<std::string, std::string> translated; // the temporary folder after the run
    std::map<std::string, std::string> exported;
    std::vector<std::string> printed; // each query's exit code and output
};

// One whole run with the given number of workers, then the queries and an export on what it saved.
RunResult Run(const fs::path& folder, int threads, const fs::path& work,
              const std::vector<std::vector<std::string>>& queries) {
    RunResult result;
    const fs::path appData = work / ("appdata-" + std::to_string(threads));
    const fs::path tmp = work / "tmp";
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    fs::create_directories(appData);
    const std::vector<std::pair<std::string, std::string>> env = {{"APPDATA", appData.string()},
                                                                  {"TMPDIR", tmp.string()}};
    const fs::path scratch = work / "scratch";
    fs::create_directories(scratch);
    const ProcessResult analyzed = RunProcess(
        {KESTRIN_CLI, "analyze", folder.string(), "--threads", std::to_string(threads), "--save"}, env, scratch);
    EXPECT_EQ(analyzed.exitCode, 0) << analyzed.err;
    result.saved = FilesBelow(appData);
    result.translated = FilesBelow(tmp);
    for (const std::vector<std::string>& query : queries) {
        std::vector<std::string> args = {KESTRIN_CLI};
        args.insert(args.end(), query.begin(), query.end());
        const ProcessResult r = RunProcess(args, env, scratch);
        result.printed.push_back(std::to_string(r.exitCode) + "\n" + r.out);
    }
    const fs::path out = work / ("export-" + std::to_string(threads));
    const ProcessResult exported = RunProcess({KESTRIN_CLI, "export", folder.string(), out.string()}, env, scratch);
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    result.exported = FilesBelow(out);
    return result;
}

// The first file that differs between two runs' folders, or "" when they are the same.
std::string FirstDifference(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end())
            return name + " (only in the first run)";
        if (other->second != bytes)
            return name;
    }
    for (const auto& [name, bytes] : b)
        if (!a.count(name))
            return name + " (only in the second run)";
    return {};
}

void ExpectTheSameRuns(const fs::path& folder, const std::vector<std::vector<std::string>>& queries) {
    TempDir work;
    const RunResult one = Run(folder, 1, work.path(), queries);
    const RunResult three = Run(folder, 3, work.path(), queries);
    ASSERT_FALSE(one.saved.empty());
    ASSERT_FALSE(one.translated.empty());
    ASSERT_FALSE(one.exported.empty());
    EXPECT_EQ(FirstDifference(one.saved, three.saved), "") << "the saved analyses differ";
    EXPECT_EQ(FirstDifference(one.translated, three.translated), "") << "the translated files differ";
    EXPECT_EQ(FirstDifference(one.exported, three.exported), "") << "the exports differ";
    ASSERT_EQ(one.printed.size(), three.printed.size());
    for (size_t q = 0; q < queries.size(); ++q) {
        SCOPED_TRACE(queries[q][0] + " " + (queries[q].size() > 2 ? queries[q][2] : std::string()));
        // Every query finds something: an empty answer would be the same on both runs too.
        EXPECT_TRUE(one.printed[q].starts_with("0\n")) << one.printed[q];
        EXPECT_GT(one.printed[q].size(), 3u);
        EXPECT_TRUE(one.printed[q] == three.printed[q]) << "one worker:\n"
                                                        << one.printed[q].substr(0, 2000) << "\nthree workers:\n"
                                                        << three.printed[q].substr(0, 2000);
    }
}

TEST(Repeatable, TheSampleGivesTheSameAnswerWithOneWorkerAndWithThree) {
    TempDir copy;
    const fs::path sample = copy.path() / "demo-app";
    fs::copy(fs::path(KESTRIN_SOURCE_DIR) / "samples" / "demo-app", sample, fs::copy_options::recursive);
    const std::string dir = sample.string();
    ExpectTheSameRuns(sample, {
                                  {"follow", dir, "com.kestrin.demo.model.Shape", "--inherit"},
                                  {"follow", dir, "com.kestrin.demo.model.Item", "--type"},
                                  {"follow", dir, "com.kestrin.demo.model.Item.add", "--invoke"},
                                  {"search", dir, "com.kestrin.demo.model.Item", "--kind", "class"},
                                  {"grep", dir, "count", "--in", "both"},
                              });
}

TEST(Repeatable, TheCorpusGivesTheSameAnswerWithOneWorkerAndWithThree) {
    const Corpus& corpus = SharedCorpus();
    KESTRIN_REQUIRE_CORPUS(corpus);
    const std::string dir = corpus.folder.string();
    ExpectTheSameRuns(corpus.folder,
                      {
                          {"follow", dir, "kotlin.jvm.internal.Intrinsics.checkNotNullParameter", "--invoke"},
                          {"follow", dir, "kotlin.jvm.internal.Lambda", "--inherit"},
                          {"follow", dir, "kotlin.jvm.functions.Function1", "--type"},
                          {"follow", dir, "androidx.collection.SimpleArrayMap.mSize", "--field"},
                          {"search", dir, "java.lang.String", "--kind", "result"},
                          {"grep", dir, "getString", "--in", "both"},
                      });
}

} // namespace
} // namespace kestrin::test
