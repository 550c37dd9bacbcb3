/*
 * Messages are built either from local values, to be written out by ToCommBuffer, or from a
 * received buffer by a factory. The registry picks the factory by the id at the start of the
 * buffer; the factory checks the source, parses, and returns null for whatever is not valid.
 * Dispatch then hands the content to the matching handler of a NetNode. Parsing failures are kept
 * in mbValid rather than thrown, and the discovery messages reach a handler only with a sender.
 */
#include "net/Messages.h"

#include "net/Node.h"

namespace net
{
namespace
{
// Reads the id at the start of a received buffer; false when it is short or not the one expected.
bool ReadHeader(CommBuffer& buffer, uint16_t expected)
{
    // Rewinding here lets a constructor parse correctly wherever an earlier reader left the
    // position.
    buffer.Rewind();
    uint16_t id = 0;
    return buffer.ReadU16(id) && id == expected;
}

// Turns a message that failed to parse into null, so callers of a factory have one failure to test
// for.
std::unique_ptr<NetMessage> Valid(std::unique_ptr<NetMessage> message)
{
    return message && message->IsValid() ? std::move(message) : nullptr;
}

// Stands in the registry for an id that two different factories claimed.
std::unique_ptr<NetMessage> DroppedFactory(int8_t, std::unique_ptr<Address>, CommBuffer&)
{
    return nullptr;
}
}  // namespace

bool NetMessage::ToCommBuffer(CommBuffer& buffer) const
{
    buffer.Clear();
    // The id comes first because ReadHeader and CreateMessage look for it there. After false the
    // buffer may hold part of a message and must not be sent.
    return mbValid && buffer.WriteU16(mId) && WriteBody(buffer);
}

ClientUdpAddress::ClientUdpAddress(const Address& address)
    : NetMessage(MsgClientUdpAddress, kSourceLocal), mAddress(address)
{
}

ClientUdpAddress::ClientUdpAddress(int8_t source, CommBuffer& buffer) : NetMessage(MsgClientUdpAddress, source)
{
    // The chain stops at the first failure, so the address is read only behind the right id.
    mbValid = ReadHeader(buffer, MsgClientUdpAddress) && mAddress.Read(buffer);
}

void ClientUdpAddress::Dispatch(NetNode& node) const
{
    node.HandleClientUdpAddress(mSource, mAddress);
}

GameQuery::GameQuery(int8_t source, CommBuffer& buffer) : NetMessage(MsgGameQuery, source)
{
    mbValid = ReadHeader(buffer, MsgGameQuery) && buffer.ReadU8(mGame);
}

void GameQuery::Dispatch(NetNode& node) const
{
    // The answer goes back to the sender, so a query without one, such as a locally built one, is
    // not handled.
    if (mSender)
        node.HandleGameQuery(*mSender, mGame, mArrivedAt);
}

GameAnswer::GameAnswer(uint8_t game, const std::string& name, const Address (&addresses)[3])
    : NetMessage(MsgGameAnswer, kSourceLocal), mGame(game), mName(name)
{
    for (int i = 0; i < 3; ++i)
        mAddresses[i] = addresses[i];
}

GameAnswer::GameAnswer(int8_t source, CommBuffer& buffer) : NetMessage(MsgGameAnswer, source)
{
    uint16_t marker = 0;
    // Fields are read in the order WriteBody writes them; a change to one must be made in the
    // other. A wrong marker ends the parse before the name is read.
    mbValid = ReadHeader(buffer, MsgGameAnswer) && buffer.ReadU16(marker) && marker == kMarker &&
              buffer.ReadU8(mGame) && buffer.ReadString(mName, kMaxNameLength) && mAddresses[0].Read(buffer) &&
              mAddresses[1].Read(buffer) && mAddresses[2].Read(buffer);
}

bool GameAnswer::WriteBody(CommBuffer& buffer) const
{
    return buffer.WriteU16(kMarker) && buffer.WriteU8(mGame) && buffer.WriteString(mName) &&
           mAddresses[0].Write(buffer) && mAddresses[1].Write(buffer) && mAddresses[2].Write(buffer);
}

void GameAnswer::Dispatch(NetNode& node) const
{
    if (mSender)
        node.HandleGameAnswer(*mSender, *this);
}

GameWithdrawn::GameWithdrawn(int8_t source, CommBuffer& buffer) : NetMessage(MsgGameWithdrawn, source)
{
    // The id is the whole message; which game is withdrawn follows from the sender's address.
    mbValid = ReadHeader(buffer, MsgGameWithdrawn);
}

void GameWithdrawn::Dispatch(NetNode& node) const
{
    if (mSender)
        node.HandleGameWithdrawn(*mSender);
}

// Borrows the caller's bytes without copying, so they must live as long as the envelope is used.
// Null is accepted only with length 0.
GameEnvelope::GameEnvelope(uint16_t id, const uint8_t* bytes, uint16_t length)
    : NetMessage(id, kSourceLocal), mBytes(bytes), mLength(length)
{
    mbValid = (id == MsgServerEnvelope || id == MsgClientEnvelope) && length <= kMaxBytes && (bytes || !length);
}

// Two ids share this class, so the real one is taken from the buffer instead of being fixed by the
// constructor.
GameEnvelope::GameEnvelope(int8_t source, CommBuffer& buffer) : NetMessage(0, source)
{
    buffer.Rewind();
    uint16_t id = 0;
    if (!buffer.ReadU16(id) || (id != MsgServerEnvelope && id != MsgClientEnvelope))
    {
        mbValid = false;
        return;
    }
    mId = id;
    // Sized for the largest block before the read, then cut to the length that was read.
    mOwned.resize(kMaxBytes);
    // The block must be the whole rest of the message: one that lies about its length is dropped.
    mbValid = buffer.ReadBytes(mOwned.data(), kMaxBytes, mLength) && buffer.Remaining() == 0;
    mOwned.resize(mLength);
    // Taken after the last resize, so the pointer matches the vector's final storage.
    mBytes = mOwned.data();
}

void GameEnvelope::Dispatch(NetNode& node) const
{
    // The handler gets a pointer to bytes the message owns or borrows, not a copy of its own.
    node.HandleEnvelope(mId, mSource, mBytes, mLength);
}

void MessageRegistry::RegisterMessageFactory(uint16_t id, MessageFactory factory)
{
    // Registering the same factory again changes nothing. A different one for a known id makes
    // that id drop its messages, and no later registration brings it back, not even of the first
    // factory.
    auto found = mFactories.find(id);
    if (found == mFactories.end())
        mFactories.emplace(id, factory);
    else if (found->second != factory)
        found->second = DroppedFactory;
}

std::unique_ptr<NetMessage> MessageRegistry::CreateMessage(int8_t source, std::unique_ptr<Address> sender,
                                                           CommBuffer& buffer) const
{
    buffer.Rewind();
    uint16_t id = 0;
    if (!buffer.ReadU16(id))
        return nullptr;
    // The factory gets the buffer from the start, as it reads and checks the id itself.
    buffer.Rewind();
    const auto found = mFactories.find(id);
    if (found == mFactories.end())
        return nullptr;
    return found->second(source, std::move(sender), buffer);
}

std::unique_ptr<NetMessage> MakeClientUdpAddress(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer)
{
    // Accepted only from a source numbered 1 or higher and without a datagram sender.
    if (source < 1 || sender)
        return nullptr;
    return Valid(std::make_unique<ClientUdpAddress>(source, buffer));
}

namespace
{
// Shared by the three discovery factories: M must be constructible from a source and a buffer and
// take a sender. A message from any other source, or without a sender, is refused before parsing.
template <typename M>
std::unique_ptr<NetMessage> MakeDatagramMessage(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer)
{
    if (source != kSourceDatagram || !sender)
        return nullptr;
    auto message = std::make_unique<M>(source, buffer);
    // The sender moves into the message, where Dispatch later finds it.
    message->SetSender(std::move(sender));
    return Valid(std::move(message));
}
}  // namespace

std::unique_ptr<NetMessage> MakeGameQuery(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer)
{
    return MakeDatagramMessage<GameQuery>(source, std::move(sender), buffer);
}

std::unique_ptr<NetMessage> MakeGameAnswer(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer)
{
    return MakeDatagramMessage<GameAnswer>(source, std::move(sender), buffer);
}

std::unique_ptr<NetMessage> MakeGameWithdrawn(int8_t source, std::unique_ptr<Address> sender, CommBuffer& buffer)
{
    return MakeDatagramMessage<GameWithdrawn>(source, std::move(sender), buffer);
}

std::unique_ptr<NetMessage> MakeGameEnvelope(int8_t source, std::unique_ptr<Address>, CommBuffer& buffer)
{
    // Envelopes are refused from the datagram source, and any sender passed along is discarded.
    if (source == kSourceDatagram)
        return nullptr;
    return Valid(std::make_unique<GameEnvelope>(source, buffer));
}
}  // namespace net
