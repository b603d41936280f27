// Without the system (the native build): every call that should have reached another
// program or device reports a failure.
#include "interpreter/systemlinks.h"

namespace zv {
namespace {

constexpr uint32_t NotSupported = 50; // ERROR_NOT_SUPPORTED

// Every command comes back Refused, the outcome the system build also gives when no DDE server
// answers.
class NoDde : public DdeLink {
public:
    DdeOutcome Execute(const std::string&, const std::string&, const std::string&,
                       const std::function<bool()>&) override {
        return DdeOutcome::Refused;
    }
};
class NoSound : public SoundOutput {
public:
    // Plays nothing, whatever the file or flags, and reports false.
    bool Play(const std::string&, uint32_t) override { return false; }
};
class NoDialUp : public DialUpLink {
public:
    // Both calls fail with the same text and never look at the entry name.
    DialResult Dial(const std::string&) override { return {false, "No dial-up library on this system."}; }
    DialResult HangUp(const std::string&) override { return {false, "No dial-up library on this system."}; }
};
class NoServiceWindow : public ServiceWindowLink {
public:
    UpdatePost PostRemoteUpdate(uint32_t, const std::string&) override { return UpdatePost::NoWindow; }
};
class NoServiceManager : public ServiceManager {
public:
    // Fills in no services, leaving the list as the caller passed it, and sets error to
    // NotSupported.
    bool ListServices(std::vector<ServiceNames>&, uint32_t& error) override {
        error = NotSupported;
        return false;
    }
    // Install and Send both put the failure on the manager with NotSupported, as if it could not
    // be opened.
    ServiceCall Install(const ServiceInstall&) override { return {ServiceCall::Manager, NotSupported}; }
    ServiceCall Send(const std::string&, ServiceRequest, bool) override { return {ServiceCall::Manager, NotSupported}; }
};
class NoRecordings : public RecordingLink {
public:
    // Hands back a lock object that holds nothing, so a caller that needs the lock gets one at
    // once, whatever the wait time. A journal comes back null, and the legacy control is never
    // there.
    std::unique_ptr<PlaybackLock> TakePlaybackLock(uint32_t) override { return std::make_unique<PlaybackLock>(); }
    std::unique_ptr<JournalPlayback> NewJournal() override { return nullptr; }
    bool LegacyControlAvailable() override { return false; }
    LegacyPlayback PlayLegacy(const std::string&) override { return LegacyPlayback::NoControl; }
};

} // namespace

// Each specialization returns one function-local static, built on the first call and the same
// object on every later call. The system build specializes the same templates, so a program links
// only one of the two files.
template <> DdeLink& DefaultLink<DdeLink>() {
    static NoDde link;
    return link;
}
template <> SoundOutput& DefaultLink<SoundOutput>() {
    static NoSound link;
    return link;
}
template <> DialUpLink& DefaultLink<DialUpLink>() {
    static NoDialUp link;
    return link;
}
template <> ServiceWindowLink& DefaultLink<ServiceWindowLink>() {
    static NoServiceWindow link;
    return link;
}
template <> ServiceManager& DefaultLink<ServiceManager>() {
    static NoServiceManager link;
    return link;
}
template <> RecordingLink& DefaultLink<RecordingLink>() {
    static NoRecordings link;
    return link;
}

} // namespace zv
