#pragma once

#include "HttpScript.h"
#include "JsonShapes.h"
#include "WireJson.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace VocalithTest
{
/**
 * Holds every request to its handler until the test lets them go, so that they are all in flight
 * at once; each is then answered with a punctuation answer echoing the "text" of its body.
 * Destroying the gate lets everything go.
 */
class FRequestGate
{
public:
	~FRequestGate()
	{
		Release();
	}

	FHttpHandler MakeHandler() const
	{
		return [State = State](const FRecordedRequest& Request, FHttpResponder& Responder)
		{
			{
				std::unique_lock<std::mutex> Lock(State->Mutex);
				++State->Arrived;
				State->Changed.notify_all();
				State->Changed.wait_for(Lock, std::chrono::seconds(120), [&State]()
					{
						return State->bReleased;
					});
			}
			const std::optional<FWireJson> Body = FWireJson::Parse(Request.Body);
			Responder.Respond(200, JsonShapes::TextSuccess(Body ? Body->GetString("text") : std::string()), HttpScript::JsonContentType());
		};
	}

	int GetArrived() const
	{
		std::lock_guard<std::mutex> Lock(State->Mutex);
		return State->Arrived;
	}

	void Release()
	{
		std::lock_guard<std::mutex> Lock(State->Mutex);
		State->bReleased = true;
		State->Changed.notify_all();
	}

private:
	struct FState
	{
		std::mutex Mutex;
		std::condition_variable Changed;
		int Arrived = 0;
		bool bReleased = false;
	};

	std::shared_ptr<FState> State = std::make_shared<FState>();
};
} // namespace VocalithTest
