// The bytes the program holds through new: this program's new and delete count them.
#pragma once

#include <cstdint>

namespace benchsupport
{
int64_t HeldBytes();
}  // namespace benchsupport
