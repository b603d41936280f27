/*
 * Drives the service dialogs through their forms. It covers the details message growing and
 * shrinking, a warning question sized to its whole text with Cancel as default, and the reason box
 * taking free text besides its fixed entries. It also checks the update-progress form's button
 * states and closing.
 */
#include <gtest/gtest.h>

#include <string>

#include "forms/application_win32.h"
#include "service/servicedialogs_win32.h"

using namespace zv;

namespace {
// The height of the whole window, frame and caption included, is what CollapsedHeight and the
// expanded heights are compared with.
int OuterHeight(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r.bottom - r.top;
}
} // namespace

TEST(ServiceDialogs, DetailsExpandAndCollapseWithTheirCaptionsAndHeights) {
    // Each click toggles the details area. The caption shows "<<" while it is open and ">>" once
    // it is shut again.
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

// A question that warns before it asks: its whole text shows above the buttons, the window grows
// for it, and Enter answers Cancel.
TEST(ServiceDialogs, AWarningQuestionShowsItsWholeTextAboveTheButtonsWithCancelAsItsDefault) {
    const std::string message =
        "Warning: the notice of this push does not name its package (an earlier version of Zentrova sent it), so "
        "nothing shows that the files listed under Details are the ones the sender pushed. They are written only if "
        "you choose OK.\r\n\r\nA task has been pushed to you.  Would you like to accept it?";
    // The trailing true asks for the warning form of the question, the one this test lays out and
    // expects Cancel to answer by default.
    TfrmDetailsMessage dialog(nullptr, "Accept task?", message, "Steps:\r\nREM: \"x\"", true);
    const RECT label = dialog.lblMessageText.Bounds();
    // DrawTextA with DT_CALCRECT measures the wrapped text at the label's width and with the
    // label's own font, filling in the needed height. The label must be at least that tall.
    RECT needed{0, 0, label.right - label.left, 0};
    HDC dc = GetDC(dialog.lblMessageText.Handle());
    const HGDIOBJ old = SelectObject(
        dc, reinterpret_cast<HFONT>(SendMessageA(dialog.lblMessageText.Handle(), WM_GETFONT, 0, 0)));
    DrawTextA(dc, message.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(dialog.lblMessageText.Handle(), dc);
    EXPECT_GE(label.bottom - label.top, needed.bottom);
    for (forms::TButton* button : {&dialog.comOK, &dialog.comCancel, &dialog.comDetails})
        EXPECT_LE(label.bottom, button->Bounds().top) << button->Name();
    const auto clientBottom = [&] {
        RECT client{};
        GetClientRect(dialog.Handle(), &client);
        return client.bottom;
    };
    // The client area is checked both collapsed and expanded, so neither the buttons nor the
    // opened memo fall below the window's bottom.
    EXPECT_GE(clientBottom(), dialog.comOK.Bounds().bottom);
    EXPECT_GT(OuterHeight(dialog.Handle()), TfrmDetailsMessage::CollapsedHeight);
    dialog.comDetailsClick();
    EXPECT_GE(clientBottom(), dialog.memDetails.Bounds().bottom);
    dialog.comDetailsClick();

    EXPECT_EQ(dialog.DefaultButton(), &dialog.comCancel);
    // Focus reaches the default button only once the form is shown and its messages are handled.
    dialog.Show();
    forms::Application().ProcessMessages();
    EXPECT_TRUE(dialog.comCancel.Focused());
}

TEST(ServiceDialogs, ReasonOffersTheFixedReasonsAndFreeText) {
    TfrmReason dialog(nullptr);
    // Seven fixed reasons are listed, and text typed outside them is kept as it is.
    EXPECT_EQ(dialog.cboReason.Count(), 7);
    dialog.cboReason.SetText("My own reason");
    EXPECT_EQ(dialog.cboReason.Text(), "My own reason");
}

TEST(ServiceDialogs, UpdateProgressButtonStates) {
    TfrmRUStatus status(nullptr);
    // True sets the button to "OK". DisableButton returns it to "Cancel" and disables it without
    // marking the form cancelled.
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
