#pragma once

#include <boost/beast/http/verb.hpp>

#include <array>
#include <cstddef>
#include <string_view>

namespace VocalithServer
{
/** What a request asks for, by the table of routes. */
enum class EHttpRoute
{
	Recognize,
	Synthesize,
	Classify,
	Punctuate,
	SynthesisStream,
	SampleRate,
	RecognitionSocket,
	SynthesisSocket,
	Alive,
	Ready,
	Metrics
};

struct FHttpRoute
{
	std::string_view Path;
	/** WebSocket routes answer only an upgrade; the others only plain requests with Method. */
	bool bWebSocket;
	boost::beast::http::verb Method;
	EHttpRoute Route;
	/** For operators and balancers: answered without an access line, and not counted as traffic. */
	bool bOperator;
};

// Every route of both protocols (what deployed PaddleSpeech servers answer), then the operators' own.
inline constexpr std::array<FHttpRoute, 11> HttpRoutes = {{
	{"/paddlespeech/asr", false, boost::beast::http::verb::post, EHttpRoute::Recognize, false},
	{"/paddlespeech/tts", false, boost::beast::http::verb::post, EHttpRoute::Synthesize, false},
	{"/paddlespeech/cls", false, boost::beast::http::verb::post, EHttpRoute::Classify, false},
	{"/paddlespeech/text", false, boost::beast::http::verb::post, EHttpRoute::Punctuate, false},
	{"/paddlespeech/tts/streaming", false, boost::beast::http::verb::post, EHttpRoute::SynthesisStream, false},
	{"/paddlespeech/tts/streaming/samplerate", false, boost::beast::http::verb::get, EHttpRoute::SampleRate, false},
	{"/paddlespeech/asr/streaming", true, boost::beast::http::verb::get, EHttpRoute::RecognitionSocket, false},
	{"/paddlespeech/tts/streaming", true, boost::beast::http::verb::get, EHttpRoute::SynthesisSocket, false},
	{"/healthz", false, boost::beast::http::verb::get, EHttpRoute::Alive, true},
	{"/readyz", false, boost::beast::http::verb::get, EHttpRoute::Ready, true},
	{"/metrics", false, boost::beast::http::verb::get, EHttpRoute::Metrics, true},
}};

/** The route of Path for an upgrade (bWebSocket) or a plain request; null when there is none. */
constexpr const FHttpRoute* FindHttpRoute(std::string_view Path, bool bWebSocket)
{
	for (const FHttpRoute& Entry : HttpRoutes)
	{
		if (Entry.Path == Path && Entry.bWebSocket == bWebSocket)
		{
			return &Entry;
		}
	}
	return nullptr;
}

/** The place of a route in the table. */
constexpr size_t GetRouteIndex(const FHttpRoute& Entry)
{
	return static_cast<size_t>(&Entry - HttpRoutes.data());
}
} // namespace VocalithServer
