// Carries the rows of the command table over a transport: builds each request block from the
// row and the operation's values, checks every length against the 64-byte block, runs the read
// announcement or selecting write of a get, and logs a failure under the operation's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "CommandTable.h"
#include "NetworkCommandTable.h"

class IO;

class CommandCodec {
public:
    static constexpr std::size_t kBlock = 64;

    struct SetArgs {
        int part = 0;            // added to the row's sub-command
        bool alternate = false;  // the row's second sub-command
        bool quiet = false;      // the caller logs the failure itself
        std::size_t length = 0;  // bytes sent, when not the row's
    };

    struct GetArgs {
        int part = 0;                     // added to the row's get sub-command
        uint8_t selector0 = 0;            // announcement byte 0
        uint8_t selector2 = 0;            // announcement byte 2
        const uint8_t* select = nullptr;  // bytes of the selecting write after its sub-command
        std::size_t selectSize = 0;
        std::size_t selectLength = 0;  // for rows whose selecting write has the call's length
        std::size_t replyLength = 0;   // for rows whose read has the call's length
        int readPrefix = -1;           // byte 0 of the read buffer, when not the selecting write's
        bool zeroRead = false;         // the read after a selecting write starts from zeros
        bool quiet = false;
        bool probe = false;  // network rules: the read only tells that the camera lives (kCmdProbe)
    };

    // How an announced get selects its answer on the codec's transport.
    enum class ReadSelect {
        Announce,  // the read announcement on group 3, then a read (the read's bytes do not travel)
        Inline,    // the read's own request carries the selector: {sub + part} for rows with a
                   // sub-command, else {selector 0, sub + part, selector 2}, or the call's select
                   // bytes when it gives them
    };

    // className names the operations in log lines ("UvcProtocol::SetThreshold"); isOpen tells
    // whether the protocol is open.
    CommandCodec(std::string className, std::function<bool()> isOpen,
                 ReadSelect readSelect = ReadSelect::Announce);

    void SetTransport(IO* io) { io_ = io; }
    // Carries the rows as the network cameras do (NetworkCommandTable.h).
    void SetNetworkRules(bool on) { network_ = on; }
    bool NetworkRules() const { return network_; }
    IO* Transport() const { return io_; }
    const std::string& ClassName() const { return className_; }

    // The set of row: byte 0 the row's sub-command (plus the part) when it has one, then
    // payload; zeros up to the row's length (or to the sub-command and payload for rows of the
    // call's length).
    int Set(Command command, const uint8_t* payload, std::size_t size, const SetArgs& args) const;
    int Set(Command command, const uint8_t* payload, std::size_t size) const {
        return Set(command, payload, size, {});
    }
    // The get of row; reply receives the read bytes (the row's reply length or the call's). On a
    // failed read reply holds the read buffer as it was before the read. The announcement or
    // selecting write and its read form one exchange: no other command of this codec falls
    // between them.
    int Get(Command command, uint8_t* reply, std::size_t replyCapacity, const GetArgs& args) const;
    int Get(Command command, uint8_t* reply, std::size_t replyCapacity) const {
        return Get(command, reply, replyCapacity, {});
    }

    // "device is not opened." when the row's open check fails.
    bool CheckOpen(const CommandRow& row, bool set) const;
    std::string Method(const char* name) const { return className_ + "::" + (name != nullptr ? name : "?"); }

private:
    int Transfer(const CommandRow& row, const char* name, uint8_t* buffer, std::size_t length, int direction,
                 bool quiet, std::size_t sent) const;
    int Transfer(const CommandRow& row, const char* name, uint8_t* buffer, std::size_t length, int direction,
                 bool quiet) const {
        return Transfer(row, name, buffer, length, direction, quiet, length);
    }
    int NetworkGet(const CommandRow& row, uint8_t* reply, std::size_t replyLength, const GetArgs& args) const;
    // Writes the selector a get's own request carries at the head of buffer: head's form, with
    // sub as the sub-command of a RequestHead::Sub request.
    static void ComposeRequestHead(RequestHead head, int16_t sub, const CommandRow& row, const GetArgs& args,
                                   uint8_t* buffer);
    int SetDirection() const { return network_ ? 2 : 0; }

    const std::string className_;
    std::function<bool()> isOpen_;
    const ReadSelect readSelect_;
    IO* io_ = nullptr;
    bool network_ = false;
    // One exchange at a time: a set, or a get's selecting write with its read.
    mutable std::mutex exchangeMutex_;
};
