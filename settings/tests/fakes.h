/*
 * Test doubles that record what the task controller asks of its surroundings, so a test can drive
 * the controller and then inspect the calls. FakeRows keeps the list view as a vector of Row
 * values and logs which rows got new texts and how often the selection changed. FakeHost replays
 * queued password answers and, when readsOffThread is set, collects update reads instead of
 * performing them. FakeLink turns each service request into one text line and answers running-mark
 * queries from runningTasks only while running is true. Tests set the public fields before a call
 * and read them afterwards.
 */
#pragma once
// Stand-ins for the window, the user and the task service around the task controller.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "settings/taskcontroller.h"

namespace zvtest {

// Builds a path inside ZV_TEST_WORK_DIR, a macro supplied by the build, using the platform's
// separator; the name is appended unchanged, so a name that holds separators lands in a subfolder.
inline std::string WorkFile(const std::string& name) {
#ifdef _WIN32
    return std::string(ZV_TEST_WORK_DIR) + "\\" + name;
#else
    return std::string(ZV_TEST_WORK_DIR) + "/" + name;
#endif
}

// The system's file access, counting the whole-file reads.
class CountedReads : public zv::FileAccess {
public:
    // Incremented once per ReadFileBytes call, whether or not the base read returns a value.
    int reads = 0;
    std::optional<std::string> ReadFileBytes(const std::string& path) override {
        ++reads;
        return zv::FileAccess::ReadFileBytes(path);
    }
};

// Writes that never succeed, as on a full disk.
class FailingWrites : public zv::FileAccess {
public:
    // Ignores both arguments and reports failure at once, so the staged file receives no bytes
    // through this override.
    bool Write(zv::StagedFile&, std::string_view) override { return false; }
};

// An in-memory list view in which each index is a position in rows. Every accessor goes through
// at(), so a stale index throws std::out_of_range instead of reading past the end.
class FakeRows : public zv::TaskListRows {
public:
    struct Row {
        std::string caption;
        std::array<std::string, 5> subItems;
        int image = -1;
        bool selected = false;
        // Stored by SetNth and returned by Nth; the fake gives it no further meaning.
        int nth = 0;
    };
    std::vector<Row> rows;
    // -1 means that no row has focus; SetFocused stores any index without checking it.
    int focused = -1;
    int selectionChanges = 0;
    std::vector<std::string> written; // the captions of the rows whose texts were set, in order

    int Count() const override { return static_cast<int>(rows.size()); }
    std::string Caption(int i) const override { return rows.at(i).caption; }
    void SetCaption(int i, const std::string& c) override { rows.at(i).caption = c; }
    int Nth(int i) const override { return rows.at(i).nth; }
    void SetNth(int i, int nth) override { rows.at(i).nth = nth; }
    std::string SubItem(int i, int column) const override { return rows.at(i).subItems.at(column); }
    // Logs the caption the row has at the time of the write, so a test can check which rows were
    // refreshed and in what order; a later SetCaption does not change the log.
    void SetSubItems(int i, const std::array<std::string, 5>& t) override {
        rows.at(i).subItems = t;
        written.push_back(rows.at(i).caption);
    }
    void SetImage(int i, int image) override { rows.at(i).image = image; }
    // A new row always goes at the end, with all five sub-items set to N/A, image -1 and
    // unselected; the returned index is therefore Count() - 1.
    int Append(const std::string& c) override {
        rows.push_back({c, {"N/A", "N/A", "N/A", "N/A", "N/A"}});
        return Count() - 1;
    }
    // Unlike the accessors, this erases by position with no bounds check; every later row moves
    // down one index.
    void Delete(int i) override { rows.erase(rows.begin() + i); }
    void Clear() override { rows.clear(); }
    bool Selected(int i) const override { return rows.at(i).selected; }
    void SetSelected(int i, bool s) override { rows.at(i).selected = s; }
    int Focused() const override { return focused; }
    void SetFocused(int i) override { focused = i; }
    // Only counts the notifications. The selection flags themselves change through SetSelected or
    // Select.
    void SelectionChanged() override { ++selectionChanges; }

    // Test helper that rewrites the flag on every row, so rows that are not named become
    // unselected and rows with the same caption are selected together. It does not count as a
    // SelectionChanged call.
    void Select(const std::vector<std::string>& names) {
        for (auto& r : rows)
            r.selected = std::find(names.begin(), names.end(), r.caption) != names.end();
    }
    // A snapshot of the captions in row order, for comparison with an expected vector.
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.caption);
        return out;
    }
};

