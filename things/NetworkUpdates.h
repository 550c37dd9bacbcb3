// How a joining machine applies the host's updates about creatures and hives: runes held (96), the
// hive's creature build (105), traitor (108) and terrified (110); and how it launches a shot the host
// launched (111).
#pragma once

void InstallThingNetworkUpdates();
