#include "NeuralRecognizer.h"
#include "NeuralRuntime.h"
#include "RecognitionModels.h"
#include "SpeechServer.h"
#include "SynthesisVoiceChoice.h"
#include "SynthesisWorker.h"
#include "VoiceModels.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <pthread.h>
#include <string.h>

namespace
{
constexpr const char* Languages =
	"Synthesis speaks English with a neural Piper voice (fetched from the Hugging Face hub on first\n"
	"use; Flite with --engines classic, or when no voice can be fetched) and Mandarin Chinese with\n"
	"eSpeak NG; text mixing them is spoken run by run, and text in any other script gets an error\n"
	"answer. Recognition is Whisper (fetched from the Hugging Face hub on first use): lang zh_cn or\n"
	"zh is Mandarin Chinese, en* English, any other what the model detects. With --engines classic,\n"
	"or when the model cannot be fetched, it is PocketSphinx en-us, English only.\n"
	"`vocalith-server models` lists the installed models.";

/** An option in whole seconds that sets a duration. */
CLI::Option* AddSeconds(CLI::App& App, const std::string& Name, std::chrono::milliseconds& OutValue, const std::string& Description, int Max)
{
	const std::string Default = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(OutValue).count());
	return App.add_option_function<int>(
				  Name, [&OutValue](int Seconds)
				  {
					  OutValue = std::chrono::seconds(Seconds);
				  },
				  Description)
	    ->type_name("SECONDS")
	    ->check(CLI::Range(1, Max))
	    ->default_str(Default);
}

/** The options that choose models, shared by the server and its `models` command. */
void AddModelOptions(CLI::App& App, VocalithServer::FSpeechServerOptions& Options)
{
	const std::map<std::string, VocalithServer::EEngineFamily> Families = {
		{"auto", VocalithServer::EEngineFamily::Automatic},
		{"neural", VocalithServer::EEngineFamily::Neural},
		{"classic", VocalithServer::EEngineFamily::Classic}};
	App.add_option("--engines", Options.Engines,
		   "auto: the neural engines, fetched on first use, or the classic ones with a warning when they cannot be fetched; neural: as auto, but voices that cannot be "
		   "fetched stop the start; classic: PocketSphinx, Flite and eSpeak NG")
		->transform(CLI::CheckedTransformer(Families))
		->default_str("auto");
	App.add_option("--asr-model", Options.AsrModel, "the recognition model by name: a Whisper model of the Hugging Face hub (whisper-tiny, whisper-base...)")
		->type_name("MODEL")
		->capture_default_str();
	App.add_option("--tts-voice", Options.TtsVoices, "a Piper voice of rhasspy/piper-voices by name; repeat it for more (spk_id in this order)")
		->type_name("VOICE")
		->default_str(std::string(VocalithServer::DefaultTtsVoice));
	App.add_option("--model-dir", Options.ModelDir, "where models are installed and fetched to (VOCALITH_MODEL_DIR)")->type_name("FOLDER")->default_str(VocalithServer::GetDefaultModelDir().string());
}

/** The installed models of one kind (ModelDir/Kind/NAME), each with what its check says. */
void ListInstalled(const std::filesystem::path& Folder, const std::function<std::string(const std::string&)>& Check)
{
	std::error_code Error;
	std::vector<std::string> Installed;
	for (const std::filesystem::directory_entry& Entry : std::filesystem::directory_iterator(Folder, Error))
	{
		const std::string Name = Entry.path().filename().string();
		if (Entry.is_directory(Error) && Name.front() != '.')
		{
			Installed.push_back(Name);
		}
	}
	std::sort(Installed.begin(), Installed.end());
	for (const std::string& Name : Installed)
	{
		std::printf("  %s: %s\n", Name.c_str(), Check(Name).c_str());
	}
	if (Installed.empty())
	{
		std::printf("  none\n");
	}
}

