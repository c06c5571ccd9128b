#include "PcmSamples.h"
#include "StreamingTestFixture.h"
#include "VirtualMicrophone.h"
#include "VocalithInputLevel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace VocalithTest;

namespace
{
constexpr int SamplesPerMillisecond = 16;
constexpr int PollMilliseconds = 50;

/** A stretch of a test file: samples of alternating sign at one magnitude, so that every window of it has that level. */
struct FSegment
{
	int Milliseconds;
	int16_t Amplitude;
};

std::vector<int16_t> MakeSegments(const std::vector<FSegment>& Segments)
{
	std::vector<int16_t> Samples;
	for (const FSegment& Segment : Segments)
	{
		for (int Index = 0; Index < Segment.Milliseconds * SamplesPerMillisecond; ++Index)
		{
			Samples.push_back(Samples.size() % 2 == 0 ? Segment.Amplitude : int16_t(-Segment.Amplitude));
		}
	}
	return Samples;
}

std::vector<int16_t> BytesAsSamples(const std::string& Bytes)
{
	std::vector<int16_t> Samples(Bytes.size() / 2);
	std::memcpy(Samples.data(), Bytes.data(), Samples.size() * 2);
	return Samples;
}

/** What a session sent in the end: the samples, with the last frame padded with silence. */
std::string PaddedToFrames(std::string Bytes)
{
	Bytes.resize((Bytes.size() + 2719) / 2720 * 2720, '\0');
	return Bytes;
}

class MicrophoneTest : public FStreamingTest
{
protected:
	void SetUp() override
	{
		FStreamingTest::SetUp();
		Server.OnWebSocket(RecognitionPath, RecognitionServer({}));
		Channel = MakeShareable(new FProbeRecognitionChannel());
		Channel->SetURL(GetUrl(RecognitionPath));
		FVocalithManage* Manage = FVocalithManage::Get();
		LevelBinding = Manage->InputLevelDelegate.AddLambda([this](const FVocalithInputLevel& Level)
			{
				Levels.push_back(Level);
			});
		SpeechBinding = Manage->SpeechActivityDelegate.AddLambda([this](bool bSpeaking)
			{
				SpeechChanges.push_back(bSpeaking);
			});
	}

	void TearDown() override
	{
		Channel.Reset();
		FVocalithManage::Get()->InputLevelDelegate.Remove(LevelBinding);
		FVocalithManage::Get()->SpeechActivityDelegate.Remove(SpeechBinding);
		FStreamingTest::TearDown();
	}

	bool PumpUntilPlayed(int32 CompletedBefore)
	{
		return PumpUntil([&]()
			{
				return VirtualMicrophone::GetCompletedPlaybackCount() > CompletedBefore;
			});
	}

	bool PumpUntilFinished()
	{
		return PumpUntil([&]()
			{
				return !RecognitionResults.empty() && RecognitionResults.back().bComplete;
			});
	}

	/** Starts a case: what the server recorded so far and the results so far are another case's. */
	void BeginCase()
	{
		AudioFramesBefore = GetFrames(EFrameKind::Binary).size();
		TextsBefore = GetTexts().size();
		RecognitionResults.clear();
		Levels.clear();
		SpeechChanges.clear();
	}

	/** Ends the session once the case's whole frames of Bytes have arrived, and waits for its end. */
	void EndAfter(size_t Bytes)
	{
		ASSERT_TRUE(PumpUntilFrames(EFrameKind::Binary, AudioFramesBefore + Bytes / FrameBytes));
		ASSERT_TRUE(Channel->EndStreaming());
		ASSERT_TRUE(PumpUntilFinished());
	}

	/** The audio the server received in this case. */
	std::string GetCaseAudio() const
	{
		const std::vector<FRecordedFrame> Frames = GetFrames(EFrameKind::Binary);
		return JoinFrames({Frames.begin() + std::ptrdiff_t(AudioFramesBefore), Frames.end()});
	}

	std::vector<std::string> GetCaseTexts() const
	{
		const std::vector<std::string> Texts = GetTexts();
		return {Texts.begin() + std::ptrdiff_t(TextsBefore), Texts.end()};
	}

	size_t AudioFramesBefore = 0;
	size_t TextsBefore = 0;

	TSharedPtr<FProbeRecognitionChannel, ESPMode::ThreadSafe> Channel;
	std::vector<FVocalithInputLevel> Levels;
	std::vector<bool> SpeechChanges;
	FDelegateHandle LevelBinding;
	FDelegateHandle SpeechBinding;
};
} // namespace

