#include "console/netwizardmodel.h"

#include <algorithm>

#include "taskmodel/clientalias.h"
#include "taskmodel/logonrecords.h"

namespace zv {

std::size_t FieldLimit(NetWizardField field) {
    switch (field) {
    case NetWizardField::Server:
        return std::min<std::size_t>(45, regrec::Server.Width - 1);
    case NetWizardField::MachineDescription:
        return std::min<std::size_t>(50, regrec::MachineDescription.Width - 1);
    case NetWizardField::UserDescription:
        return std::min<std::size_t>(50, regrec::UserDescription.Width - 1);
    case NetWizardField::UserPassword:
    case NetWizardField::UserConfirmPassword:
    case NetWizardField::AdminPassword:
        return 14;
    case NetWizardField::MachineName:
    case NetWizardField::UserName:
    case NetWizardField::AdminName:
        return 20;
    }
    return 0;
}

bool KeyRefused(char key, std::size_t textLength, std::size_t limit) {
    return key != '\b' && textLength == limit;
}

std::optional<NetWizardProblem> ValidateNetPage(int page, const NetWizardTexts& t) {
    using F = NetWizardField;
    switch (page) {
    case nwConnectionType:
        if (t.Server.empty())
            return NetWizardProblem{"You must enter a server that this machine will connect to.", "Missing Server Name",
                                    F::Server};
        break;
    case nwMachineName:
        if (t.MachineName.empty())
            return NetWizardProblem{"You must enter a machine name.", "Missing Machine Name", F::MachineName};
        // The machine logs on under this name, which must stand exactly in the header of every
        // message the server relays from it (a pasted name may be longer than typing allows).
        if (const std::string problem = ClientNameProblem(t.MachineName); !problem.empty())
            return NetWizardProblem{"The machine name \"" + PrintableName(t.MachineName) +
                                        "\" cannot be used to log on to a Zentrova Enterprise Server: " + problem + ".",
                                    "Invalid Machine Name", F::MachineName};
        break;
    case nwUserName:
        if (t.UserName.empty())
            return NetWizardProblem{"You must enter a user name.", "Missing User Name", F::UserName};
        if (t.UserPassword.empty())
            return NetWizardProblem{"You must enter a password for the user.", "Missing Password", F::UserPassword};
        if (t.UserConfirmPassword != t.UserPassword)
            return NetWizardProblem{
                "The two passwords you entered do not match.  Try typing in the passwords again.",
                "Mismatched Passwords", F::UserConfirmPassword};
        break;
    case nwAdminDetails:
        if (t.AdminName.empty())
            return NetWizardProblem{"You must enter a valid adminstrator user name.", "Missing User Name",
                                    F::AdminName};
        if (t.AdminPassword.empty())
            return NetWizardProblem{"You must enter a valid password for the administrator.", "Missing Password",
                                    F::AdminPassword};
        break;
    default:
        break;
    }
    return std::nullopt;
}

DialUpList DialUpListFor(const DialUpPhoneBook& book) {
    DialUpList list;
    if (!book.LibraryLoaded) {
        list.Items = {netwizardtext::RasNotInstalled};
        list.Enabled = false;
        return list;
    }
    list.RasAvailable = true;
    if (!book.EnumAvailable) {
        list.Items = {netwizardtext::RasNoEnum};
        list.Enabled = false;
        return list;
    }
    list.Items = {netwizardtext::RasSelect};
    list.Items.insert(list.Items.end(), book.Entries.begin(), book.Entries.end());
    return list;
}

std::vector<std::string> EntryNamesOf(const char* buffer, std::size_t bufferSize, std::size_t recordSize,
                                      std::size_t count) {
    std::vector<std::string> names;
    constexpr std::size_t NameOffset = 4, NameMax = 132;
    if (recordSize <= NameOffset)
        return names;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * recordSize;
        if (at + recordSize > bufferSize)
            break; // the buffer holds no more whole records than its size allows
        const char* name = buffer + at + NameOffset;
        const std::size_t room = std::min(recordSize - NameOffset, NameMax);
        std::size_t n = 0;
        while (n < room && name[n])
            ++n;
        names.emplace_back(name, n);
    }
    return names;
}

} // namespace zv
