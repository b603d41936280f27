#pragma once
// A file dialog for tests of the step parameter dialog: keeps a copy of every request and answers
// from queues; with no answer queued a dialog counts as cancelled.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "stepeditor/browsetable.h"

namespace zv {

class RecordingFileDialog : public StepFileDialog {
public:
    std::deque<std::optional<std::vector<std::string>>> FileAnswers;
    std::deque<std::optional<std::string>> FolderAnswers;
    std::vector<FileDialogRequest> Requests;
    std::vector<std::string> FolderTitles;

    void AnswerFiles(std::vector<std::string> files) { FileAnswers.push_back(std::move(files)); }
    void AnswerFile(std::string file) { AnswerFiles({std::move(file)}); }
    void CancelFile() { FileAnswers.push_back(std::nullopt); }

    std::optional<std::vector<std::string>> OpenFiles(FileDialogRequest& request) override {
        Requests.push_back(request);
        auto answer = Next(FileAnswers);
        if (answer && !answer->empty())
            request.FileName = answer->front();
        return answer;
    }
    std::optional<std::string> BrowseFolder(const std::string& title) override {
        FolderTitles.push_back(title);
        return Next(FolderAnswers);
    }

private:
    template <typename T> static std::optional<T> Next(std::deque<std::optional<T>>& queue) {
        std::optional<T> answer;
        if (!queue.empty()) {
            answer.swap(queue.front());
            queue.pop_front();
        }
        return answer;
    }
};

} // namespace zv
