// SPDX-License-Identifier: Apache-2.0
// The card access library's settings file as the tool checks it: the library
// reads it leniently and falls back to defaults, so the tool reads it itself
// to say which file and which key are at fault.
#pragma once

#include <optional>

#include "Output.h"

namespace veska_cli {

// A configuration failure when $VKVESKA_CONFIG names a file that does not
// exist or when the settings file holds a line that is no ini text; nothing
// when the file is fine or absent at its default place.
std::optional<Failure> CheckSettingsFile();

// The library's settings fault (its code and text kept) with the file and
// the key that are wrong.
Failure SettingsFailure(int code, std::string message);

}  // namespace veska_cli
