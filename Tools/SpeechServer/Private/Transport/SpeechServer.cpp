#include "SpeechServer.h"

#include "FeatureSoundClassifier.h"
#include "Listener.h"
#include "LocalSynthesizer.h"
#include "NeuralRecognizer.h"
#include "NeuralSynthesizer.h"
#include "PocketSphinxRecognizer.h"
#include "RecognitionModels.h"
#include "RulePunctuator.h"
#include "ServerContext.h"
#include "SynthesisVoiceChoice.h"
#include "SynthesisWorkerPool.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <future>
#include <thread>
#include <vector>

namespace VocalithServer
{
namespace asio = boost::asio;

namespace
{
// Loading the recognition model once before announcing readiness; a slow disk may need a while.
constexpr auto ModelLoadTimeout = std::chrono::seconds(120);
// After the drain time, sessions told that the server goes away get this long to take the close.
constexpr auto GoingAwayGrace = std::chrono::seconds(2);

std::string FormatSeconds(std::chrono::milliseconds Duration)
{
	char Text[32];
	std::snprintf(Text, sizeof(Text), "%g s", std::chrono::duration<double>(Duration).count());
	return Text;
}

int ChooseSpeechThreads(int Requested)
{
	if (Requested > 0)
	{
		return Requested;
	}
	return std::clamp(FSpeechServer::CountUsableCores(), 2, 8);
}

int ChooseRealtimeSessions(int Requested)
{
	return Requested > 0 ? Requested : FSpeechServer::GetDefaultRealtimeSessions();
}

/** Opens Count streams at once and waits for them all, so that each has a decoder of its own; false when one could not be made. */
bool MakeDecoders(ISpeechRecognizer& Recognizer, int Count)
{
	using FStreamPromise = std::promise<std::unique_ptr<IRecognitionStream>>;
	std::vector<std::future<std::unique_ptr<IRecognitionStream>>> Results;
	for (int Index = 0; Index < Count; ++Index)
	{
		auto Made = std::make_shared<FStreamPromise>();
		Results.push_back(Made->get_future());
		Recognizer.OpenStream([Made](std::unique_ptr<IRecognitionStream> Stream)
			{
				Made->set_value(std::move(Stream));
			});
	}
	const auto Deadline = std::chrono::steady_clock::now() + ModelLoadTimeout;
	// Held until the last is made, then all go back to the pool free.
	std::vector<std::unique_ptr<IRecognitionStream>> Streams;
	for (std::future<std::unique_ptr<IRecognitionStream>>& Result : Results)
	{
		if (Result.wait_until(Deadline) != std::future_status::ready)
		{
			return false;
		}
		Streams.push_back(Result.get());
		if (!Streams.back())
		{
			return false;
		}
	}
	return true;
}

bool ResolveEndpoint(const std::string& Host, uint16_t Port, asio::ip::tcp::endpoint& OutEndpoint, std::string& OutError)
{
	boost::system::error_code Error;
	const asio::ip::address Address = asio::ip::make_address(Host, Error);
	if (!Error)
	{
		OutEndpoint = asio::ip::tcp::endpoint(Address, Port);
		return true;
	}
	asio::io_context Io;
	asio::ip::tcp::resolver Resolver(Io);
	const auto Results = Resolver.resolve(Host, std::to_string(Port), Error);
	if (Error || Results.empty())
	{
		OutError = "cannot resolve host " + Host + ": " + Error.message();
		return false;
	}
	OutEndpoint = Results.begin()->endpoint();
	return true;
}
} // namespace

struct FSpeechServer::FImpl
{
	explicit FImpl(FSpeechServerOptions InOptions)
		: Options(std::move(InOptions)), Log(Options)
	{
	}

