// SPDX-License-Identifier: Apache-2.0
// Calls provider exports (or, with --adapter, the adapter's exports over the
// provider) after the provider library's static objects have gone. It
// registers an exit handler first and only then loads the library named on
// its command line: exit handlers run in the reverse order of their
// registration, so at exit the libraries' objects go before the handler
// runs. Prints what the exports returned and what they wrote, before and
// after; the test that runs it judges.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "TKV.h"
#include "TKVC.h"

namespace {

void* library = nullptr;

template <typename Function>
Function* Find(const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}
#define FIND(name) Find<decltype(name)>(#name)

// What a provider export may write: every byte starts as kUntouched.
constexpr unsigned char kUntouched = 0x55;
struct ProviderOutputs {
    char errText[TKV_ERR_TEXT_MAX];
    char text[400];
    char second[64];
    unsigned length;
    int state;
};

struct ProviderCall {
    const char* name;
    int (*call)(ProviderOutputs& o);
};

// Arguments a working provider would take: only the outcome differs.
const ProviderCall kProviderCalls[] = {
    {"TKVInitCard", [](ProviderOutputs& o) { return FIND(TKVInitCard)(o.errText); }},
    {"TKVCloseCard", [](ProviderOutputs& o) { return FIND(TKVCloseCard)(o.errText); }},
    {"TKVVerifyPassword",
     [](ProviderOutputs& o) { return FIND(TKVVerifyPassword)("12345678", o.errText); }},
    {"TKVChangePwd",
     [](ProviderOutputs& o) { return FIND(TKVChangePwd)("12345678", "87654321", o.errText); }},
    {"TKVSignData",
     [](ProviderOutputs& o) {
         o.length = 300;
         return FIND(TKVSignData)("data", o.text, &o.length, o.errText);
     }},
    {"TKVVerifySignData",
     [](ProviderOutputs& o) { return FIND(TKVVerifySignData)("data", "AAAA", o.errText); }},
    {"TKVCLientSignData",
     [](ProviderOutputs& o) {
         o.length = 300;
         return FIND(TKVCLientSignData)("AAAA", o.text, &o.length, o.second, o.errText);
     }},
    {"TKVClientVerify",
     [](ProviderOutputs& o) { return FIND(TKVClientVerify)("AAAA", "AAAA", nullptr, o.errText); }},
    {"TKVSealEnvelope",
     [](ProviderOutputs& o) {
         o.length = sizeof o.text;
         return FIND(TKVSealEnvelope)("data", o.text, &o.length, o.errText);
     }},
    {"TKVOpenEnvelope",
     [](ProviderOutputs& o) {
         o.length = sizeof o.text;
         return FIND(TKVOpenEnvelope)("AAAA", o.text, &o.length, o.errText);
     }},
    {"TKVGetUnitInfo",
     [](ProviderOutputs& o) { return FIND(TKVGetUnitInfo)(o.text, 100, 1, o.errText); }},
    {"TKVGetICCode", [](ProviderOutputs& o) { return FIND(TKVGetICCode)(o.text, o.errText); }},
    {"TKVGetKeyStateEX",
     [](ProviderOutputs& o) { return FIND(TKVGetKeyStateEX)(&o.state, o.errText); }},
};

// Whether the text buffers and the key state still hold kUntouched (the
// lengths are capacities the call set).
bool Untouched(const ProviderOutputs& o) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&o);
    for (std::size_t i = 0; i < offsetof(ProviderOutputs, length); ++i) {
        if (bytes[i] != kUntouched) return false;
    }
    int fresh;
    std::memset(&fresh, kUntouched, sizeof fresh);
    return o.state == fresh;
}

void PrintProviderCalls(const char* when) {
    for (const ProviderCall& c : kProviderCalls) {
        ProviderOutputs outputs;
        std::memset(&outputs, kUntouched, sizeof outputs);
        const int code = c.call(outputs);
        std::printf("%s: %s %d %s\n", when, c.name, code,
                    Untouched(outputs) ? "untouched" : "written");
    }
}

// What an adapter export may write: its output pointers start at kNotWritten.
char notWritten;
char* const kNotWritten = &notWritten;
struct AdapterOutputs {
    char* errText = kNotWritten;
    char* result = kNotWritten;
    char* second = kNotWritten;
    unsigned length = 77;
    int state = 77;
};

struct AdapterCall {
    const char* name;
    int (*call)(AdapterOutputs& o);
};

