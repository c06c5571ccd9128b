#pragma once

#include "Delegates/IDelegateInstance.h"
#include "VocalithChannelEnd.h"

#include <optional>
#include <string>

class UVocalithCliListener;

/** What a command calls its real-time exchange in its sentences, and the server's path for it. */
struct FRealTimeService
{
	/** "real-time synthesis", "real-time recognition". */
	const char* Name;
	/** "/paddlespeech/tts/streaming". */
	const char* Path;
	/** What the server owed after "end": "sending the final text". */
	const char* OwedAfterEnd;
};

/**
 * Watches one real-time channel, through the listener, for a connection that fails, is closed by
 * the server or drops while the command runs, and for a server message that is none of the
 * channel's, which ends the command as well. The listener's receivers are the command's own:
 * the watch sets one, and the command's FListenerReceiversScope unsets it.
 */
class FChannelEndWatch
{
public:
	FChannelEndWatch(UVocalithCliListener& InListener, EVocalithChannel InChannel);
	~FChannelEndWatch();

	FChannelEndWatch(const FChannelEndWatch&) = delete;
	FChannelEndWatch& operator=(const FChannelEndWatch&) = delete;

	bool HasEnded() const { return End.has_value() || bUnreadableMessage; }

	/**
	 * The one-sentence failure for the end; bInEndSent when the command had sent "end" and was
	 * waiting for the rest of the exchange.
	 */
	std::string Describe(const std::string& InServerURL, const FRealTimeService& InService, bool bInEndSent) const;

private:
	std::optional<EVocalithChannelEnd> End;
	bool bUnreadableMessage = false;
	FDelegateHandle UnreadableMessageHandle;
	int32 CloseCode = 0;
	/** The close reason or error text, on one line without its final full stop. */
	std::string Reason;
};
