// A small library for the dynamic-loading tests: one entry point.
extern "C" __attribute__((visibility("default"))) int TestModule_Answer() { return 42; }
