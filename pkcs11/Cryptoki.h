// SPDX-License-Identifier: Apache-2.0
// The token interface's types and constants, from p11-kit's well-kept
// header (libp11-kit-dev), never a copy of our own.
#pragma once

#include <p11-kit/pkcs11.h>
