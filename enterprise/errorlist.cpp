/*
 * Keeps the server's result codes with their message texts in a constant table and copies them
 * into an ErrorList on request. LoadErrors appends every table entry through AddError, and
 * AddError stores each code narrowed to 16 bits beside its text. GetErrorText then walks the
 * stored entries in insertion order and returns the first text whose code matches. Nothing is
 * sorted or indexed, so a lookup is a linear scan over all entries.
 */
#include "enterprise/errorlist.h"

#include <array>

namespace zv {

namespace {

// One table row: a server result code and its message, a static string that AddError copies into a
// std::string.
struct ServerError {
    int16_t Code;
    const char* Text;
};

// The size of 54 must match the number of rows listed; more rows than the size do not compile, and
// fewer would leave rows with code 0 and a null text. Positive codes run from 101 to 142 with
// gaps, negative ones from -102 to -120.
constexpr std::array<ServerError, 54> ServerErrors{{
    {101, "Incompatible version"},
    {102, "Insufficient rights to perform this transaction"},
    {103, "Unknown user"},
    {104, "This account has been disabled. Contact the System Administrator"},
    {105, "Password incorrect"},
    {110, "Action not available for predefined system groups"},
    {111, "Unknown usergroup"},
    {112, "Unknown client group"},
    {113, "User already exists"},
    {114, "Machine ID already exists"},
    {115, "This machine group already exists"},
    {116, "This user group already exists"},
    {117, "This is the last group for this user"},
    {118, "The Administrator's rights can't be removed"},
    {119, "This is the last user in the ADMINISTRATOR group"},
    {120, "This machine is not a member of any group"},
    {121, "Right depends on a user's group"},
    {122, "User is unknown"},
    {123, "Machine ID is unknown"},
    {124, "Insufficient rights.  You must be an administrator to run this application."},
    {125, "An internal error occured.  The database could not be updated"},
    {126, "The new password was not correctly confirmed.  Be sure that the confirmation password exactly matches "
          "the new password"},
    {127, "You must type a valid username for the user"},
    {128, "Each user account is represented by a unique identifier. Once this user account is deleted, even "
          "creating an identically named user account in the future will not restore access to the resources "
          "which currently belong to this user."},
    {129, "You must type a valid groupname for the group"},
    {130, "Each group is represented by a unique identifier which is independent of the group name. Once this "
          "group is deleted, even creating an identically named group in the future will not restore access to "
          "the resources which currently belong to this group"},
    {131, "This right is a machine dependent right, which means that you must specify on which group of machines "
          "the right is granted to"},
    {132, "The Machine ID must be 12 characters"},
    {133, "You must type a valid name for the machine"},
    {134, "Each machine is represented by a unique identifier. Once the machine is deleted, even creating an "
          "identically named machine in the future will not restore access to the resources which currently "
          "belong to this machine"},
    {135, "You must specify when the user expires"},
    {136, "The expiration date is not valid.  The format must be mm/dd/yyyy"},
    {137, "Your password must have between 6 and 14 characters"},
    {138, "The server is not responding"},
    {139, "The server is shutting down"},
    {140, "Could not initialize client communication.  Contact Velisk Technical Support."},
    {141, "You must type a valid server name"},
    {142, "All the machines are already included. To include only specific groups, first remove ALL_MACHINES"},
    {-102, "An exception occured"},
    {-103, "The transaction code is unknown"},
    {-106, "The message format is incorrect.  There are no steps in this task"},
    {-107, "The Step ID is unknown"},
    {-108, "A problem occured while creating the user"},
    {-109, "A problem occured while creating the machine"},
    {-110, "A problem occured while deleting the machine"},
    {-111, "A problem occured while deleting the user"},
    {-112, "A problem occured while creating the machine group"},
    {-113, "Could not establish a unique ID for the new group"},
    {-114, "A problem occured while creating the user group"},
    {-115, "Could not establish a uniquie ID for this new right"},
    {-117, "The transaction type of the message is incorrect"},
    {-118, "The module could not be created"},
    {-119, "The message is incorrect"},
    {-120, "The transaction thread could not be started"},
}};

} // namespace

// Appends and never clears, so a second call stores each row twice; lookups still return the same
// texts because the first match wins, but Count doubles from 54 to 108.
void ErrorList::LoadErrors() {
    for (const ServerError& error : ServerErrors)
        AddError(error.Code, error.Text);
}

// Codes outside the 16-bit range wrap, so 70000 is stored as 4464. A code that is already present
// is stored again but never found, because the earlier entry matches first.
void ErrorList::AddError(int32_t code, std::string text) {
    entries_.emplace_back(static_cast<int16_t>(code), std::move(text));
}

std::string ErrorList::GetErrorText(int32_t code) const {
    // Narrowed the same way as stored codes, so a 32-bit value and its 16-bit wrapped form find
    // the same entry.
    const auto key = static_cast<int16_t>(code);
    for (const auto& [entryCode, text] : entries_)
        if (entryCode == key)
            return text;
    // Also returned for an empty list, that is, before LoadErrors or AddError has run.
    return "Transaction Refused";
}

} // namespace zv
