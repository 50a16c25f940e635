// SPDX-License-Identifier: Apache-2.0
// The byte-level primitives of the security services in one include: SHA-1 and
// DigestInfo, RSA block padding and byte reversal, base64 and PEM coding, DES.
#pragma once

#include "security/Base64.h"
#include "security/Des.h"
#include "security/Digest.h"
#include "security/Pem.h"
#include "security/RsaBlock.h"
