/*
 * Turns one command-table row plus the call's arguments into a 64-byte block and runs it over the
 * IO transport. Set puts the sub-command byte and payload in the block. Get first runs a read
 * announcement or selecting write when the row has one, then the read. Both hold exchangeMutex_,
 * so the two transfers of a get stay together. Under network rules, a get whose network row does
 * not use a Select request goes to NetworkGet, which puts its selector in the read itself. Every
 * transfer passes through Transfer, which logs a failure and makes it negative.
 */
#include "CommandCodec.h"

#include <algorithm>
#include <cstring>

#include "NetworkCommandTable.h"
#include "ProtocolLog.h"
#include "platforms/IO.h"

CommandCodec::CommandCodec(std::string className, std::function<bool()> isOpen, ReadSelect readSelect)
    : className_(std::move(className)), isOpen_(std::move(isOpen)), readSelect_(readSelect) {}

// Passes when the row needs no open check for this direction or isOpen_ reports open; otherwise
// logs under the set or get name and refuses.
bool CommandCodec::CheckOpen(const CommandRow& row, bool set) const {
    const bool needed = set ? row.setOpenCheck : row.getOpenCheck;
    if (!needed || isOpen_()) return true;
    MX_LOG_AS(Method(set ? row.setName : row.getName).c_str(), "device is not opened.\n");
    return false;
}

int CommandCodec::Transfer(const CommandRow& row, const char* name, uint8_t* buffer, std::size_t length,
                           int direction, bool quiet, std::size_t sent) const {
    // Without a transport, nothing is sent and the call fails with -1.
    if (io_ == nullptr) {
        MX_LOG_AS(Method(name).c_str(), "no transport.\n");
        return -1;
    }
    const int rc =
        io_->SetCmd(row.group, buffer, static_cast<int32_t>(length), static_cast<int32_t>(sent), direction);
    // quiet skips this log for callers that log themselves; a positive rc of 2, for example, is
    // logged and returned as -2.
    if (rc != 0 && !quiet) MX_LOG_AS(Method(name).c_str(), "is failed.\n");
    // A transport reports failure as a negative number; anything else non-zero is one too.
    return rc > 0 ? -rc : rc;
}

int CommandCodec::Set(Command command, const uint8_t* payload, std::size_t size, const SetArgs& args) const {
    const CommandRow& row = commandRow(command);
    if (row.setName == nullptr) return -1;
    if (!CheckOpen(row, true)) return -1;
    // For a row with a fixed length, the block length is that length. For a call-length row it is
    // the sub-command byte plus the payload, so a sub-command with 6 payload bytes gives 7. A
    // non-zero args.length overrides both.
    const int16_t sub = args.alternate ? row.setAltSub : row.setSub;
    const std::size_t head = sub != kNoSub ? 1 : 0;
    std::size_t length = row.setLength != kCallLength ? row.setLength : head + size;
    if (args.length != 0) length = args.length;
    // The network sends the first part of some split values without their zero padding.
    const uint8_t firstPart = network_ ? networkRow(command).firstSetLength : 0;
    // Only part 0 of a call without its own length is trimmed. The size check is then skipped, and
    // the memcpy below cuts the payload at firstSetLength.
    const bool trimmed = firstPart != 0 && args.part == 0 && args.length == 0;
    if (trimmed) length = firstPart;
    // Refuses a block over 64 bytes, a payload that overflows its length unless trimmed, and a
    // null payload with bytes to send.
    if (length > kBlock || (!trimmed && head + size > length) || (payload == nullptr && size > 0)) {
        MX_LOG_AS(Method(row.setName).c_str(), "length:%zu does not fit the %zu-byte block.\n", head + size,
                  kBlock);
        return -1;
    }
    // The buffer starts zeroed, so the bytes past the payload go out as the zero padding.
    uint8_t buffer[kBlock] = {};
    if (head != 0) buffer[0] = static_cast<uint8_t>(sub + args.part);
    if (size > 0) std::memcpy(buffer + head, payload, std::min(size, length - head));
    // The lock covers only the transfer. Building the block needs no shared state.
    std::lock_guard<std::mutex> lock(exchangeMutex_);
    return Transfer(row, row.setName, buffer, length, SetDirection(), args.quiet);
}

