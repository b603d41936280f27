#pragma once
// Writes of the task list file on a thread of their own, so that the service's main thread keeps
// answering the input hooks while the file goes to disk.
#include <functional>
#include <memory>

namespace zv {

class TServiceThread;

using FileWriteRunner = std::function<bool(const std::function<bool()>& write)>;

// A runner for ZVTaskList::RunWrite. Called on the thread that made the service thread, it hands
// the write to that thread and waits for it while answering the messages sent to the caller (the
// low-level input hooks among them), and nothing else: no posted message, no timer, so nothing
// that touches the task list runs meanwhile. Called on any other thread it writes at once. The
// runner keeps the thread alive; without one it makes its own.
FileWriteRunner MakeBackgroundFileWriter(std::shared_ptr<TServiceThread> thread = nullptr);

} // namespace zv
