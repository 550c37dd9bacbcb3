/*
 * Builds a small Ethernet network from Linux network namespaces by running `ip` commands through a
 * shell, and takes it down again. Create keeps the name of each namespace it has made in the
 * object, so Remove, which the destructor calls too, can also clear up a build that stopped
 * halfway. The machines' links meet in a switch namespace, where a kernel bridge or a relay
 * process joins them. The relay writes to a file, which RelayReport reads back.
 */
#include "tests/game/VirtualNetwork.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace gametest
{
bool RunShell(const std::string& command)
{
    // A shell that does not start, a wait that yields no exit code and a non-zero code all give
    // false.
    std::optional<platform::Process> process = platform::StartProgram("/bin/sh", {"-c", command});
    if (!process)
        return false;
    const std::optional<int> code = process->Wait();
    return code && *code == 0;
}

VirtualNetwork::~VirtualNetwork()
{
    Remove();
}

std::string VirtualNetwork::Address(int machine) const
{
    return "10.77.0." + std::to_string(machine + 1);
}

bool VirtualNetwork::Create(int machines, const std::optional<RelaySettings>& relay,
                            const std::filesystem::path& folder, std::string& why)
{
    if (geteuid() != 0)
    {
        why = "network namespaces need root";
        return false;
    }
    // The process id keeps test programs running at the same time apart: process 4321 with
    // remainder 12 gets qn4321x12sw for the switch and qn4321x12m0 for machine 0.
    const std::string stem = "qn" + std::to_string(getpid()) + "x" + std::to_string(reinterpret_cast<uintptr_t>(this) % 997);
    mSwitch = stem + "sw";
    if (!RunShell("ip netns add " + mSwitch + " 2>/dev/null"))
    {
        why = "`ip netns add` failed (no ip command or no rights)";
        // Forgotten, so that Remove does not delete a namespace this object did not make.
        mSwitch.clear();
        return false;
    }
    std::string ports;
    for (int m = 0; m < machines; ++m)
    {
        const std::string name = stem + "m" + std::to_string(m);
        const std::string port = "p" + std::to_string(m);
        if (!RunShell("ip netns add " + name))
        {
            why = "a machine's namespace could not be made";
            return false;
        }
        // Recorded before the link is made, so Remove deletes the namespace even when the next
        // command fails.
        mMachines.push_back(name);
        const std::string in = "ip -n " + name + " ";
        if (!RunShell("ip link add " + port + " netns " + mSwitch + " type veth peer name eth0 netns " + name +
                      " && " + in + "addr add " + Address(m) + "/24 dev eth0 && " + in + "link set lo up && " + in +
                      "link set eth0 up && " + in + "route add default dev eth0 && ip -n " + mSwitch + " link set " +
                      port + " up"))
        {
            why = "a virtual Ethernet link could not be made";
            return false;
        }
        // The relay passes frames one by one as a wire would: no segments bigger than a frame.
        if (relay && !RunShell(in + "link set eth0 gso_max_size 1500 gso_max_segs 1"))
        {
            why = "a link's segment offload could not be turned off";
            return false;
        }
        ports += " " + port;
    }
    if (!relay)
    {
        std::string command = "ip -n " + mSwitch + " link add br0 type bridge forward_delay 0";
        for (int m = 0; m < machines; ++m)
            command += " && ip -n " + mSwitch + " link set p" + std::to_string(m) + " master br0";
        command += " && ip -n " + mSwitch + " link set br0 up";
        if (!RunShell(command))
        {
            why = "the bridge could not be made";
            return false;
        }
        return true;
    }
    mStopFile = folder / "relay.stop";
    mRelayOutput = folder / "relay.txt";
    // The stop file is the signal to end, so one left in the folder must be gone before the relay
    // starts.
    std::filesystem::remove(mStopFile);
    mRelay = platform::StartProgram(
        "/bin/sh", {"-c", "exec ip netns exec " + mSwitch + " '" QUORRIN_NET_RELAY_PATH "' '" + mStopFile.string() +
                              "' " + std::to_string(relay->delayMs) + " " + std::to_string(relay->udpDropPerMille) +
                              " 7" + ports + " > '" + mRelayOutput.string() + "' 2>&1"});
    if (!mRelay)
    {
        why = "the relay could not be started";
        return false;
    }
    return true;
}

std::string VirtualNetwork::RelayReport() const
{
    std::ifstream file(mRelayOutput);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void VirtualNetwork::Remove()
{
    if (mRelay)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the wait begins. The relay ends before its namespace is deleted.
        std::ofstream(mStopFile) << "stop\n";
        mRelay->Wait();
        mRelay.reset();
    }
    for (const std::string& name : mMachines)
        RunShell("ip netns del " + name + " 2>/dev/null");
    // With the names cleared, a second call, such as the destructor's after an explicit Remove,
    // deletes nothing.
    mMachines.clear();
    if (!mSwitch.empty())
        RunShell("ip netns del " + mSwitch + " 2>/dev/null");
    mSwitch.clear();
}
}  // namespace gametest
