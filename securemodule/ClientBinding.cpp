// SPDX-License-Identifier: Apache-2.0
#include "ClientBinding.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "ModuleState.h"
#include "ResultCodes.h"
#include "platform/DynamicLibrary.h"
#include "platform/EntryPoints.h"
#include "platform/ScopeExit.h"

namespace mirex {
namespace {

constexpr int kNoHandle = -1;
// A kind selects the pair of libraries in BuildName. IdentifyPcsc also returns kKindDirect as its
// "not here" answer, so that value must stay different from both codes ServesCard accepts.
constexpr int kKindPcsc = 300;
constexpr int kKindDirect = 400;
// Identification failures of our own, besides the card client's open codes.
constexpr int kIdentifyNotLoaded = 10;
constexpr int kIdentifyNoEntry = 20;

constexpr char kBuild1Pcsc[] = "cpucard_client1pcsc.dll";
constexpr char kBuildPcsc[] = "cpucard_clientpcsc.dll";
constexpr char kBuild1Direct[] = "cpucard_client1.dll";
constexpr char kBuildDirect[] = "cpucard_client.dll";

// The table's pointers lead into the library and are usable only while it stays loaded, so the two
// are set and dropped together.
struct Binding {
    platform::DynamicLibrary library;
    ClientTable table;
    int handle = kNoHandle;
};

Binding& State() {
    static Binding binding;
    return binding;
}

bool InSystemDirectory(const char* bareName) {
    const std::filesystem::path path = std::filesystem::path(platform::SystemDirectory()) /
                                       platform::SharedLibraryFileName(bareName);
    // With the error_code form, a lookup that fails counts as an absent file instead of throwing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Loads a build 1, asks it which build serves the card on the port and
// unloads it again.
int IdentifyWith(const char* bareName, int port) {
    platform::DynamicLibrary library = platform::DynamicLibrary::LoadByName(bareName);
    if (!library.IsLoaded()) return kIdentifyNotLoaded;
    // The type comes from the client header's declaration, so the pointer's signature follows that
    // header.
    const auto identify = library.Find<decltype(&CpuCard_IdentifyCard1)>("CpuCard_IdentifyCard1");
    if (identify == nullptr) return kIdentifyNoEntry;
    return identify(port);
}

// Identification can choose either PC/SC build, so both files must be present before build 1 is
// asked; with one absent the search moves on to the direct builds.
int IdentifyPcsc(int port) {
    if (!InSystemDirectory(kBuild1Pcsc) || !InSystemDirectory(kBuildPcsc)) return kKindDirect;
    return IdentifyWith(kBuild1Pcsc, port);
}

// Without a direct build 1 there is nothing to ask, so the base build is assumed. ServesCard
// accepts that answer, and a missing base library then shows up in BindAndOpen as kNoClientBuild.
int IdentifyDirect(int port) {
    if (!InSystemDirectory(kBuild1Direct)) return CPUCARD_IDENTIFY_BASE;
    return IdentifyWith(kBuild1Direct, port);
}

bool ServesCard(int identification) {
    return identification == CPUCARD_IDENTIFY_BASE || identification == CPUCARD_IDENTIFY_BUILD1;
}

// Expects an identification ServesCard accepts: build 1 with kind 300 gives
// cpucard_client1pcsc.dll, base with kind 400 gives cpucard_client.dll.
const char* BuildName(int identification, int kind) {
    const bool build1 = identification == CPUCARD_IDENTIFY_BUILD1;
    if (kind == kKindPcsc) return build1 ? kBuild1Pcsc : kBuildPcsc;
    return build1 ? kBuild1Direct : kBuildDirect;
}

// All eighteen or nothing; the builds 1 name each with the suffix "1".
bool ResolveTable(const platform::DynamicLibrary& library, bool suffixed, ClientTable* table) {
    using platform::EntryPoint;
    using T = ClientTable;
    return platform::BindEntryPoints(
        library, suffixed ? "1" : "", table, EntryPoint{"CpuCard_InitEnv", &T::initEnv},
        EntryPoint{"CpuCard_ClearEnv", &T::clearEnv}, EntryPoint{"CpuCard_GetRanum", &T::getRanum},
        EntryPoint{"CpuCard_Double_VerifyPin", &T::verifyPin},
        EntryPoint{"CpuCard_Double_SignProc", &T::signProc},
        EntryPoint{"CpuCard_GetCardInfo", &T::getCardInfo},
        EntryPoint{"CpuCard_GetSignCert", &T::getSignCert},
        EntryPoint{"CpuCard_Double_VerifyProc", &T::verifyProc},
        EntryPoint{"GetCertInfo", &T::getCertInfo}, EntryPoint{"GetUsrPubKey", &T::getUsrPubKey},
        EntryPoint{"EncodePEMBlock", &T::encodePem}, EntryPoint{"DecodePEMBlock", &T::decodePem},
        EntryPoint{"CpuCard_Sign_NoHash", &T::signNoHash},
        EntryPoint{"CpuCard_Verify_NoHash", &T::verifyNoHash},
        EntryPoint{"CpuCard_Double_ChangeUsePin", &T::changePin},
        EntryPoint{"GetCertVerified", &T::getCertVerified},
        EntryPoint{"CpuCard_rsaPubkeyEncrypt", &T::publicKeyEncrypt},
        EntryPoint{"CpuCard_rsaPrikeyDecrypt", &T::privateKeyDecrypt});
}

// Drops the pointers before the library they lead into. It does not call clearEnv, so an
// initialised client must be cleared beforehand.
void Unbind() {
    Binding& state = State();
    state.table = ClientTable{};
    state.library.Unload();
    state.handle = kNoHandle;
}

struct OpenFailure {
    int result;
    const char* message;  // UTF-8, "%d" stands for the port
};

// The failure of an open that names no cause.
constexpr OpenFailure kUnnamedOpenFailure = {kPortOther, "初始化端口%d失败"};

// Also reached with code 0 when initEnv reported success but left no handle.
OpenFailure FailureOfOpenCode(int openCode) {
    switch (openCode) {
        case CPUCARD_OPEN_NO_CARD:
            return {kPortNoCard, "端口%d-没有插入IC卡"};
        case CPUCARD_OPEN_PORT_FAILED:
            return {kPortOpenFailed, "端口%d打开失败"};
        case CPUCARD_OPEN_PORT_INVALID:
            return {kPortInvalid, "端口%d无效"};
        case CPUCARD_OPEN_LIBRARY:
            return {kPortLibrary, "端口%d-初始化库错"};
        case CPUCARD_OPEN_RESET:
            return {kPortOther, "端口%d-其它,如读卡器复位错或卡片复位错"};
        default:
            return kUnnamedOpenFailure;
    }
}

// For port 3, "端口%d无效" becomes "端口3无效"; only the first "%d" is replaced, and a text without one
// comes back unchanged.
std::string WithPort(const char* message, int port) {
    std::string text(message);
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(port));
    return text;
}

// Writes the failure's message naming the port and gives its result.
int ReportOpenFailure(const OpenFailure& failure, int port) {
    WriteMessage(WithPort(failure.message, port));
    return failure.result;
}

// What Open answers for ports 0 and 1 when no build serves the card: the
// identification result itself, but 0 (which would report an open card)
// fails as an open that names no cause.
int FailedIdentification(int identification, int port) {
    // A nonzero identification such as 10 goes back without a new message; 0 becomes kPortOther
    // with one.
    if (identification != kOk) return identification;
    return ReportOpenFailure(kUnnamedOpenFailure, port);
}

int BindAndOpen(int identification, int kind, int port) {
    Binding& state = State();
    // Whatever way this ends but an open card, nothing stays bound.
    platform::ScopeExit unbindUnlessOpen([] { Unbind(); });
    state.library = platform::DynamicLibrary::LoadByName(BuildName(identification, kind));
    if (!state.library.IsLoaded() ||
        !ResolveTable(state.library, identification == CPUCARD_IDENTIFY_BUILD1, &state.table)) {
        return kNoClientBuild;
    }
    const int openCode = state.table.initEnv(port, &state.handle);
    if (openCode == 0 && state.handle != kNoHandle) {
        unbindUnlessOpen.Release();
        return kOk;
    }
    state.table.clearEnv(&state.handle);
    return ReportOpenFailure(FailureOfOpenCode(openCode), port);
}

}  // namespace

// An already open card gives kOk whatever port is asked for; changing ports takes a CloseCard
// first.
int OpenCard(int port) {
    if (CardIsOpen()) return kOk;
    int identification = IdentifyPcsc(port);
    if (ServesCard(identification)) return BindAndOpen(identification, kKindPcsc, port);
    // Replaces the PC/SC answer, so a failure on port 0 or 1 reports what the direct pair said.
    identification = IdentifyDirect(port);
    if (ServesCard(identification)) return BindAndOpen(identification, kKindDirect, port);
    if (port == 0 || port == 1) return FailedIdentification(identification, port);
    // Any later port falls back to the base direct build on port 1.
    return BindAndOpen(CPUCARD_IDENTIFY_BASE, kKindDirect, 1);
}

int CloseCard() {
    if (!CardIsOpen()) return kOk;
    Binding& state = State();
    // The result is taken before Unbind, which empties the table this call goes through.
    const int result = state.table.clearEnv(&state.handle);
    Unbind();
    return result;
}

bool CardIsOpen() {
    const Binding& state = State();
    return state.library.IsLoaded() && state.handle != kNoHandle;
}

// Refers to the live table, which CloseCard empties, so fetch entry points anew for each use.
const ClientTable& Client() { return State().table; }

int ClientHandle() { return State().handle; }

}  // namespace mirex
