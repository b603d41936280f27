/*
 * Builds a file-write runner that passes each write to a service thread, making one when none is
 * given.
 */
#include "service/filewriter_win32.h"

#include "service/servicethread_win32.h"

namespace zv {

FileWriteRunner MakeBackgroundFileWriter(std::shared_ptr<TServiceThread> thread) {
    if (!thread)
        thread = std::make_shared<TServiceThread>();
    return [thread](const std::function<bool()>& write) { return thread->Call(write); };
}

} // namespace zv
