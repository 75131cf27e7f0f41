#pragma once
// What the analysis-run tests share: a small application folder, an observer that records what a
// front end is shown, and a fixture that drives runs the way a front end does.

#include "TestSupport.h"

#include "app/AnalysisRun.h"
#include "app/Navigation.h"
#include "foundation/unitClassIDDef.h"
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrin::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string A(std::u16string_view text) {
    return platform::UnicodeToAnsi(text);
}

inline void Write(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Three classes with four methods and three fields, and a file that is no smali file.
inline void MakeApp(const fs::path& folder) {
    Write(folder / "smali/com/a/Base.smali", R"(.class public Lcom/a/Base;
.super Ljava/lang/Object;
.source "Base.java"

.field protected count:I

.method public constructor <init>()V
    .locals 0
.end method
)");
    Write(folder / "smali/com/a/Child.smali", R"(.class public final Lcom/a/Child;
.super Lcom/a/Base;
.implements Ljava/lang/Runnable;

.field private static final TAG:Ljava/lang/String; = "child"
.field private name:Ljava/lang/String;

.method public constructor <init>()V
    .locals 0
.end method

.method public run()V
    .locals 1
.end method
)");
    Write(folder / "smali/Top.smali", R"(.class LTop;
.super Ljava/lang/Object;

.method static main([Ljava/lang/String;)V
    .locals 0
.end method
)");
    Write(folder / "apktool.yml", "version: 2.9.3\n");
}

inline const std::vector<std::string> kCleanOutput = {"没有错误发生", "  读取的类数量: 3 方法数量: 4 字段数量: 3"};

// Everything the model holds, element by element in model order: each element's kind, full name
// and description, where each of its references leads and which references lead to it; each
// call's and field use's target; each class's pseudo-source.
inline std::vector<std::string> ModelText(TSmaliRoot& root) {
    std::vector<std::string> text;
    const auto target = [](const TSmaliReference* ref) {
        return ref ? std::string(ref->GetObjPath()) + (ref->SmaliObj() ? " (resolved)" : " (open)") : std::string("-");
    };
    TSmaliSource* source = root.Source();
    int depth = 0;
    for (TDoubleDirLinkListItem* item = source->First(); item; item = item->NextInSubtree(source, depth)) {
        const std::string indent(static_cast<size_t>(depth) * 2, ' ');
        TSmaliBase* element = TSmaliBase::AsSmali(item);
        if (!element)
            continue;
        text.push_back(indent + element->GetKindName() + " " + std::string(element->FullName()));
        TextLines lines;
        element->Output(lines);
        for (const UnicodeString& line : lines.Texts())
            text.push_back(indent + "| " + A(line));
        for (const TSmaliReference* ref : element->RefsToMe())
            text.push_back(indent + "<- " + std::to_string(ref->RefType()) + " " +
                           std::string(ref->SmaliRefHolder()->FullName()));
        if (auto* method = dynamic_cast<TSmaliMethod*>(element)) {
            text.push_back(indent + "returns " + target(method->ReturnTypeRef()));
            for (const TSmaliParamInfo& param : method->Params())
                text.push_back(indent + "param " + target(param.ParamType()));
            for (const TSmaliInvokeInfo& invoke : method->MethodCodes())
                text.push_back(indent + "calls " + target(invoke.MethodRef()));
            for (const TSmaliFieldAccessInfo& access : method->FieldAccesses()) {
                const TSmaliFieldAccessInfo* use = &access;
                text.push_back(indent + (use->Writes() ? "writes " : "reads ") + target(use->FieldRef()));
            }
        }
        if (auto* field = dynamic_cast<TSmaliField*>(element))
            text.push_back(indent + "type " + target(field->FieldTypeRef()));
        if (auto* cls = dynamic_cast<TSmaliClass*>(element)) {
            text.push_back(indent + "super " + target(cls->SuperClassRef()));
            TextLines described;
            DescribeClass(root, *cls, described);
            for (const UnicodeString& line : described.Texts())
                text.push_back(indent + "> " + A(line));
        }
    }
    return text;
}

class Observer : public AnalysisObserver {
public:
    bool answer = true;
    std::vector<std::pair<std::string, std::string>> questions;
    std::vector<std::string> progressTexts;
    bool timerRunning = false;
    int finished = 0;
    // The questions and model releases in order; a release notes whether the model it announces
    // still held its class com.a.Base.
    std::vector<std::string> events;
    const AnalysisRun* run = nullptr;

    bool AskLoadSaved(std::u16string_view Text, std::u16string_view Caption) override {
        questions.emplace_back(A(Text), A(Caption));
        events.push_back("ask");
        return answer;
    }
    void ModelReleasing() override {
        events.push_back(run && run->Root()->FindSmaliClass("com.a.Base") ? "release full" : "release empty");
    }
    void ShowProgress(const UnicodeString* Text, int, int) override {
        if (Text)
            progressTexts.push_back(A(*Text));
    }
    void SetStatusText(std::u16string_view) override {}
    void StartTimer() override { timerRunning = true; }
    void StopTimer() override { timerRunning = false; }
    void RunFinished() override { ++finished; }
};

// The threads of this process, as the kernel lists them.
inline size_t ThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class AnalysisRunTest : public testing::Test {
protected:
    AnalysisRunTest() {
        run_.SetThreadCount(3);
        observer_.run = &run_;
    }
    ~AnalysisRunTest() override {
        // Whatever a test left in the queue belongs to the run: error records are freed by it.
        platform::PostedMessage m;
        while (queue_.Peek(m))
            run_.HandleMessage(m.Msg, m.WParam, m.LParam);
    }

    // Hands the run its messages until it reports the end; false when that does not come in time.
    bool Finish() {
        const int before = observer_.finished;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (observer_.finished == before) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            platform::PostedMessage m;
            if (queue_.Wait(m, 100ms))
                run_.HandleMessage(m.Msg, m.WParam, m.LParam);
        }
        return true;
    }
    bool Analyse(const fs::path& folder) {
        return run_.OpenApkDir(platform::AnsiToUnicode(folder.string())) && Finish();
    }

    std::vector<std::string> Output() const {
        std::vector<std::string> lines;
        for (const UnicodeString& line : run_.OutputLines())
            lines.push_back(A(line));
        return lines;
    }
    fs::path SavedFile(const std::string& name) const { return dir_.path() / "appdata" / "Kestrin" / name; }
    // The name a folder's analysis and translated files are kept under.
    static std::string Key(const fs::path& folder) {
        return A(AnalysisRun::AnalysisKeyOf(platform::AnsiToUnicode(folder.string())));
    }

    TempDir dir_;
    ScopedEnv appData_{"APPDATA", (dir_.path() / "appdata").c_str()};
    ScopedEnv tmpDir_{"TMPDIR", (dir_.path() / "tmp").c_str()};
    platform::MessageQueue queue_;
    Observer observer_;
    AnalysisRun run_{&queue_, &observer_};
};

} // namespace kestrin::test
