#pragma once

#include <string>

namespace VocalithServer
{
/** 32 random lower-case hexadecimal digits, for request and session identifiers. */
std::string NewRequestId();
} // namespace VocalithServer
