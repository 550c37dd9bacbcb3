// Machines of their own for network tests: network namespaces, each with one Ethernet link to a switch
// namespace. The switch is a kernel bridge, or the test's relay (tools/programs/net_relay) that delays
// every frame and drops UDP datagrams. Addresses exist only inside the namespaces; everything is removed
// again at the end. Needs root and `ip`; Create says why when it cannot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/Process.h"

namespace gametest
{
struct RelaySettings
{
    int delayMs = 50;
    int udpDropPerMille = 20;
};

class VirtualNetwork
{
public:
    VirtualNetwork() = default;
    ~VirtualNetwork();
    VirtualNetwork(const VirtualNetwork&) = delete;
    VirtualNetwork& operator=(const VirtualNetwork&) = delete;

    // `machines` namespaces on one subnet; with a relay the frames go through it (started here, its
    // stop file in `folder`). False with the reason when namespaces cannot be made.
    bool Create(int machines, const std::optional<RelaySettings>& relay, const std::filesystem::path& folder,
                std::string& why);
    const std::string& Namespace(int machine) const { return mMachines[static_cast<size_t>(machine)]; }
    // The machine's address, 10.77.0.(machine + 1).
    std::string Address(int machine) const;
    // The relay's last words ("forwarded ... dropped ..."), once the network is removed.
    std::string RelayReport() const;
    void Remove();

private:
    std::string mSwitch;
    std::vector<std::string> mMachines;
    std::optional<platform::Process> mRelay;
    std::filesystem::path mStopFile;
    std::filesystem::path mRelayOutput;
};

// Runs a shell command; true when it exits with 0.
bool RunShell(const std::string& command);
}  // namespace gametest