	/** Loads the neural recognizer named; true without one when it is absent and PocketSphinx is to serve. */
	bool LoadNeuralRecognizer(std::string& OutError)
	{
		const std::filesystem::path ModelDir = Options.ModelDir.empty() ? GetDefaultModelDir() : Options.ModelDir;
		const std::string& Model = Options.AsrModel;
		const std::string Fetch = DescribeRecognitionFetchCommand(ModelDir, Model);
		if (IsRecognitionModelAbsent(ModelDir, Model))
		{
			std::string FetchError = "fetching is off";
			if (!Options.bFetchModels || !FetchRecognitionModel(ModelDir, Model, FetchError))
			{
				if (Options.Engines == EEngineFamily::Neural)
				{
					OutError = "the recognition model " + Model + " is not installed in " + ModelDir.string() + " (" + FetchError + "); fetch it with: " + Fetch;
					return false;
				}
				Log.Write(ELogLevel::Warning, "warning: the recognition model " + Model + " is not installed in " + ModelDir.string() + " (" + FetchError + "); recognition falls back to PocketSphinx, English only. Fetch it with: " + Fetch);
				return true;
			}
		}
		if (const std::string Problem = CheckRecognitionModel(ModelDir, Model); !Problem.empty())
		{
			OutError = "the recognition model " + Model + " in " + GetRecognitionModelFolder(ModelDir, Model).string() + " is " + Problem + "; fetch it again with: " + Fetch;
			return false;
		}
		FNeuralRecognizerSettings Settings;
		Settings.ModelFolder = GetRecognitionModelFolder(ModelDir, Model);
		Settings.RequestWaitLimit = Options.RecognitionWaitTimeout;
		Engines.Recognizer = MakeNeuralRecognizer(Settings, Workers->get_executor(), RequestWorkers->get_executor(), OutError);
		if (!Engines.Recognizer)
		{
			OutError += "; fetch it again with: " + Fetch;
			return false;
		}
		bNeuralRecognition = true;
		RecognitionDescription = "recognition: Whisper " + Model + " (English, Mandarin Chinese and what it detects)";
		return true;
	}

	bool LoadEngines(std::string& OutError)
	{
		if (!Options.AsrModel.empty() && !LoadNeuralRecognizer(OutError))
		{
			return false;
		}
		FPocketSphinxSettings Recognition;
		Recognition.MaxDecoders = Options.MaxDecoders > 0 ? Options.MaxDecoders : RealtimeCapacity + RequestDecoderReserve;
		Recognition.RequestReserve = RequestDecoderReserve;
		Recognition.RequestWaitLimit = Options.RecognitionWaitTimeout;
		if (!Options.PocketSphinxModel.empty())
		{
			Recognition.AcousticModel = (Options.PocketSphinxModel / "en-us").string();
			Recognition.LanguageModel = (Options.PocketSphinxModel / "en-us.lm.bin").string();
			Recognition.Dictionary = (Options.PocketSphinxModel / "cmudict-en-us.dict").string();
		}
		// The decoders made at start-up stay made, so that the first sessions after a quiet spell do not wait either.
		Recognition.KeptDecoders = GetWarmDecoderCount(Recognition);
		Recognition.MaxIdleDecoders = Options.IdleDecoders;
		// One copy of the language model for each thread that decodes: streams' and requests'.
		Recognition.LanguageModelCopies = ChooseSpeechThreads(Options.SpeechThreads) + RequestDecoderReserve;
		Recognition.IdleLifetime = Options.IdleDecoderTimeout;
		if (!Engines.Recognizer && !IsPocketSphinxModelInstalled(Recognition))
		{
			OutError = "the PocketSphinx US English model is missing (Debian package pocketsphinx-en-us)";
			return false;
		}
		if (!ChooseSynthesis(Options, Synthesis, OutError))
		{
			return false;
		}
		if (!Synthesis.Warning.empty())
		{
			Log.Write(ELogLevel::Warning, "warning: " + Synthesis.Warning);
		}
		if (Options.WorkerProgram.empty())
		{
			Engines.Synthesizer = Synthesis.NeuralVoices.empty() ? MakeLocalSynthesizer() : MakeNeuralSynthesizer(Synthesis.NeuralVoices, OutError);
			if (!Engines.Synthesizer)
			{
				return false;
			}
		}
		else
		{
			const FSynthesisWorkerSettings WorkerSettings{Options.WorkerProgram, Synthesis.NeuralVoices, ChooseSpeechThreads(Options.SynthesisWorkers), Options.SynthesisTimeout};
			std::unique_ptr<FSynthesisWorkerPool> Pool = FSynthesisWorkerPool::Start(WorkerSettings, Log, OutError);
			if (!Pool)
			{
				return false;
			}
			SynthesisWorkers = Pool.get();
			Engines.Synthesizer = std::move(Pool);
		}
		if (Engines.Recognizer)
		{
			Engines.Classifier = MakeFeatureSoundClassifier();
			Engines.Punctuator = MakeRulePunctuator();
			return CheckVoices(OutError);
		}
		Engines.Recognizer = MakePocketSphinxRecognizer(Recognition, Workers->get_executor(), RequestWorkers->get_executor());
		Engines.Classifier = MakeFeatureSoundClassifier();
		Engines.Punctuator = MakeRulePunctuator();
		if (!CheckVoices(OutError))
		{
			return false;
		}
		// Decoders are made now, so that the first sessions do not wait for them and a broken model shows at once.
		if (!MakeDecoders(*Engines.Recognizer, GetWarmDecoderCount(Recognition)))
		{
			OutError = "the PocketSphinx decoder could not be created";
			return false;
		}
		return true;
	}

