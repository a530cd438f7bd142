/*
 * Supplies the base protocol's default constructor, a destructor that clears the open flag, and
 * fallbacks for the colour, upgrade and reboot operations. Each fallback logs "Not Support." and
 * returns -1, so a protocol that does not override one of these operations reports failure to its
 * caller.
 */
#include "BaseProtocol.h"

#include "device/LogCustom.h"

BaseProtocol::BaseProtocol() = default;

BaseProtocol::~BaseProtocol() {
    open_.store(0);
}

int BaseProtocol::SetRgbExplosureTimeAndGain(float, float) {
    MX_LOG("Not Support.\n");
    return -1;
}

int BaseProtocol::GetRgbExplosureTimeAndGain(float*, float*) {
    MX_LOG("Not Support.\n");
    return -1;
}

int BaseProtocol::SetRgbAecEnabled(bool) {
    MX_LOG("Not Support.\n");
    return -1;
}

int BaseProtocol::SetRgbMirrorEnable(bool) {
    MX_LOG("Not Support.\n");
    return -1;
}

int BaseProtocol::SetRgbRotationEnable(bool) {
    MX_LOG("Not Support.\n");
    return -1;
}

int BaseProtocol::GetUpgradeIsSupported(uint8_t*) {
    MX_LOG("Not Support.\n");
    return -1;
}

int BaseProtocol::SetUpgradeState(UpgradeStateRecord) {
    MX_LOG("Not Support.\n");
    return -1;
}

int BaseProtocol::GetUpgradeState(UpgradeStateRecord*) {
    MX_LOG("Not Support.\n");
    return -1;
}

int BaseProtocol::RebootCamera() {
    MX_LOG("Not Support.\n");
    return -1;
}
