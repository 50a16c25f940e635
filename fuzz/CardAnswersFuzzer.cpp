// A hostile card: every answer the card layer gets (the ATR, each command's
// data and status word, GET RESPONSE chains, transport failures) comes from
// the input. The card is opened through the reader manager, the card layer's
// transport, over a resource manager played in process (no daemon), and then
// put through the card operations in an order the input chooses.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "card/CosCard.h"
#include "platform/Pcsc.h"
#include "readers/CardConnectionManager.h"
#include "readers/ReaderManager.h"
#include "readers/ScardContextHolder.h"

namespace {

constexpr char kReaderName[] = "Fuzz Reader 00 00";

// Failures a resource manager reports instead of an answer.
constexpr LONG kTransportFailures[] = {SCARD_W_REMOVED_CARD,   SCARD_E_NO_SMARTCARD,
                                       SCARD_E_COMM_DATA_LOST, SCARD_E_INSUFFICIENT_BUFFER,
                                       SCARD_E_NO_SERVICE,     SCARD_W_RESET_CARD};

// Plays the resource manager and the card from the same provider that the operations draw from.
// What a byte means therefore depends on every call made before it, and the same input always
// replays the same run. Context and reader calls answer with fixed values so that the input is
// spent on the card itself.
class HostilePcsc final : public platform::PcscApi {
  public:
    explicit HostilePcsc(FuzzedDataProvider& input) : input_(input) {}

    LONG EstablishContext(SCARDCONTEXT* context) override {
        *context = 0x5ca4d;
        return SCARD_S_SUCCESS;
    }
    LONG ReleaseContext(SCARDCONTEXT) override { return SCARD_S_SUCCESS; }
    LONG ListReaderGroups(SCARDCONTEXT, char* groups, DWORD* length) override {
        // The written NUL and the literal's own one form the empty string that ends a PC/SC
        // multi-string. sizeof counts both: 20 characters and 2 NULs make 22.
        static constexpr char kGroups[] = "SCard$DefaultReaders\0";
        if (*length < sizeof kGroups) return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(groups, kGroups, sizeof kGroups);
        *length = sizeof kGroups;
        return SCARD_S_SUCCESS;
    }
    LONG ListReaders(SCARDCONTEXT, const char*, char* readers, DWORD* length) override {
        // The name takes 18 bytes with its NUL, and one more NUL closes the list, so 19 are
        // needed.
        if (*length < sizeof kReaderName + 1) return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(readers, kReaderName, sizeof kReaderName);
        readers[sizeof kReaderName] = '\0';
        *length = sizeof kReaderName + 1;
        return SCARD_S_SUCCESS;
    }
    LONG LocateCards(SCARDCONTEXT, SCARD_READERSTATE* states, DWORD count) override {
        for (DWORD i = 0; i < count; ++i) states[i].dwEventState = SCARD_STATE_PRESENT;
        return SCARD_S_SUCCESS;
    }
    // The protocol drawn here holds for this call alone: Status and Reconnect report T=0 whatever
    // was chosen.
    LONG Connect(SCARDCONTEXT, const char*, DWORD, DWORD, SCARDHANDLE* card,
                 DWORD* protocol) override {
        *card = 0x77;
        *protocol = input_.ConsumeBool() ? SCARD_PROTOCOL_T1 : SCARD_PROTOCOL_T0;
        return SCARD_S_SUCCESS;
    }
    // The ATR: the input's, new at every call (a reset may bring another).
    LONG Status(SCARDHANDLE, std::uint8_t* atr, DWORD* atrLength, DWORD* protocol) override {
        // Up to 40 bytes, more than the 33 an ISO 7816 ATR can have, so empty, cut and oversized
        // ones all occur.
        const fuzz::Bytes answer = fuzz::TakePart(input_, 40);
        if (answer.size() > *atrLength) return SCARD_E_INSUFFICIENT_BUFFER;
        // An empty vector may hand out a null pointer, which memcpy must not get even for zero
        // bytes.
        if (!answer.empty()) std::memcpy(atr, answer.data(), answer.size());
        *atrLength = static_cast<DWORD>(answer.size());
        *protocol = SCARD_PROTOCOL_T0;
        return SCARD_S_SUCCESS;
    }
    // A single bit decides whether the card is still there after the reset.
    LONG Reconnect(SCARDHANDLE, DWORD, DWORD, DWORD, DWORD* protocol) override {
        *protocol = SCARD_PROTOCOL_T0;
        return input_.ConsumeBool() ? SCARD_W_REMOVED_CARD : SCARD_S_SUCCESS;
    }
    // An answer of data and status word as the input has it, or a failure.
    // An exhausted input answers nothing, which ends every chain.
    LONG Transmit(SCARDHANDLE, DWORD, const std::uint8_t* send, DWORD sendLength,
                  std::uint8_t* receive, DWORD* receiveLength) override {
        // The longest short APDU is 4 header bytes, Lc, 255 data bytes and Le, 261 in all. An
        // empty or longer command is a mistake of the card layer, not of the card, so it stops the
        // run.
        if (send == nullptr || sendLength == 0 || sendLength > 261) __builtin_trap();
        // About one draw in sixteen fails. Once the input is used up, the provider returns the
        // lowest value of a range, so this draws 0 and the pick below takes the first entry,
        // SCARD_W_REMOVED_CARD.
        if (input_.ConsumeIntegralInRange(0, 15) == 0) {
            return input_.PickValueInArray(kTransportFailures);
        }
        // A full short response is 256 data bytes and 2 status bytes, 258 together. The limit of
        // 260 goes just past that, and lengths 0 and 1 leave no complete status word.
        const fuzz::Bytes answer = fuzz::TakePart(input_, 260);
        if (answer.size() > *receiveLength) return SCARD_E_INSUFFICIENT_BUFFER;
        if (!answer.empty()) std::memcpy(receive, answer.data(), answer.size());
        *receiveLength = static_cast<DWORD>(answer.size());
        return SCARD_S_SUCCESS;
    }
    LONG Disconnect(SCARDHANDLE, DWORD) override { return SCARD_S_SUCCESS; }