	int GetWarmDecoderCount(const FPocketSphinxSettings& Recognition) const { return std::clamp(Options.WarmDecoders, 1, GetStreamDecoderLimit(Recognition)); }

	bool CheckVoices(std::string& OutError) const
	{
		if (Engines.Synthesizer->GetVoices().empty())
		{
			OutError = "no Flite voice could be loaded";
			return false;
		}
		return true;
	}

	bool Start(std::string& OutError)
	{
		if (!Options.SaveFolder.empty() && !std::filesystem::is_directory(Options.SaveFolder))
		{
			OutError = "the save folder " + Options.SaveFolder.string() + " is not a folder";
			return false;
		}
		asio::ip::tcp::endpoint Endpoint;
		if (!ResolveEndpoint(Options.Host, Options.Port, Endpoint, OutError))
		{
			return false;
		}
		RealtimeCapacity = ChooseRealtimeSessions(Options.RealtimeSessions);
		const int IoThreadCount = std::max(1, Options.IoThreads);
		Io = std::make_unique<asio::io_context>(IoThreadCount);
		// Without it the I/O threads would return once the listener closes on a graceful stop while
		// every request left waits on the speech workers, with no I/O of its own under way.
		IoWork.emplace(Io->get_executor());
		Workers = std::make_unique<asio::thread_pool>(ChooseSpeechThreads(Options.SpeechThreads));
		// Recognition requests decode on threads of their own, one per decoder kept for them, so
		// that however much work streams queue, a request waits behind none of it.
		RequestWorkers = std::make_unique<asio::thread_pool>(RequestDecoderReserve);
		if (!LoadEngines(OutError))
		{
			Shutdown();
			return false;
		}
		if (bNeuralRecognition && Options.RealtimeSessions <= 0)
		{
			// Whisper's decodings take turns on the one model, each on its threads: more cores
			// than those decode nothing more, and sessions beyond would only fall behind.
			RealtimeCapacity = NeuralRealtimeSessionsPerCore * std::min(CountUsableCores(), NeuralDecodingThreads);
		}
		Api = std::make_unique<FSpeechApi>(Engines, Options);
		Context.reset(new FServerContext{Options, Engines, *Api, Log, Workers->get_executor(), RequestWorkers->get_executor()});
		Context->RealtimeCapacity = RealtimeCapacity;
		Health = std::make_unique<FHealthCheck>(Log, [this]
			{
				return DescribeUnready();
			});
		Context->Health = Health.get();
		Metrics = std::make_unique<FServerMetrics>([this]
			{
				return ReadGauges();
			});
		Context->Metrics = Metrics.get();
		Listener = std::make_shared<FListener>(*Io, *Context);
		if (!Listener->Open(Endpoint, OutError))
		{
			Shutdown();
			return false;
		}
		Port = Listener->GetPort();
		HostName = Endpoint.address().to_string();
		Listener->Run();
		for (int Index = 0; Index < IoThreadCount; ++Index)
		{
			IoThreads.emplace_back([this]
				{
					Io->run();
				});
		}
		Log.Write(ELogLevel::Info, "listening on " + GetAddress() + "; synthesis speaks " + DescribeSynthesisEngines() + "; " + RecognitionDescription);
		return true;
	}

