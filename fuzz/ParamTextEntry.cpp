#include "FuzzEntries.h"
#include "ParamText.h"

namespace morvexfuzz {

// A text typed into the panel's parameter box (after two bytes: the group, and the depth-mode and
// range selectors), written to every group and read as register lists; the same bytes as a record
// read from the camera, shown as each group's text.
int paramText(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    using namespace paramtext;
    const ParamGroup chosen = ParamGroup(data[0] % GroupCount);
    const int depthMode = data[1] & 0x0F;
    const int rangeIndex = data[1] >> 4;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), int(size - 2));
    const QByteArray record(reinterpret_cast<const char*>(data + 2), int(size - 2));
    for (int g = 0; g < GroupCount; ++g) {
        const ParamGroup group = ParamGroup(g);
        const GroupRecord written = writeRecord(group, text, depthMode, rangeIndex);
        check(!written.send || written.warning.isEmpty(), "a record with a warning is not sent");
        if (group != RegVal && (group == chosen || size < 256)) readoutText(group, record);
    }
    const RegisterList reads = registerReadList(text);
    check(reads.addresses.size() <= kMaxRegisterReads, "at most the registers one read takes");
    const RegisterList writes = registerWriteList(text);
    check(writes.addresses.size() * 2 <= kMaxRegisterWriteNumbers, "at most the registers one write takes");
    check(writes.addresses.size() == writes.values.size(), "a value for every register written");
    if (reads.warning.isEmpty() && !reads.addresses.isEmpty())
        registerText(reads.addresses, QVector<uint16_t>(reads.addresses.size(), 0));
    const int range = rangeNumberOfItem(text);
    check(range >= 0 && range <= 9, "a range number is one digit");
    bufferText(reinterpret_cast<const char*>(data + 2), int(size - 2));
    return 0;
}

}  // namespace morvexfuzz
