#include "CommandCodec.h"

#include <algorithm>
#include <cstring>

#include "ProtocolLog.h"
#include "platforms/IO.h"

CommandCodec::CommandCodec(std::string className, std::function<bool()> isOpen, ReadSelect readSelect)
    : className_(std::move(className)), isOpen_(std::move(isOpen)), readSelect_(readSelect) {}

bool CommandCodec::CheckOpen(const CommandRow& row, bool set) const {
    const bool needed = set ? row.setOpenCheck : row.getOpenCheck;
    if (!needed || isOpen_()) return true;
    MX_LOG_AS(Method(set ? row.setName : row.getName).c_str(), "device is not opened.\n");
    return false;
}

int CommandCodec::Transfer(const CommandRow& row, const char* name, uint8_t* buffer, std::size_t length,
                           int direction, bool quiet) const {
    if (io_ == nullptr) {
        MX_LOG_AS(Method(name).c_str(), "no transport.\n");
        return -1;
    }
    const auto n = static_cast<int32_t>(length);
    const int rc = io_->SetCmd(row.group, buffer, n, n, direction);
    if (rc != 0 && !quiet) MX_LOG_AS(Method(name).c_str(), "is failed.\n");
    // A transport reports failure as a negative number; anything else non-zero is one too.
    return rc > 0 ? -rc : rc;
}

int CommandCodec::Set(Command command, const uint8_t* payload, std::size_t size, const SetArgs& args) const {
    const CommandRow& row = commandRow(command);
    if (row.setName == nullptr) return -1;
    if (!CheckOpen(row, true)) return -1;
    const int16_t sub = args.alternate ? row.setAltSub : row.setSub;
    const std::size_t head = sub != kNoSub ? 1 : 0;
    const std::size_t length = row.setLength != kCallLength ? row.setLength : head + size;
    if (length > kBlock || head + size > length || (payload == nullptr && size > 0)) {
        MX_LOG_AS(Method(row.setName).c_str(), "length:%zu does not fit the %zu-byte block.\n", head + size,
                  kBlock);
        return -1;
    }
    uint8_t buffer[kBlock] = {};
    if (head != 0) buffer[0] = static_cast<uint8_t>(sub + args.part);
    if (size > 0) std::memcpy(buffer + head, payload, size);
    std::lock_guard<std::mutex> lock(exchangeMutex_);
    return Transfer(row, row.setName, buffer, length, kCmdSet, args.quiet);
}

int CommandCodec::Get(Command command, uint8_t* reply, std::size_t replyCapacity, const GetArgs& args) const {
    const CommandRow& row = commandRow(command);
    if (row.getForm == GetForm::None || reply == nullptr) return -1;
    if (!CheckOpen(row, false)) return -1;
    const std::size_t replyLength = row.replyLength != kCallLength ? row.replyLength : args.replyLength;
    const std::size_t selectLength = row.selectLength != kCallLength ? row.selectLength : args.selectLength;
    const std::size_t selectHead = row.getSub != kNoSub ? 1 : 0;
    const bool selects = row.getForm == GetForm::Selected;
    const bool inlineRead = row.getForm == GetForm::Inline ||
                            (row.getForm == GetForm::Announced && readSelect_ == ReadSelect::Inline);
    if (row.getForm == GetForm::Inline && readSelect_ != ReadSelect::Inline) {
        MX_LOG_AS(Method(row.getName).c_str(), "is not served over this transport.\n");
        return -1;
    }
    // Bytes the request of an inline read needs.
    const std::size_t inlineNeed = row.getForm == GetForm::Inline ? selectHead + args.selectSize
                                   : args.selectSize > 0          ? args.selectSize
                                   : row.setSub != kNoSub         ? 1
                                                                  : 3;
    if (replyLength == 0 || replyLength > kBlock || replyLength > replyCapacity ||
        (selects && (selectLength > kBlock || selectHead + args.selectSize > selectLength)) ||
        (inlineRead && inlineNeed > replyLength)) {
        MX_LOG_AS(Method(row.getName).c_str(), "length:%zu does not fit the %zu-byte block.\n",
                  std::max({replyLength, selectLength, args.selectSize}), kBlock);
        return -1;
    }

    uint8_t buffer[kBlock] = {};
    std::lock_guard<std::mutex> lock(exchangeMutex_);
    const auto sub = static_cast<uint8_t>(row.getSub + args.part);
    if (row.getForm == GetForm::Inline) {
        buffer[0] = sub;
        if (args.selectSize > 0) std::memcpy(buffer + 1, args.select, args.selectSize);
    } else if (inlineRead) {
        // The announcement's selectors ride in the read itself.
        if (args.selectSize > 0) {
            std::memcpy(buffer, args.select, args.selectSize);
        } else if (row.setSub != kNoSub) {
            buffer[0] = sub;
        } else {
            buffer[0] = args.selector0;
            buffer[1] = sub;
            buffer[2] = args.selector2;
        }
    } else if (row.getForm == GetForm::Announced) {
        uint8_t announcement[3] = {args.selector0, sub, args.selector2};
        const CommandRow& announce = commandRow(Command::ReadAnnouncement);
        const int rc =
            Transfer(announce, announce.setName, announcement, sizeof announcement, kCmdSet, args.quiet);
        if (rc != 0) {
            if (!args.quiet) MX_LOG_AS(Method(row.getName).c_str(), "is failed.\n");
            return rc;
        }
    } else if (selects) {
        if (selectHead != 0) buffer[0] = sub;
        if (args.selectSize > 0) std::memcpy(buffer + selectHead, args.select, args.selectSize);
        const int rc = Transfer(row, row.getName, buffer, selectLength, kCmdSet, args.quiet);
        if (rc != 0) return rc;
    }
    // The read starts from the selecting write's bytes (they travel on transports that send them).
    if (args.readPrefix >= 0) buffer[0] = static_cast<uint8_t>(args.readPrefix);
    std::memcpy(reply, buffer, replyLength);
    const int rc = Transfer(row, row.getName, buffer, replyLength, kCmdGet, args.quiet);
    if (rc == 0) std::memcpy(reply, buffer, replyLength);
    return rc;
}
