#pragma once
// The private window messages between the task service, the configuration manager, the
// automation library and the hook library, and the main windows they are posted to.
// Constants only, so that portable code and both programs share one numbering.

namespace zv {

inline constexpr unsigned ZVM_BASE = 1024 + 10000; // WM_USER + 10000

inline constexpr unsigned ZVM_TASKSTART = 11024;
inline constexpr unsigned ZVM_TASKEND = 11025;
inline constexpr unsigned ZVM_STATUSTEXT = 11026;
inline constexpr unsigned ZVM_UPDATE = 11027;
inline constexpr unsigned ZVM_KILLTASK = 11028;
inline constexpr unsigned ZVM_CLOSESETTINGS = 11029;
inline constexpr unsigned ZVM_STARTPROCESSING = 11030;
inline constexpr unsigned ZVM_STOPPROCESSING = 11031;
inline constexpr unsigned ZVM_PROCESSINGON = 11032;
inline constexpr unsigned ZVM_PROCESSINGOFF = 11033;
inline constexpr unsigned ZVM_KILLZENTROVA = 11034;
inline constexpr unsigned ZVM_PLAYSTEPS = 11035;
inline constexpr unsigned ZVM_CLEARLOG = 11036;
inline constexpr unsigned ZVM_PREFSCHANGED = 11037;
inline constexpr unsigned ZVM_HOOKACTIVITY = 11038;
inline constexpr unsigned ZVM_HOOKACTIVITY2 = 11039;
inline constexpr unsigned ZVM_REMOTEUPDATE = 11042;
inline constexpr unsigned ZVM_KILLSETTINGS = 11043;
inline constexpr unsigned ZVM_DEPLOYPROGRESS = 11044;
inline constexpr unsigned ZVM_DEPLOYUPDONE = 11045;
inline constexpr unsigned ZVM_SHOWENTERPRISEPREFS = 11046;
inline constexpr unsigned ZVM_ATTEMPTLOGON = 11047;
inline constexpr unsigned ZVM_LOGONSTATUS = 11048;
inline constexpr unsigned ZVM_ENUMCLIENTS = 11049;
inline constexpr unsigned ZVM_ENUMCLIENTSREPLY = 11050;
inline constexpr unsigned ZVM_GETREMOTENIC = 11051;
inline constexpr unsigned ZVM_ENUMCONNECTIONS = 11053;
inline constexpr unsigned ZVM_ENUMCONNECTIONSREPLY = 11054;
inline constexpr unsigned ZVM_AUTHORIZEDEPLOY = 11055;
inline constexpr unsigned ZVM_AUTHORIZEDEPLOYREPLY = 11056;
inline constexpr unsigned ZVM_STARTDEPLOY = 11057;
inline constexpr unsigned ZVM_STARTDEPLOYREPLY = 11058;
inline constexpr unsigned ZVM_DEPLOYSIZE = 11059;
inline constexpr unsigned ZVM_QUERYONLINE = 11060;
inline constexpr unsigned ZVM_ONLINESTATE = 11061;
inline constexpr unsigned ZVM_QUERYENABLED = 11062;
inline constexpr unsigned ZVM_ENABLEDSTATE = 11063;
inline constexpr unsigned ZVM_DEPLOYSTATUSTEXT = 11064;
inline constexpr unsigned ZVM_TRANSFERSTART = 11065;
inline constexpr unsigned ZVM_TRANSFERCOMPLETE = 11066;
inline constexpr unsigned ZVM_ATTEMPTLOGOFF = 11067;
inline constexpr unsigned ZVM_ATTEMPTLOGONMANUAL = 11068;
inline constexpr unsigned ZVM_SHOWTRAYICON = 11069;
inline constexpr unsigned ZVM_SHOWLOGON = 11070;
inline constexpr unsigned ZVM_ABORTTRANSFER = 11071;
inline constexpr unsigned ZVM_ENUMERATECLIENTGROUPS = 11072;
inline constexpr unsigned ZVM_ENUMERATECLIENTGROUPSREPLY = 11073;
inline constexpr unsigned ZVM_DEPLOYSTATE = 11074;
inline constexpr unsigned ZVM_ABORTLOGONATTEMPT = 11075;
inline constexpr unsigned ZVM_ENUMERATEGROUPMEMBERS = 11079;
inline constexpr unsigned ZVM_ENUMERATEGROUPMEMBERSREPLY = 11080;
inline constexpr unsigned ZVM_SHOWNETWORKWIZARD = 11081;
inline constexpr unsigned ZVM_SETNETWORKPREFS = 11082;
inline constexpr unsigned ZVM_FEELTHENEEDTOREGISTER = 11083;
inline constexpr unsigned ZVM_TYPEDCHAR = 11084;
inline constexpr unsigned ZVM_TASKERROR = 11085;

// Messages from and to programs outside the system.
inline constexpr unsigned ZVM_SCREENSAVER = 16040;
inline constexpr unsigned ZVM_RUNUPDATE = 16041;

inline constexpr unsigned ZVM_RUNTASK = 1024 + 20000; // 21024

// Notifications of the remote IPC library: the first client's number is 31024.
inline constexpr unsigned ENT_INCOMING_MSG = 31024;
inline constexpr unsigned ENT_INCOMING_FIRST_RANGE_END = 32023;
inline constexpr unsigned ENT_INCOMING_SECOND_RANGE_BEGIN = 41024;
inline constexpr unsigned ENT_INCOMING_SECOND_RANGE_END = 42023;

// Callback message of the tray icon (WM_USER + 100).
inline constexpr unsigned ZVM_TRAYCALLBACK = 1024 + 100;

// Global atoms hold at most this many characters; a longer text travels as no atom (0).
inline constexpr unsigned MaxAtomText = 255;

// The main windows each program looks up before every post.
inline constexpr const char* ServiceWindowClass = "TfrmMain";
inline constexpr const char* ServiceWindowCaption = "Zentrova Task Service";
inline constexpr const char* SettingsWindowClass = "TfrmSettings";
inline constexpr const char* SettingsWindowCaption = "Zentrova Configuration Manager";

} // namespace zv
