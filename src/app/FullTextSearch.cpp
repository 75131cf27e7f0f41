#include "app/FullTextSearch.h"

#include "app/Navigation.h"
#include "app/unitFileEnumator.h"
#include "foundation/unitClassIDDef.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrin {

namespace {

// A package's subpackages, each with all below it, then its classes, each by name: the class tree's
// order, which unlike the model's does not depend on which worker finished first.
void CollectClasses(TDoubleDirLinkListItem* Package, std::vector<TSmaliClass*>& Classes) {
    std::vector<TSmaliBase*> packages;
    std::vector<TSmaliBase*> classes;
    for (TDoubleDirLinkListItem* c = Package->First(); c; c = c->Next())
        if (c->ClassID() == ClassIDs::TSmaliPackage)
            packages.push_back(static_cast<TSmaliBase*>(c));
        else if (c->ClassID() == ClassIDs::TSmaliClass)
            classes.push_back(static_cast<TSmaliBase*>(c));
    const auto byName = [](const TSmaliBase* a, const TSmaliBase* b) {
        return a->Caption() < b->Caption();
    };
    std::stable_sort(packages.begin(), packages.end(), byName);
    std::stable_sort(classes.begin(), classes.end(), byName);
    for (TSmaliBase* package : packages)
        CollectClasses(package, Classes);
    for (TSmaliBase* cls : classes)
        Classes.push_back(static_cast<TSmaliClass*>(cls));
}

} // namespace

std::vector<TSmaliClass*> ClassesOf(TSmaliRoot& Root) {
    // A saved analysis read a part at a time is read whole first.
    Root.ReadAllParts();
    std::vector<TSmaliClass*> classes;
    if (TSmaliSource* source = Root.Source())
        CollectClasses(source, classes);
    return classes;
}

namespace {

// A class's pseudo-source as it is searched: UTF-8 lines joined by '\n'.
std::string PrintedText(TSmaliClass& Class, TSmaliRoot* Root, const CodeView& View) {
    if (!Root)
        return {};
    std::string text;
    const TCodeDocument document = ClassSourceDocument(*Root, Class, View);
    for (size_t i = 0; i < document.Lines.size(); ++i) {
        if (i != 0)
            text += '\n';
        text += platform::UnicodeToAnsi(document.Lines[i].Text);
    }
    return text;
}

} // namespace

bool SearchUnits(const std::vector<SearchUnit>& Units, const TextMatcher& Matcher, TSmaliRoot* Root,
                 const CodeView& View, int Threads, const std::atomic<bool>& Stop,
                 const std::function<bool(const SearchUnit& Unit, std::vector<FoundLine>& Lines)>& Found,
                 std::vector<std::string>* Printed) {
    if (Printed)
        Printed->assign(Units.size(), {});
    std::mutex lock;
    std::condition_variable done;
    size_t awaited = 0; // the unit the hand-over waits for, under lock
    // A unit's hits once it is searched; handed over in order, then dropped.
    std::vector<std::optional<std::vector<FoundLine>>> results(Units.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> ended{false}; // the caller needs no more
    std::atomic<bool> complete{true};

    const auto work = [&] {
        std::string buffer; // kept from smali file to smali file
        for (size_t i = next++; i < Units.size() && !Stop.load() && !ended.load(); i = next++) {
            std::string printed;
            std::string_view text;
            if (Units[i].Text) {
                text = *Units[i].Text;
            } else if (Units[i].Class) {
                printed = PrintedText(*Units[i].Class, Root, View);
                text = printed;
            } else if (size_t length = 0; platform::ReadWholeFile(Units[i].SmaliFile, buffer, length)) {
                text = std::string_view(buffer.data(), length);
            }
            std::vector<FoundLine> lines;
            const bool whole = Matcher.ForEachHit(text, [&](const LineHit& hit) {
                lines.push_back(FoundLine{hit.Line, AnsiString(hit.Text), hit.MatchStart, hit.MatchLength});
                return !Stop.load();
            });
            if (!whole)
                complete.store(false);
            bool waitedFor = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                results[i] = std::move(lines);
                if (Printed && Units[i].Class && !Units[i].Text)
                    (*Printed)[i] = std::move(printed);
                waitedFor = i == awaited;
            }
            // Only the unit waited for wakes the hand-over; the others are taken in passing.
            if (waitedFor)
                done.notify_one();
        }
    };
    // The searching is the workers'; this thread hands the hits over in order.
    std::vector<std::thread> workers;
    for (int t = 0; t < std::max(Threads, 1); ++t)
        workers.emplace_back(work);
    bool finished = true;
    for (size_t i = 0; i < Units.size() && finished; ++i) {
        if (Stop.load()) {
            finished = false;
            break;
        }
        std::vector<FoundLine> lines;
        {
            std::unique_lock<std::mutex> guard(lock);
            awaited = i;
            // Stop is a flag, not a signal: it is looked at now and then.
            while (!results[i] && !Stop.load())
                done.wait_for(guard, std::chrono::milliseconds(20));
            if (!results[i]) {
                finished = false;
                break;
            }
            lines = std::move(*results[i]);
            results[i].reset();
        }
        if (!lines.empty() && !Found(Units[i], lines))
            finished = false;
    }
    ended.store(true);
    for (std::thread& worker : workers)
        worker.join();
    return finished && complete.load();
}

} // namespace kestrin
