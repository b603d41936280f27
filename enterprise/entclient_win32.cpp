#include "enterprise/entclient_win32.h"

namespace zv {

ZVEntClient::ZVEntClient(bool logOnNow) : ZVEntClient(logOnNow, kelvash::LibraryFileName) {}
ZVEntClient::ZVEntClient(bool, const std::string&) {}
ZVEntClient::~ZVEntClient() = default;
int ZVEntClient::LogInClient() { return 0; }
bool ZVEntClient::LogOutClient() { return false; }
bool ZVEntClient::SendToServer(const EntLines&) { return false; }
bool ZVEntClient::SendListToServer(const EntLines&) { return false; }
bool ZVEntClient::SendToClient(const EntLines&, const std::string&) { return false; }
int ZVEntClient::AddRequestHeader(EntLines&, int32_t) const { return 3; }
bool ZVEntClient::RequestAddClient(const EntLines&, const std::string&) { return false; }
bool ZVEntClient::RequestAddUser(const EntLines&, const std::string&) { return false; }
bool ZVEntClient::RequestDeployAuthorization(EntLines&) { return false; }
bool ZVEntClient::RequestClientList(EntLines&) { return false; }
bool ZVEntClient::RequestClientGroups(EntLines&) { return false; }
bool ZVEntClient::RequestGroupMembers(EntLines&, int32_t) { return false; }
bool ZVEntClient::RequestConnectionList(const std::shared_ptr<EntLines>&) { return false; }
EntLines ZVEntClient::FetchConnectionList() { return {}; }
bool ZVEntClient::ReceiveConnectionList(const EntLines&) { return true; }
bool ZVEntClient::SendPingMyself() { return false; }
bool ZVEntClient::AnswerMachineInfo(const EntLines&) { return false; }
bool ZVEntClient::SendPushTaskStatus(const std::string&, const EntLines&) { return false; }
bool ZVEntClient::SendPushTask(const std::string&, const ZVPushRecord&) { return false; }
std::string ZVEntClient::GetServerErrorText(int32_t) { return {}; }
std::string ZVEntClient::ReadClientID() { return {}; }
std::string ZVEntClient::HeaderField(const std::string& text, size_t count) { return text.substr(0, count); }
bool ZVEntClient::HandleServerMessage(const MSG&) { return true; }
bool ZVEntClient::IsServerNotification(UINT) { return false; }

TZVLoginThread::TZVLoginThread(bool, ZVEntClientList* table) : table_(table) {}
TZVLoginThread::~TZVLoginThread() = default;
void TZVLoginThread::Resume() {}
void TZVLoginThread::Execute() {}
void TZVLoginThread::Start(std::unique_ptr<TZVLoginThread>) {}

} // namespace zv
