// Calls provider exports after the provider library's static objects have
// gone. It registers an exit handler first and only then loads the library
// named on its command line: exit handlers run in the reverse order of their
// registration, so at exit the library's objects go before the handler runs.
// Prints what the exports returned, before and after; the provider test that
// runs it judges.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using GetIcCode = int (*)(char* icCode, char* errText);
using VerifyPassword = int (*)(const char* pin, char* errText);

GetIcCode getIcCode = nullptr;
VerifyPassword verifyPassword = nullptr;

// A null IC code buffer and a 7-character PIN: answered without a card.
void PrintAnswers(const char* when) {
    char errText[100] = "untouched";
    const int icCode = getIcCode(nullptr, errText);
    const int pin = verifyPassword("1234567", errText);
    std::printf("%s: %d %d\n", when, icCode, pin);
    std::fflush(stdout);
}

void AfterUnload() { PrintAnswers("after unload"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROVIDER-LIBRARY\n", argv[0]);
        return 2;
    }
    std::atexit(AfterUnload);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    getIcCode = reinterpret_cast<GetIcCode>(dlsym(library, "TKVGetICCode"));
    verifyPassword = reinterpret_cast<VerifyPassword>(dlsym(library, "TKVVerifyPassword"));
    if (getIcCode == nullptr || verifyPassword == nullptr) return 2;
    PrintAnswers("loaded");
    return 0;  // the library stays loaded; its objects go at exit
}
