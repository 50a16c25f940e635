// SPDX-License-Identifier: Apache-2.0
// The checks of veska doctor, each a verdict with what was seen and what to
// do. None presents a PIN, and none prints the built-in PIN or a key.
#pragma once

#include <string>

#include "Library.h"
#include "Output.h"
#include "PcscReaders.h"

namespace veska_cli {

// unknown: the tool cannot tell without doing what it must not (present the
// PIN), or without what an earlier check found missing.
enum class CheckState { kOk, kWarn, kFail, kUnknown };

struct CheckResult {
    std::string name;
    CheckState state = CheckState::kOk;
    std::string summary;
    Record details;
    std::string remedy;     // empty when there is nothing to do
    Exit kind = Exit::kOk;  // the exit status when the check fails
};

const char* StateText(CheckState state);

// A check that cannot be made without the card.
CheckResult NotCheckedWithoutCard(std::string name);

// The card side: the smart-card service, the readers (and the driver
// libraries of the system directory), the card the library opens (left open
// in the session for the checks after it), the PIN, and the card's
// certificates.
CheckResult CheckService(const PcscContext& context);
CheckResult CheckReaders(const PcscContext& context);
CheckResult CheckCard(CardSession* session);
CheckResult CheckPin();
CheckResult CheckCardCertificate(bool encryption);

// The installation: the settings file, the card client library builds, and
// the provider's tkvconfig.ini with its certificate files.
CheckResult CheckSettings();
CheckResult CheckClientLibraries();
CheckResult CheckProvider();

}  // namespace veska_cli
