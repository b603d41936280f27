/*
 * Builds a network settings wizard whose pages are panels stacked in one place beside a product
 * picture, with only one shown at a time and Back, Next and Cancel below. The constructor adds
 * every control by name through BuildPages and binds the members to them. It then wires the
 * buttons, puts a length-limiting key hook on each edit, and runs FormCreate, which shows the
 * first page and fills the dial-up list from an injected phone book or the system's RAS library.
 * Next validates the current page through ValidateNetPage before moving on; on the last page it
 * ends the modal loop with WizardResult 1, while a confirmed Cancel gives 0. Choice then reads the
 * edits into a registration record.
 */
#include "console/netsettingswizard_win32.h"

#include "base/handles_win32.h"
#include "forms/artwork_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/formstyle_win32.h"

namespace zv {

using forms::TPlace;
namespace txt = netwizardtext;

namespace {

// The window: 499 x 283, the picture on the left, the pages to its right, the buttons below.
constexpr int PageLeft = 134, PageTop = 8, PageWidth = 357, PageHeight = 232;
// Labels take 0 to 126 of a page, and edits run from 130 to 354 inside the 357-pixel page; the
// buttons sit below the pages, which end at 8 + 232 = 240.
constexpr int LabelWidth = 126, EditLeft = 130, EditWidth = 224, ButtonTop = 249;

// Text heights per page, for the wrapped explanation under each title.
constexpr int TextHeights[nwPageCount] = {32, 44, 84, 44, 84, 70};

// The system's entry record size for the phone-book enumeration, and the entry point's type.
constexpr DWORD EntryRecordSize = 264;
using RasEnumEntriesFn = DWORD(WINAPI*)(LPCSTR, LPCSTR, void*, LPDWORD, LPDWORD);

// Each page is a panel at the same place holding a bold title and the page's explanation, sized by
// TextHeights. The panel is named from txt::Pages[page].Panel, with its labels named by that plus
// "Title" and "Text", so Built can find it later.
forms::TPanel& PagePanel(forms::TForm& form, int page) {
    auto& panel = form.Add<forms::TPanel>(txt::Pages[page].Panel, TPlace{PageLeft, PageTop, PageWidth, PageHeight});
    auto& title = form.Add<forms::TLabel>(std::string(txt::Pages[page].Panel) + "Title",
                                          TPlace{0, 2, PageWidth, 20, &panel}, txt::Pages[page].Title);
    title.SetBold(true);
    form.Add<forms::TLabel>(std::string(txt::Pages[page].Panel) + "Text",
                            TPlace{0, 28, PageWidth, TextHeights[page], &panel}, txt::Pages[page].Text, true);
    // Every page starts hidden; ShowPage makes pages visible.
    panel.SetVisible(false);
    return panel;
}

forms::TEdit& FieldRow(forms::TForm& form, forms::TPanel& page, const char* name, const char* caption, int top,
                       bool password = false) {
    // The label's name drops the edit name's first three characters, so "edtServer" gives
    // "lblServer"; the label sits 3 pixels lower to line up with the edit's text.
    form.Add<forms::TLabel>(std::string("lbl") + (name + 3), TPlace{0, top + 3, LabelWidth, 16, &page}, caption);
    auto& edit = form.Add<forms::TEdit>(name, TPlace{EditLeft, top, EditWidth, 21, &page});
    if (password)
        edit.SetPasswordChar('*');
    return edit;
}

// Finds a panel by name, so it works only after PagePanel has added that page.
forms::TPanel& Built(forms::TForm& form, int page) {
    return form.Control<forms::TPanel>(txt::Pages[page].Panel);
}

forms::TFormStyle WizardStyle() {
    forms::TFormStyle style =
        FixedFormStyle("TfrmNetSettingsWizard", txt::Caption, 499, 283, forms::TBorderStyle::Dialog,
                       forms::TFormPosition::ScreenCenter);
    return style;
}

// Builds the pages in wizard order before the members take their references.
forms::TImage& BuildPages(forms::TForm& form) {
    auto& logo = form.Add<forms::TImage>("imgLogo", TPlace{8, 8, 116, 232});
    logo.SetBitmap(forms::CreatePictureBitmap(forms::TPicture::Product, 112));
    // All panels exist before the lines below add fields into four of them through Built.
    for (int page = 0; page < nwPageCount; ++page)
        PagePanel(form, page);

    forms::TPanel& connection = Built(form, nwConnectionType);
    FieldRow(form, connection, "edtServer", "Server:", 78);
    form.Add<forms::TGroupBox>("grpConnectionType", TPlace{0, 110, PageWidth, 112, &connection},
                               txt::ConnectionGroup);
    form.Add<forms::TRadioButton>("rdoLAN", TPlace{12, 132, 330, 20, &connection}, txt::LanOption, true);
    form.Add<forms::TRadioButton>("rdoDialUp", TPlace{12, 158, 330, 20, &connection}, txt::DialUpOption);
    form.Add<forms::TComboBox>("cboDialUps", TPlace{30, 184, 312, 200, &connection});

    forms::TPanel& machine = Built(form, nwMachineName);
    FieldRow(form, machine, "edtMachineName", "&Machine Name:", 124);
    FieldRow(form, machine, "edtMachineDescription", "Machine &Description:", 154);

    forms::TPanel& user = Built(form, nwUserName);
    FieldRow(form, user, "edtUserName", "&User Name:", 84);
    FieldRow(form, user, "edtUserPassword", "User &Password:", 112, true);
    FieldRow(form, user, "edtUserConfirmPassword", "&Confirm Password:", 140, true);
    FieldRow(form, user, "edtUserDescription", "User &Description:", 168);

    forms::TPanel& admin = Built(form, nwAdminDetails);
    FieldRow(form, admin, "edtAdminName", "&Administrator Name:", 124);
    FieldRow(form, admin, "edtAdminPassword", "Administrator &Password:", 154, true);
    // Returning the logo lets the first member initializer build every control, so the member
    // references after it find theirs by name. This needs imgLogo declared before those members,
    // because members are initialised in declaration order.
    return logo;
}

} // namespace

DialUpPhoneBook ReadDialUpPhoneBook() {
    DialUpPhoneBook book;
    // The RAS library is loaded at run time; if it cannot be loaded, the book comes back with
    // neither flag set and no entries.
    const UniqueModule library(LoadLibraryA("rasapi32.dll"));
    if (!library)
        return book;
    book.LibraryLoaded = true;
    const auto enumEntries =
        reinterpret_cast<RasEnumEntriesFn>(reinterpret_cast<void*>(GetProcAddress(library.get(), "RasEnumEntriesA")));
    if (!enumEntries)
        return book;
    book.EnumAvailable = true;
    std::vector<char> one(EntryRecordSize);
    *reinterpret_cast<DWORD*>(one.data()) = EntryRecordSize;
    DWORD size = 0, count = 0;
    // The first call only learns the size needed in size, and its return code is not checked; a
    // size still 0 afterwards means there is nothing to read.
    enumEntries(nullptr, nullptr, one.data(), &size, &count);
    if (size == 0)
        return book;
    // The buffer holds at least one record even when size is smaller, and this new buffer's first
    // size field must be set again.
    std::vector<char> buffer(std::max<DWORD>(size, EntryRecordSize));
    *reinterpret_cast<DWORD*>(buffer.data()) = EntryRecordSize;
    count = 0;
    // Only a zero return, meaning success, fills Entries, which are read as count records of
    // EntryRecordSize bytes each.
    if (enumEntries(nullptr, nullptr, buffer.data(), &size, &count) == 0)
        book.Entries = EntryNamesOf(buffer.data(), buffer.size(), EntryRecordSize, count);
    return book;
}

// Control binds each member to a control BuildPages already added, and the three buttons are added
// here directly; an empty phoneBook makes FillDialUpList read the system's phone book.
TfrmNetSettingsWizard::TfrmNetSettingsWizard(HWND owner, std::function<DialUpPhoneBook()> phoneBook)
    : forms::TForm(owner, WizardStyle()),
      imgLogo(BuildPages(*this)),
      pnlIntroduction(Built(*this, nwIntroduction)),
      pnlConnectionType(Built(*this, nwConnectionType)),
      pnlMachineName(Built(*this, nwMachineName)),
      pnlUserName(Built(*this, nwUserName)),
      pnlAdminDetails(Built(*this, nwAdminDetails)),
      pnlFinished(Built(*this, nwFinished)),
      edtServer(Control<forms::TEdit>("edtServer")),
      rdoLAN(Control<forms::TRadioButton>("rdoLAN")),
      rdoDialUp(Control<forms::TRadioButton>("rdoDialUp")),
      cboDialUps(Control<forms::TComboBox>("cboDialUps")),
      edtMachineName(Control<forms::TEdit>("edtMachineName")),
      edtMachineDescription(Control<forms::TEdit>("edtMachineDescription")),
      edtUserName(Control<forms::TEdit>("edtUserName")),
      edtUserPassword(Control<forms::TEdit>("edtUserPassword")),
      edtUserConfirmPassword(Control<forms::TEdit>("edtUserConfirmPassword")),
      edtUserDescription(Control<forms::TEdit>("edtUserDescription")),
      edtAdminName(Control<forms::TEdit>("edtAdminName")),
      edtAdminPassword(Control<forms::TEdit>("edtAdminPassword")),
      comBack(Add<forms::TButton>("comBack", TPlace{235, ButtonTop, 82, 26}, txt::Back)),
      comNext(Add<forms::TButton>("comNext", TPlace{321, ButtonTop, 82, 26}, txt::Next)),
      comCancel(Add<forms::TButton>("comCancel", TPlace{409, ButtonTop, 82, 26}, txt::Cancel)),
      phoneBook_(std::move(phoneBook)) {
    // The wizard starts with LAN chosen, so the dial-up list starts disabled.
    rdoLAN.SetChecked(true);
    cboDialUps.SetEnabled(false);
    SetDefaultButton(&comNext);
    SetCancelButton(&comCancel);
    comNext.OnClick = [this] { comNextClick(); };
    comBack.OnClick = [this] { comBackClick(); };
    comCancel.OnClick = [this] { comCancelClick(); };
    rdoDialUp.OnClick = [this] { rdoDialUpClick(); };
    // Each of the nine edits gets a key hook; the hooks are held through unique_ptr, so each hook
    // object keeps one address while keyHooks_ grows.
    for (NetWizardField field :
         {NetWizardField::Server, NetWizardField::MachineName, NetWizardField::MachineDescription,
          NetWizardField::UserName, NetWizardField::UserPassword, NetWizardField::UserConfirmPassword,
          NetWizardField::UserDescription, NetWizardField::AdminName, NetWizardField::AdminPassword}) {
        forms::TEdit& edit = Field(field);
        auto& hook = *keyHooks_.emplace_back(std::make_unique<forms::TKeyHook>(edit));
        // KeyRefused weighs each key against the edit's current length and the field's limit; a
        // refused key shows a notice and is set to 0.
        hook.OnKeyPress = [this, &edit, field](char& key) {
            if (!KeyRefused(key, edit.Text().size(), FieldLimit(field)))
                return;
            forms::MessageBox(txt::TooLong, txt::TooLongCaption, MB_ICONINFORMATION, Handle());
            key = 0;
        };
    }
    FormCreate();
}

TfrmNetSettingsWizard::~TfrmNetSettingsWizard() = default;

void TfrmNetSettingsWizard::FormCreate() {
    // WizardResult 2 means neither finished (1) nor cancelled (0), and it stays 2 if the window
    // closes any other way.
    PageIndex = 0;
    WizardResult = 2;
    // Pages is in wizard order; ShowPage and the buttons index it by PageIndex.
    Pages = {&pnlIntroduction, &pnlConnectionType, &pnlMachineName, &pnlUserName, &pnlAdminDetails, &pnlFinished};
    PageCount = nwPageCount;
    comBack.SetEnabled(false);
    ShowPage(0);
    // The list is filled before the user can reach the connection page, whose entry step reads the
    // RasAvailable set here.
    FillDialUpList();
}

// Maps a field to its edit for the key hooks and ValidatePage; AdminPassword, and any value not
// listed, falls through to edtAdminPassword.
forms::TEdit& TfrmNetSettingsWizard::Field(NetWizardField field) const {
    switch (field) {
    case NetWizardField::Server:
        return edtServer;
    case NetWizardField::MachineName:
        return edtMachineName;
    case NetWizardField::MachineDescription:
        return edtMachineDescription;
    case NetWizardField::UserName:
        return edtUserName;
    case NetWizardField::UserPassword:
        return edtUserPassword;
    case NetWizardField::UserConfirmPassword:
        return edtUserConfirmPassword;
    case NetWizardField::UserDescription:
        return edtUserDescription;
    case NetWizardField::AdminName:
        return edtAdminName;
    case NetWizardField::AdminPassword:
        break;
    }
    return edtAdminPassword;
}

void TfrmNetSettingsWizard::ShowPage(int index) {
    // An index outside 0 to PageCount - 1 is ignored, and no page is shown.
    if (index < 0 || index >= PageCount)
        return;
    Pages[static_cast<size_t>(index)]->SetVisible(true);
    switch (index) {
    case nwConnectionType:
        edtServer.SetFocus();
        break;
    case nwMachineName:
        edtMachineName.SetFocus();
        break;
    case nwUserName:
        edtUserName.SetFocus();
        break;
    case nwAdminDetails:
        edtAdminName.SetFocus();
        break;
    default:
        comNext.SetFocus();
        break;
    }
    // The focus has entered the page.
    if (index == nwUserName)
        pnlUserNameEnter();
    else if (index != nwIntroduction)
        pnlConnectionTypeEnter();
}

bool TfrmNetSettingsWizard::ValidatePage() {
    // Checks the current page against all nine texts; a problem names its message, its caption and
    // the field that gets the focus.
    const auto problem = ValidateNetPage(PageIndex, Texts());
    if (!problem)
        return true;
    forms::MessageBox(problem->Text, problem->Caption, MB_ICONINFORMATION | MB_OK, Handle());
    Field(problem->Field).SetFocus();
    return false;
}

void TfrmNetSettingsWizard::FillDialUpList() {
    // Tests can inject phoneBook_. The first item is selected, and a list that is not enabled
    // disables the combo; nothing here enables it, since that happens only in rdoDialUpClick.
    const DialUpList list = DialUpListFor(phoneBook_ ? phoneBook_() : ReadDialUpPhoneBook());
    RasAvailable = list.RasAvailable;
    cboDialUps.SetItems(list.Items);
    cboDialUps.SetItemIndex(0);
    if (!list.Enabled)
        cboDialUps.SetEnabled(false);
}

void TfrmNetSettingsWizard::FinishWizard() {
    WizardResult = 1;
    SetModalResult(forms::mrOk);
}

void TfrmNetSettingsWizard::CancelWizard() {
    WizardResult = 0;
    SetModalResult(forms::mrCancel);
}

void TfrmNetSettingsWizard::comNextClick() {
    if (!ValidatePage())
        return;
    // On the last page Next acts as Finish: once that page passes validation, the modal loop ends.
    if (PageIndex >= PageCount - 1) {
        FinishWizard();
        return;
    }
    // The next page is shown and focused before the page being left is hidden; with six pages,
    // moving from index 4 to 5 also relabels Next as Finish.
    const int left = PageIndex++;
    ShowPage(PageIndex);
    Pages[static_cast<size_t>(left)]->SetVisible(false);
    if (PageIndex == PageCount - 1)
        comNext.SetText(txt::Finish);
    comBack.SetEnabled(true);
}

void TfrmNetSettingsWizard::comBackClick() {
    if (PageIndex > 0) {
        // Works like Next in reverse: show and focus the earlier page, then hide the one left. On
        // the first page no page changes.
        const int left = PageIndex--;
        ShowPage(PageIndex);
        Pages[static_cast<size_t>(left)]->SetVisible(false);
    }
    if (PageIndex == 0) {
        // A disabled button cannot keep the focus: it moves to Next.
        if (comBack.Focused())
            comNext.SetFocus();
        comBack.SetEnabled(false);
    }
    // Any step back leaves the last page, so Next gets its own caption back.
    comNext.SetText(txt::Next);
}

void TfrmNetSettingsWizard::comCancelClick() {
    // Only a Yes ends the wizard; No is the default button, so Enter on the question keeps the
    // wizard open.
    if (forms::MessageBox(txt::CancelQuestion, txt::CancelCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                          Handle()) == IDYES)
        CancelWizard();
}

void TfrmNetSettingsWizard::rdoDialUpClick() {
    // The list's enabled state follows the dial-up option each time that option is clicked.
    cboDialUps.SetEnabled(rdoDialUp.Checked());
}

void TfrmNetSettingsWizard::pnlConnectionTypeEnter() {
    // Runs for every page shown except the introduction and user name pages; it only disables the
    // dial-up option when RAS is unavailable, and never enables it again.
    if (!RasAvailable)
        rdoDialUp.SetEnabled(false);
}

void TfrmNetSettingsWizard::pnlUserNameEnter() {
    edtUserName.SetFocus();
}

NetWizardTexts TfrmNetSettingsWizard::Texts() const {
    // Nine texts in field order, in the shape ValidateNetPage reads.
    return NetWizardTexts{edtServer.Text(),          edtMachineName.Text(),  edtMachineDescription.Text(),
                          edtUserName.Text(),        edtUserPassword.Text(), edtUserConfirmPassword.Text(),
                          edtUserDescription.Text(), edtAdminName.Text(),    edtAdminPassword.Text()};
}

RegistrationChoice TfrmNetSettingsWizard::Choice() const {
    RegistrationChoice choice;
    ZVRegistrationRecord& r = choice.Record;
    r.UserName = edtUserName.Text();
    r.UserPassword = edtUserPassword.Text();
    r.UserDescription = edtUserDescription.Text();
    r.MachineName = edtMachineName.Text();
    r.MachineDescription = edtMachineDescription.Text();
    r.AdminName = edtAdminName.Text();
    r.AdminPassword = edtAdminPassword.Text();
    r.Server = edtServer.Text();
    // The dial-up name is taken from the list even when LAN is chosen, and the confirm password is
    // not copied.
    r.DialUpName = cboDialUps.Text();
    choice.Lan = rdoLAN.Checked();
    // ConnectionType depends on the LAN option alone: when LAN is unchecked, the type is dial-up.
    r.ConnectionType = choice.Lan ? ConnectionLan : ConnectionDialUp;
    return choice;
}

} // namespace zv
