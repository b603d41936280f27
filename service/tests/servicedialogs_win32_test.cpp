#include <gtest/gtest.h>

#include "service/servicedialogs_win32.h"

using namespace zv;

namespace {
int OuterHeight(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r.bottom - r.top;
}
} // namespace

TEST(ServiceDialogs, DetailsExpandAndCollapseWithTheirCaptionsAndHeights) {
    TfrmDetailsMessage dialog(nullptr, "Accept task?", "A task was pushed to you.", "Steps:\r\nREM: \"x\"");
    EXPECT_EQ(dialog.Caption(), "Accept task?");
    EXPECT_EQ(OuterHeight(dialog.Handle()), TfrmDetailsMessage::CollapsedHeight);
    dialog.comDetailsClick();
    EXPECT_EQ(dialog.comDetails.Text(), "&Details <<");
    EXPECT_EQ(OuterHeight(dialog.Handle()), 259);
    dialog.comDetailsClick();
    EXPECT_EQ(dialog.comDetails.Text(), "&Details >>");
    EXPECT_EQ(OuterHeight(dialog.Handle()), 134);
    EXPECT_EQ(dialog.comOK.ModalResult, forms::mrOk);
    EXPECT_EQ(dialog.comCancel.ModalResult, forms::mrCancel);
}

TEST(ServiceDialogs, ReasonOffersTheFixedReasonsAndFreeText) {
    TfrmReason dialog(nullptr);
    EXPECT_EQ(dialog.cboReason.Count(), 7);
    dialog.cboReason.SetText("My own reason");
    EXPECT_EQ(dialog.cboReason.Text(), "My own reason");
}

TEST(ServiceDialogs, UpdateProgressButtonStates) {
    TfrmRUStatus status(nullptr);
    status.SetButtonCaption(true);
    EXPECT_EQ(status.comCancel.Text(), "OK");
    EXPECT_TRUE(status.ConfirmCancel()); // with "OK" nothing is asked
    EXPECT_TRUE(status.comCancel.Enabled());
    status.DisableButton();
    EXPECT_EQ(status.comCancel.Text(), "Cancel");
    EXPECT_FALSE(status.comCancel.Enabled());
    EXPECT_FALSE(status.Cancelled());
}

TEST(ServiceDialogs, FinishedUpdateProgressClosesFromItsCloseBoxWithoutAQuestion) {
    TfrmRUStatus status(nullptr);
    status.Show();
    status.SetButtonCaption(true);
    status.Close(); // a question here would block the test
    EXPECT_FALSE(status.Visible());
    EXPECT_TRUE(status.comCancel.Enabled());
}