	/** Why the server cannot serve new work now; empty when it can. */
	std::string DescribeUnready() const
	{
		if (Context->Drain.IsDraining())
		{
			return "draining: the server is stopping";
		}
		if (std::string Fault = Engines.Recognizer->GetHealth().Fault; !Fault.empty())
		{
			return Fault;
		}
		if (SynthesisWorkers != nullptr && SynthesisWorkers->CheckWorkers().Alive == 0)
		{
			return "no synthesis worker is running";
		}
		return {};
	}

	FServerGauges ReadGauges() const
	{
		FServerGauges Gauges;
		Gauges.ConnectionsOpen = Context->Connections.load();
		Gauges.RequestsQueued = Context->QueuedWork.load();
		Gauges.SessionsOpen = Context->Sessions.load();
		Gauges.RealtimeSessionsOpen = Context->RealtimeSessions.load();
		Gauges.RealtimeCapacity = RealtimeCapacity;
		const FRecognizerHealth Recognition = Engines.Recognizer->GetHealth();
		Gauges.DecodersInUse = Recognition.DecodersInUse;
		Gauges.DecodersIdle = Recognition.DecodersIdle;
		if (SynthesisWorkers != nullptr)
		{
			const FSynthesisWorkerPool::FCounts WorkerCounts = SynthesisWorkers->CheckWorkers();
			Gauges.bSynthesisWorkers = true;
			Gauges.SynthesisWorkersAlive = WorkerCounts.Alive;
			Gauges.SynthesisWorkersRestarted = WorkerCounts.Restarted;
		}
		Gauges.bDraining = Context->Drain.IsDraining();
		Gauges.bReady = Health->GetUnreadyReason().empty();
		return Gauges;
	}

	int CountOpen() const
	{
		return Context->Connections.load() + Context->Refusals.load();
	}

	/** Waits until every connection has ended or Deadline has passed; true when all have ended. */
	bool WaitForConnections(std::chrono::steady_clock::time_point Deadline) const
	{
		while (CountOpen() > 0)
		{
			if (std::chrono::steady_clock::now() >= Deadline || bStopped.load())
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return true;
	}

	void Drain()
	{
		if (!Context || !Listener || bStopped.load())
		{
			Shutdown();
			return;
		}
		// Connections taken from the backlog while closing must be counted before the wait below.
		Listener->Close(true).wait_for(GoingAwayGrace);
		Context->Drain.Announce(EDrainStep::Begun);
		Log.Write(ELogLevel::Info, "stopping: no new connections; " + std::to_string(CountOpen()) + " open, given up to " + FormatSeconds(Options.DrainTimeout) + " to end");
		const auto Begun = std::chrono::steady_clock::now();
		if (!WaitForConnections(Begun + Options.DrainTimeout) && !bStopped.load())
		{
			Log.Write(ELogLevel::Info, "stopping: drain time over, closing " + std::to_string(Context->Sessions.load()) + " sessions as going away (1001)");
			Context->Drain.Announce(EDrainStep::Deadline);
			if (!WaitForConnections(std::chrono::steady_clock::now() + GoingAwayGrace))
			{
				Log.Write(ELogLevel::Warning, "stopping: " + std::to_string(CountOpen()) + " connections still open are dropped");
			}
		}
		const std::chrono::milliseconds Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Begun);
		Log.Write(ELogLevel::Info, "stopped after draining for " + FormatSeconds(Took));
		Shutdown();
	}

