#pragma once

#include <string>
#include <string_view>

namespace VocalithServer
{
/** Restores punctuation in a text. Thread-safe. */
class ITextPunctuator
{
public:
	virtual ~ITextPunctuator() = default;

	virtual std::string Restore(std::string_view Text) const = 0;
};
} // namespace VocalithServer
