// The demo: starts a private PC/SC resource manager with emulated cards and
// shows what the card access library sees in each reader.
#include <cstdio>
#include <string>

#include "frame/ProcessObjects.h"
#include "readers/AtrInfo.h"
#include "testbench/Bench.h"
#include "vkVeskaApp.h"

namespace {

struct DemoReader {
    int slot;
    const char* profile;  // null: the reader stays empty
    int readerType;
    int readerIndex;
};

// Plain readers are picked among those holding a card, tokens by their mark.
const DemoReader kLineUp[] = {
    {0, "card300.ini", 200, 1},
    {1, nullptr, 200, 4},
    {2, "card600-mark950.ini", 950, 1},
    {3, "card600-mark900.ini", 900, 1},
};

std::string Hex(const std::uint8_t* bytes, unsigned length) {
    std::string text;
    char pair[4];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

const char* ReaderStateText(int state) {
    switch (state) {
        case 100:
            return "present";
        case 200:
            return "absent";
        default:
            return "unknown";
    }
}

void ShowCard(int readerType, int readerIndex) {
    std::int32_t handle = 0;
    const int rc = vk::Readers().Open(readerType, readerIndex, &handle);
    if (rc != 0) {
        std::printf("    card       : none (%s)\n", vkGetErrMsg(rc));
        return;
    }
    std::uint8_t atr[vk::Reader::kAtrCapacity];
    unsigned atrLength = 0;
    std::uint32_t protocol = 0;
    vk::Readers().GetAtr(handle, atr, &atrLength, &protocol);
    vk::AtrInfo info;
    info.Parse(atr, atrLength);
    std::printf("    ATR        : %s\n", Hex(atr, atrLength).c_str());
    std::printf("    card type  : %d\n", info.GetCardType());
    vk::Readers().Close(handle);
}

void ShowReader(const bench::Bench& bench, const DemoReader& reader) {
    int state = 0;
    const int rc = vkGetReaderState(reader.readerType, reader.readerIndex, &state);
    std::printf("%s  (reader type %d, index %d)\n", bench.ReaderName(reader.slot).c_str(),
                reader.readerType, reader.readerIndex);
    std::printf("    state      : %d %s (result %d)\n", state, ReaderStateText(state), rc);
    if (reader.profile != nullptr) ShowCard(reader.readerType, reader.readerIndex);
}

}  // namespace

int main() {
    std::string error;
    std::unique_ptr<bench::Bench> bench = bench::Bench::Start(&error);
    if (bench == nullptr) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return 1;
    }
    for (const DemoReader& reader : kLineUp) {
        if (reader.profile == nullptr) continue;
        const std::string profile = std::string(VESKA_PROFILE_DIR) + "/" + reader.profile;
        if (!bench->Insert(reader.slot, profile, &error)) {
            std::fprintf(stderr, "cannot insert %s: %s\n", reader.profile, error.c_str());
            return 1;
        }
    }
    std::printf("Private PC/SC resource manager: %s\n\n", bench->SocketPath().c_str());
    for (const DemoReader& reader : kLineUp) ShowReader(*bench, reader);
    return 0;
}