int CommandCodec::Get(Command command, uint8_t* reply, std::size_t replyCapacity, const GetArgs& args) const {
    const CommandRow& row = commandRow(command);
    // A row with no get form, or a null reply, fails before any length is checked.
    if (row.getForm == GetForm::None || reply == nullptr) return -1;
    if (!CheckOpen(row, false)) return -1;
    const std::size_t replyLength = row.replyLength != kCallLength ? row.replyLength : args.replyLength;
    const std::size_t selectLength = row.selectLength != kCallLength ? row.selectLength : args.selectLength;
    const std::size_t selectHead = row.getSub != kNoSub ? 1 : 0;
    const bool selects = row.getForm == GetForm::Selected;
    // Inline rows always read inline. Announced rows read inline only when this codec's transport
    // selects that way.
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
    // The read must fit the block and the caller's reply, and the selecting write must hold its
    // sub-command and select bytes. The request of an inline read must fit in the read length.
    if (replyLength == 0 || replyLength > kBlock || replyLength > replyCapacity ||
        (selects && (selectLength > kBlock || selectHead + args.selectSize > selectLength)) ||
        (inlineRead && inlineNeed > replyLength)) {
        MX_LOG_AS(Method(row.getName).c_str(), "length:%zu does not fit the %zu-byte block.\n",
                  std::max({replyLength, selectLength, args.selectSize}), kBlock);
        return -1;
    }

    // This path skips the announcement and the selecting write, and takes the lock only inside
    // NetworkGet.
    if (network_ && networkRow(command).request != RequestHead::Select)
        return NetworkGet(row, reply, replyLength, args);

    uint8_t buffer[kBlock] = {};
    std::lock_guard<std::mutex> lock(exchangeMutex_);
    const auto sub = static_cast<uint8_t>(row.getSub + args.part);
    if (row.getForm == GetForm::Inline) {
        buffer[0] = sub;
        if (args.selectSize > 0) std::memcpy(buffer + 1, args.select, args.selectSize);
    } else if (inlineRead) {
        // The announcement's selectors ride in the read itself, as on the network.
        const RequestHead head = args.selectSize > 0       ? RequestHead::Buffer
                                 : row.setSub != kNoSub    ? RequestHead::Sub
                                                           : RequestHead::Announcement;
        ComposeRequestHead(head, row.getSub, row, args, buffer);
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
        const int rc = Transfer(row, row.getName, buffer, selectLength, SetDirection(), args.quiet);
        if (rc != 0) return rc;
        if (args.zeroRead) std::memset(buffer, 0, sizeof buffer);
    }
    // The read starts from the selecting write's bytes (they travel on transports that send them).
    if (args.readPrefix >= 0) buffer[0] = static_cast<uint8_t>(args.readPrefix);
    // The reply is filled with the request first, so after a failed read it holds the read buffer
    // as it was before the read. On success it is overwritten below.
    std::memcpy(reply, buffer, replyLength);
    const int rc = Transfer(row, row.getName, buffer, replyLength, kCmdGet, args.quiet);
    if (rc == 0) std::memcpy(reply, buffer, replyLength);
    return rc;
}

// The Announcement form always uses row.getSub plus the part, not sub. The default form copies the
// call's select bytes, at most 64.
void CommandCodec::ComposeRequestHead(RequestHead head, int16_t sub, const CommandRow& row, const GetArgs& args,
                                      uint8_t* buffer) {
    switch (head) {
        case RequestHead::Sub:
            buffer[0] = static_cast<uint8_t>(sub + args.part);
            break;
        case RequestHead::Announcement:
            buffer[0] = args.selector0;
            buffer[1] = static_cast<uint8_t>(row.getSub + args.part);
            buffer[2] = args.selector2;
            break;
        default:
            if (args.selectSize > 0 && args.select != nullptr)
                std::memcpy(buffer, args.select, std::min(args.selectSize, kBlock));
            break;
    }
}

int CommandCodec::NetworkGet(const CommandRow& row, uint8_t* reply, std::size_t replyLength,
                             const GetArgs& args) const {
    const NetworkRow& net = networkRow(row.command);
    uint8_t buffer[kBlock] = {};
    // Bytes sent are the row's fixed count, or the call's select size when the row says the call
    // sets it. The read still has the room of replyLength.
    std::size_t sent = net.sent == kNetCallSent ? args.selectSize : net.sent;
    ComposeRequestHead(net.request, net.sub, row, args, buffer);
    if (sent > kBlock || args.selectSize > kBlock) {
        MX_LOG_AS(Method(row.getName).c_str(), "length:%zu does not fit the %zu-byte block.\n", sent, kBlock);
        return -1;
    }
    // As in Get, a failed read leaves the composed request in reply. probe changes only the
    // direction passed to the transport.
    std::memcpy(reply, buffer, replyLength);
    std::lock_guard<std::mutex> lock(exchangeMutex_);
    const int rc =
        Transfer(row, row.getName, buffer, replyLength, args.probe ? kCmdProbe : kCmdGet, args.quiet, sent);
    if (rc == 0) std::memcpy(reply, buffer, replyLength);
    return rc;
}
