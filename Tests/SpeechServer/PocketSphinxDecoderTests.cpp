#include "PocketSphinxRecognizer.h"
#include "SpeechTestSupport.h"

#include <gtest/gtest.h>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <future>
#include <thread>

namespace VocalithServer::Testing
{
namespace
{
using namespace std::chrono_literals;

/** A recognizer over its own worker threads, which end with it. */
struct FRecognizerUnderTest
{
	explicit FRecognizerUnderTest(const FPocketSphinxSettings& Settings)
		: Recognizer(MakePocketSphinxRecognizer(Settings, Workers.get_executor(), RequestWorkers.get_executor()))
	{
	}
	~FRecognizerUnderTest()
	{
		Recognizer.reset();
		Workers.join();
		RequestWorkers.join();
	}

	std::unique_ptr<IRecognitionStream> Open()
	{
		std::promise<std::unique_ptr<IRecognitionStream>> Stream;
		Recognizer->OpenStream([&Stream](std::unique_ptr<IRecognitionStream> Opened)
			{
				Stream.set_value(std::move(Opened));
			});
		return Stream.get_future().get();
	}

	/** The final text of one session that streams Samples in 100 ms pieces, asking for partial text after each. */
	std::string Stream(const std::vector<int16_t>& Samples)
	{
		std::unique_ptr<IRecognitionStream> Session = Open();
		if (!Session)
		{
			return "(no decoder)";
		}
		for (size_t Begin = 0; Begin < Samples.size(); Begin += 1600)
		{
			Session->AcceptAudio(std::span(Samples).subspan(Begin, std::min<size_t>(1600, Samples.size() - Begin)));
			Session->GetPartialText();
		}
		return Session->Finish();
	}

	std::string RecognizeWhole(std::vector<int16_t> Samples)
	{
		std::promise<FRecognitionResult> Result;
		Recognizer->Recognize(std::move(Samples), [&Result](FRecognitionResult Outcome)
			{
				Result.set_value(std::move(Outcome));
			});
		return Result.get_future().get().Text.value_or("(no text)");
	}

	boost::asio::thread_pool Workers{4};
	boost::asio::thread_pool RequestWorkers{2};
	std::unique_ptr<ISpeechRecognizer> Recognizer;
};

/** Polls the recognizer's health until Done holds or Timeout passes; the last health seen. */
template<typename FDone>
FRecognizerHealth WaitForHealth(const ISpeechRecognizer& Recognizer, FDone Done, std::chrono::milliseconds Timeout = 10s)
{
	const auto Deadline = std::chrono::steady_clock::now() + Timeout;
	FRecognizerHealth Health = Recognizer.GetHealth();
	while (!Done(Health) && std::chrono::steady_clock::now() < Deadline)
	{
		std::this_thread::sleep_for(10ms);
		Health = Recognizer.GetHealth();
	}
	return Health;
}

// The decoders read one loaded language model instead of each its own; what they hear must not
// change. Nor may what came before: a request and a session's final text of the same reading are
// the same, though the decoders heard other readings first (a decoder's live cepstral mean once
// carried into the next request, and 0890 lost its first words).
TEST(PocketSphinxDecoders, DecodersSharingTheLanguageModelGiveTheTextsOfDecodersWithTheirOwn)
{
	struct FCase
	{
		const char* Reading;
		const char* Text;
	};
	// Each reading recognized as a request, then streamed, in this order, by decoders that loaded the model themselves.
	const FCase Cases[] = {
		{"0870", "and mr john guess would have been at leisure to consider how much there might be prickly in his power to do for"},
		{"0880", "he was not until this blows young man"},
		{"0890", "homeless to be rather cold hearted and rather selfish is to the oldest those"},
	};
	FRecognizerUnderTest Under(FPocketSphinxSettings{});
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Reading);
		const std::vector<int16_t> Samples = ReadRecording(Case.Reading);
		ASSERT_FALSE(Samples.empty()) << "pocketsphinx-testdata is not installed";
		EXPECT_EQ(Under.RecognizeWhole(Samples), Case.Text);
		EXPECT_EQ(Under.Stream(Samples), Case.Text);
	}
}

