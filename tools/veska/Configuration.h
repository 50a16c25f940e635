// SPDX-License-Identifier: Apache-2.0
// The card access library's settings file as the tool checks it: the library
// reads it leniently and falls back to defaults, so the tool reads it itself
// to say which file and which key are at fault.
#pragma once

#include <optional>
#include <string>

#include "Output.h"

namespace veska_cli {

// A configuration failure when $VKVESKA_CONFIG names a file that does not
// exist or when the settings file holds a line that is no ini text; nothing
// when the file is fine or absent at its default place.
std::optional<Failure> CheckSettingsFile();

// The library's settings fault (its code and text kept) with the file and
// the key that are wrong.
Failure SettingsFailure(int code, std::string message);

// What is wrong with the settings file as a whole: a fault of
// CheckSettingsFile, a file missing at its place, or a key the library cannot
// use (the message names the file and the key, never a value); nothing when
// the file is there and both keys are usable.
std::optional<Failure> SettingsFault();

// The root a signer's certificate is checked against: the one given, else
// the root configured for the card client library ($VESKA_CLIENT_ROOT when it
// is an absolute name, else root.der in the system directory). A root that
// was named must be there; root.der may be absent.
struct SignerRoot {
    std::string path;
    bool named = false;
};
SignerRoot ChooseSignerRoot(const std::optional<std::string>& given);

}  // namespace veska_cli
