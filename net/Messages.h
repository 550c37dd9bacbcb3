// Network messages: a u16 id and a body in one CommBuffer; the registry that turns received
// buffers back into messages, with the rules of which source may send which id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/Address.h"
#include "net/CommBuffer.h"

namespace net
{
class NetNode;

enum MessageId : uint16_t
{
    MsgClientUdpAddress = 1,
    MsgGameQuery = 1001,
    MsgGameAnswer = 1002,
    MsgGameWithdrawn = 1003,
    MsgServerEnvelope = 3001,
    MsgClientEnvelope = 3002,
};

// Where a message came from: a connection id (1 to 31 on a host), or one of these.
constexpr int8_t kSourceHost = -1;
constexpr int8_t kSourceLocal = -2;
constexpr int8_t kSourceDatagram = -3;
constexpr int8_t kSourceHostUdp = -4;

class NetMessage
{
public:
    NetMessage(uint16_t id, int8_t source) : mId(id), mSource(source) {}
    virtual ~NetMessage() = default;

    // Clears the buffer and writes the id, then the body.
    bool ToCommBuffer(CommBuffer& buffer) const;
    virtual void Dispatch(NetNode& node) const = 0;

    bool IsValid() const { return mbValid; }
    uint16_t GetId() const { return mId; }
    int8_t GetSource() const { return mSource; }
    // The sender of a datagram; null otherwise.
    const Address* GetSender() const { return mSender.get(); }
    void SetSender(std::unique_ptr<Address> sender) { mSender = std::move(sender); }
    // The local address a datagram came to; not valid when unknown.
    const Address& GetArrivedAt() const { return mArrivedAt; }
    void SetArrivedAt(const Address& address) { mArrivedAt = address; }

protected:
    virtual bool WriteBody(CommBuffer&) const { return true; }

    bool mbValid = true;
    uint16_t mId;
    int8_t mSource;
    std::unique_ptr<Address> mSender;
    Address mArrivedAt;
};

class ClientUdpAddress : public NetMessage
{
public:
    explicit ClientUdpAddress(const Address& address);
    ClientUdpAddress(int8_t source, CommBuffer& buffer);
    void Dispatch(NetNode& node) const override;
    const Address& GetAddress() const { return mAddress; }

private:
    bool WriteBody(CommBuffer& buffer) const override { return mAddress.Write(buffer); }
    Address mAddress;
};

class GameQuery : public NetMessage
{
public:
    explicit GameQuery(uint8_t game) : NetMessage(MsgGameQuery, kSourceLocal), mGame(game) {}
    GameQuery(int8_t source, CommBuffer& buffer);
    void Dispatch(NetNode& node) const override;
    uint8_t GetGame() const { return mGame; }

private:
    bool WriteBody(CommBuffer& buffer) const override { return buffer.WriteU8(mGame); }
    uint8_t mGame = 0;
};

class GameAnswer : public NetMessage
{
public:
    static constexpr uint16_t kMarker = 2;
    // Longer names are refused as they arrive.
    static constexpr uint16_t kMaxNameLength = 31;

    GameAnswer(uint8_t game, const std::string& name, const Address (&addresses)[3]);
    GameAnswer(int8_t source, CommBuffer& buffer);
    void Dispatch(NetNode& node) const override;
    uint8_t GetGame() const { return mGame; }
    const std::string& GetName() const { return mName; }
    const Address& GetAddress(int i) const { return mAddresses[i]; }

private:
    bool WriteBody(CommBuffer& buffer) const override;
    uint8_t mGame = 0;
    std::string mName;
    Address mAddresses[3];
};

class GameWithdrawn : public NetMessage
{
public:
    GameWithdrawn() : NetMessage(MsgGameWithdrawn, kSourceLocal) {}
    GameWithdrawn(int8_t source, CommBuffer& buffer);
    void Dispatch(NetNode& node) const override;
};

// One game message inside a byte block. A received envelope owns at most 4096 bytes; one built for
// sending refers to the caller's bytes.
class GameEnvelope : public NetMessage
{
public:
    static constexpr uint16_t kMaxBytes = 4096;

    GameEnvelope(uint16_t id, const uint8_t* bytes, uint16_t length);
    GameEnvelope(int8_t source, CommBuffer& buffer);
    void Dispatch(NetNode& node) const override;
    const uint8_t* GetBytes() const { return mBytes; }
    uint16_t GetLength() const { return mLength; }

private:
    bool WriteBody(CommBuffer& buffer) const override { return buffer.WriteBytes(mBytes, mLength); }
    std::vector<uint8_t> mOwned;
    const uint8_t* mBytes = nullptr;
    uint16_t mLength = 0;
};

// The bytes of a frame whose message would not fit any buffer of ours: a frame of the envelope with
// 4096 bytes (flag, length, id, block length).
constexpr uint16_t kEnvelopeFrameBytes = GameEnvelope::kMaxBytes + 7;

// The message a received buffer holds; null when its id is unknown or the source may not send it.
using MessageFactory = std::unique_ptr<NetMessage> (*)(int8_t source, std::unique_ptr<Address> sender,
                                                       CommBuffer& buffer);

class MessageRegistry
{
public:
    // A second, different factory for an id makes the id unusable.
    void RegisterMessageFactory(uint16_t id, MessageFactory factory);
    std::unique_ptr<NetMessage> CreateMessage(int8_t source, std::unique_ptr<Address> sender,
                                              CommBuffer& buffer) const;

private:
    std::map<uint16_t, MessageFactory> mFactories;
};

// The library's factories, each with its source rule.
std::unique_ptr<NetMessage> MakeClientUdpAddress(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer);
std::unique_ptr<NetMessage> MakeGameQuery(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer);
std::unique_ptr<NetMessage> MakeGameAnswer(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer);
std::unique_ptr<NetMessage> MakeGameWithdrawn(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer);
std::unique_ptr<NetMessage> MakeGameEnvelope(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer);
}  // namespace net
