// The game browser's side of the search for games, over the loopback: the program's own search
// (gnet::find_games) sends its query to a port of ours, which answers with datagrams from up to four
// loopback addresses; the find-game page then lists what was recorded.
#pragma once

#include <string>
#include <vector>

namespace fuzz
{
struct BrowserDatagram
{
    int mSender = 0;  // 0..3: 127.0.0.1 to 127.0.0.4
    std::string mBytes;
};

// Datagrams from an input: each a sender byte, a little-endian u16 length and that many bytes; the
// last one takes what remains.
std::vector<BrowserDatagram> SplitBrowserInput(const std::string& input);
// The same datagrams as one input.
std::string JoinBrowserInput(const std::vector<BrowserDatagram>& datagrams);

// What the program's announcer of a game by that name sends over the loopback: its answer, then its
// goodbye; empty when they cannot be caught.
std::vector<std::string> CaptureAnnouncements(const std::string& gameName);

// Once per process, after Prepare: our sockets, the game's settings and the find-game page's menu.
bool PrepareGameBrowser();
// A new search answered by the datagrams, then the page's list built; the game names listed.
std::vector<std::string> RunGameBrowser(const std::vector<BrowserDatagram>& datagrams);
}  // namespace fuzz