  private:
    // Not owned: the provider has to outlive this object.
    FuzzedDataProvider& input_;
};

// A result of success must leave a length within the capacity given.
void CheckLength(int rc, std::uint32_t length, std::uint32_t capacity) {
    if (rc == 0 && length > capacity) __builtin_trap();
}

// The PIN calls that use this take no length, so the text must never be too short. The fixed tail
// guarantees at least 8 characters even when the input is empty; a full draw gives 16. Drawn bytes
// may include a NUL, which ends the text earlier for code that reads it as a C string.
std::string Pin(FuzzedDataProvider& input) { return input.ConsumeBytesAsString(8) + "00000000"; }

void ReadCardFile(FuzzedDataProvider& input, vk::CosCard& card) {
    std::uint8_t out[4096];
    // Drawn from 1 up to the array's size, so files are also asked for with too little room.
    const std::uint32_t capacity = input.ConsumeIntegralInRange<std::uint32_t>(1, sizeof out);
    std::uint32_t length = capacity;
    switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0:
            CheckLength(card.ReadSigningCert(out, &length), length, capacity);
            break;
        case 1:
            CheckLength(card.ReadEncryptionCert(out, &length), length, capacity);
            break;
        case 2:
            CheckLength(card.ReadCertId(out, &length), length, capacity);
            break;
        case 3:
            CheckLength(card.GetCardInfo(out, &length), length, capacity);
            break;
        default:
            // Any 16-bit file identifier, whether or not a card would have such a file.
            CheckLength(card.ReadFile(out, &length, input.ConsumeIntegral<std::uint16_t>()), length,
                        capacity);
            break;
    }
}

// Runs one private-key call. The capacity, PIN and value are drawn before the choice of call, so
// the input is cut the same way for all four, though only the two signing calls use the PIN.
void UseKey(FuzzedDataProvider& input, vk::CosCard& card) {
    std::uint8_t out[512];
    const std::uint32_t capacity = input.ConsumeIntegralInRange<std::uint32_t>(1, sizeof out);
    std::uint32_t length = capacity;
    const std::string pin = Pin(input);
    const auto* pinBytes = reinterpret_cast<const std::uint8_t*>(pin.data());
    // May be empty, in which case the calls get a length of 0 and possibly a null pointer.
    const fuzz::Bytes value = fuzz::TakePart(input, 200);
    const auto valueLength = static_cast<std::uint32_t>(value.size());
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            CheckLength(card.SignData(value.data(), valueLength, out, &length, pinBytes), length,
                        capacity);
            break;
        case 1:
            CheckLength(card.SignHash(value.data(), valueLength, out, &length, pinBytes), length,
                        capacity);
            break;
        case 2:
            CheckLength(card.PrivateKeyDecrypt(value.data(), valueLength, out, &length), length,
                        capacity);
            break;
        default:
            CheckLength(card.PrivateKeyOperation(input.ConsumeIntegralInRange(0, 3), value.data(),
                                                 valueLength, out, &length),
                        length, capacity);
            break;
    }
}

