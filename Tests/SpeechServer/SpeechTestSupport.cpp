/*
 * Gives the speech server tests a server inside the test process whose log they can read, a plain
 * socket client whose connecting, sending and reading are separate steps, and makers of speech,
 * tones, noise, WAV bytes and stream frames. Speech is synthesized by a real server: helpers that
 * take no port use one shared instance, started on first use. Log lines arrive through a callback
 * and are stored under a mutex, which every reader takes too.
 */
#include "SpeechTestSupport.h"

#include "MonoAudio.h"
#include "SpeechAnswers.h"
#include "SpeechRequests.h"
#include "WavAudio.h"
#include "WavCodec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numbers>
#include <random>

namespace VocalithServer::Testing
{
// Owned jointly by the test's object and the server's log callback, so it lasts as long as either
// of them.
struct FSpeechServerUnderTest::FLogLines
{
	mutable std::mutex Mutex;
	mutable std::condition_variable Changed;
	std::vector<std::string> Lines;
};

namespace
{
// The parts may stand in any order, and an empty list matches every line.
bool HoldsAll(const std::string& Line, const std::vector<std::string>& Parts)
{
	return std::all_of(Parts.begin(), Parts.end(), [&Line](const std::string& Part)
		{
			return Line.find(Part) != std::string::npos;
		});
}
} // namespace

FTemporaryFolder::FTemporaryFolder()
{
	// mkdtemp writes the name it chose over the X characters, so this must be a writable array and
	// not a literal.
	char Pattern[] = "/tmp/vocalith-test-XXXXXX";
	const char* Made = mkdtemp(Pattern);
	EXPECT_NE(Made, nullptr) << "no temporary folder";
	// An empty path marks that no folder was made, and the destructor then removes nothing.
	Path = Made != nullptr ? Made : "";
}

FTemporaryFolder::~FTemporaryFolder()
{
	std::error_code Ignored;
	if (!Path.empty())
	{
		// The error code form is used because a destructor must not throw.
		std::filesystem::remove_all(Path, Ignored);
	}
}

FSpeechServerOptions MakeTestOptions()
{
	FSpeechServerOptions Options;
	// Port 0 lets the system choose a free port, so several servers can run side by side. Tests
	// ask GetPort for it.
	Options.Port = 0;
	Options.MaxBodyBytes = 4 * 1024 * 1024;
	Options.MaxDecoders = 4;
	// Enough for the tests that run many sessions at once; those beyond the decoders wait for one.
	Options.RealtimeSessions = 64;
	// Every client of a test comes from 127.0.0.1.
	Options.MaxSessionsPerPeer = 64;
	Options.SpeechThreads = 4;
	Options.WorkerProgram = VOCALITH_SERVER_PROGRAM;
	Options.SynthesisWorkers = 2;
	return Options;
}

FSpeechServerUnderTest::FSpeechServerUnderTest(FSpeechServerOptions Options)
	: Log(std::make_shared<FLogLines>())
{
	// Replaces any log callback the caller set. It captures the shared lines and not this object.
	Options.Log = [Lines = Log](std::string_view Line)
	{
		std::lock_guard Lock(Lines->Mutex);
		// Copies the text, since the view need not outlast the call.
		Lines->Lines.emplace_back(Line);
		Lines->Changed.notify_all();
	};
	Server = std::make_unique<FSpeechServer>(std::move(Options));
	std::string Error;
	// A constructor cannot use ASSERT, so the failure is recorded and the test goes on with a
	// server that is not running.
	if (!Server->Start(Error))
	{
		ADD_FAILURE() << "server did not start: " << Error;
	}
}

FSpeechServerUnderTest::~FSpeechServerUnderTest() = default;

std::vector<std::string> FSpeechServerUnderTest::GetLogLines() const
{
	std::lock_guard Lock(Log->Mutex);
	// The copy is made while the lock is held, so the caller can walk it while the server goes on
	// logging.
	return Log->Lines;
}

int FSpeechServerUnderTest::CountLogLines(const std::vector<std::string>& Parts) const
{
	std::lock_guard Lock(Log->Mutex);
	return static_cast<int>(std::count_if(Log->Lines.begin(), Log->Lines.end(), [&Parts](const std::string& Line)
		{
			return HoldsAll(Line, Parts);
		}));
}

bool FSpeechServerUnderTest::WaitForLogLine(const std::vector<std::string>& Parts, std::chrono::milliseconds Timeout) const
{
	const auto Deadline = std::chrono::steady_clock::now() + Timeout;
	std::unique_lock Lock(Log->Mutex);
	// The condition is tested before any waiting, so a line logged earlier counts and a timeout of
	// zero is a single look.
	return Log->Changed.wait_until(Lock, Deadline, [&]
		{
			return std::any_of(Log->Lines.begin(), Log->Lines.end(), [&Parts](const std::string& Line)
				{
					return HoldsAll(Line, Parts);
				});
		});
}

FSpeechServerUnderTest& FSpeechServerUnderTest::GetShared()
{
	// Started by the first caller and kept until the program ends, which spares the tests a server
	// start for each piece of speech.
	static FSpeechServerUnderTest Shared;
	return Shared;
}

FRequestInFlight::FRequestInFlight(uint16_t Port)
	: Socket(socket(AF_INET, SOCK_STREAM, 0))
{
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_port = htons(Port);
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// If this fails, or no socket could be made, bConnected stays false and Send does nothing.
	bConnected = connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
}

FRequestInFlight::FRequestInFlight(uint16_t Port, std::string_view Path, std::string_view Body, std::string_view ExtraHeaders)
	: FRequestInFlight(Port)
{
	// ExtraHeaders go in as they are, so each of them must end with its own line break.
	Send("POST " + std::string(Path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + std::string(ExtraHeaders) + "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + std::string(Body));
}

FRequestInFlight::~FRequestInFlight()
{
	Close();
}

void FRequestInFlight::Send(const std::string& Request)
{
	// send may take only part of the bytes. If it takes 60 of 100, the next round starts at byte
	// 60.
	for (size_t Sent = 0; bConnected && Sent < Request.size();)
	{
		// MSG_NOSIGNAL turns writing to a closed connection into an error. The signal would
		// otherwise end the whole test program.
		const ssize_t Bytes = send(Socket, Request.data() + Sent, Request.size() - Sent, MSG_NOSIGNAL);
		bConnected = Bytes > 0;
		Sent += bConnected ? static_cast<size_t>(Bytes) : 0;
	}
}

std::string FRequestInFlight::ReadAnswer()
{
	std::string Answer;
	char Piece[16 * 1024];
	pollfd Wait{Socket, POLLIN, 0};
	// The 60 seconds apply to each wait and not to the whole answer. A connection the server keeps
	// open costs that long after its last byte.
	while (poll(&Wait, 1, 60 * 1000) > 0)
	{
		const ssize_t Bytes = recv(Socket, Piece, sizeof(Piece), 0);
		// 0 means the server closed and a negative value is an error. Either way the bytes read so
		// far are returned.
		if (Bytes <= 0)
		{
			break;
		}
		Answer.append(Piece, static_cast<size_t>(Bytes));
	}
	return Answer;
}

void FRequestInFlight::Close()
{
	if (Socket >= 0)
	{
		close(Socket);
		// Makes a second Close harmless, such as the destructor's after an explicit one, when the
		// number may already belong to another file.
		Socket = -1;
	}
	bConnected = false;
}

rapidjson::Document ParseOrFail(std::string_view Text)
{
	rapidjson::Document Value;
	std::string Error;
	EXPECT_TRUE(ParseJson(Text, Value, Error)) << Error << " in: " << Text.substr(0, 300);
	return Value;
}

std::vector<std::string> KeysOf(const rapidjson::Value& Object)
{
	// Keeps the order of the document, so tests can compare the order of the keys too.
	std::vector<std::string> Keys;
	for (const auto& Member : Object.GetObject())
	{
		Keys.push_back(std::string(StringView(Member.name)));
	}
	return Keys;
}

FHttpReply PostJson(std::string_view Path, std::string_view Body)
{
	return SendHttpRequest(FSpeechServerUnderTest::GetShared().GetPort(), "POST", Path, Body);
}

std::string StringOf(const rapidjson::Value& Object, std::string_view Key)
{
	const rapidjson::Value* Value = FindMember(Object, Key);
	// A missing key and a value that is not a string both give an empty string, so a test cannot
	// tell them apart here.
	return Value != nullptr && Value->IsString() ? std::string(StringView(*Value)) : std::string();
}

std::vector<int16_t> SynthesizeSpeech(std::string_view Text, int SpeakerId)
{
	return SynthesizeSpeechOn(FSpeechServerUnderTest::GetShared().GetPort(), Text, SpeakerId);
}

std::vector<int16_t> SynthesizeSpeechOn(uint16_t Port, std::string_view Text, int SpeakerId)
{
	const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/tts", VocalithWire::MakeSynthesisRequest({.Text = Text, .SpeakerId = SpeakerId}));
	std::string Problem;
	const std::optional<VocalithWire::FSynthesisAnswer> Answer = VocalithWire::ReadSynthesisAnswer(Reply.Body, Problem);
	FMonoAudio Audio;
	// The answer is checked first, so its audio is read only if there is one. Whichever step
	// fails, Problem is what gets reported.
	if (!Answer || !ReadWav(Answer->Wav, Audio, Problem))
	{
		ADD_FAILURE() << "synthesis failed: " << Problem << " in: " << Reply.Body.substr(0, 300);
		return {};
	}
	return ToPcm16(Audio.Samples);
}

std::string MakeRecognitionBody(const std::vector<int16_t>& Samples, int SampleRate, bool bPunctuate)
{
	return VocalithWire::MakeRecognitionRequest({.Audio = WriteWav(Samples, SampleRate), .SampleRate = SampleRate, .bPunctuate = bPunctuate});
}

std::string MakeClassificationBody(const std::vector<int16_t>& Samples, int SampleRate, int TopK)
{
	return VocalithWire::MakeClassificationRequest(WriteWav(Samples, SampleRate), TopK);
}

std::vector<int16_t> MakeSine(double Frequency, double Seconds, double Amplitude, int SampleRate)
{
	// Fractions of a sample are cut off: 0.5 seconds at 16000 per second give 8000 samples.
	std::vector<float> Samples(static_cast<size_t>(Seconds * SampleRate));
	for (size_t Index = 0; Index < Samples.size(); ++Index)
	{
		Samples[Index] = static_cast<float>(Amplitude * std::sin(2.0 * std::numbers::pi * Frequency * Index / SampleRate));
	}
	return ToPcm16(Samples);
}

std::vector<int16_t> MakeWhiteNoise(double Seconds, double Amplitude)
{
	// The fixed seed gives the same noise on every run.
	std::mt19937 Generator(1234);
	std::uniform_real_distribution<float> Distribution(static_cast<float>(-Amplitude), static_cast<float>(Amplitude));
	std::vector<float> Samples(static_cast<size_t>(Seconds * 16000));
	for (float& Sample : Samples)
	{
		Sample = Distribution(Generator);
	}
	return ToPcm16(Samples);
}

std::vector<int16_t> ReadRecording(const std::string& InName)
{
	std::ifstream File("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-" + InName + ".wav", std::ios::binary);
	const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
	std::string Problem;
	const std::optional<VocalithWire::FWavAudio> Wav = VocalithWire::ReadWav(Bytes, Problem);
	// A recording that cannot be read gives no samples and records no failure here, so an empty
	// result is the caller's to notice.
	return Wav ? Wav->Samples : std::vector<int16_t>();
}

std::vector<uint8_t> MakeWavFile(uint16_t Format, uint16_t Channels, uint32_t Rate, uint16_t Bits, const std::vector<uint8_t>& Data, uint32_t ClaimedDataBytes)
{
	std::vector<uint8_t> File;
	auto Text = [&File](std::string_view Tag)
	{
		for (const char Character : Tag)
		{
			File.push_back(static_cast<uint8_t>(Character));
		}
	};
	auto U16 = [&File](uint32_t Value)
	{
		File.push_back(static_cast<uint8_t>(Value & 0xFF));
		File.push_back(static_cast<uint8_t>((Value >> 8) & 0xFF));
	};
	// Low half first, as WAV is little-endian: 0x12345678 is written as 78 56 34 12.
	auto U32 = [&U16](uint32_t Value)
	{
		U16(Value & 0xFFFF);
		U16(Value >> 16);
	};
	Text("RIFF");
	// 36 covers the WAVE tag (4), the fmt chunk (24) and the data chunk's header (8), and 12 the
	// LIST chunk. With 100 data bytes the field holds 148.
	U32(36 + 12 + static_cast<uint32_t>(Data.size()));
	Text("WAVE");
	Text("LIST");
	// An odd length on purpose: the padding byte after the text is not counted, and a reader that
	// fails to skip it misses the next chunk.
	U32(3);
	Text("xyz");
	File.push_back(0);
	Text("fmt ");
	U32(16);
	U16(Format);
	U16(Channels);
	U32(Rate);
	// Bytes per second, then bytes per sample of all channels: 16000 Hz, 2 channels and 16 bits
	// give 64000 and 4.
	U32(Rate * Channels * Bits / 8);
	U16(Channels * Bits / 8);
	U16(Bits);
	Text("data");
	// Written as given, even if it differs from the size of Data, so that tests can make files
	// whose header claims too much or too little.
	U32(ClaimedDataBytes);
	for (const uint8_t Byte : Data)
	{
		File.push_back(Byte);
	}
	return File;
}

std::vector<std::vector<uint8_t>> MakeFrames(const std::vector<int16_t>& Samples)
{
	constexpr size_t FrameSamples = 1360;
	std::vector<std::vector<uint8_t>> Frames;
	for (size_t Start = 0; Start < Samples.size(); Start += FrameSamples)
	{
		// Starts as silence, so the last frame is full length too. 3000 samples give 3 frames, the
		// last with 280 samples and 1080 zeros, and no samples give no frames.
		std::vector<int16_t> Frame(FrameSamples, 0);
		std::copy(Samples.begin() + Start, Samples.begin() + std::min(Samples.size(), Start + FrameSamples), Frame.begin());
		Frames.push_back(BytesFromPcm16(Frame));
	}
	return Frames;
}
} // namespace VocalithServer::Testing
