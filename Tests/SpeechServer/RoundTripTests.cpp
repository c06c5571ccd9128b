/*
 * Sends synthesized speech, recorded readings and plain signals through the server's routes and
 * compares the text or class that comes back with what went in. Recognize posts one finished
 * request body, and the raw PCM and stereo WAV builders make such bodies from resampled speech.
 * RecognizeInOneSession streams audio over a WebSocket instead, against a server that its test
 * starts with its own decoder limit. Both recognition helpers turn a failure into text in
 * parentheses, so it shows up in the comparison that follows.
 */
#include "AudioResampler.h"
#include "EverydaySentences.h"
#include "MonoAudio.h"
#include "SpeechAnswers.h"
#include "SpeechRequests.h"
#include "SpeechTestSupport.h"
#include "TranscriptErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <sstream>

namespace VocalithServer::Testing
{
namespace
{
// The voice the recognizer understands best (cmu_us_slt).
constexpr int RecognizedVoice = 0;

std::string Recognize(const std::string& Body)
{
	std::string Problem;
	const std::optional<VocalithWire::FRecognitionAnswer> Answer = VocalithWire::ReadRecognitionAnswer(PostJson("/paddlespeech/asr", Body).Body, Problem);
	return Answer ? Answer->Transcription : "(no result: " + Problem + ")";
}

TEST(RoundTrip, SynthesizedSentencesAreRecognizedWithLowWordErrorRate)
{
	// One sentence per decoder at a time: more would wait for a decoder, and on a loaded machine
	// could wait past the server's limit and be answered busy, which is not what this test is about.
	std::vector<std::string> Transcriptions(std::size(EverydaySentences));
	// Each increment hands one index to one task, so no two tasks write the same element of
	// Transcriptions. That vector has its full size before the tasks start and is not resized, so
	// the writes need no lock.
	std::atomic<size_t> NextSentence = 0;
	std::vector<std::future<void>> Recognizers;
	for (int Decoder = 0; Decoder < MakeTestOptions().MaxDecoders; ++Decoder)
	{
		Recognizers.push_back(std::async(std::launch::async, [&Transcriptions, &NextSentence]
			{
				for (size_t Index = NextSentence++; Index < std::size(EverydaySentences); Index = NextSentence++)
				{
					Transcriptions[Index] = Recognize(MakeRecognitionBody(SynthesizeSpeech(EverydaySentences[Index], RecognizedVoice), 16000));
				}
			}));
	}
	// Every task must end before Transcriptions is read below. get() also rethrows what a task
	// threw.
	for (std::future<void>& Recognizer : Recognizers)
	{
		Recognizer.get();
	}
	size_t Errors = 0;
	size_t Words = 0;
	for (size_t Index = 0; Index < std::size(EverydaySentences); ++Index)
	{
		const std::string& Transcription = Transcriptions[Index];
		const std::vector<std::string> Reference = VocalithWire::SplitWords(EverydaySentences[Index]);
		const size_t SentenceErrors = VocalithWire::CountEdits(Reference, VocalithWire::SplitWords(Transcription));
		if (SentenceErrors > 0)
		{
			std::printf("  \"%s\" heard as \"%s\"\n", std::string(EverydaySentences[Index]).c_str(), Transcription.c_str());
		}
		Errors += SentenceErrors;
		Words += Reference.size();
	}
	// Errors are pooled over all sentences, so a long sentence weighs more than a short one.
	// Without the cast the division would be of integers: 30 errors in 200 words would give 0 and
	// pass, where 0.15 fails.
	const double WordErrorRate = static_cast<double>(Errors) / Words;
	std::printf("word error rate %.1f %% (%zu of %zu words)\n", WordErrorRate * 100.0, Errors, Words);
	EXPECT_LE(WordErrorRate, 0.10);
}

// Raw samples have no header to tell their rate, so the request has to carry the true one.
std::string MakeRawPcmBody(const std::vector<int16_t>& Samples, int SampleRate)
{
	return VocalithWire::MakeRecognitionRequest({.Audio = BytesFromPcm16(Samples), .Format = "pcm", .SampleRate = SampleRate, .bPunctuate = true});
}

// The request's 8000 Hz disagrees with the file's header, which holds the real rate, 44100 in the
// test below. The expected sentence depends on the header being followed.
std::string MakeStereoWavBody(const std::vector<int16_t>& Mono, int SampleRate)
{
	std::vector<uint8_t> Interleaved;
	for (const int16_t Sample : Mono)
	{
		// Writes each sample once per channel, low byte first as WAV data needs it: 0x1234 becomes
		// 34 12 34 12.
		for (int Channel = 0; Channel < 2; ++Channel)
		{
			Interleaved.push_back(static_cast<uint8_t>(Sample & 0xFF));
			Interleaved.push_back(static_cast<uint8_t>((Sample >> 8) & 0xFF));
		}
	}
	const std::vector<uint8_t> File = MakeWavFile(1, 2, SampleRate, 16, Interleaved, static_cast<uint32_t>(Interleaved.size()));
	return VocalithWire::MakeRecognitionRequest({.Audio = File, .SampleRate = 8000, .Lang = "zh_cn"});
}

TEST(RoundTrip, AudioAtOtherRatesAndInStereoIsConvertedBeforeRecognition)
{
	constexpr std::string_view Sentence = "Please call me back as soon as possible.";
	const std::vector<float> Speech = FromPcm16(SynthesizeSpeech(Sentence, RecognizedVoice));
	struct FCase
	{
		const char* Name;
		std::string Body;
		std::string_view Expected;
	};
	// Only the first body asks for punctuation, so only its expected text has the capital and the
	// full stop.
	const FCase Cases[] = {
		{"raw PCM at 22.05 kHz, punctuated", MakeRawPcmBody(ToPcm16(ResampleAudio(Speech, 16000, 22050)), 22050), "Please call me back as soon as possible."},
		{"stereo WAV at 44.1 kHz", MakeStereoWavBody(ToPcm16(ResampleAudio(Speech, 16000, 44100)), 44100), "please call me back as soon as possible"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Recognize(Case.Body), Case.Expected) << Case.Name;
	}
}

/** The final text of one real-time session that sends Samples in the plug-in's frames. */
std::string RecognizeInOneSession(uint16_t Port, const std::vector<int16_t>& Samples)
{
	FWebSocketClient Client;
	std::string Error;
	// The steps run in this order and stop at the first that fails. Audio is sent only after the
	// server has answered the start message.
	if (!Client.Connect(Port, "/paddlespeech/asr/streaming", Error) || !Client.SendText(VocalithWire::MakeRecognitionStreamStart("a.wav")) || !Client.Receive())
	{
		return "(no session: " + Error + ")";
	}
	for (const std::vector<uint8_t>& Frame : MakeFrames(Samples))
	{
		Client.SendBinary(Frame);
		// Takes one reply per frame, which keeps sending and receiving in step.
		Client.Receive();
	}
	Client.SendText(VocalithWire::MakeRecognitionStreamEnd("a.wav"));
	std::string Final;
	// Each result replaces the one before, so the text returned is the last that came before the
	// "finished" signal. Any other signal is returned as an error text with its whole message.
	while (const std::optional<FWebSocketMessage> Message = Client.Receive())
	{
		const rapidjson::Document Json = ParseOrFail(Message->Data);
		if (Json.IsObject() && Json.HasMember("signal"))
		{
			return StringOf(Json, "signal") == "finished" ? Final : "(ended: " + Message->Data + ")";
		}
		Final = StringOf(Json, "result");
	}
	return Final;
}

// A decoder adapts to what it hears; what it heard for one client must not change another's final
// text. Real read speech shows it where clean synthesized speech does not.
TEST(RoundTrip, ADecoderGivesTheSameTextForTheSameAudioWhateverCameBefore)
{
	FSpeechServerOptions Options = MakeTestOptions();
	// One decoder for real-time sessions, beside the two that requests keep.
	Options.MaxDecoders = 3;
	FSpeechServerUnderTest Server(Options);
	const std::vector<int16_t> First = ReadRecording("0870");
	ASSERT_FALSE(First.empty()) << "pocketsphinx-testdata is not installed";
	const std::string FirstText = RecognizeInOneSession(Server.GetPort(), First);
	// Looks for a word of the reading, because two sessions that failed alike would also give
	// equal texts at the end.
	ASSERT_NE(FirstText.find("leisure"), std::string::npos) << FirstText;
	for (const char* Other : {"0880", "0930"})
	{
		// The text is not needed. The session is there to let the decoder hear other speech
		// between the two runs of First.
		RecognizeInOneSession(Server.GetPort(), ReadRecording(Other));
	}
	EXPECT_EQ(RecognizeInOneSession(Server.GetPort(), First), FirstText);
}

TEST(RoundTrip, ClassifiesSpeechSilenceToneAndNoise)
{
	struct FCase
	{
		const char* Name;
		std::vector<int16_t> Samples;
		std::string_view Expected;
	};
	const FCase Cases[] = {
		{"synthesized speech", SynthesizeSpeech("The children are playing in the garden.", 1), "Speech"},
		{"digital silence", std::vector<int16_t>(32000, 0), "Silence"},
		{"sine tone", MakeSine(440.0, 2.0), "Sine wave"},
		{"white noise", MakeWhiteNoise(2.0), "White noise"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::string Problem;
		const std::optional<VocalithWire::FClassificationAnswer> Answer = VocalithWire::ReadClassificationAnswer(PostJson("/paddlespeech/cls", MakeClassificationBody(Case.Samples, 16000, 4)).Body, Problem);
		ASSERT_TRUE(Answer) << Problem;
		EXPECT_EQ(Answer->TopK, 4);
		const std::vector<VocalithWire::FClassScore>& Ranked = Answer->Results;
		// Must stop the test on a wrong size, since the first entry is read next.
		ASSERT_EQ(Ranked.size(), 4u);
		EXPECT_EQ(Ranked[0].ClassName, Case.Expected);
		EXPECT_GT(Ranked[0].Probability, 0.5);
		double Total = 0.0;
		for (size_t Index = 0; Index < Ranked.size(); ++Index)
		{
			Total += Ranked[Index].Probability;
			if (Index > 0)
			{
				EXPECT_LE(Ranked[Index].Probability, Ranked[Index - 1].Probability);
			}
		}
		// Four classes are asked for and their probabilities add up to 1, so no share is left for
		// a class outside the answer. The tolerance covers rounding in the sum.
		EXPECT_NEAR(Total, 1.0, 1e-9);
	}
}
} // namespace
} // namespace VocalithServer::Testing