void UsePins(FuzzedDataProvider& input, vk::CosCard& card) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            // This call takes an explicit length, so no padding is added: the PIN may be empty, or
            // longer than the 255 bytes that a one-byte length can express.
            const std::string pin =
                input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 260));
            card.VerifyPin(reinterpret_cast<const std::uint8_t*>(pin.data()),
                           static_cast<int>(pin.size()));
            break;
        }
        case 1: {
            // Drawn in separate statements because the order in which function arguments are
            // evaluated is not fixed, and an input must always replay the same way.
            const std::string oldPin = Pin(input);
            const std::string newPin = Pin(input);
            card.ChangePin(reinterpret_cast<const std::uint8_t*>(oldPin.data()),
                           reinterpret_cast<const std::uint8_t*>(newPin.data()));
            break;
        }
        case 2:
            card.VerifyBuiltInPin();
            break;
        default:
            card.CheckCard();
            break;
    }
}

void DrawRandom(FuzzedDataProvider& input, vk::CosCard& card) {
    std::uint8_t out[256];
    // Asks for 1 to 256 bytes, never more than the array holds.
    card.GetRandom(out, input.ConsumeIntegralInRange<std::uint32_t>(1, sizeof out));
}

// One operation on the open card; false when the card is gone.
bool RunOperation(FuzzedDataProvider& input, vk::CardConnectionManager& cards,
                  std::int32_t* handle) {
    // Looked up again for every operation, so no card pointer is carried over a reset or a close.
    vk::CosCard* card = cards.FindCard(*handle);
    if (card == nullptr) return false;
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            UsePins(input, *card);
            break;
        case 1:
            ReadCardFile(input, *card);
            break;
        case 2:
            UseKey(input, *card);
            break;
        case 3:
            DrawRandom(input, *card);
            break;
        case 4:
            // The result is not needed: if the card did not survive the reset, the next lookup
            // ends the run.
            cards.Reset(*handle);
            break;
        default:
            // A successful close returns 0 and ends the run; after a failed one the steps go on
            // with the same handle.
            return cards.Close(handle) != 0;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Runs once before the first input, so the environment is in place before any library reads
    // it.
    fuzz::UseBuildTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Declared in order of dependence: each object below refers to earlier ones, and destruction
    // in reverse order keeps those alive until their users are gone. Building all of them anew for
    // each input keeps one run from affecting the next.
    HostilePcsc pcsc(input);
    vk::ScardContextHolder readerContext(pcsc);
    vk::ScardContextHolder enumerationContext(pcsc);
    vk::ReaderList openReaders;
    vk::ReaderManager readers(readerContext, openReaders, enumerationContext);
    vk::CardConnectionManager cards(readers);

    std::int32_t handle = 0;
    const auto check = input.ConsumeBool() ? vk::CardConnectionManager::Check::kBuiltInPin
                                           : vk::CardConnectionManager::Check::kNone;
    // A refused card is an ordinary outcome for a random ATR or answer, not a finding.
    if (cards.Open(200, 1, &handle, check) != 0) return 0;
    // After a successful open the handle must be non-zero and lead to a card, since every later
    // step relies on both.
    if (handle == 0 || cards.FindCard(handle) == nullptr) __builtin_trap();
    // The step limit bounds the time one input can take. An empty input stops the loop early,
    // because every further draw would return its lowest value and repeat the same PIN check.
    for (int step = 0; step < 24 && input.remaining_bytes() > 0; ++step) {
        if (!RunOperation(input, cards, &handle)) break;
    }
    // Covers the runs that ended without a close, such as those that reached the step limit or ran
    // out of input.
    if (handle != 0) cards.Close(&handle);
    return 0;
}
