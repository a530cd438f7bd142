// A UVC protocol whose camera takes an upgrade: it says it can, takes the upgrade state with
// stateResult, and records the steps of an upgrade ("stop", "state <n>").
#pragma once

#include <string>
#include <vector>

#include "protocol/UvcProtocol.h"

class UpgradableProtocol : public UvcProtocol {
public:
    using UvcProtocol::UvcProtocol;
    int GetUpgradeIsSupported(uint8_t* supported) override {
        *supported = 1;
        return 0;
    }
    int SetUpgradeState(UpgradeStateRecord state) override {
        steps.push_back("state " + std::to_string(state.state));
        return stateResult;
    }
    int StopStream() override {
        steps.push_back("stop");
        return UvcProtocol::StopStream();
    }

    std::vector<std::string> steps;
    int stateResult = 0;
};