/** `vocalith-server models`: what is installed, and what each service uses with these options. */
void ListModels(const VocalithServer::FSpeechServerOptions& Options)
{
	const std::filesystem::path ModelDir = VocalithServer::ChooseModelDir(Options);
	std::printf("Model folder: %s\nInstalled recognition models:\n", ModelDir.string().c_str());
	ListInstalled(ModelDir / "asr", [&ModelDir](const std::string& Name)
		{
			const std::string Problem = VocalithServer::CheckRecognitionModel(ModelDir, Name);
			return Problem.empty() ? std::string("installed") : Problem;
		});
	std::printf("Installed voices:\n");
	ListInstalled(ModelDir / "tts", [&ModelDir](const std::string& Name)
		{
			return VocalithServer::DescribeVoiceModelState(VocalithServer::CheckVoiceModel(ModelDir, Name));
		});
	std::string Recognition = "classic: PocketSphinx en-us";
	if (!Options.AsrModel.empty())
	{
		const std::string Problem = VocalithServer::CheckRecognitionModel(ModelDir, Options.AsrModel);
		Recognition = Problem.empty() ? "neural: Whisper " + Options.AsrModel
		                              : Options.AsrModel + " is " + Problem + ": fetched at start-up (" + VocalithServer::DescribeRecognitionFetchCommand(ModelDir, Options.AsrModel) + "), else PocketSphinx en-us";
	}
	std::printf("Services:\n");
	std::printf("  synthesis: %s\n", VocalithServer::DescribeSynthesisChoice(Options).c_str());
	std::printf("  recognition: %s\n", Recognition.c_str());
	std::printf("  classification: classic: signal features\n");
	std::printf("  punctuation: classic: rules\n");
}

int FetchModels(const VocalithServer::FSpeechServerOptions& Options, const std::vector<std::string>& Voices)
{
	for (const std::string& Voice : Voices)
	{
		std::string Error;
		if (!VocalithServer::FetchVoiceModel(VocalithServer::ChooseModelDir(Options), Voice, Error))
		{
			std::fprintf(stderr, "vocalith-server: %s\n", Error.c_str());
			return 1;
		}
	}
	return 0;
}