const AdapterCall kAdapterCalls[] = {
    {"TKVInitCardNet", [](AdapterOutputs& o) { return FIND(TKVInitCardNet)(&o.errText); }},
    {"TKVCloseCardNet", [](AdapterOutputs& o) { return FIND(TKVCloseCardNet)(&o.errText); }},
    {"TKVVerifyPasswordNet",
     [](AdapterOutputs& o) { return FIND(TKVVerifyPasswordNet)("12345678", &o.errText); }},
    {"TKVChangePwdNet",
     [](AdapterOutputs& o) { return FIND(TKVChangePwdNet)("12345678", "87654321", &o.errText); }},
    {"TKVSignDataNet",
     [](AdapterOutputs& o) {
         return FIND(TKVSignDataNet)("data", &o.result, &o.length, &o.errText);
     }},
    {"TKVVerifySignDataNet",
     [](AdapterOutputs& o) { return FIND(TKVVerifySignDataNet)("data", "AAAA", &o.errText); }},
    {"TKVCLientSignDataNet",
     [](AdapterOutputs& o) {
         return FIND(TKVCLientSignDataNet)("AAAA", &o.result, &o.length, &o.second, &o.errText);
     }},
    {"TKVClientVerifyNet",
     [](AdapterOutputs& o) {
         return FIND(TKVClientVerifyNet)("AAAA", "AAAA", nullptr, &o.errText);
     }},
    {"TKVSealEnvelopeNet",
     [](AdapterOutputs& o) {
         unsigned capacity = 1000;
         return FIND(TKVSealEnvelopeNet)("data", &o.result, &capacity, &o.errText);
     }},
    {"TKVOpenEnvelopeNet",
     [](AdapterOutputs& o) {
         unsigned capacity = 100;
         return FIND(TKVOpenEnvelopeNet)("AAAA", &o.result, &capacity, &o.errText);
     }},
    {"TKVGetUnitInfoNet",
     [](AdapterOutputs& o) { return FIND(TKVGetUnitInfoNet)(1, &o.result, &o.errText); }},
    {"TKVGetICCodeNet",
     [](AdapterOutputs& o) { return FIND(TKVGetICCodeNet)(&o.result, &o.errText); }},
    {"TKVGetKeyStateEXNet",
     [](AdapterOutputs& o) { return FIND(TKVGetKeyStateEXNet)(&o.state, &o.errText); }},
};

// The error block as the caller finds it: none, its 100 bytes all zero, or
// a text. A block shorter than 100 bytes is read past (the sanitizer build
// says so).
const char* ErrorBlock(const char* block) {
    if (block == kNotWritten || block == nullptr) return "none";
    for (int i = 0; i < 100; ++i) {
        if (block[i] != 0) return "text";
    }
    return "zeros";
}

void PrintAdapterCalls(const char* when) {
    for (const AdapterCall& c : kAdapterCalls) {
        AdapterOutputs outputs;
        const int code = c.call(outputs);
        const AdapterOutputs fresh;
        const bool untouched = outputs.result == kNotWritten && outputs.second == kNotWritten &&
                               outputs.length == fresh.length && outputs.state == fresh.state;
        std::printf("%s: %s %d %s %s\n", when, c.name, code, ErrorBlock(outputs.errText),
                    untouched ? "untouched" : "written");
        // The caller owns the blocks handed out; C callers may free them.
        for (char* block : {outputs.errText, outputs.result, outputs.second}) {
            if (block != kNotWritten) std::free(block);
        }
    }
}

bool adapter = false;

void AfterUnload() {
    if (adapter) {
        PrintAdapterCalls("after unload");
    } else {
        PrintProviderCalls("after unload");
    }
    std::fflush(stdout);
}

// Calls answered without a card while the objects live.
void PrintLoaded() {
    if (adapter) {
        AdapterOutputs outputs;
        const int code = FIND(TKVGetUnitInfoNet)(14, &outputs.result, &outputs.errText);
        std::printf("loaded: TKVGetUnitInfoNet %d %s\n", code, ErrorBlock(outputs.errText));
        if (outputs.errText != kNotWritten) std::free(outputs.errText);
    } else {
        char errText[TKV_ERR_TEXT_MAX] = "untouched";
        const int icCode = FIND(TKVGetICCode)(nullptr, errText);
        const int pin = FIND(TKVVerifyPassword)("1234567", errText);
        std::printf("loaded: %d %d\n", icCode, pin);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    adapter = argc == 3 && std::strcmp(argv[2], "--adapter") == 0;
    if (argc != 2 && !adapter) {
        std::fprintf(stderr, "usage: %s PROVIDER-LIBRARY | ADAPTER-LIBRARY --adapter\n", argv[0]);
        return 2;
    }
    std::atexit(AfterUnload);
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    PrintLoaded();
    return 0;  // the library stays loaded; its objects go at exit
}