class FakeHost : public zv::TaskControllerHost {
public:
    struct Shown {
        std::string text, title;
    };
    // Every Show call in order; the icon is not kept.
    std::vector<Shown> shown;
    std::deque<std::optional<std::string>> passwords; // answers of the prompt, in order
    std::vector<std::string> prompts;
    bool autoRefresh = true;
    int selfUpdates = 0;

    void Show(const std::string& text, const std::string& title, zv::PromptIcon) override {
        shown.push_back({text, title});
    }
    // Every yes/no question is answered No, and neither text is recorded.
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    // Logs the description first, then pops the next scripted answer. Once the queue is empty,
    // each further prompt gets nullopt, the same result as a queued nullopt.
    std::optional<std::string> AskPassword(const std::string& description) override {
        prompts.push_back(description);
        if (passwords.empty())
            return std::nullopt;
        auto answer = passwords.front();
        passwords.pop_front();
        return answer;
    }
    bool AutoRefresh() override { return autoRefresh; }
    // Only counts the posts. No message is delivered, so the test must itself call whatever the
    // post would have triggered.
    void PostUpdateToSelf() override { ++selfUpdates; }
    // With readsOffThread the reads asked for are recorded, for the test to make and hand back:
    // those of the file, and those of the running marks alone.
    bool readsOffThread = false;
    std::vector<std::string> updateReads;
    std::vector<zv::UpdateReadRequest> marksReads;
    // Returns readsOffThread. When it is false, nothing is recorded and the caller learns that the
    // read was not started here. When it is true, marks-only requests are kept whole in marksReads
    // and the others go to updateReads by file name only.
    bool StartUpdateRead(const zv::UpdateReadRequest& request) override {
        if (readsOffThread && request.MarksOnly)
            marksReads.push_back(request);
        else if (readsOffThread)
            updateReads.push_back(request.FileName);
        return readsOffThread;
    }
};

class FakeLink : public zv::IServiceLink {
public:
    // Controls the whole fake: while it is false, StartService and EndTask return false,
    // RunningTaskNames returns an empty set and RunningAmong returns nullopt.
    bool running = false;
    std::set<std::string> runningTasks;
    // One text line per request, in call order; for example RunTask("Backup") adds "run Backup".
    std::vector<std::string> requests;

    bool ServiceRunning() override { return running; }
    // Both arguments are ignored, and the request is logged even when the call reports failure.
    bool StartService(unsigned, bool) override {
        requests.push_back("start");
        return running;
    }
    void TaskListChanged() override { requests.push_back("update"); }
    void RunTask(const std::string& n) override { requests.push_back("run " + n); }
    void KillTask(const std::string& n) override { requests.push_back("kill " + n); }
    void StopProcessing() override { requests.push_back("stop processing"); }
    void StartProcessing() override { requests.push_back("start processing"); }
    void QueryOnline() override { requests.push_back("query online"); }
    void RequestRegistration() override { requests.push_back("register"); }
    void RemoteUpdate(int, const std::string& l) override { requests.push_back("remote update " + l); }
    int everyMarkReads = 0;              // reads of every running mark
    std::vector<std::string> marksLooked; // marks looked at by name
    // Counted even while not running, so a test can tell a read of every mark apart from lookups
    // by name.
    std::set<std::string> RunningTaskNames() override {
        ++everyMarkReads;
        return running ? runningTasks : std::set<std::string>{};
    }
    // Each name asked about is logged, duplicates included. For example, names {A, B} with
    // runningTasks {B} logs A and B and returns {B}.
    std::optional<std::set<std::string>> RunningAmong(const std::vector<std::string>& names) override {
        if (!running)
            return std::nullopt;
        std::set<std::string> marked;
        for (const std::string& name : names) {
            marksLooked.push_back(name);
            if (runningTasks.count(name))
                marked.insert(name);
        }
        return marked;
    }
    // Logged whether or not it succeeds; the result only mirrors running.
    bool EndTask(const std::string& n) override {
        requests.push_back("end " + n);
        return running;
    }
    // Counts exact whole-line matches, so "run Backup" is not counted for "run Backup2".
    int Count(const std::string& r) const { return static_cast<int>(std::count(requests.begin(), requests.end(), r)); }
};

} // namespace zvtest
