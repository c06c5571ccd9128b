#include "StreamingSampleRate.h"

#include "CliHost.h"
#include "CliText.h"
#include "Dom/JsonObject.h"
#include "HttpModule.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace
{
constexpr float QueryTimeoutSeconds = 5.0f;
// {"sample_rate":24000} is twenty bytes; a longer answer is not the one asked for.
constexpr int32 MaxAnswerBytes = 4096;

int32 ReadSampleRate(const FString& InBody)
{
	TSharedPtr<FJsonObject> Object;
	int32 SampleRate = 0;
	if (FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(InBody), Object) && Object.IsValid() && Object->TryGetNumberField(TEXT("sample_rate"), SampleRate) && SampleRate > 0)
	{
		return SampleRate;
	}
	return DefaultStreamingSampleRate;
}
} // namespace

int32 QueryStreamingSampleRate(const FCliHost& InHost, const std::string& InBaseURL)
{
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = FHttpModule::Get().CreateRequest();
	Request->SetURL(FromUtf8(InBaseURL + "/paddlespeech/tts/streaming/samplerate"));
	Request->SetVerb(TEXT("GET"));
	Request->SetTimeout(QueryTimeoutSeconds);

	bool bDone = false;
	int32 SampleRate = DefaultStreamingSampleRate;
	Request->OnProcessRequestComplete().BindLambda([&bDone, &SampleRate](FHttpRequestPtr, FHttpResponsePtr Response, bool bConnectedSuccessfully)
		{
			bDone = true;
			if (bConnectedSuccessfully && Response.IsValid() && Response->GetResponseCode() == 200)
			{
				SampleRate = ReadSampleRate(Response->GetContentAsString());
			}
		});
	Request->OnRequestProgress().BindLambda([](FHttpRequestPtr InRequest, int32, int32 BytesReceived)
		{
			if (BytesReceived > MaxAnswerBytes)
			{
				InRequest->CancelRequest();
			}
		});
	if (!Request->ProcessRequest())
	{
		return DefaultStreamingSampleRate;
	}
	if (!InHost.TickUntil([&bDone]
			{
				return bDone;
			},
			QueryTimeoutSeconds + 1.0))
	{
		// The lambda refers to this frame; it must not run after we return.
		Request->OnProcessRequestComplete().Unbind();
		Request->CancelRequest();
	}
	return SampleRate;
}
