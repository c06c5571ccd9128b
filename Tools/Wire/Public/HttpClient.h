#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VocalithWire
{
/** Header fields in the order they were sent or received. */
using FHeaderFields = std::vector<std::pair<std::string, std::string>>;

/** What a blocking client saw of one HTTP exchange. */
struct FHttpReply
{
	/** 0 when no answer arrived; then Error says why. */
	unsigned Status = 0;
	FHeaderFields Headers;
	std::string Body;
	/** A chunked body's chunks as they were framed on the wire. */
	std::vector<std::string> Chunks;
	bool bChunked = false;
	/** True when the body ended properly (final chunk or full length). */
	bool bComplete = false;
	/** Empty when the whole answer arrived; else what went wrong ("read: partial message", ...). */
	std::string Error;

	/** The value of header InName (case-insensitive), or empty. */
	std::string GetHeader(std::string_view InName) const;
};

/**
 * Receives each body chunk as it arrives, with the time since the request was sent.
 * Returning false drops the connection at once, like a client that went away.
 */
using FChunkHandler = std::function<bool(std::chrono::steady_clock::duration Elapsed, std::string_view Chunk)>;

/**
 * One request to 127.0.0.1:InPort on a fresh connection, with a deadline, so that a server that
 * stalls fails the call instead of hanging the caller. A JSON content type is sent with a body
 * unless InHeaders name another.
 */
FHttpReply SendHttpRequest(uint16_t InPort, std::string_view InMethod, std::string_view InTarget, std::string_view InBody = {}, const FHeaderFields& InHeaders = {}, std::chrono::milliseconds InTimeout = std::chrono::seconds(60), const FChunkHandler& InOnChunk = {});

/** GETs InTarget over TLS, verifying the server against InTrustedCertificatePem only (empty: trusting nothing). */
FHttpReply SendHttpsRequest(uint16_t InPort, std::string_view InTarget, const std::string& InTrustedCertificatePem, std::chrono::milliseconds InTimeout = std::chrono::seconds(30));

/**
 * Writes InBytes to a fresh connection and returns everything the server answered until it
 * closed. With bInHalfClose the client then closes its sending side, as a finished client would;
 * without, it stays silent but connected.
 */
std::string SendRawBytes(uint16_t InPort, std::string_view InBytes, std::chrono::milliseconds InTimeout = std::chrono::seconds(10), bool bInHalfClose = true);
} // namespace VocalithWire
