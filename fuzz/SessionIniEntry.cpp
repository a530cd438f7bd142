#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "APIVadAdiRuvuvoz.h"
#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "ModelIO.h"
#include "morvex_api.h"
#include "pipeline/Config.h"
#include "protocol/UvcProtocol.h"
#include "session/BaseSession.h"

namespace morvexfuzz {

namespace {

// A camera that answers no command: the session keeps to what its ini file gave it.
class SilentIO : public CommandOnlyIO {
public:
    int SetCmd(int32_t, uint8_t*, int32_t, int32_t, int32_t) override { return -1; }
};

// A session whose ini is applied as the SDK's reset applies it, and whose lists are completed as its
// first start completes them.
class IniSession : public BaseSession {
public:
    using BaseSession::applyIni;
    using BaseSession::BaseSession;
    using BaseSession::fillDefaultLists;
    using BaseSession::pipelineConfig;
};

constexpr int32_t kModels[] = {VEXA_K, VEXA_L, VEXA_M, VEXA_N, VEXA_P, VEXA_Plite};

// One session per model for the whole run, like the SDK's per device; each input replaces what the
// one before applied.
IniSession& sessionOf(int32_t deviceType) {
    static std::map<int32_t, std::unique_ptr<IniSession>> sessions;
    static std::map<int32_t, SessionInfo> infos;
    auto& session = sessions[deviceType];
    if (!session) {
        SessionInfo& info = infos[deviceType];
        info.deviceType = deviceType;
        session = std::make_unique<IniSession>(
            info, std::make_unique<UvcProtocol>(&info, std::make_unique<SilentIO>()),
            std::unique_ptr<APIVadAdiRuvuvoz>(Get_APIVadAdiRuvuvoz()));
        session->OpenDevice();
    }
    return *session;
}

// The list a text names, plainly: entries between commas, at most the list's 32, each a decimal
// number kept as one byte. Absent (every value valid) for an empty text.
struct PlainList {
    bool present = false;
    std::vector<uint8_t> values;
    bool holds(int value) const {
        if (!present) return true;
        for (uint8_t v : values)
            if (v == value) return true;
        return false;
    }
};

PlainList plainList(const std::string& text) {
    PlainList list;
    if (text.empty()) return list;
    list.present = true;
    std::size_t from = 0;
    while (list.values.size() < ValidList::kCapacity) {
        const std::size_t comma = text.find(',', from);
        const std::string entry =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        list.values.push_back(static_cast<uint8_t>(std::strtol(entry.c_str(), nullptr, 10)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return list;
}

// The list property as the session answers it when the camera cannot: the list's entries, as many
// as the record holds.
void checkListProperty(IniSession& session, uint32_t id, const PlainList& want) {
    for (int32_t room : {2, 11, 34, 64}) {
        uint8_t record[64] = {1};
        int32_t size = room;
        const int rc = session.GetProperty(id, record, &size);
        check((rc == 0) == want.present, "a list property answered exactly when the session has the list");
        if (rc != 0) continue;
        const std::size_t n = std::min<std::size_t>(want.values.size(), std::size_t(room) - 2);
        check(record[0] == 1 && record[1] == n &&
                  std::equal(want.values.begin(), want.values.begin() + std::ptrdiff_t(n), record + 2),
              "the session's list answers the list property");
    }
}

void checkLists(IniSession& session, const ConfigRecord& ini) {
    const PlainList ranges = plainList(ini.ValidRange);
    const PlainList modes = plainList(ini.ValidOutMode);
    for (int v = -1; v <= 256; ++v) {
        check(session.isInValidRange(v) == ranges.holds(v),
              "a depth range valid exactly when the ini lists it");
        check(session.isInValidDataMode(v) == modes.holds(v),
              "a data mode valid exactly when the ini lists it");
    }
    checkListProperty(session, kPropDepthRangeList, ranges);
    checkListProperty(session, kPropOutModeList, modes);
    // The session's own rules come before the camera, which answers nothing here.
    const uint8_t mode = static_cast<uint8_t>(ini.DataMode);
    const bool multiRange = mode >= 11 && mode <= 13;
    for (int32_t range : {-1, 0, 1, 2, 5, 8, 9, 255, 256, ini.DepthRange}) {
        const bool refused = multiRange || !ranges.holds(range);
        check((session.SetDepthRange(range) == BaseSession::kRefused) == refused,
              "a depth range refused exactly by the session's rules");
    }
    for (int m : {0, 1, 2, 11, 100, 255, ini.DataMode & 0xFF}) {
        check((session.SetDataMode(static_cast<uint8_t>(m)) == BaseSession::kRefused) == !modes.holds(m),
              "a data mode refused exactly when the list leaves it out");
    }
    // The first start completes only the lists the ini left absent.
    session.fillDefaultLists();
    for (int v = 0; v <= 255; ++v) {
        if (ranges.present) check(session.isInValidRange(v) == ranges.holds(v), "an ini's range list stays");
        if (modes.present) check(session.isInValidDataMode(v) == modes.holds(v), "an ini's mode list stays");
    }
}

}  // namespace

// The bytes as the ini file of every model, applied by that model's session for each session
// index the file serves: the lists are exactly the values the file names, the session's answers
// and refusals follow them, and the first start completes the lists and sets the pipeline's mode
// from what was applied.
int sessionIni(const uint8_t* data, std::size_t size) {
    if (size > (64u << 10)) return 0;
    static TempFolder folder;
    if (folder.path().empty()) return 0;
    for (int32_t type : kModels) {
        std::FILE* f = std::fopen((folder.path() + "/" + Config::fileName(type)).c_str(), "wb");
        if (f == nullptr) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Config config(folder.path());
    for (int32_t type : kModels) {
        for (int32_t index : {0, 1}) {
            const ConfigRecord ini = config.ReadIni(type, index);
            if (!ini.loaded || !ini.valid) continue;
            IniSession& session = sessionOf(type);
            session.applyIni(ini);
            checkLists(session, ini);
            session.pipeline().SetMode(session.pipelineConfig());
        }
    }
    return 0;
}

}  // namespace morvexfuzz
