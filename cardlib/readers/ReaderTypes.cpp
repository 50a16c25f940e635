/*
 * Holds the fixed table of reader types and looks descriptors up by number. Two constexpr helpers
 * build the rows, one for driver libraries and one for PC/SC, and fill in whatever is the same for
 * their whole transport. A new type therefore needs only a row, as long as the existing
 * enumerators describe it.
 */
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

// A serial port may carry the maker's own reader: type 100 asks its driver
// (type 150) first.
constexpr ReaderTypeDescriptor kReaderTypes[] = {
    Driver(100, kCpuCardDriver, nullptr, kResetDecides, 150),
    Driver(150, kVeskaDriver, nullptr, kResetDecides),
    Pcsc(200, kHoldsCard, kNone, true, kAsGiven),
    Driver(300, kUsbDriver, nullptr, kOpenSuffices),
    Driver(400, kVeskaDriver, "HBX", kOpenSuffices),
    Driver(420, kVeskaDriver, "WQL", kResetDecides),
    Driver(450, kVeskaDriver, "RB20", kResetDecides),
    Driver(500, kVeskaDriver, "KM410", kResetDecides),
    Driver(550, kVeskaDriver, "KM410W", kResetDecides),
    Driver(800, kVeskaDriver, "NETKEY", kOpenSuffices),
    Driver(850, kVeskaDriver, "VIRTCARD", kResetDecides),
    Pcsc(900, kMarkedToken, kWithoutMark, false, kAsGiven),
    Pcsc(950, kMarkedToken, kWithMark, false, kAppendLe),
};

}  // namespace

const ReaderTypeDescriptor* FindReaderType(int readerType) {
    // The first match wins, so a second row with the same number would never be found. The result
    // points into the static table: it stays valid and must not be freed.
    const auto* found = std::find_if(
        std::begin(kReaderTypes), std::end(kReaderTypes),
        [readerType](const ReaderTypeDescriptor& type) { return type.readerType == readerType; });
    return found != std::end(kReaderTypes) ? found : nullptr;
}

}  // namespace vk
