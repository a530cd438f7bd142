// The network command side's upgrade flag: only that item hands its text on, cut at its first zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/CameraModel.h"
#include "morvex_api.h"
#include "net/NetworkResponder.h"

TEST(NetworkResponderTest, OnlyTheUpgradeFlagStartsAFetchFromItsAddress) {
    struct Case {
        std::vector<uint8_t> payload;  // module request: item, then text
        std::vector<std::string> handed;
    } cases[] = {
        {{1, '1', '2', '7', '.', '0', '.', '0', '.', '1'}, {"127.0.0.1"}},
        {{1, '1', '2', '7', '.', '0', '.', '0', '.', '2', 0, 'x'}, {"127.0.0.2"}},
        {{1}, {""}},
        {{2, 'S', 'N'}, {}},
        {{5, '1', '2', '7', '.', '0', '.', '0', '.', '1'}, {}},
    };
    for (const Case& c : cases) {
        vcam::CameraModel model(VEXA_P, "NETSN0001");
        vcam::NetworkResponder responder(model);
        std::vector<std::string> handed;
        responder.SetUpgradeHandler([&](const std::string& address) { handed.push_back(address); });
        std::vector<uint8_t> reply;
        EXPECT_FALSE(responder.Handle(24, c.payload.data(), c.payload.size(), &reply));  // a set: no answer
        EXPECT_EQ(handed, c.handed) << "item " << int(c.payload[0]);
        EXPECT_EQ(responder.Refused(), 0u);
    }
}
