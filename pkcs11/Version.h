// SPDX-License-Identifier: Apache-2.0
// The module's version as the info structures carry it (the project's
// version, given by the build).
#pragma once

#include "Cryptoki.h"

namespace p11 {

inline CK_VERSION ModuleVersion() {
    return CK_VERSION{static_cast<CK_BYTE>(VESKA_PKCS11_VERSION_MAJOR),
                      static_cast<CK_BYTE>(VESKA_PKCS11_VERSION_MINOR)};
}

}  // namespace p11
