/*
 * Builds a PageValues from one aggregate, so a test can give a page's texts, ticked boxes and item
 * indexes in one expression. MakePage applies them in that order, each list in the order written.
 */
#pragma once
// Filling page values for a test in one expression.
#include <string>
#include <utility>
#include <vector>

#include "stepeditor/pagevalues.h"

namespace zv::test {

struct PageFill {
    std::vector<std::pair<std::string, std::string>> Texts;
    std::vector<std::string> Ticked = {};
    std::vector<std::pair<std::string, int>> Indexes = {};
};

inline PageValues MakePage(const PageFill& fill) {
    PageValues page;
    for (const auto& [control, text] : fill.Texts)
        page.SetText(control, text);
    for (const std::string& control : fill.Ticked)
        page.SetChecked(control, true);
    for (const auto& [control, index] : fill.Indexes)
        page.SetItemIndex(control, index);
    return page;
}

} // namespace zv::test