TEST_F(MicrophoneTest, PushToTalkSendsTheAudioFromBeforeTheStartFirst)
{
	struct FCase
	{
		const char* Name;
		size_t FileSamples;
		int32 PreRollMilliseconds;
		size_t ExpectedSamples;
	};
	const std::vector<FCase> Cases = {
		{"the default 300 ms", 8000, 300, 4800},
		{"a shorter pre-roll", 8000, 120, 1920},
		{"less said than the pre-roll holds", 3200, 300, 3200},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		BeginCase();
		const std::vector<int16_t> Samples = MakeDistinctSamples(Case.FileSamples);
		UseMicrophoneSamples(Samples);
		const int32 CompletedBefore = VirtualMicrophone::GetCompletedPlaybackCount();

		// Everything is said before the key press: only the pre-roll has it.
		ASSERT_TRUE(Channel->SetPushToTalkArmed(true, Case.PreRollMilliseconds, FString()));
		ASSERT_TRUE(PumpUntilPlayed(CompletedBefore));
		ASSERT_TRUE(Channel->StartStreaming());
		ASSERT_TRUE(PumpUntilFrames(EFrameKind::Binary, AudioFramesBefore + 1));
		// The session reads the pre-roll's device; no second capture is open.
		EXPECT_EQ(VirtualMicrophone::GetCapturingCount(), 1);
		EndAfter(Case.ExpectedSamples * 2);

		const std::vector<int16_t> Expected(Samples.end() - std::ptrdiff_t(Case.ExpectedSamples), Samples.end());
		EXPECT_EQ(GetCaseAudio(), PaddedToFrames(SamplesAsBytes(Expected)));
		Channel->SetPushToTalkArmed(false, 0, FString());
		EXPECT_EQ(VirtualMicrophone::GetCapturingCount(), 0);
	}
}

TEST_F(MicrophoneTest, PushToTalkHandsTheOpenMicrophoneOverWithoutAGap)
{
	const std::vector<int16_t> Samples = MakeDistinctSamples(16000);
	UseMicrophoneSamples(Samples);
	const int32 CompletedBefore = VirtualMicrophone::GetCompletedPlaybackCount();

	const auto ArmedAt = std::chrono::steady_clock::now();
	ASSERT_TRUE(Channel->SetPushToTalkArmed(true, 300, FString()));
	PumpFor(0.4);
	ASSERT_TRUE(Channel->StartStreaming());
	const auto StartedAt = std::chrono::steady_clock::now();
	ASSERT_TRUE(PumpUntilPlayed(CompletedBefore));
	EndAfter(0);
	Channel->SetPushToTalkArmed(false, 0, FString());

	// The session's audio runs from 300 ms before the start to the file's end, without a sample lost or repeated.
	const std::vector<int16_t> Sent = TrimSilence(BytesAsSamples(GetCaseAudio()));
	ASSERT_LE(Sent.size(), Samples.size());
	EXPECT_TRUE(std::equal(Sent.begin(), Sent.end(), Samples.end() - std::ptrdiff_t(Sent.size())));
	// The microphone had played at least 400 ms, and at most the time since it was armed, when the session started.
	const double StartMilliseconds = std::chrono::duration<double, std::milli>(StartedAt - ArmedAt).count();
	EXPECT_GE(Sent.size(), Samples.size() - size_t(std::ceil((StartMilliseconds - 300) * SamplesPerMillisecond)));
	EXPECT_LE(Sent.size(), Samples.size() - size_t(400 - 300) * SamplesPerMillisecond);
}

TEST_F(MicrophoneTest, EndOnSilenceEndsAfterTheTrailingSilenceAndNotInPauses)
{
	constexpr int16_t Speech = 8000;
	// Quiet but never zero, so that the padding after the last sample sent shows where the session ended.
	constexpr int16_t Quiet = 40;
	struct FCase
	{
		const char* Name;
		std::vector<FSegment> File;
		int TrailingMilliseconds;
		/** Where in the file the speech ended for the detector. */
		int SpeechEndMilliseconds;
	};
	const std::vector<FCase> Cases = {
		{"a pause shorter than the trailing silence", {{200, Speech}, {150, Quiet}, {200, Speech}, {600, Quiet}}, 300, 550},
		{"a pause longer than the trailing silence", {{200, Speech}, {150, Quiet}, {200, Speech}, {600, Quiet}}, 100, 200},
		{"a noise shorter than the minimum speech", {{50, Speech}, {300, Quiet}, {200, Speech}, {600, Quiet}}, 250, 550},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		BeginCase();
		const std::vector<int16_t> Samples = MakeSegments(Case.File);
		UseMicrophoneSamples(Samples);
		FVocalithVoiceActivitySettings Settings;
		Settings.Threshold = 0.02f;
		Settings.MinSpeechSeconds = 0.1f;
		Settings.TrailingSilenceSeconds = float(Case.TrailingMilliseconds) / 1000.0f;
		Channel->SetEndOnSilence(true, Settings);

		ASSERT_TRUE(Channel->StartStreaming());
		ASSERT_TRUE(PumpUntilFinished());

		// The normal end: the audio up to the end, then "end", and the session's final result.
		const std::vector<std::string> Texts = GetCaseTexts();
		ASSERT_EQ(Texts.size(), 2u);
		EXPECT_NE(Texts[1].find("\"signal\":\"end\""), std::string::npos);
		EXPECT_EQ(SpeechChanges, (std::vector<bool>{true, false}));
		const std::vector<int16_t> Sent = TrimSilence(BytesAsSamples(GetCaseAudio()));
		ASSERT_TRUE(std::equal(Sent.begin(), Sent.end(), Samples.begin()));
		const int EndedAt = int(Sent.size()) / SamplesPerMillisecond;
		const int Due = Case.SpeechEndMilliseconds + Case.TrailingMilliseconds;
		EXPECT_GE(EndedAt, Due);
		// One poll's audio at most; a poll that a busy machine runs late brings a little more.
		EXPECT_LE(EndedAt, Due + 2 * PollMilliseconds);
	}
	Channel->SetEndOnSilence(false, {});
}

