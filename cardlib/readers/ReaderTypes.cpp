// SPDX-License-Identifier: Apache-2.0
#include "readers/ReaderTypes.h"

#include <algorithm>
#include <iterator>

namespace vk {
namespace {

constexpr char kCpuCardDriver[] = "cpucard.dll";
constexpr char kUsbDriver[] = "usbcrw.dll";
constexpr char kVeskaDriver[] = "VeskaReader.dll";

using enum ReaderTransport;
using enum ReaderNaming;
using enum TokenMark;
using enum ShortCommand;
using enum CardStateRule;

// A reader of a driver library, named by a serial port or a prefix.
constexpr ReaderTypeDescriptor Driver(int readerType, const char* library, const char* prefix,
                                      CardStateRule cardState, int triedFirst = 0) {
    // The prefix alone selects the naming: without one, type 150 and index 3 give "COM3"; with
    // "WQL", type 420 and index 3 give "WQL3". Driver types never get the wake-up challenge, and
    // their short commands always gain an Le.
    return ReaderTypeDescriptor{
        .readerType = readerType,
        .transport = kDriver,
        .driverLibrary = library,
        .naming = prefix == nullptr ? kSerialPort : kPrefixIndex,
        .namePrefix = prefix,
        .tokenMark = kNone,
        .triedFirst = triedFirst,
        .wakeUpAfterConnect = false,
        .shortCommand = kAppendLe,
        .cardState = cardState,
    };
}

constexpr char kTokenNamePrefix[] = "Veska Q Fob";

constexpr ReaderTypeDescriptor Pcsc(int readerType, ReaderNaming naming, TokenMark mark,
                                    bool wakeUp, ShortCommand shortCommand) {
    // Only marked tokens get a name prefix. A kHoldsCard type is picked by the card it holds, so
    // its prefix stays null.
    return ReaderTypeDescriptor{
        .readerType = readerType,
        .transport = kPcsc,
        .driverLibrary = nullptr,
        .naming = naming,
        .namePrefix = naming == kMarkedToken ? kTokenNamePrefix : nullptr,
        .tokenMark = mark,
        .triedFirst = 0,
        .wakeUpAfterConnect = wakeUp,
        .shortCommand = shortCommand,
        .cardState = kResetDecides,
    };
}

// A serial port may carry the maker's own reader: VK_READER_SERIAL asks
// its driver (VK_READER_SERIAL_VESKA) first.
constexpr ReaderTypeDescriptor kReaderTypes[] = {
    Driver(VK_READER_SERIAL, kCpuCardDriver, nullptr, kResetDecides, VK_READER_SERIAL_VESKA),
    Driver(VK_READER_SERIAL_VESKA, kVeskaDriver, nullptr, kResetDecides),
    Pcsc(VK_READER_PCSC, kHoldsCard, kNone, true, kAsGiven),
    Driver(VK_READER_USB, kUsbDriver, nullptr, kOpenSuffices),
    Driver(VK_READER_HBX, kVeskaDriver, "HBX", kOpenSuffices),
    Driver(VK_READER_WQL, kVeskaDriver, "WQL", kResetDecides),
    Driver(VK_READER_RB20, kVeskaDriver, "RB20", kResetDecides),
    Driver(VK_READER_KM410, kVeskaDriver, "KM410", kResetDecides),
    Driver(VK_READER_KM410W, kVeskaDriver, "KM410W", kResetDecides),
    Driver(VK_READER_NETKEY, kVeskaDriver, "NETKEY", kOpenSuffices),
    Driver(VK_READER_VIRTCARD, kVeskaDriver, "VIRTCARD", kResetDecides),
    Pcsc(VK_READER_TOKEN, kMarkedToken, kWithoutMark, false, kAsGiven),
    Pcsc(VK_READER_TOKEN_MARKED, kMarkedToken, kWithMark, false, kAppendLe),
};

// Beside the table of types: the readers probed in turn for a card.
constexpr ProbeStep kProbeList[] = {
    {VK_READER_KM410, 1}, {VK_READER_PCSC, 1},   {VK_READER_HBX, 1},    {VK_READER_TOKEN, 1},
    {VK_READER_WQL, 1},   {VK_READER_SERIAL, 1}, {VK_READER_SERIAL, 2}, {VK_READER_USB, 1}};

}  // namespace

std::span<const ProbeStep> ProbeList() { return kProbeList; }

const ReaderTypeDescriptor* FindReaderType(int readerType) {
    // The first match wins, so a second row with the same number would never be found. The result
    // points into the static table: it stays valid and must not be freed.
    const auto* found = std::find_if(
        std::begin(kReaderTypes), std::end(kReaderTypes),
        [readerType](const ReaderTypeDescriptor& type) { return type.readerType == readerType; });
    return found != std::end(kReaderTypes) ? found : nullptr;
}

}  // namespace vk