void AddOptions(CLI::App& App, VocalithServer::FSpeechServerOptions& Options)
{
	App.add_option("--host", Options.Host, "address to listen on")->type_name("ADDRESS")->capture_default_str();
	App.add_option("--port", Options.Port, "port to listen on, 0 picks a free one")->capture_default_str();
	App.add_option("--save-dir", Options.SaveFolder, "let synthesis requests save audio files in FOLDER (default: never save)")->type_name("FOLDER");
	App.add_option("--io-threads", Options.IoThreads, "threads for network I/O")->check(CLI::Range(1, 64))->capture_default_str();
	App.add_option("--speech-threads", Options.SpeechThreads, "threads for speech work (default: one per core, 2 to 8)")->check(CLI::Range(1, 256));
	App.add_option("--synthesis-workers", Options.SynthesisWorkers, "synthesis worker processes (default: one per core, 2 to 8)")->check(CLI::Range(1, 64));
	AddSeconds(App, "--synthesis-timeout", Options.SynthesisTimeout, "longest one synthesis may run", 86400);
	App.add_option("--max-synthesis-seconds", Options.MaxSynthesisSeconds, "longest audio one synthesis may produce")->type_name("SECONDS")->check(CLI::Range(1.0, 3600.0))->capture_default_str();
	App.add_option("--realtime-sessions", Options.RealtimeSessions,
		   "real-time recognition streams served at once; one more is refused (default: "
			   + std::to_string(VocalithServer::RealtimeSessionsPerCore) + " per core with PocketSphinx and " + std::to_string(VocalithServer::NeuralRealtimeSessionsPerCore) + " per core with Whisper, on the "
			   + std::to_string(VocalithServer::NeuralDecodingThreads) + " cores its decodings take turns on; the measured pace of two cores; "
			   + std::to_string(VocalithServer::FSpeechServer::GetDefaultRealtimeSessions()) + " here)")
		->check(CLI::Range(1, 10000));
	App.add_option("--max-decoders", Options.MaxDecoders, "recognition decoders kept at most, about 60 MB each (default: one per real-time session and two for requests)")
		->check(CLI::Range(1, 10000));
	App.add_option("--warm-decoders", Options.WarmDecoders,
		   "recognition decoders made side by side at start-up, about 0.3 s of a core each, so that a burst of sessions right after start finds them ready; "
		   "more are made when needed (at most the decoders less the two kept for requests)")
		->check(CLI::Range(1, 10000))
		->capture_default_str();
	App.add_option("--idle-decoders", Options.IdleDecoders, "recognition decoders left idle that are kept for the next sessions, at most (the warm ones always are)")
		->check(CLI::Range(0, 10000))
		->capture_default_str();
	AddSeconds(App, "--idle-decoder-timeout", Options.IdleDecoderTimeout, "free an idle recognition decoder beyond the warm ones that has waited this long", 86400);
	App.add_option("--max-queued", Options.MaxQueued, "HTTP requests whose work may wait for a thread or an engine at once; one more is answered 503 with Retry-After at once")
		->type_name("N")
		->check(CLI::Range(1, 100000))
		->capture_default_str();
	AddSeconds(App, "--recognition-wait-timeout", Options.RecognitionWaitTimeout, "answer a recognition request that finds no decoder free within this time that the server is busy", 86400);
	AddSeconds(App, "--stream-stall-timeout", Options.StreamStallTimeout, "end a recognition stream whose audio falls this far behind the clock", 86400);
	AddSeconds(App, "--head-timeout", Options.HeadTimeout, "time for a request head to arrive", 3600);
	App.add_option("--max-sessions", Options.MaxSessions, "WebSocket sessions open at once")->check(CLI::Range(1, 100000))->capture_default_str();
	App.add_option("--max-connections", Options.MaxConnections, "connections served at once; those beyond are told the server is busy")->check(CLI::Range(1, 100000))->capture_default_str();
	App.add_option("--max-connections-per-peer", Options.MaxConnectionsPerPeer, "connections one client address (an IPv6 /64) is served on at once; behind a proxy, set it to --max-connections")
		->check(CLI::Range(1, 100000))
		->capture_default_str();
	App.add_option("--min-body-rate", Options.MinBodyBytesPerSecond, "least average rate of a request body in bytes a second, after the head timeout to get going")
		->type_name("BYTES")
		->check(CLI::Range(size_t(1), size_t(1) << 30))
		->capture_default_str();
	App.add_option("--max-sessions-per-peer", Options.MaxSessionsPerPeer, "WebSocket sessions one peer address may hold at once (clients behind one proxy share its address)")
		->check(CLI::Range(1, 100000))
		->capture_default_str();
	AddSeconds(App, "--start-timeout", Options.StartTimeout, "end a WebSocket session that has not sent \"start\" this long after connecting", 3600);
	App.add_option("--max-body-bytes", Options.MaxBodyBytes, "largest HTTP request body")->check(CLI::Range(size_t(1024), size_t(1) << 31))->capture_default_str();
	AddSeconds(App, "--idle-timeout", Options.IdleTimeout, "close connections silent for this long", 86400);
	AddSeconds(App, "--drain-timeout", Options.DrainTimeout, "on SIGTERM or SIGINT, let requests and sessions run on to their end this long, then close the sessions left with 1001 going away; a second signal stops at once", 3600);
	const std::map<std::string, VocalithServer::ELogFormat> Formats = {{"text", VocalithServer::ELogFormat::Text}, {"json", VocalithServer::ELogFormat::Json}};
	App.add_option("--log-format", Options.LogFormat, "log lines on standard error as text, or as one JSON object each")->transform(CLI::CheckedTransformer(Formats))->default_str("text");
	const std::map<std::string, VocalithServer::ELogLevel> Levels = {
		{"trace", VocalithServer::ELogLevel::Trace},
		{"debug", VocalithServer::ELogLevel::Debug},
		{"info", VocalithServer::ELogLevel::Info},
		{"warn", VocalithServer::ELogLevel::Warning},
		{"error", VocalithServer::ELogLevel::Error},
		{"off", VocalithServer::ELogLevel::Off}};
	App.add_option("--log-level", Options.LogLevel, "the least important lines logged: debug adds the health checks, info every request and session, warn only what needs a look")
		->transform(CLI::CheckedTransformer(Levels))
		->default_str("info");
}

/** Says what is wrong with the configuration file in the words of its settings; a usage error. */
int ReportConfigError(const CLI::App& App, const CLI::ParseError& Error, bool bUnreadable)
{
	// CLI11 names a setting that no option takes as "INI was not able to parse NAME", and a
	// section that no command has as "SECTION.++".
	std::string What = bUnreadable ? "cannot be read (missing, not a file, or not readable)" : Error.what();
	const std::string Unknown = "INI was not able to parse ";
	const std::string SectionOpening = ".++";
	if (What.starts_with(Unknown))
	{
		const std::string Name = What.substr(Unknown.size());
		What = Name.ends_with(SectionOpening) ? "unknown section [" + Name.substr(0, Name.size() - SectionOpening.size()) + "] (the one section is [models], for the models command)"
		                                      : "unknown setting " + Name + " (settings are the long options without their dashes; see --help)";
	}
	std::fprintf(stderr, "vocalith-server: --config %s: %s\n", App.get_config_ptr()->as<std::string>().c_str(), What.c_str());
	return 2;
}
} // namespace

