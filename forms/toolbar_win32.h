#pragma once
// Toolbars of named buttons with images and captions.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/image_win32.h"
#include "forms/place_win32.h"

namespace zv::forms {

// A toolbar of buttons with images and captions; buttons are known by name.
class TToolBar : public TControl {
public:
    TToolBar(TForm& form, std::string name, const TPlace& place);
    void SetImages(const TImageList* cold, const TImageList* hot = nullptr, const TImageList* disabled = nullptr);
    void SetButtonSize(int width, int height);
    void SetShowCaptions(bool show);
    bool ShowCaptions() const { return showCaptions_; }
    // Adds a button (or a separator when caption is "-").
    void AddButton(const std::string& name, const std::string& caption, int imageIndex, std::function<void()> onClick,
                   const std::string& hint = {});
    void SetButtonCaption(const std::string& name, const std::string& caption);
    void SetButtonEnabled(const std::string& name, bool enabled);
    bool ButtonEnabled(const std::string& name) const;
    void SetButtonVisible(const std::string& name, bool visible);
    void SetButtonHint(const std::string& name, const std::string& hint);
    void ClickButton(const std::string& name);
    int ButtonCommand(const std::string& name) const; // the WM_COMMAND number of a button

protected:
    void Command(WORD code, WORD id) override;
    bool Notify(NMHDR* header, LRESULT& result) override;

private:
    struct Button {
        std::string name;
        std::string caption;
        std::string hint;
        int image;
        int command;
        std::function<void()> onClick;
    };
    Button* Find(const std::string& name);
    const Button* Find(const std::string& name) const;
    void ApplyCaptions();
    std::vector<Button> buttons_;
    bool showCaptions_ = true;
};

} // namespace zv::forms
