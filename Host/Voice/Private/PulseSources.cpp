#include "PulseSources.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

namespace
{
struct FSourceQuery
{
	std::string DefaultName;
	std::vector<FPulseSource> Sources;
};

/** Runs the loop until the operation is done; false when the connection broke. */
bool Complete(pa_mainloop* Loop, pa_operation* Operation)
{
	if (Operation == nullptr)
	{
		return false;
	}
	bool bDone = true;
	while (pa_operation_get_state(Operation) == PA_OPERATION_RUNNING)
	{
		if (pa_mainloop_iterate(Loop, 1, nullptr) < 0)
		{
			bDone = false;
			break;
		}
	}
	pa_operation_unref(Operation);
	return bDone;
}

bool Connect(pa_mainloop* Loop, pa_context* Context)
{
	// A server is not started for a question: no server means no sources.
	if (pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
	{
		return false;
	}
	for (;;)
	{
		const pa_context_state_t State = pa_context_get_state(Context);
		if (State == PA_CONTEXT_READY)
		{
			return true;
		}
		if (!PA_CONTEXT_IS_GOOD(State) || pa_mainloop_iterate(Loop, 1, nullptr) < 0)
		{
			return false;
		}
	}
}

void OnServerInfo(pa_context*, const pa_server_info* Info, void* UserData)
{
	if (Info != nullptr && Info->default_source_name != nullptr)
	{
		static_cast<FSourceQuery*>(UserData)->DefaultName = Info->default_source_name;
	}
}

void OnSourceInfo(pa_context*, const pa_source_info* Info, int bEndOfList, void* UserData)
{
	if (bEndOfList != 0 || Info == nullptr || Info->monitor_of_sink != PA_INVALID_INDEX)
	{
		return;
	}
	FPulseSource Source;
	Source.Name = Info->name;
	Source.Description = Info->description != nullptr ? Info->description : Info->name;
	Source.NumChannels = Info->sample_spec.channels;
	Source.SampleRate = int32_t(Info->sample_spec.rate);
	static_cast<FSourceQuery*>(UserData)->Sources.push_back(std::move(Source));
}
} // namespace

std::vector<FPulseSource> ListPulseSources()
{
	FSourceQuery Query;
	pa_mainloop* Loop = pa_mainloop_new();
	pa_context* Context = pa_context_new(pa_mainloop_get_api(Loop), "Vocalith");
	if (Connect(Loop, Context) && Complete(Loop, pa_context_get_server_info(Context, OnServerInfo, &Query)))
	{
		Complete(Loop, pa_context_get_source_info_list(Context, OnSourceInfo, &Query));
	}
	pa_context_disconnect(Context);
	pa_context_unref(Context);
	pa_mainloop_free(Loop);
	for (FPulseSource& Source : Query.Sources)
	{
		Source.bIsDefault = Source.Name == Query.DefaultName;
	}
	return Query.Sources;
}
