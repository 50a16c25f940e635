// SPDX-License-Identifier: Apache-2.0
// The steps of the demo, each printing what it did.
#pragma once

#include "DemoFixtures.h"

namespace testbench {
class Bench;
}

namespace demo {

// Reader state, ATR and card type code of every emulated reader.
void ShowReaders(const testbench::Bench& bench);
// The holder's flow on the card in the first plain reader; false on a failure.
bool RunHolderFlow();
// The same card through the provider library TKV, then through the adapter
// TKVC; false on a failure. Both need VESKA_SYSTEM_DIR to name a
// SystemFolder.
bool RunProviderFlow();
bool RunAdapterFlow();
// The same card through the secure module; false on a failure. It needs
// VESKA_SYSTEM_DIR to name a SystemFolder too.
bool RunSecureModuleFlow();
// The card through the PKCS#11 module: the token listed, a CKM_SHA1_RSA_PKCS
// signature checked by OpenSSL; false on a failure.
bool RunPkcs11Flow();

}  // namespace demo
