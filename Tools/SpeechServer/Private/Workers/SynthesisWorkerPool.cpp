#include "SynthesisWorkerPool.h"

#include "SpawningThread.h"
#include "SynthesisWorker.h"
#include "WorkerChannel.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VocalithServer
{
namespace
{
// The channel's descriptor in the worker.
constexpr int WorkerChannelFd = 3;
constexpr auto StartTimeout = std::chrono::seconds(20);
// After a cancel, how long the worker has to say it stopped before it is ended.
constexpr auto CancelTimeout = std::chrono::seconds(2);

struct FWorkerProcess
{
	pid_t Pid = -1;
	int Fd = -1;
	bool bGreeted = false;
};

std::string DescribeExit(int Status)
{
	if (WIFSIGNALED(Status))
	{
		return "killed by signal " + std::to_string(WTERMSIG(Status));
	}
	if (WIFEXITED(Status))
	{
		return "exited with status " + std::to_string(WEXITSTATUS(Status));
	}
	return "ended";
}

bool ReadVoices(const std::vector<uint8_t>& Payload, std::vector<FVoiceInfo>& OutVoices)
{
	FPayloadReader Reader(Payload);
	const int32_t Count = Reader.Int32();
	for (int32_t Index = 0; Index < Count && Reader.IsValid(); ++Index)
	{
		FVoiceInfo Voice;
		Voice.SpeakerId = Reader.Int32();
		Voice.SampleRate = Reader.Int32();
		Voice.Name = Reader.Text();
		OutVoices.push_back(std::move(Voice));
	}
	return Reader.IsValid() && !OutVoices.empty();
}
} // namespace

struct FSynthesisWorkerPool::FImpl
{
	FImpl(const FSynthesisWorkerSettings& InSettings, FServerLog& InLog)
		: Settings(InSettings), Log(InLog), StopFd(eventfd(0, EFD_CLOEXEC))
	{
	}

	~FImpl()
	{
		for (FWorkerProcess& Worker : Idle)
		{
			End(Worker, false);
		}
		close(StopFd);
	}

	/** A new worker process, or one with Pid -1 when it could not be started. */
	FWorkerProcess Spawn(std::string& OutError)
	{
		return Spawner.Run([this, &OutError]
			{
				return StartProcess(OutError);
			});
	}

	FWorkerProcess StartProcess(std::string& OutError)
	{
		int Channel[2];
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Channel) != 0)
		{
			OutError = std::string("socketpair: ") + std::strerror(errno);
			return {};
		}
		posix_spawn_file_actions_t Actions;
		posix_spawn_file_actions_init(&Actions);
		posix_spawn_file_actions_adddup2(&Actions, Channel[1], WorkerChannelFd);
		// The server's sockets are not the worker's business; engines that print go to standard error.
		posix_spawn_file_actions_addclosefrom_np(&Actions, WorkerChannelFd + 1);
		posix_spawn_file_actions_adddup2(&Actions, STDERR_FILENO, STDOUT_FILENO);
		posix_spawnattr_t Attributes;
		posix_spawnattr_init(&Attributes);
		sigset_t NoSignals;
		sigemptyset(&NoSignals);
		posix_spawnattr_setsigmask(&Attributes, &NoSignals);
		sigset_t Defaults;
		sigemptyset(&Defaults);
		sigaddset(&Defaults, SIGINT);
		sigaddset(&Defaults, SIGTERM);
		posix_spawnattr_setsigdefault(&Attributes, &Defaults);
		posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
		const std::string Program = Settings.Program.string();
		const std::string Option(SynthesisWorkerOption);
		const std::string FdText = std::to_string(WorkerChannelFd);
		std::vector<std::string> VoiceFolders;
		for (const std::filesystem::path& Folder : Settings.NeuralVoices)
		{
			VoiceFolders.push_back(Folder.string());
		}
		std::vector<char*> Arguments = {const_cast<char*>(Program.c_str()), const_cast<char*>(Option.c_str()), const_cast<char*>(FdText.c_str())};
		for (std::string& Folder : VoiceFolders)
		{
			Arguments.push_back(Folder.data());
		}
		Arguments.push_back(nullptr);
		FWorkerProcess Worker;
		const int Error = posix_spawn(&Worker.Pid, Program.c_str(), &Actions, &Attributes, Arguments.data(), environ);
		posix_spawn_file_actions_destroy(&Actions);
		posix_spawnattr_destroy(&Attributes);
		close(Channel[1]);
		if (Error != 0)
		{
			close(Channel[0]);
			OutError = "cannot start " + Program + ": " + std::strerror(Error);
			return {};
		}
		Worker.Fd = Channel[0];
		return Worker;
	}

	/**
	 * Reads the worker's voice table; false (the worker ended) when it does not come.
	 * bOutKilledFromOutside: the worker was gone by SIGKILL before it greeted.
	 */
	bool Greet(FWorkerProcess& Worker, std::vector<FVoiceInfo>& OutVoices, std::string& OutError, bool* bOutKilledFromOutside = nullptr)
	{
		FWorkerFrameData Frame;
		const EChannelRead Read = ReadWorkerFrame(Worker.Fd, std::chrono::steady_clock::now() + StartTimeout, StopFd, Frame);
		if (Read != EChannelRead::Frame || Frame.Type != EWorkerFrame::Hello || !ReadVoices(Frame.Payload, OutVoices))
		{
			int Status = 0;
			OutError = "synthesis worker " + std::to_string(Worker.Pid) + " did not start: " + End(Worker, true, &Status);
			if (bOutKilledFromOutside != nullptr)
			{
				*bOutKilledFromOutside = Read == EChannelRead::Closed && WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
			}
			return false;
		}
		Worker.bGreeted = true;
		return true;
	}

	/** Ends a worker (at once when bKill, else by closing its channel) and says how it ended. */
	std::string End(FWorkerProcess& Worker, bool bKill, int* OutStatus = nullptr)
	{
		if (Worker.Pid < 0)
		{
			return "not started";
		}
		if (bKill)
		{
			kill(Worker.Pid, SIGKILL);
		}
		close(Worker.Fd);
		int Status = 0;
		waitpid(Worker.Pid, &Status, 0);
		Worker = {};
		if (OutStatus != nullptr)
		{
			*OutStatus = Status;
		}
		return DescribeExit(Status);
	}

	FWorkerProcess Acquire()
	{
		std::unique_lock Lock(Mutex);
		Available.wait(Lock, [this]
			{
				return bStopped || !Idle.empty() || Running == 0;
			});
		if (bStopped || Idle.empty())
		{
			return {};
		}
		FWorkerProcess Worker = Idle.front();
		Idle.pop_front();
		return Worker;
	}

	/**
	 * Makes a worker available. One that has just served goes first, as its memory and the
	 * caches are warm with the engine; a fresh one goes last, to start while the others serve.
	 */
	void Release(FWorkerProcess Worker)
	{
		{
			std::lock_guard Lock(Mutex);
			if (Worker.bGreeted)
			{
				Idle.push_front(Worker);
			}
			else
			{
				Idle.push_back(Worker);
			}
		}
		Available.notify_one();
	}

	/** Ends a failed worker and starts its replacement, which greets on its first use. */
	void Replace(FWorkerProcess& Worker, bool bKill, const FSynthesisSettings& Request, std::string_view What, int* OutStatus = nullptr)
	{
		const pid_t OldPid = Worker.Pid;
		const std::string HowEnded = End(Worker, bKill, OutStatus);
		bool bStopping = false;
		{
			std::lock_guard Lock(Mutex);
			bStopping = bStopped;
		}
		std::string Error = "the server is stopping";
		FWorkerProcess Replacement = bStopping ? FWorkerProcess{} : Spawn(Error);
		std::string Words = "synthesis worker " + std::to_string(OldPid) + " " + std::string(What) + " (" + HowEnded + ")";
		if (!Request.RequestId.empty())
		{
			Words += " requestId=" + Request.RequestId;
		}
		Words += Replacement.Pid >= 0 ? ", replaced by " + std::to_string(Replacement.Pid) : ", not replaced: " + Error;
		FLogLine Line = FLogLine::Message(Words);
		if (!Request.RequestId.empty())
		{
			Line.AddJsonOnly("requestId", Request.RequestId);
		}
		// One worker fewer serves from now on, unless the server is stopping anyway.
		Log.Write(Replacement.Pid < 0 && !bStopping ? ELogLevel::Error : ELogLevel::Warning, Line);
		if (Replacement.Pid >= 0)
		{
			{
				std::lock_guard Lock(Mutex);
				++Restarted;
			}
			Release(Replacement);
			return;
		}
		{
			std::lock_guard Lock(Mutex);
			--Running;
		}
		Available.notify_all();
	}

	/** Replaces the idle workers that have ended since they last spoke; one that has not greeted yet greets on its first use. */
	void ReplaceEndedIdle()
	{
		std::vector<FWorkerProcess> Ended;
		{
			std::lock_guard Lock(Mutex);
			if (bStopped)
			{
				return;
			}
			// An idle worker has nothing to say: input means it ended (or broke) while waiting.
			const auto Alive = std::stable_partition(Idle.begin(), Idle.end(), [](const FWorkerProcess& Worker)
				{
					return !Worker.bGreeted || !HasInput(Worker.Fd);
				});
			Ended.assign(Alive, Idle.end());
			Idle.erase(Alive, Idle.end());
		}
		for (FWorkerProcess& Worker : Ended)
		{
			Replace(Worker, true, FSynthesisSettings{}, "had ended while idle");
		}
	}

	ESynthesisResult Synthesize(std::string_view Text, const FSynthesisSettings& InSettings, const FAudioPieceSink& OnAudio)
	{
		// A worker killed from outside while idle can still look alive when it is handed a text;
		// that loss is not the text's doing, so the next worker gets it. Every such loss replaces
		// a worker, so the attempts end with a fresh one at the latest.
		for (int Attempt = 0;; ++Attempt)
		{
			bool bLostBeforeText = false;
			const ESynthesisResult Result = SynthesizeOnce(Text, InSettings, OnAudio, bLostBeforeText);
			if (Result != ESynthesisResult::EngineLost || !bLostBeforeText || Attempt >= Settings.Workers)
			{
				return Result;
			}
		}
	}

	/**
	 * One attempt on one worker. bOutLostBeforeText: the worker was gone before it could speak
	 * the text (its channel was closed, or it was killed from outside before any audio came).
	 */
	ESynthesisResult SynthesizeOnce(std::string_view Text, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio, bool& bOutLostBeforeText)
	{
		FWorkerProcess Worker = Acquire();
		// An idle worker has nothing to say: input means it ended (or broke) while waiting.
		while (Worker.Pid >= 0 && Worker.bGreeted && HasInput(Worker.Fd))
		{
			Replace(Worker, true, Settings, "had ended while idle");
			Worker = Acquire();
		}
		if (Worker.Pid < 0)
		{
			return ESynthesisResult::Failed;
		}
		FWorkerFrameData Frame;
		const auto Deadline = std::chrono::steady_clock::now() + this->Settings.Timeout;
		if (!Worker.bGreeted)
		{
			std::vector<FVoiceInfo> Ignored;
			std::string Error;
			if (!Greet(Worker, Ignored, Error, &bOutLostBeforeText))
			{
				Replace(Worker, true, Settings, "did not start");
				return ESynthesisResult::EngineLost;
			}
		}
		FPayloadWriter Request;
		Request.Int32(Settings.SpeakerId).Double(Settings.Speed).Text(Text);
		if (!WriteWorkerFrame(Worker.Fd, EWorkerFrame::Synthesize, Request.GetBytes()))
		{
			bOutLostBeforeText = true;
			Replace(Worker, true, Settings, "was gone");
			return ESynthesisResult::EngineLost;
		}
		bool bCancelled = false;
		bool bSpoke = false;
		std::optional<std::chrono::steady_clock::time_point> CancelDeadline;
		while (true)
		{
			const EChannelRead Read = ReadWorkerFrame(Worker.Fd, CancelDeadline ? std::min(*CancelDeadline, Deadline) : Deadline, StopFd, Frame);
			if (Read == EChannelRead::TimedOut || Read == EChannelRead::Stopped)
			{
				const bool bDeadline = Read == EChannelRead::TimedOut && !CancelDeadline;
				Replace(Worker, true, Settings, bDeadline ? "ran past the synthesis deadline" : Read == EChannelRead::Stopped ? "stopped with the server"
																															  : "did not stop when asked");
				return bDeadline ? ESynthesisResult::TimedOut : bCancelled ? ESynthesisResult::Stopped
				                                                           : ESynthesisResult::Failed;
			}
			if (Read == EChannelRead::Closed)
			{
				int Status = 0;
				Replace(Worker, false, Settings, "died while speaking", &Status);
				// A text that breaks the engine ends it by a fault of its own, never by SIGKILL.
				bOutLostBeforeText = !bSpoke && WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
				return ESynthesisResult::EngineLost;
			}
			if (Frame.Type == EWorkerFrame::Audio && !bCancelled)
			{
				const std::span<const int16_t> Samples(reinterpret_cast<const int16_t*>(Frame.Payload.data()), Frame.Payload.size() / sizeof(int16_t));
				bSpoke = true;
				if (!OnAudio(Samples))
				{
					bCancelled = true;
					CancelDeadline = std::chrono::steady_clock::now() + CancelTimeout;
					WriteWorkerFrame(Worker.Fd, EWorkerFrame::Cancel, {});
				}
			}
			else if (Frame.Type == EWorkerFrame::End)
			{
				const ESynthesisResult Result = Frame.Payload.size() == 1 ? static_cast<ESynthesisResult>(Frame.Payload[0]) : ESynthesisResult::Failed;
				Release(Worker);
				return bCancelled ? ESynthesisResult::Stopped : Result;
			}
		}
	}

	FSynthesisWorkerSettings Settings;
	FServerLog& Log;
	const int StopFd;
	FSpawningThread Spawner;
	std::vector<FVoiceInfo> Voices;
	mutable std::mutex Mutex;
	std::condition_variable Available;
	std::deque<FWorkerProcess> Idle;
	/** Workers started and not given up, idle or busy. */
	int Running = 0;
	int Restarted = 0;
	bool bStopped = false;
};

