// SPDX-License-Identifier: Apache-2.0
// The Windows API calling convention on 32-bit Windows; nothing elsewhere.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define VESKA_WINAPI __stdcall
#else
#define VESKA_WINAPI
#endif
