// Measures the real-time channels over 30-second sessions against a scripted server that runs in a
// child process, so that the CPU figures are the client's alone:
// - recognition: the interval between audio frames arriving at the server (median, 99th
//   percentile, mean), the delay from "server_ready" to the first frame, and the CPU the session
//   costs (the virtual microphone plays 30 s of 16 kHz audio);
// - synthesis: the interval between text messages arriving at the server and the session's CPU.
#include "GameThread.h"
#include "HostText.h"
#include "JsonShapes.h"
#include "Modules/ModuleManager.h"
#include "TestServer.h"
#include "VirtualMicrophone.h"
#include "VocalithManage.h"
#include "VoiceTestProject.h"
#include "WireJson.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace VocalithTest;
using FClock = std::chrono::steady_clock;

constexpr int SessionSeconds = 30;
constexpr int TextCount = 300;

int64_t Now()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(FClock::now().time_since_epoch()).count();
}

/** Times the server saw things, by kind ("ready", "frame", "text"), written to the parent at the end. */
class FTimeline
{
public:
	void Mark(const char* Kind)
	{
		std::lock_guard Lock(Mutex);
		Lines << Kind << ' ' << Now() << '\n';
	}

	std::string Take()
	{
		std::lock_guard Lock(Mutex);
		return Lines.str();
	}

private:
	std::mutex Mutex;
	std::ostringstream Lines;
};

void RunServer(int ToParent, int FromParent)
{
	FTimeline Timeline;
	FTestServer Server;
	FWebSocketScript Recognition;
	Recognition.OnFrame = [&Timeline](const FRecordedFrame& Frame, FWebSocketPeer& Peer)
	{
		if (Frame.IsBinary())
		{
			Timeline.Mark("frame");
			Peer.SendText(JsonShapes::RecognitionPartial("hello"));
		}
		else if (Frame.Bytes.find("\"start\"") != std::string::npos)
		{
			Timeline.Mark("ready");
			Peer.SendText(JsonShapes::RecognitionReady());
		}
		else if (Frame.Bytes.find("\"end\"") != std::string::npos)
		{
			// The last, padded frame may follow "end" by one poll.
			Peer.Sleep(std::chrono::milliseconds(200));
			Peer.SendText(JsonShapes::RecognitionFinished("", std::nullopt));
		}
	};
	FWebSocketScript Synthesis;
	Synthesis.OnFrame = [&Timeline](const FRecordedFrame& Frame, FWebSocketPeer& Peer)
	{
		const std::optional<FWireJson> Message = FWireJson::Parse(Frame.Bytes);
		const std::string Signal = Message ? Message->GetString("signal") : std::string();
		if (Signal == "start")
		{
			Peer.SendText(JsonShapes::SynthesisReady(JsonShapes::NewSessionId()));
		}
		else if (Signal == "end")
		{
			Peer.SendText(JsonShapes::SynthesisSignal("finished", ""));
		}
		else
		{
			Timeline.Mark("text");
			Peer.SendText(JsonShapes::SynthesisAudio(1, "AAAA"));
			Peer.SendText(JsonShapes::SynthesisAudio(2, ""));
		}
	};
	Server.OnWebSocket("/paddlespeech/asr/streaming", Recognition);
	Server.OnWebSocket("/paddlespeech/tts/streaming", Synthesis);
	uint16_t Port = Server.Start() ? Server.GetPort() : 0;
	(void)!write(ToParent, &Port, sizeof(Port));
	char Byte;
	while (read(FromParent, &Byte, 1) > 0)
	{
	}
	const std::string Lines = Timeline.Take();
	(void)!write(ToParent, Lines.data(), Lines.size());
	Server.Stop();
}

double CpuSeconds()
{
	rusage Usage;
	getrusage(RUSAGE_SELF, &Usage);
	return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) + double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

struct FSessionCost
{
	double WallSeconds = 0.0;
	double CpuSeconds = 0.0;
};

template<typename BodyType>
FSessionCost Measure(BodyType&& Body)
{
	const double CpuBefore = CpuSeconds();
	const FClock::time_point WallBefore = FClock::now();
	Body();
	return {std::chrono::duration<double>(FClock::now() - WallBefore).count(), CpuSeconds() - CpuBefore};
}

std::vector<double> IntervalsMs(const std::vector<int64_t>& Times)
{
	std::vector<double> Intervals;
	for (size_t Index = 1; Index < Times.size(); ++Index)
	{
		Intervals.push_back(double(Times[Index] - Times[Index - 1]) / 1e6);
	}
	return Intervals;
}

void PrintIntervals(const char* Name, std::vector<double> Intervals, double TargetMs)
{
	if (Intervals.empty())
	{
		std::printf("%-34s no data\n", Name);
		return;
	}
	std::sort(Intervals.begin(), Intervals.end());
	const double Median = Intervals[Intervals.size() / 2];
	const double P99 = Intervals[std::min(Intervals.size() - 1, Intervals.size() * 99 / 100)];
	const double Mean = std::accumulate(Intervals.begin(), Intervals.end(), 0.0) / double(Intervals.size());
	std::printf("%-34s n=%zu median %.1f ms, p99 %.1f ms, mean %.1f ms (set: %.0f ms)\n", Name, Intervals.size(), Median, P99, Mean, TargetMs);
}