int main(int ArgumentCount, char** Arguments)
{
	if (ArgumentCount >= 3 && Arguments[1] == VocalithServer::SynthesisWorkerOption)
	{
		return VocalithServer::RunSynthesisWorker(std::atoi(Arguments[2]), std::vector<std::filesystem::path>(Arguments + 3, Arguments + ArgumentCount));
	}
	VocalithServer::FSpeechServerOptions Options;
	Options.AsrModel = VocalithServer::DefaultAsrModel;
	Options.Engines = VocalithServer::EEngineFamily::Automatic;
	CLI::App App("vocalith-server: a local speech server that speaks the PaddleSpeech server protocol.", "vocalith-server");
	AddModelOptions(App, Options);
	// Only the program's own option reads the environment: the models command's copy would take it
	// even when not given, and its value would then win over --engines on the command line.
	App.get_option("--engines")->envname("VOCALITH_ENGINES");
	CLI::App* Models = App.add_subcommand("models", "list the installed models and what each service uses with the options given");
	AddModelOptions(*Models, Options);
	std::vector<std::string> FetchedVoices;
	CLI::App* Fetch = Models->add_subcommand("fetch", "download voices by name from the Hugging Face hub and install them");
	Fetch->add_option("VOICE", FetchedVoices, "a Piper voice, as " + std::string(VocalithServer::DefaultTtsVoice))->required();
	Fetch->add_option("--model-dir", Options.ModelDir, "where models are installed")->type_name("FOLDER");
	App.footer(std::string(Languages) + "\nNeural runtime: " + VocalithServer::DescribeNeuralRuntime() + ".");
	AddOptions(App, Options);
	App.set_config("--config", "", "read options from FILE, INI or TOML: NAME = VALUE for each long option --NAME, [a, b] for one given more than once; the command line wins over the file")
		->type_name("FILE");
	App.allow_config_extras(CLI::config_extras_mode::error);
	App.set_version_flag("--version", std::string("vocalith-server ") + VOCALITH_SERVER_VERSION, "print the version and exit");
	try
	{
		App.parse(ArgumentCount, Arguments);
	}
	catch (const CLI::CallForHelp&)
	{
		std::fputs(App.help().c_str(), stdout);
		return 0;
	}
	catch (const CLI::CallForVersion& Version)
	{
		std::printf("%s\n", Version.what());
		return 0;
	}
	catch (const CLI::FileError& Error)
	{
		return ReportConfigError(App, Error, true);
	}
	catch (const CLI::ConfigError& Error)
	{
		return ReportConfigError(App, Error, false);
	}
	catch (const CLI::ParseError& Error)
	{
		std::fprintf(stderr, "vocalith-server: %s\n%s", Error.what(), App.help().c_str());
		return 2;
	}
	if (Options.Engines == VocalithServer::EEngineFamily::Classic)
	{
		Options.AsrModel.clear();
	}
	if (Fetch->parsed())
	{
		return FetchModels(Options, FetchedVoices);
	}
	if (Models->parsed())
	{
		ListModels(Options);
		return 0;
	}
	// Workers are this same program, started again in their own mode.
	std::error_code Ignored;
	Options.WorkerProgram = std::filesystem::read_symlink("/proc/self/exe", Ignored);
	// Blocked before any thread starts, so that every thread inherits the mask and the
	// signals reach only the sigwait below.
	sigset_t StopSignals;
	sigemptyset(&StopSignals);
	sigaddset(&StopSignals, SIGINT);
	sigaddset(&StopSignals, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &StopSignals, nullptr);
	std::signal(SIGPIPE, SIG_IGN);

	VocalithServer::FSpeechServer Server(std::move(Options));
	std::string Error;
	if (!Server.Start(Error))
	{
		std::fprintf(stderr, "vocalith-server: %s\n", Error.c_str());
		return 1;
	}
	std::printf("vocalith-server listening on %s\n", Server.GetAddress().c_str());
	std::fflush(stdout);

	int Signal = 0;
	sigwait(&StopSignals, &Signal);
	Server.WriteLog(VocalithServer::ELogLevel::Info, std::string("vocalith-server: ") + strsignal(Signal) + " received, stopping once requests and sessions end (again to stop at once)");
	std::atomic<bool> bDrained = false;
	std::thread Drainer([&Server, &bDrained]
		{
			Server.Drain();
			bDrained = true;
		});
	const timespec Poll{0, 50 * 1000 * 1000};
	while (!bDrained.load())
	{
		const int Again = sigtimedwait(&StopSignals, nullptr, &Poll);
		if (Again > 0)
		{
			Server.WriteLog(VocalithServer::ELogLevel::Warning, std::string("vocalith-server: ") + strsignal(Again) + " received again, stopping at once");
			std::_Exit(128 + Again);
		}
	}
	Drainer.join();
	return 0;
}
