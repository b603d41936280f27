#include <gtest/gtest.h>

#include "stepeditor/parametersdialog_win32.h"

using namespace zv;

TEST(ParametersDialog, Builds) {
    TfrmParameters form(nullptr, nullptr);
    form.SetupPage(0);
}
