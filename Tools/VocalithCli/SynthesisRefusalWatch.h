#pragma once

#include "VocalithCliListener.h"

#include <string>
#include <vector>

class FCliConsole;

/**
 * Watches the real-time synthesis, through the listener, for the texts the server refuses while the
 * command runs, and prints each refusal as a record. The listener's receivers are the command's own:
 * the watch sets one, and the command's FListenerReceiversScope unsets it.
 */
class FSynthesisRefusalWatch
{
public:
	FSynthesisRefusalWatch(UVocalithCliListener& InListener, const FCliConsole& InConsole);

	FSynthesisRefusalWatch(const FSynthesisRefusalWatch&) = delete;
	FSynthesisRefusalWatch& operator=(const FSynthesisRefusalWatch&) = delete;

	size_t GetCount() const { return Refusals.size(); }

	/**
	 * The one-sentence failure for the refused texts of the InTextCount the command sent: the first
	 * one with the server's reason, and how many there were. Only once there was a refusal.
	 */
	std::string Describe(const std::string& InServerURL, size_t InTextCount) const;

private:
	std::vector<FVocalithCliRefusalEvent> Refusals;
};