TEST_F(MicrophoneTest, LevelOfEveryPollMatchesTheAudio)
{
	const std::vector<FSegment> File = {{200, 16000}, {200, 4000}, {200, 1000}};
	UseMicrophoneSamples(MakeSegments(File));
	const int32 CompletedBefore = VirtualMicrophone::GetCompletedPlaybackCount();
	ASSERT_TRUE(Channel->StartStreaming());
	ASSERT_TRUE(PumpUntilPlayed(CompletedBefore));
	EndAfter(0);

	// A poll inside a segment has its level; one across two segments lies between theirs.
	std::vector<bool> SegmentSeen(File.size(), false);
	size_t Segment = 0;
	for (const FVocalithInputLevel& Level : Levels)
	{
		if (Level.Peak == 0.0f)
		{
			EXPECT_EQ(Level.Rms, 0.0f);
			continue;
		}
		while (Segment < File.size() && Level.Peak < float(File[Segment].Amplitude / 32768.0))
		{
			++Segment;
		}
		ASSERT_LT(Segment, File.size()) << "peak " << Level.Peak;
		const float Loud = float(File[Segment].Amplitude / 32768.0);
		EXPECT_EQ(Level.Peak, Loud);
		if (Level.Rms == Loud)
		{
			SegmentSeen[Segment] = true;
			continue;
		}
		ASSERT_LT(Segment + 1, File.size());
		EXPECT_LT(Level.Rms, Loud);
		EXPECT_GT(Level.Rms, float(File[Segment + 1].Amplitude / 32768.0));
	}
	EXPECT_EQ(SegmentSeen, std::vector<bool>(File.size(), true));
}

TEST_F(MicrophoneTest, MuteSendsSilenceAtTheSamePace)
{
	struct FCase
	{
		const char* Name;
		bool bMutedAtStart;
		/** Frames after which the mute is switched over; 0: never. */
		size_t SwitchAfterFrames;
	};
	const std::vector<FCase> Cases = {
		{"never muted", false, 0},
		{"muted throughout", true, 0},
		{"muted during the session", false, 2},
	};
	const std::vector<int16_t> Samples = MakeAudibleSamples(8000);
	UseMicrophoneSamples(Samples);
	const std::string Spoken = PaddedToFrames(SamplesAsBytes(Samples));
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		BeginCase();
		Channel->SetMuted(Case.bMutedAtStart);
		const int32 CompletedBefore = VirtualMicrophone::GetCompletedPlaybackCount();
		ASSERT_TRUE(Channel->StartStreaming());
		if (Case.SwitchAfterFrames > 0)
		{
			ASSERT_TRUE(PumpUntilFrames(EFrameKind::Binary, AudioFramesBefore + Case.SwitchAfterFrames));
			Channel->SetMuted(!Case.bMutedAtStart);
		}
		ASSERT_TRUE(PumpUntilPlayed(CompletedBefore));
		EndAfter(0);

		// As many frames as the microphone's audio makes: a prefix of it, then nothing but silence.
		const std::string Sent = GetCaseAudio();
		ASSERT_EQ(Sent.size(), Spoken.size());
		const size_t Heard = Case.bMutedAtStart ? 0 : Case.SwitchAfterFrames == 0 ? Spoken.size()
		                                                                          : Sent.find_last_not_of('\0') + 1;
		if (Case.SwitchAfterFrames > 0)
		{
			EXPECT_GE(Heard, Case.SwitchAfterFrames * FrameBytes);
			EXPECT_LT(Heard, Samples.size() * 2);
		}
		EXPECT_EQ(Sent.substr(0, Heard), Spoken.substr(0, Heard));
		EXPECT_EQ(Sent.find_first_not_of('\0', Heard), std::string::npos);
		if (Case.bMutedAtStart)
		{
			EXPECT_TRUE(std::all_of(Levels.begin(), Levels.end(), [](const FVocalithInputLevel& Level)
				{
					return Level.Rms == 0.0f && Level.Peak == 0.0f;
				}));
		}
	}
	Channel->SetMuted(false);
}