	// The order matters: threads first; then the recognizer, which stops handing decoders to
	// the worker pool; then the pool, whose queued work still holds sockets of the I/O context;
	// the I/O context last.
	void Shutdown()
	{
		std::lock_guard Lock(ShutdownMutex);
		bStopped = true;
		if (Listener)
		{
			Listener->Close();
		}
		IoWork.reset();
		if (Io)
		{
			Io->stop();
		}
		for (std::thread& Thread : IoThreads)
		{
			Thread.join();
		}
		IoThreads.clear();
		if (SynthesisWorkers != nullptr)
		{
			SynthesisWorkers->Stop();
		}
		for (const std::unique_ptr<asio::thread_pool>& Pool : {std::cref(Workers), std::cref(RequestWorkers)})
		{
			if (Pool)
			{
				Pool->stop();
				Pool->join();
			}
		}
		Engines.Recognizer.reset();
		Workers.reset();
		RequestWorkers.reset();
		Listener.reset();
		Io.reset();
	}

	std::string DescribeSynthesisEngines() const
	{
		if (Synthesis.NeuralVoices.empty())
		{
			return "English (Flite) and Mandarin Chinese (eSpeak NG)";
		}
		std::string Voices;
		for (const std::filesystem::path& Folder : Synthesis.NeuralVoices)
		{
			Voices += (Voices.empty() ? "" : ", ") + Folder.filename().string();
		}
		return "English (neural: Piper voice " + Voices + ") and Mandarin Chinese (eSpeak NG)";
	}

	std::string GetAddress() const
	{
		const bool bIpv6 = HostName.find(':') != std::string::npos;
		return "http://" + (bIpv6 ? "[" + HostName + "]" : HostName) + ":" + std::to_string(Port);
	}

	FSpeechServerOptions Options;
	FServerLog Log;
	FSpeechEngines Engines;
	bool bNeuralRecognition = false;
	std::string RecognitionDescription = "recognition knows English only, zh_cn requests included";
	FSynthesisChoice Synthesis;
	/** The synthesizer of Engines when it runs in worker processes, else null. */
	FSynthesisWorkerPool* SynthesisWorkers = nullptr;
	std::unique_ptr<FSpeechApi> Api;
	std::unique_ptr<FServerContext> Context;
	std::unique_ptr<FHealthCheck> Health;
	std::unique_ptr<FServerMetrics> Metrics;
	std::unique_ptr<asio::io_context> Io;
	std::optional<asio::executor_work_guard<asio::io_context::executor_type>> IoWork;
	std::unique_ptr<asio::thread_pool> Workers;
	std::unique_ptr<asio::thread_pool> RequestWorkers;
	std::shared_ptr<FListener> Listener;
	std::vector<std::thread> IoThreads;
	uint16_t Port = 0;
	std::string HostName;
	int RealtimeCapacity = 0;
	/** Shutdown may come from Drain's thread and from Stop's at once. */
	std::mutex ShutdownMutex;
	std::atomic<bool> bStopped = false;
};

FSpeechServer::FSpeechServer(FSpeechServerOptions InOptions)
	: Impl(std::make_unique<FImpl>(std::move(InOptions)))
{
}

FSpeechServer::~FSpeechServer()
{
	Stop();
}

bool FSpeechServer::Start(std::string& OutError)
{
	return Impl->Start(OutError);
}

void FSpeechServer::Stop()
{
	Impl->Shutdown();
}

void FSpeechServer::Drain()
{
	Impl->Drain();
}

bool FSpeechServer::IsDraining() const
{
	return Impl->Context && Impl->Context->Drain.IsDraining();
}

void FSpeechServer::WriteLog(ELogLevel Level, std::string_view Message)
{
	Impl->Log.Write(Level, Message);
	Impl->Log.Flush();
}

int FSpeechServer::CountUsableCores()
{
	cpu_set_t Cores;
	CPU_ZERO(&Cores);
	if (sched_getaffinity(0, sizeof(Cores), &Cores) == 0)
	{
		return std::max(1, CPU_COUNT(&Cores));
	}
	return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int FSpeechServer::GetDefaultRealtimeSessions()
{
	return RealtimeSessionsPerCore * CountUsableCores();
}

uint16_t FSpeechServer::GetPort() const
{
	return Impl->Port;
}

std::string FSpeechServer::GetAddress() const
{
	return Impl->GetAddress();
}
} // namespace VocalithServer
