#pragma once
// The rules of the machine registration wizard without its window: the pages, the checks made
// when Next leaves a page, the length limits of the fields, the dial-up list it offers and the
// captions of its buttons.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "taskmodel/logonrecords.h"

namespace zv {

// What the registration wizard gathered: the record for the enterprise server and whether the
// machine connects over the LAN (or through dial-up).
struct RegistrationChoice {
    ZVRegistrationRecord Record;
    bool Lan = true;
};

enum NetWizardPage : int {
    nwIntroduction = 0,
    nwConnectionType = 1,
    nwMachineName = 2,
    nwUserName = 3,
    nwAdminDetails = 4,
    nwFinished = 5,
    nwPageCount = 6,
};

// The nine fields in the order of their key-press handlers.
enum class NetWizardField {
    Server,
    MachineName,
    MachineDescription,
    UserName,
    UserPassword,
    UserConfirmPassword,
    UserDescription,
    AdminName,
    AdminPassword,
};

// Most characters typing may put into a field. The server and the descriptions stop one short
// of their width in the registration record, so that what is typed is handed over whole with
// its terminator.
std::size_t FieldLimit(NetWizardField field);

// True when a typed key is refused: any key but backspace while the field holds exactly its
// limit (a pasted longer text is left as it is, and typing into it goes on).
bool KeyRefused(char key, std::size_t textLength, std::size_t limit);

struct NetWizardTexts {
    std::string Server, MachineName, MachineDescription, UserName, UserPassword, UserConfirmPassword,
        UserDescription, AdminName, AdminPassword;
};

// A check that failed: the message, its caption and the field to go back to.
struct NetWizardProblem {
    std::string Text;
    std::string Caption;
    NetWizardField Field;
};

// The checks of one page in their order; the first that fails.
std::optional<NetWizardProblem> ValidateNetPage(int page, const NetWizardTexts& texts);

// The dial-up list as the phone book allows it.
struct DialUpPhoneBook {
    bool LibraryLoaded = false;  // "rasapi32.dll"
    bool EnumAvailable = false;  // its "RasEnumEntriesA"
    std::vector<std::string> Entries; // the entry names, in the order returned
};
struct DialUpList {
    std::vector<std::string> Items;
    bool Enabled = true; // the list (the form keeps it disabled until dial-up is chosen)
    bool RasAvailable = false;
};
DialUpList DialUpListFor(const DialUpPhoneBook& book);

// The entry names of a phone-book buffer of `count` records of `recordSize` bytes each, the name
// of each at offset 4, read to its NUL within the record and cut to its first 132 characters.
std::vector<std::string> EntryNamesOf(const char* buffer, std::size_t bufferSize, std::size_t recordSize,
                                      std::size_t count);

namespace netwizardtext {
inline constexpr const char* Caption = "Machine Registration Wizard";
inline constexpr const char* Back = "<- &Back";
inline constexpr const char* Next = "&Next ->";
inline constexpr const char* Finish = "&Finish";
inline constexpr const char* Cancel = "&Cancel";
inline constexpr const char* CancelQuestion = "Cancel the Machine Registration Wizard?";
inline constexpr const char* CancelCaption = "Cancel Wizard?";
inline constexpr const char* TooLong = "Maximum field length reached.";
inline constexpr const char* TooLongCaption = "Field Too Long.";
inline constexpr const char* RasNotInstalled = "( RAS Not Installed )";
inline constexpr const char* RasNoEnum = "( Could Not Enumerate RAS )";
inline constexpr const char* RasSelect = "( Select Dial-Up Name Here )";
inline constexpr const char* DialUpOption = "I use a dial-up connection:";
inline constexpr const char* LanOption = "I use a &LAN connection";
inline constexpr const char* ConnectionGroup = "Connection Type: ";

struct PageText {
    const char* Panel;
    const char* Title;
    const char* Text;
};
inline constexpr PageText Pages[nwPageCount] = {
    {"pnlIntroduction", "Enterprise Server Settings Wizard",
     "Use this wizard to set up your Zentrova network settings."},
    {"pnlConnectionType", "Server Settings",
     "Select the Zentrova Enterprise Server you wish to connect to, and how this machine should attempt to "
     "connect to it."},
    {"pnlMachineName", "Machine Name and Description",
     "Here you can specify a friendly name for your Zentrova machine.  This name will be displayed to other "
     "users when they want to deploy a task to your machine.  You may also optionally add a description, which "
     "will accompany your machine name."},
    {"pnlUserName", "User Name and Description",
     "Here you can specify the name and password of the user that will be using this machine to connect to the "
     "Zentrova Enterprise Server.  "},
    {"pnlAdminDetails", "Administrator Information",
     "You must now specify the name and password of a user on your network that has administrator priveleges "
     "(e.g. the Administrator)  Using this username and password, Zentrova will automatically register you wish "
     "the network."},
    {"pnlFinished", "Finished!",
     "You are now finished providing Zentrova with the information it needs to setup your machine.  Zentrova "
     "will now attempt to register your machine on the network, and log you on as a user."},
};
} // namespace netwizardtext

} // namespace zv