// Decoders that share a language model score with it in turns; two sessions at once must each get
// the text it gets alone.
TEST(PocketSphinxDecoders, TwoSessionsDecodingAtOnceOverOneLanguageModelGiveTheirTextsAlone)
{
	FPocketSphinxSettings Settings;
	Settings.LanguageModelCopies = 1;
	FRecognizerUnderTest Under(Settings);
	const std::vector<int16_t> First = ReadRecording("0880");
	const std::vector<int16_t> Second = ReadRecording("0930");
	ASSERT_FALSE(First.empty() || Second.empty()) << "pocketsphinx-testdata is not installed";
	const std::string FirstAlone = Under.Stream(First);
	const std::string SecondAlone = Under.Stream(Second);
	for (int Round = 0; Round < 2; ++Round)
	{
		SCOPED_TRACE(Round);
		std::future<std::string> FirstText = std::async(std::launch::async, [&Under, &First]
			{
				return Under.Stream(First);
			});
		EXPECT_EQ(Under.Stream(Second), SecondAlone);
		EXPECT_EQ(FirstText.get(), FirstAlone);
	}
}

/** Settings with which at most two decoders wait idle, and one is kept however long it waits. */
FPocketSphinxSettings MakeSmallIdleSettings(std::chrono::milliseconds InIdleLifetime)
{
	FPocketSphinxSettings Settings;
	Settings.MaxIdleDecoders = 2;
	Settings.KeptDecoders = 1;
	Settings.IdleLifetime = InIdleLifetime;
	return Settings;
}

/** Four sessions at once, each with a little speech, that then all end: each held a decoder of its own. */
void RunBurst(FRecognizerUnderTest& Under, std::span<const int16_t> Speech)
{
	constexpr int BurstSessions = 4;
	std::vector<std::unique_ptr<IRecognitionStream>> Sessions;
	for (int Index = 0; Index < BurstSessions; ++Index)
	{
		Sessions.push_back(Under.Open());
		ASSERT_TRUE(Sessions.back());
		Sessions.back()->AcceptAudio(Speech);
	}
	EXPECT_EQ(Under.Recognizer->GetHealth().DecodersInUse, BurstSessions);
	for (std::unique_ptr<IRecognitionStream>& Session : Sessions)
	{
		Session->Finish();
		Session.reset();
	}
}

// Bursts of sessions made decoders that, once each burst was over, held their memory for the life
// of the server.
TEST(PocketSphinxDecoders, DecodersLeftIdleAfterBurstsAreBoundedAndFreedAfterTheirLifetime)
{
	const std::vector<int16_t> Reading = ReadRecording("0880");
	ASSERT_FALSE(Reading.empty()) << "pocketsphinx-testdata is not installed";
	const std::span<const int16_t> Speech = std::span(Reading).first(8000);
	{
		FRecognizerUnderTest Under(MakeSmallIdleSettings(std::chrono::hours(1)));
		for (int Burst = 0; Burst < 3; ++Burst)
		{
			SCOPED_TRACE(Burst);
			RunBurst(Under, Speech);
			const FRecognizerHealth AfterBurst = Under.Recognizer->GetHealth();
			EXPECT_EQ(AfterBurst.DecodersInUse, 0);
			EXPECT_EQ(AfterBurst.DecodersIdle, 2);
		}
	}
	const FPocketSphinxSettings Aging = MakeSmallIdleSettings(100ms);
	FRecognizerUnderTest Under(Aging);
	RunBurst(Under, Speech);
	const FRecognizerHealth Aged = WaitForHealth(*Under.Recognizer, [&Aging](const FRecognizerHealth& Health)
		{
			return Health.DecodersIdle <= Aging.KeptDecoders;
		});
	EXPECT_EQ(Aged.DecodersIdle, Aging.KeptDecoders);
	EXPECT_EQ(Aged.DecodersInUse, 0);
}
} // namespace
} // namespace VocalithServer::Testing
