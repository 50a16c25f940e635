// SPDX-License-Identifier: Apache-2.0
// The provider object's life: the library's static objects go at process
// exit (or when it is unloaded) while other clean-up may still call its
// exports. Those calls find a provider that answers "not supported" (54090,
// no text, no output written) instead of freed memory, and nothing is left
// behind for the leak checker of the sanitizer build.
#include "helpers/AfterUnloadCheck.h"

namespace {

TEST(ProviderLifetime, ExportsCalledAfterTheObjectsWentAnswerNotSupported) {
    test::ExpectEveryExportAfterUnload(TKV_LIBRARY_PATH, "loaded: 54020 54130", " 54090 untouched");
}

}  // namespace
