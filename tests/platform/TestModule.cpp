// SPDX-License-Identifier: Apache-2.0
// A small library for the dynamic-loading tests: an entry point, and the
// same under a suffixed name for binding with a suffix.
extern "C" __attribute__((visibility("default"))) int TestModule_Answer() { return 42; }
extern "C" __attribute__((visibility("default"))) int TestModule_Answer1() { return 43; }
