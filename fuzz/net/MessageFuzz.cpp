// One received message payload through every factory of the library, from each kind of source.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/Messages.h"
#include "net/Discovery.h"
#include "net/Node.h"

namespace
{
// Takes whatever the messages do and touches it.
class SinkNode : public net::NetNode
{
public:
    // Both envelope types are registered with the same factory, so server and client envelopes end
    // in HandleEnvelope.
    SinkNode() : net::NetNode(net::LocalHost(true, "127.0.0.1"))
    {
        RegisterMessageFactory(net::MsgClientUdpAddress, net::MakeClientUdpAddress);
        RegisterMessageFactory(net::MsgGameQuery, net::MakeGameQuery);
        RegisterMessageFactory(net::MsgGameAnswer, net::MakeGameAnswer);
        RegisterMessageFactory(net::MsgGameWithdrawn, net::MakeGameWithdrawn);
        RegisterMessageFactory(net::MsgServerEnvelope, net::MakeGameEnvelope);
        RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
    }
    // The handlers add what they are given to mSum, so that strings and bytes are really read and
    // a bad length or pointer shows up as a bad access.
    void HandleClientUdpAddress(int8_t, const net::Address& address) override { mSum += address.Describe().size(); }
    void HandleGameQuery(const net::Address&, uint8_t game, const net::Address&) override { mSum += game; }
    void HandleGameAnswer(const net::Address&, const net::GameAnswer& answer) override
    {
        mSum += answer.GetName().size() + net::IsShowableGameName(answer.GetName());
        for (int i = 0; i < 3; ++i)
            mSum += answer.GetAddress(i).Describe().size();
    }
    void HandleEnvelope(uint16_t, int8_t, const uint8_t* bytes, uint16_t length) override
    {
        // Reads every byte the envelope claims to have, up to `length`.
        for (uint16_t i = 0; i < length; ++i)
            mSum += bytes[i];
    }
    size_t mSum = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // 65535 is the largest size the cast to uint16_t below keeps.
    if (size > 65535)
        return 0;
    // Static, so the factories are registered once and serve all inputs of the run.
    static SinkNode node;
    net::CommBuffer buffer;
    buffer.Assign(data, static_cast<uint16_t>(size));
    const int8_t sources[] = {1, net::kSourceHost, net::kSourceDatagram};
    for (const int8_t source : sources)
    {
        // Only the datagram source comes with a sender address; the other two pass null.
        auto sender = source == net::kSourceDatagram ? std::make_unique<net::Address>(net::Address::Udp, "127.0.0.2", 2347)
                                                     : nullptr;
        // A null message means that the payload was refused for this source, and nothing is
        // dispatched.
        if (auto message = node.CreateMessage(source, std::move(sender), buffer))
        {
            message->Dispatch(node);
            net::CommBuffer again;
            // Writing the message out again runs the writer on values that came from the input.
            message->ToCommBuffer(again);
        }
    }
    net::Address address;
    // The same bytes are now read from the start as a bare address, then written and compared with
    // a default one.
    buffer.Rewind();
    if (address.Read(buffer))
    {
        net::CommBuffer out;
        address.Write(out);
        net::Address other;
        (void)(address < other);
        (void)(address == other);
    }
    return 0;
}