FSynthesisWorkerPool::FSynthesisWorkerPool(std::unique_ptr<FImpl> InImpl)
	: Impl(std::move(InImpl))
{
}

FSynthesisWorkerPool::~FSynthesisWorkerPool()
{
	Stop();
}

std::unique_ptr<FSynthesisWorkerPool> FSynthesisWorkerPool::Start(const FSynthesisWorkerSettings& Settings, FServerLog& Log, std::string& OutError)
{
	auto Impl = std::make_unique<FImpl>(Settings, Log);
	std::vector<FWorkerProcess> Started;
	for (int Index = 0; Index < std::max(1, Settings.Workers); ++Index)
	{
		FWorkerProcess Worker = Impl->Spawn(OutError);
		if (Worker.Pid < 0)
		{
			break;
		}
		Started.push_back(Worker);
	}
	// Spawned first and greeted after, so that the workers load their voices side by side.
	for (FWorkerProcess& Worker : Started)
	{
		std::vector<FVoiceInfo> Voices;
		if (Impl->Greet(Worker, Voices, OutError))
		{
			Impl->Voices = std::move(Voices);
			Impl->Idle.push_back(Worker);
			++Impl->Running;
		}
	}
	if (Impl->Running == 0)
	{
		return nullptr;
	}
	OutError.clear();
	return std::unique_ptr<FSynthesisWorkerPool>(new FSynthesisWorkerPool(std::move(Impl)));
}

const std::vector<FVoiceInfo>& FSynthesisWorkerPool::GetVoices() const
{
	return Impl->Voices;
}

ESynthesisResult FSynthesisWorkerPool::Synthesize(std::string_view Text, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio)
{
	return Impl->Synthesize(Text, Settings, OnAudio);
}

FSynthesisWorkerPool::FCounts FSynthesisWorkerPool::CheckWorkers()
{
	Impl->ReplaceEndedIdle();
	std::lock_guard Lock(Impl->Mutex);
	return {Impl->bStopped ? 0 : Impl->Running, Impl->Restarted};
}

void FSynthesisWorkerPool::Stop()
{
	{
		std::lock_guard Lock(Impl->Mutex);
		Impl->bStopped = true;
	}
	const uint64_t One = 1;
	[[maybe_unused]] const ssize_t Written = write(Impl->StopFd, &One, sizeof(One));
	Impl->Available.notify_all();
}
} // namespace VocalithServer
