// SPDX-License-Identifier: Apache-2.0
// The named numbers of the public headers carry the documented values: callers
// built against older headers pass the bare numbers, so a renumbered name
// would silently change what a call means.
#include <gtest/gtest.h>

#include "cpucard_client.h"
#include "vkVeskaApp.h"

namespace {

struct Named {
    const char* name;
    int value;
    int documented;
};

#define VK_NAMED(name, documented) \
    { #name, name, documented }

TEST(HeaderNumbers, NamesCarryTheDocumentedValues) {
    const Named cases[] = {
        VK_NAMED(VK_READER_SERIAL, 100),
        VK_NAMED(VK_READER_SERIAL_VESKA, 150),
        VK_NAMED(VK_READER_PCSC, 200),
        VK_NAMED(VK_READER_USB, 300),
        VK_NAMED(VK_READER_HBX, 400),
        VK_NAMED(VK_READER_WQL, 420),
        VK_NAMED(VK_READER_RB20, 450),
        VK_NAMED(VK_READER_KM410, 500),
        VK_NAMED(VK_READER_KM410W, 550),
        VK_NAMED(VK_READER_NETKEY, 800),
        VK_NAMED(VK_READER_VIRTCARD, 850),
        VK_NAMED(VK_READER_TOKEN, 900),
        VK_NAMED(VK_READER_TOKEN_MARKED, 950),
        VK_NAMED(VK_CARD_STATE_USABLE, 100),
        VK_NAMED(VK_CARD_STATE_NO_CARD, 200),
        VK_NAMED(VK_CARD_STATE_FAILED, 300),
        VK_NAMED(VK_READER_STATE_PRESENT, 100),
        VK_NAMED(VK_READER_STATE_ABSENT, 200),
        VK_NAMED(VK_READER_STATE_UNKNOWN, 500),
        VK_NAMED(VK_CERT_ITEM_NUMBER, 1),
        VK_NAMED(VK_CERT_ITEM_VALID_FROM, 21),
        VK_NAMED(VK_CERT_ITEM_VALID_TO, 22),
        VK_NAMED(VK_CERT_ITEM_HOLDER_NAME, 27),
        VK_NAMED(VK_CERT_ITEM_ENTERPRISE_NAME, 52),
        VK_NAMED(VK_CERT_ITEM_INSURANCE_NUMBER, 53),
        VK_NAMED(VK_CERT_ITEM_ID_TYPE, 54),
        VK_NAMED(VK_CERT_ITEM_ACCEPTANCE_POINT, 57),
        VK_NAMED(VK_CERT_ITEM_ID_NUMBER, 69),
        VK_NAMED(VK_CERT_ITEM_CARD_NUMBER, 70),
        VK_NAMED(VK_CERT_ITEM_ENTERPRISE_CODE, 71),
        VK_NAMED(VK_CERT_ITEM_ENTERPRISE_TYPE, 72),
        VK_NAMED(VK_CERT_ITEM_HOLDER_EXTRA, 74),
        VK_NAMED(CPUCARD_ITEM_NUMBER, 1),
        VK_NAMED(CPUCARD_ITEM_VALID_FROM, 21),
        VK_NAMED(CPUCARD_ITEM_VALID_TO, 22),
        VK_NAMED(CPUCARD_ITEM_HOLDER_NAME, 27),
        VK_NAMED(CPUCARD_ITEM_ENTERPRISE_NAME, 52),
        VK_NAMED(CPUCARD_ITEM_INSURANCE_NUMBER, 53),
        VK_NAMED(CPUCARD_ITEM_ID_TYPE, 54),
        VK_NAMED(CPUCARD_ITEM_ACCEPTANCE_POINT, 57),
        VK_NAMED(CPUCARD_ITEM_ID_NUMBER, 69),
        VK_NAMED(CPUCARD_ITEM_CARD_NUMBER, 70),
        VK_NAMED(CPUCARD_ITEM_ENTERPRISE_CODE, 71),
        VK_NAMED(CPUCARD_ITEM_ENTERPRISE_TYPE, 72),
        VK_NAMED(CPUCARD_ITEM_HOLDER_EXTRA, 74),
    };
    for (const Named& c : cases) EXPECT_EQ(c.value, c.documented) << c.name;
}

}  // namespace
