#pragma once
// A new random GUID in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", for objects
// and filters that a project left without one.

#include <string>

namespace kv {

std::string NewGuid();

}  // namespace kv
