#include "GameThread.h"
#include "HostText.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "VocalithManage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace VocalithTest
{
namespace
{
/** vocalith-server from beside the test program, on a free port of 127.0.0.1, for one test. */
class FSpeechServerProcess
{
public:
	FSpeechServerProcess()
	{
		const std::string Program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vocalith-server").string();
		int Pipe[2];
		if (pipe(Pipe) != 0)
		{
			return;
		}
		ProcessId = fork();
		if (ProcessId == 0)
		{
			dup2(Pipe[1], STDOUT_FILENO);
			close(Pipe[0]);
			close(Pipe[1]);
			execl(Program.c_str(), Program.c_str(), "--host", "127.0.0.1", "--port", "0", static_cast<char*>(nullptr));
			_exit(127);
		}
		close(Pipe[1]);
		// The server announces itself with "vocalith-server listening on http://127.0.0.1:<port>".
		FILE* Output = fdopen(Pipe[0], "r");
		char Line[256] = {};
		if (Output != nullptr && std::fgets(Line, sizeof(Line), Output) != nullptr)
		{
			const std::string Text(Line);
			const size_t Start = Text.find("http://");
			if (Start != std::string::npos)
			{
				Address = Text.substr(Start, Text.find_first_of("\r\n", Start) - Start);
			}
		}
		if (Output != nullptr)
		{
			std::fclose(Output);
		}
	}

	~FSpeechServerProcess()
	{
		if (ProcessId > 0)
		{
			kill(ProcessId, SIGTERM);
			waitpid(ProcessId, nullptr, 0);
		}
	}

	/** "http://127.0.0.1:<port>", or empty when the server did not start. */
	const std::string& GetAddress() const
	{
		return Address;
	}

private:
	pid_t ProcessId = -1;
	std::string Address;
};

class FVocalithEndToEndTest : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_FALSE(Server.GetAddress().empty()) << "vocalith-server did not start";
		Manage = FVocalithManage::Get();
		Manage->SetURL(FromUtf8(Server.GetAddress()));
	}

	void TearDown() override
	{
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Shutdown);
		FVocalithManage::Destroy();
	}

	template<typename RecordType>
	static bool WaitFor(const std::optional<RecordType>& Record)
	{
		return PumpUntil([&Record]()
			{
				return Record.has_value();
			},
			60.0);
	}

	FSpeechServerProcess Server;
	FVocalithManage* Manage = nullptr;
};