void PrintCost(const char* Name, const FSessionCost& Cost)
{
	std::printf("%-34s %.2f s CPU over %.1f s = %.2f %% of one core\n", Name, Cost.CpuSeconds, Cost.WallSeconds, 100.0 * Cost.CpuSeconds / Cost.WallSeconds);
}
} // namespace

int main()
{
	int ToParent[2];
	int ToChild[2];
	if (pipe(ToParent) != 0 || pipe(ToChild) != 0)
	{
		return 1;
	}
	// The server is forked before this process starts any thread of its own.
	const pid_t Child = fork();
	if (Child == 0)
	{
		close(ToParent[0]);
		close(ToChild[1]);
		RunServer(ToParent[1], ToChild[0]);
		_exit(0);
	}
	close(ToParent[1]);
	close(ToChild[0]);
	uint16_t Port = 0;
	if (read(ToParent[0], &Port, sizeof(Port)) != sizeof(Port) || Port == 0)
	{
		std::fprintf(stderr, "The server did not start\n");
		return 1;
	}

	FTestProject Project;
	WriteWav(Project.GetFolder() / "speech.wav", 16000, 1, MakeDistinctSamples(size_t(16000) * SessionSeconds));
	Project.UseVirtualMicrophone("speech.wav");

	FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
	FVocalithManage* Manage = FVocalithManage::Get();
	Manage->SetWebSocketURL(FString::Printf(TEXT("http://127.0.0.1:%d"), int32(Port)));
	bool bRecognitionDone = false;
	int32 AudioPieces = 0;
	bool bSynthesisDone = false;
	Manage->RecognitionStreamingResponseDelegate.BindLambda([&](int32, const FString&, bool bComplete)
		{
			bRecognitionDone = bRecognitionDone || bComplete;
		});
	Manage->SynthesisStreamingResponseDelegate.BindLambda([&](int32, const FString&, bool bComplete)
		{
			AudioPieces += bComplete ? 0 : 1;
			bSynthesisDone = bSynthesisDone || bComplete;
		});

	const int32 PlaybacksBefore = VirtualMicrophone::GetCompletedPlaybackCount();
	const FSessionCost RecognitionCost = Measure([&]()
		{
			Manage->StartSpeechRecognitionByStreaming();
			PumpUntil([&]()
				{
					return VirtualMicrophone::GetCompletedPlaybackCount() > PlaybacksBefore;
				},
				SessionSeconds + 10.0);
			Manage->EndSpeechRecognitionByStreaming();
			PumpUntil([&]()
				{
					return bRecognitionDone;
				});
		});

	for (int32 Index = 0; Index < TextCount; ++Index)
	{
		Manage->WSSpeechSynthesis(FString::Printf(TEXT("text %d"), Index));
	}
	const FSessionCost SynthesisCost = Measure([&]()
		{
			Manage->WSStartSpeechSynthesis(0);
			PumpUntil([&]()
				{
					return AudioPieces == TextCount;
				},
				TextCount * 0.1 + 10.0);
			Manage->WSEndSpeechSynthesis();
			PumpUntil([&]()
				{
					return bSynthesisDone;
				});
		});

	close(ToChild[1]);
	std::string Lines;
	char Buffer[4096];
	for (ssize_t Count; (Count = read(ToParent[0], Buffer, sizeof(Buffer))) > 0;)
	{
		Lines.append(Buffer, size_t(Count));
	}
	waitpid(Child, nullptr, 0);

	std::vector<int64_t> Ready;
	std::vector<int64_t> Frames;
	std::vector<int64_t> Texts;
	std::istringstream Stream(Lines);
	std::string Kind;
	int64_t Time = 0;
	while (Stream >> Kind >> Time)
	{
		(Kind == "ready" ? Ready : Kind == "frame" ? Frames
												   : Texts)
			.push_back(Time);
	}

	std::printf("Recognition, %d s of 16 kHz audio, %zu frames of 2720 bytes\n", SessionSeconds, Frames.size());
	PrintIntervals("  interval between frames", IntervalsMs(Frames), 50.0);
	if (!Ready.empty() && !Frames.empty())
	{
		std::printf("%-34s %.1f ms\n", "  server_ready to first frame", double(Frames.front() - Ready.front()) / 1e6);
	}
	PrintCost("  client CPU", RecognitionCost);
	std::printf("Synthesis, %d texts\n", TextCount);
	PrintIntervals("  interval between texts", IntervalsMs(Texts), 100.0);
	PrintCost("  client CPU", SynthesisCost);
	return Frames.size() == size_t(16000 * SessionSeconds * 2 + 2719) / 2720 && Texts.size() == size_t(TextCount) ? 0 : 1;
}
