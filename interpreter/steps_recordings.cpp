// Recording playback steps: RECORDEX plays a recording file through the journal library under
// the cross-process playback lock, and waits for its end when asked; RECORD plays a recording
// of the older format through the OLE journal control.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/fileio.h"
#include "base/textconv.h"
#include "interpreter/interpreter.h"
#include "interpreter/systemlinks.h"
#include "interpreter/systemsteps.h"
#include "taskmodel/recordingfile.h"

namespace zv {
namespace {

constexpr const char* EngineHint =
    "  Please ensure that ZVRJ.DLL is in your System directory or the Zentrova program directory.";
constexpr uint32_t LockSliceMs = 250;
// Another playback may hold the lock this long before a step gives up.
constexpr uint32_t LockLimitMs = 5 * 60 * 1000;
constexpr uint32_t DoneSliceMs = 2000;
// A playback runs as long as its recording plus this margin before it counts as stuck.
constexpr uint32_t PlaybackMarginMs = 30 * 1000;

int Critical(ZVTaskInterpreter& run, const std::string& text) {
    run.ReportStep(run.AtStep("Critical Error") + " " + text, 90, 0);
    run.SetStatusText(text, stError);
    return rsFailed;
}

int FileNotFound(ZVTaskInterpreter& run, const std::string& file) {
    return Critical(run, "Zentrova Recording file: '" + file + "' not found.");
}

// How one playback went, as far as the step needs to know.
enum class PlayStage { Waiting, Started, Done, Stopped, LockTimedOut, NoEngine, NotInitialized, NotStarted, Stuck };

// What the playback thread and the step share.
struct PlaybackState {
    std::mutex Lock;
    std::condition_variable Changed;
    PlayStage Stage = PlayStage::Waiting;
    bool StopAsked = false;

    void Set(PlayStage stage) {
        {
            std::lock_guard<std::mutex> hold(Lock);
            Stage = stage;
        }
        Changed.notify_all();
    }
    bool Stopping() {
        std::lock_guard<std::mutex> hold(Lock);
        return StopAsked;
    }
};

// One playback from lock to release, on one thread (the lock belongs to the thread that took
// it): the lock, the binding, the start, then the wait for the end within the limit.
void PlayOnThisThread(RecordingLink& link, const std::string& file, uint32_t limitMs, PlaybackState& state) {
    std::unique_ptr<PlaybackLock> lock;
    const auto lockUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockLimitMs);
    while (!lock) {
        if (state.Stopping())
            return state.Set(PlayStage::Stopped);
        if (std::chrono::steady_clock::now() >= lockUntil)
            return state.Set(PlayStage::LockTimedOut);
        lock = link.TakePlaybackLock(LockSliceMs);
    }
    std::unique_ptr<JournalPlayback> journal = link.NewJournal();
    if (!journal)
        return state.Set(PlayStage::NoEngine);
    if (!journal->Initialize())
        return state.Set(PlayStage::NotInitialized);
    if (!journal->Start(file))
        return state.Set(PlayStage::NotStarted);
    state.Set(PlayStage::Started);
    // Measured on the clock: a wait may come back before its slice is over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (journal->WaitDone(DoneSliceMs))
            return state.Set(PlayStage::Done);
        if (state.Stopping())
            return state.Set(PlayStage::Stopped); // the binding cuts the playback off
        if (std::chrono::steady_clock::now() >= until)
            return state.Set(PlayStage::Stuck);
    }
}

int DoRecordEx(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    std::string file = run.NextParam(rest);
    const bool wait = StrToIntOpt(run.NextParam(rest)).value_or(0) != 0;
    file = run.ExpandParam(file);
    const std::string path = run.ResolvePath(file);
    if (!FileExists(path))
        return FileNotFound(run, file);
    // A recording that cannot be read as one is not played at all.
    uint32_t durationMs = 0;
    if (auto bytes = ReadFileBytes(path)) {
        const RecordingFile recording = ParseRecordingFile(*bytes);
        if (!recording.Valid)
            return Critical(run, "Zentrova Recording file: '" + file + "' is not a recording.");
        durationMs = recording.DurationMs();
    }
    const uint32_t limitMs = durationMs + PlaybackMarginMs;

    // The playback runs on a thread of its own, which holds the lock and the binding for as
    // long as the playback lasts; without the wait flag the step goes on once it has started.
    auto state = std::make_shared<PlaybackState>();
    RecordingLink& link = CurrentLink<RecordingLink>();
    std::thread player([&link, path, limitMs, state] { PlayOnThisThread(link, path, limitMs, *state); });
    PlayStage stage = PlayStage::Waiting;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(state->Lock);
            state->Changed.wait_for(hold, std::chrono::milliseconds(100), [&] {
                return state->Stage != PlayStage::Waiting && (state->Stage != PlayStage::Started || !wait);
            });
            stage = state->Stage;
            if (run.IsTerminated())
                state->StopAsked = true;
        }
        // Asked to end meanwhile, the player gives up its wait within a slice.
        if (stage != PlayStage::Waiting && (stage != PlayStage::Started || !wait))
            break;
    }
    if (stage == PlayStage::Started && !wait)
        player.detach(); // it ends with the playback, within the limit
    else
        player.join();

    switch (stage) {
    case PlayStage::Started:
    case PlayStage::Done: return rsGoOn;
    case PlayStage::Stopped: return rsStopped;
    case PlayStage::LockTimedOut:
        return Critical(run, "Another recording was still playing after " + IntToStr(LockLimitMs / 60000) +
                                 " minutes; '" + file + "' was not played.");
    case PlayStage::NoEngine:
        return Critical(run, std::string("The Zentrova Mouse Recorder Engine could not be created.") + EngineHint);
    case PlayStage::NotInitialized:
        return Critical(run, std::string("The Zentrova Mouse Recorder Engine could not be initialized.") + EngineHint);
    case PlayStage::NotStarted:
        return Critical(run, "The Zentrova Mouse Recorder Engine did not play '" + file + "'.");
    case PlayStage::Stuck:
        return Critical(run, "The playback of '" + file + "' did not end in time and was cut off.");
    case PlayStage::Waiting: break;
    }
    return rsFailed;
}

int DoRecord(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string file = run.ExpandParam(run.NextParam(rest));
    const std::string path = run.ResolvePath(file);
    RecordingLink& link = CurrentLink<RecordingLink>();
    const char* const noEngine = "Could not initialize legacy mouse movement engine.  Please re-record your mouse "
                                 "movements, or visit the Zentrova Resource Center to obtain the legacy engine.";
    if (!link.LegacyControlAvailable())
        return Critical(run, noEngine);
    if (!FileExists(path))
        return FileNotFound(run, file);
    if (link.PlayLegacy(path) == LegacyPlayback::Played)
        return rsGoOn;
    return Critical(run, noEngine);
}

const StepEntry RecordingsEntries[] = {
    {"RECORDEX", DoRecordEx},
    {"RECORD", DoRecord},
};

} // namespace

std::span<const StepEntry> RecordingSteps() { return RecordingsEntries; }

} // namespace zv