TEST_F(FVocalithEndToEndTest, SynthesizedSpeechIsRecognizedAndClassified)
{
	std::optional<FPaddleSpeechSynthesisResponse> Synthesis;
	Manage->SynthesisResponseDelegate.BindLambda([&](bool bSucceeded, int32 Status, const FPaddleSpeechSynthesisResponse& Response)
		{
			EXPECT_TRUE(bSucceeded);
			EXPECT_EQ(Status, 200);
			Synthesis = Response;
		});
	FPaddleSpeechSynthesisRequest SynthesisRequest;
	SynthesisRequest.Text = TEXT("hello world");
	ASSERT_TRUE(Manage->SpeechSynthesis(SynthesisRequest).IsValid());
	ASSERT_TRUE(WaitFor(Synthesis));
	ASSERT_TRUE(Synthesis->bSuccess) << ToUtf8(Synthesis->Message.Description);
	EXPECT_EQ(Synthesis->Code, 200);
	ASSERT_FALSE(Synthesis->Result.Audio.IsEmpty());
	EXPECT_GT(Synthesis->Result.SampleRate, 0);
	EXPECT_GT(Synthesis->Result.Duration, 0.0);

	std::optional<FPaddleSpeechRecognitionResponse> Recognition;
	Manage->RecognitionResponseDelegate.BindLambda([&](bool, int32, const FPaddleSpeechRecognitionResponse& Response)
		{
			Recognition = Response;
		});
	FPaddleSpeechRecognitionRequest RecognitionRequest;
	RecognitionRequest.Audio = Synthesis->Result.Audio;
	RecognitionRequest.SampleRate = Synthesis->Result.SampleRate;
	RecognitionRequest.Lang = TEXT("en_us");
	ASSERT_TRUE(Manage->SpeechRecognition(RecognitionRequest).IsValid());
	ASSERT_TRUE(WaitFor(Recognition));
	EXPECT_EQ(Recognition->Code, 200) << ToUtf8(Recognition->Message.Description);
	EXPECT_TRUE(Recognition->Result.Transcription.Contains(TEXT("hello"))) << ToUtf8(Recognition->Result.Transcription);

	std::optional<FPaddleSpeechClassificationResponse> Classification;
	Manage->ClassificationResponseDelegate.BindLambda([&](bool, int32, const FPaddleSpeechClassificationResponse& Response)
		{
			Classification = Response;
		});
	FPaddleSpeechClassificationRequest ClassificationRequest;
	ClassificationRequest.Audio = Synthesis->Result.Audio;
	ClassificationRequest.Topk = 2;
	ASSERT_TRUE(Manage->SpeechClassification(ClassificationRequest).IsValid());
	ASSERT_TRUE(WaitFor(Classification));
	EXPECT_EQ(Classification->Code, 200) << ToUtf8(Classification->Message.Description);
	EXPECT_EQ(Classification->Result.Topk, 2);
	EXPECT_EQ(Classification->Result.Results.Num(), 2);
}

TEST_F(FVocalithEndToEndTest, TextProcessingRestoresPunctuation)
{
	std::optional<FPaddleSpeechTextProcessingResponse> Text;
	Manage->TextProcessingResponseDelegate.BindLambda([&](bool, int32, const FPaddleSpeechTextProcessingResponse& Response)
		{
			Text = Response;
		});
	ASSERT_TRUE(Manage->TextProcessing(TEXT("hello world how are you")).IsValid());
	ASSERT_TRUE(WaitFor(Text));
	EXPECT_EQ(Text->Code, 200) << ToUtf8(Text->Message.Description);
	EXPECT_TRUE(Text->PuncText.StartsWith(TEXT("hello world how are you"), ESearchCase::IgnoreCase)) << ToUtf8(Text->PuncText);
	EXPECT_GT(Text->PuncText.Len(), int32(FCString::Strlen(TEXT("hello world how are you"))));
}

TEST_F(FVocalithEndToEndTest, StreamedSynthesisCompletesWithTheWholeBody)
{
	std::vector<std::pair<std::string, bool>> Calls;
	int32 FinalCode = 0;
	Manage->HTTPSynthesisStreamingResponseDelegate.BindLambda([&](int32 Code, const FString& Content, bool bComplete)
		{
			// Calls before the status line has arrived carry the code 0.
			FinalCode = Code;
			Calls.emplace_back(ToUtf8(Content), bComplete);
		});
	FPaddleSpeechSynthesisStreamingRequest Request;
	Request.Text = TEXT("This is a longer sentence. It is spoken in pieces.");
	ASSERT_TRUE(Manage->SpeechSynthesisByStreaming(Manage->URL, Request).IsValid());
	ASSERT_TRUE(PumpUntil([&]()
		{
			return !Calls.empty() && Calls.back().second;
		},
		60.0));

	EXPECT_EQ(FinalCode, 200);
	const std::string& Whole = Calls.back().first;
	EXPECT_FALSE(Whole.empty());
	EXPECT_EQ(Whole.size() % 4, 0u) << "the body is one Base64 text";
	for (size_t Index = 0; Index + 1 < Calls.size(); ++Index)
	{
		EXPECT_FALSE(Calls[Index].second);
		EXPECT_EQ(Whole.rfind(Calls[Index].first, 0), 0u);
	}
}
} // namespace
} // namespace VocalithTest
