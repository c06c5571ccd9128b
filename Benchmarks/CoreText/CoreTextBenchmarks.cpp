#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "Misc/Base64.h"

#include <benchmark/benchmark.h>

namespace
{
// The size of a long synthesis answer: its audio arrives as Base64 inside a JSON body.
constexpr int32 BodyBytes = 10 * 1024 * 1024;

TArray<uint8> MakeAudioBytes()
{
	TArray<uint8> Bytes;
	Bytes.SetNumUninitialized(BodyBytes);
	uint32 State = 12345;
	for (uint8& Byte : Bytes)
	{
		State = State * 1664525u + 1013904223u;
		Byte = static_cast<uint8>(State >> 24);
	}
	return Bytes;
}

void SetBytesProcessed(benchmark::State& State, int64 BytesPerIteration)
{
	State.SetBytesProcessed(static_cast<int64>(State.iterations()) * BytesPerIteration);
}

void BM_Base64Encode(benchmark::State& State)
{
	const TArray<uint8> Bytes = MakeAudioBytes();
	for (auto _ : State)
	{
		benchmark::DoNotOptimize(FBase64::Encode(Bytes));
	}
	SetBytesProcessed(State, Bytes.Num());
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& State)
{
	const FString Encoded = FBase64::Encode(MakeAudioBytes());
	TArray<uint8> Decoded;
	for (auto _ : State)
	{
		benchmark::DoNotOptimize(FBase64::Decode(Encoded, Decoded));
	}
	SetBytesProcessed(State, Encoded.Len());
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

void BM_Utf8ToTCHAR(benchmark::State& State)
{
	const FString Encoded = FBase64::Encode(MakeAudioBytes());
	const FTCHARToUTF8 Body(*Encoded, Encoded.Len());
	for (auto _ : State)
	{
		const FUTF8ToTCHAR Converted(Body.Get(), Body.Length());
		benchmark::DoNotOptimize(FString(Converted.Length(), Converted.Get()));
	}
	SetBytesProcessed(State, Body.Length());
}
BENCHMARK(BM_Utf8ToTCHAR)->Unit(benchmark::kMillisecond);

void BM_TCHARToUtf8(benchmark::State& State)
{
	const FString Encoded = FBase64::Encode(MakeAudioBytes());
	for (auto _ : State)
	{
		const FTCHARToUTF8 Converted(*Encoded, Encoded.Len());
		benchmark::DoNotOptimize(Converted.Get());
	}
	SetBytesProcessed(State, Encoded.Len());
}
BENCHMARK(BM_TCHARToUtf8)->Unit(benchmark::kMillisecond);

void BM_Utf8ToTCHARNonAscii(benchmark::State& State)
{
	FString Text;
	while (Text.Len() < BodyBytes / 3)
	{
		Text += TEXT("\u4f60\u597d, w\u00f6rld \U0001F600 ");
	}
	const FTCHARToUTF8 Body(*Text, Text.Len());
	for (auto _ : State)
	{
		const FUTF8ToTCHAR Converted(Body.Get(), Body.Length());
		benchmark::DoNotOptimize(Converted.Get());
	}
	SetBytesProcessed(State, Body.Length());
}
BENCHMARK(BM_Utf8ToTCHARNonAscii)->Unit(benchmark::kMillisecond);
} // namespace
