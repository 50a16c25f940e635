// SPDX-License-Identifier: Apache-2.0
// The adapter over a provider whose objects have gone (another library's
// clean-up at process exit): every export returns the provider's 54090 and
// hands out its error block, 100 zero bytes since the provider wrote no
// text, and writes no other output. While the provider lives, the same
// helper sees a failure's block hold its text.
#include "helpers/AfterUnloadCheck.h"

namespace {

TEST(AdapterLifetime, ExportsOverAProviderThatWentHandOutAnEmptyErrorBlock) {
    test::ExpectEveryExportAfterUnload(TKVC_LIBRARY_PATH " --adapter",
                                       "loaded: TKVGetUnitInfoNet 54020 text",
                                       "Net 54090 zeros untouched");
}

}  // namespace
