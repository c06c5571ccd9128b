#include "BlueprintEventRecorder.h"
#include "VocalithManage.h"
#include "VocalithSubSystem.h"

#include "Engine/GameInstance.h"
#include "UObject/Class.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
std::string ToUtf8(const FString& Text)
{
	return std::string(TCHAR_TO_UTF8(*Text));
}

/** "Type Name" per parameter; out parameters as "Type& Name", the return value last. */
std::vector<std::string> DescribeParameters(const UFunction* Function)
{
	std::vector<std::string> Parameters;
	for (TFieldIterator<FProperty> It(Function); It; ++It)
	{
		const bool bConstRef = It->HasAllPropertyFlags(CPF_ConstParm | CPF_ReferenceParm);
		const bool bOut = It->HasAnyPropertyFlags(CPF_OutParm) && !It->HasAnyPropertyFlags(CPF_ReturnParm);
		Parameters.push_back((bConstRef ? "const " : "") + ToUtf8(It->GetCPPType()) + (bConstRef || bOut ? "& " : " ") + ToUtf8(It->GetName()));
	}
	return Parameters;
}

const char* const Http = "PaddleSpeechSubSystem|Http";
const char* const HTTP = "PaddleSpeechSubSystem|HTTP";
const char* const Websocket = "PaddleSpeechSubSystem|Websocket";
const char* const Microphone = "PaddleSpeechSubSystem|Microphone";

struct FFunctionCase
{
	const char* Name;
	const char* Category;
	bool bPure;
	std::vector<std::string> Parameters;
};

// The Blueprint functions in declaration order, with their pins.
const FFunctionCase FunctionCases[] = {
	{"SetURL", Http, false, {"const FString& InURL"}},
	{"SetWebSocketURL", Websocket, false, {"const FString& InURL"}},
	{"CancelRequest", Http, false, {"const FGuid& InRequestID"}},
	{"IsValidRequest", Http, true, {"const FGuid& InRequestID", "bool ReturnValue"}},
	{"InitBindResponseDelegate", Http, false, {}},
	{"SpeechRecognition", HTTP, false, {"const FPaddleSpeechRecognitionRequest& InRequest", "FGuid ReturnValue"}},
	{"SpeechSynthesis", HTTP, false, {"const FPaddleSpeechSynthesisRequest& InRequest", "FGuid ReturnValue"}},
	{"SpeechClassification", HTTP, false, {"const FPaddleSpeechClassificationRequest& InRequest", "FGuid ReturnValue"}},
	{"TextProcessing", HTTP, false, {"const FString& InRequest", "FGuid ReturnValue"}},
	{"SpeechSynthesisByStreaming", HTTP, false, {"const FString& InURL", "const FPaddleSpeechSynthesisStreamingRequest& InRequest", "FGuid ReturnValue"}},
	{"StartSpeechRecognitionByStreaming", Websocket, false, {}},
	{"EndSpeechRecognitionByStreaming", Websocket, false, {}},
	{"GetCaptureDevices", Microphone, false, {"TArray<FVocalithCaptureDevice> ReturnValue"}},
	{"SetCaptureDevice", Microphone, false, {"const FString& InDeviceName"}},
	{"GetCaptureDevice", Microphone, true, {"FString ReturnValue"}},
	{"SetPushToTalkArmed", Microphone, false, {"bool bArmed", "bool ReturnValue"}},
	{"IsPushToTalkArmed", Microphone, true, {"bool ReturnValue"}},
	{"SetMicrophoneMuted", Microphone, false, {"bool bMuted"}},
	{"IsMicrophoneMuted", Microphone, true, {"bool ReturnValue"}},
	{"SetEndRecognitionOnSilence", Microphone, false, {"bool bEndOnSilence"}},
	{"IsEndingRecognitionOnSilence", Microphone, true, {"bool ReturnValue"}},
	{"WSStartSpeechSynthesis", Websocket, false, {"int32 InSpkId"}},
	{"WSSpeechSynthesis", Websocket, false, {"const FString& InSynthesisContent"}},
	{"WSEndSpeechSynthesis", Websocket, false, {}},
};

const std::vector<std::string> StreamingPins = {"int32 InCode", "const FString& InContent", "bool IsComplete"};

std::vector<std::string> ResponsePins(const char* Record, const char* Pin)
{
	return {"bool bSucceeded", "int32 InCode", std::string("const ") + Record + "& " + Pin};
}

struct FEventCase
{
	const char* Name;
	const char* DelegateType;
	std::vector<std::string> Parameters;
};

// The events in declaration order, with the pins of their delegate types: the seven of the results, the channels' ends, the final text, the microphone's, then the synthesis channel's refused texts.
const FEventCase EventCases[] = {
	{"OnPaddleSpeechSynthesisResponseDelegate", "FPaddleSpeechSynthesisResponseBPDelegate", ResponsePins("FPaddleSpeechSynthesisResponse", "OnPaddleSpeechSynthesisResponse")},
	{"OnPaddleSpeechRecognitionResponseDelegate", "FPaddleSpeechRecognitionResponseBPDelegate", ResponsePins("FPaddleSpeechRecognitionResponse", "OnPaddleSpeechRecognitionResponse")},
	{"OnPaddleSpeechClassificationResponseDelegate", "FPaddleSpeechClassificationResponseBPDelegate", ResponsePins("FPaddleSpeechClassificationResponse", "OnPaddleSpeechClassificationResponse")},
	{"OnPaddleSpeechTextProcessingResponseDelegate", "FPaddleSpeechTextProcessingResponseBPDelegate", ResponsePins("FPaddleSpeechTextProcessingResponse", "OnPaddleSpeechTextProcessingResponse")},
	{"OnPaddleSpeechRecognitionStreamingResponseDelegate", "FPaddleSpeechStreamingResponseBPDelegate", StreamingPins},
	{"OnPaddleSpeechSynthesisStreamingResponseDelegate", "FPaddleSpeechStreamingResponseBPDelegate", StreamingPins},
	{"OnHTTPPaddleSpeechSynthesisStreamingResponseDelegate", "FPaddleSpeechStreamingResponseBPDelegate", StreamingPins},
	{"OnStreamingChannelEnded", "FVocalithStreamingChannelEndedBPDelegate", {"EVocalithChannel Channel", "EVocalithChannelEnd End", "int32 CloseCode", "const FString& Reason"}},
	{"OnRecognitionFinalText", "FVocalithRecognitionFinalTextBPDelegate", {"const FString& Text"}},
	{"OnInputLevel", "FVocalithInputLevelBPDelegate", {"float Rms", "float Peak"}},
	{"OnSpeechStarted", "FVocalithSpeechActivityBPDelegate", {}},
	{"OnSpeechStopped", "FVocalithSpeechActivityBPDelegate", {}},
	{"OnSynthesisTextRefused", "FVocalithSynthesisTextRefusedBPDelegate", {"const FString& Text", "const FString& Message"}},
};
} // namespace

TEST(SubSystemReflection, FunctionsHaveTheirCategoriesNodeKindsAndPins)
{
	const UClass* Class = UVocalithSubSystem::StaticClass();
	EXPECT_EQ(Class->GetPathName(), TEXT("/Script/VocalithSubSystem.VocalithSubSystem"));
	EXPECT_EQ(Class->GetSuperClass(), UGameInstanceSubsystem::StaticClass());
	EXPECT_EQ(Class->GetMetaData(TEXT("BlueprintType")), TEXT("true"));

	std::vector<std::string> Names;
	for (TFieldIterator<UFunction> It(Class, EFieldIteratorFlags::ExcludeSuper); It; ++It)
	{
		Names.push_back(ToUtf8(It->GetName()));
	}
	ASSERT_EQ(Names.size(), std::size(FunctionCases));
	for (size_t Index = 0; Index < Names.size(); ++Index)
	{
		const FFunctionCase& Case = FunctionCases[Index];
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(Names[Index], Case.Name);
		const UFunction* Function = Class->FindFunctionByName(FName(UTF8_TO_TCHAR(Case.Name)));
		ASSERT_NE(Function, nullptr);
		EXPECT_EQ(ToUtf8(Function->GetMetaData(TEXT("Category"))), Case.Category);
		EXPECT_TRUE(Function->HasAllFunctionFlags(FUNC_BlueprintCallable | FUNC_Public));
		EXPECT_EQ(Function->HasAnyFunctionFlags(FUNC_BlueprintPure), Case.bPure);
		EXPECT_EQ(Function->HasAnyFunctionFlags(FUNC_Const), Case.bPure);
		EXPECT_FALSE(Function->HasAnyFunctionFlags(FUNC_Static));
		EXPECT_EQ(DescribeParameters(Function), Case.Parameters);
	}
}

TEST(SubSystemReflection, EventsAreAssignableWithTheirDelegateTypes)
{
	const UClass* Class = UVocalithSubSystem::StaticClass();
	size_t Index = 0;
	for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::ExcludeSuper); It; ++It, ++Index)
	{
		ASSERT_LT(Index, std::size(EventCases));
		const FEventCase& Case = EventCases[Index];
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(ToUtf8(It->GetName()), Case.Name);
		EXPECT_EQ(ToUtf8(It->GetCPPType()), Case.DelegateType);
		EXPECT_EQ(It->PropertyFlags, CPF_BlueprintAssignable);
		EXPECT_FALSE(It->HasMetaData(TEXT("Category")));
		const FMulticastDelegateProperty* Event = CastField<FMulticastDelegateProperty>(*It);
		ASSERT_NE(Event, nullptr);
		EXPECT_EQ(Event->SignatureFunction->GetPackageName(), TEXT("/Script/VocalithSubSystem"));
		EXPECT_EQ(DescribeParameters(Event->SignatureFunction), Case.Parameters);
	}
	EXPECT_EQ(Index, std::size(EventCases));
}

namespace
{
struct FRouteCase
{
	const char* ManagerDelegate;
	std::function<void(FVocalithManage&)> Fire;
	const char* Heard;
};

FPaddleSpeechSynthesisResponse SynthesisAnswer()
{
	FPaddleSpeechSynthesisResponse Answer;
	Answer.Result.Audio = TEXT("UklGRg==");
	return Answer;
}

FPaddleSpeechRecognitionResponse RecognitionAnswer()
{
	FPaddleSpeechRecognitionResponse Answer;
	Answer.Result.Transcription = TEXT("hello");
	return Answer;
}

FPaddleSpeechClassificationResponse ClassificationAnswer()
{
	FPaddleSpeechClassificationResponse Answer;
	FPaddleSpeechClassificationObjectResult Class;
	Class.ClassName = TEXT("speech");
	Answer.Result.Results.Add(Class);
	return Answer;
}

FPaddleSpeechTextProcessingResponse TextProcessingAnswer()
{
	FPaddleSpeechTextProcessingResponse Answer;
	Answer.PuncText = TEXT("Hi.");
	return Answer;
}

// Every manager delegate, in the manager's order, with distinct arguments, and what its event must hear.
const FRouteCase RouteCases[] = {
	{"SynthesisResponseDelegate", [](FVocalithManage& Manage)
		{
			Manage.SynthesisResponseDelegate.ExecuteIfBound(true, 200, SynthesisAnswer());
		},
		"Synthesis true 200 UklGRg=="},
	{"RecognitionResponseDelegate", [](FVocalithManage& Manage)
		{
			Manage.RecognitionResponseDelegate.ExecuteIfBound(false, 201, RecognitionAnswer());
		},
		"Recognition false 201 hello"},
	{"ClassificationResponseDelegate", [](FVocalithManage& Manage)
		{
			Manage.ClassificationResponseDelegate.ExecuteIfBound(true, 202, ClassificationAnswer());
		},
		"Classification true 202 speech"},
	{"TextProcessingResponseDelegate", [](FVocalithManage& Manage)
		{
			Manage.TextProcessingResponseDelegate.ExecuteIfBound(true, 203, TextProcessingAnswer());
		},
		"TextProcessing true 203 Hi."},
	{"HTTPSynthesisStreamingResponseDelegate", [](FVocalithManage& Manage)
		{
			Manage.HTTPSynthesisStreamingResponseDelegate.ExecuteIfBound(204, TEXT("http-audio"), false);
		},
		"HTTPSynthesisStreaming 204 http-audio false"},
	{"RecognitionStreamingResponseDelegate", [](FVocalithManage& Manage)
		{
			Manage.RecognitionStreamingResponseDelegate.ExecuteIfBound(205, TEXT("partial"), true);
		},
		"RecognitionStreaming 205 partial true"},
	{"SynthesisStreamingResponseDelegate", [](FVocalithManage& Manage)
		{
			Manage.SynthesisStreamingResponseDelegate.ExecuteIfBound(206, TEXT("ws-audio"), false);
		},
		"SynthesisStreaming 206 ws-audio false"},
	{"ChannelEndDelegate", [](FVocalithManage& Manage)
		{
			Manage.ChannelEndDelegate.Broadcast(EVocalithChannel::Synthesis, EVocalithChannelEnd::ClosedByServer, 1011, TEXT("overloaded"));
		},
		"ChannelEnded Synthesis ClosedByServer 1011 overloaded"},
	{"RecognitionFinalTextDelegate", [](FVocalithManage& Manage)
		{
			Manage.RecognitionFinalTextDelegate.Broadcast(TEXT("hello world"));
		},
		"FinalText hello world"},
	{"InputLevelDelegate", [](FVocalithManage& Manage)
		{
			Manage.InputLevelDelegate.Broadcast(FVocalithInputLevel{0.25f, 0.5f});
		},
		"InputLevel 0.250 0.500"},
	{"SpeechActivityDelegate (started)", [](FVocalithManage& Manage)
		{
			Manage.SpeechActivityDelegate.Broadcast(true);
		},
		"SpeechStarted"},
	{"SpeechActivityDelegate (stopped)", [](FVocalithManage& Manage)
		{
			Manage.SpeechActivityDelegate.Broadcast(false);
		},
		"SpeechStopped"},
	{"SynthesisTextRefusedDelegate", [](FVocalithManage& Manage)
		{
			Manage.SynthesisTextRefusedDelegate.Broadcast(TEXT("hola"), TEXT("no voice speaks it"));
		},
		"SynthesisTextRefused hola no voice speaks it"},
};

/** Game instances with their subsystems, each subsystem heard by a recorder. */
class SubSystemRouting : public testing::Test
{
protected:
	UVocalithSubSystem* StartGame(UBlueprintEventRecorder*& OutRecorder)
	{
		UGameInstance* GameInstance = NewObject<UGameInstance>();
		GameInstance->Init();
		GameInstances.Add(TWeakObjectPtr<UGameInstance>(GameInstance));
		UVocalithSubSystem* SubSystem = GameInstance->GetSubsystem<UVocalithSubSystem>();
		OutRecorder = NewObject<UBlueprintEventRecorder>();
		OutRecorder->Listen(SubSystem);
		Recorders.Add(OutRecorder);
		return SubSystem;
	}

	void TearDown() override
	{
		for (const TWeakObjectPtr<UGameInstance>& Weak : GameInstances)
		{
			if (UGameInstance* GameInstance = Weak.Get())
			{
				GameInstance->Shutdown();
				GameInstance->ConditionalBeginDestroy();
			}
		}
		for (UBlueprintEventRecorder* Recorder : Recorders)
		{
			Recorder->ConditionalBeginDestroy();
		}
	}

	/** Fires every manager delegate once; each must reach Expected's events alone. */
	void ExpectEveryResultReaches(UBlueprintEventRecorder* Expected)
	{
		for (const FRouteCase& Case : RouteCases)
		{
			SCOPED_TRACE(Case.ManagerDelegate);
			for (UBlueprintEventRecorder* Recorder : Recorders)
			{
				Recorder->Calls.Empty();
			}
			Case.Fire(*FVocalithManage::Get());
			for (UBlueprintEventRecorder* Recorder : Recorders)
			{
				if (Recorder == Expected)
				{
					ASSERT_EQ(Recorder->Calls.Num(), 1);
					EXPECT_EQ(ToUtf8(Recorder->Calls[0]), Case.Heard);
				}
				else
				{
					EXPECT_EQ(Recorder->Calls.Num(), 0);
				}
			}
		}
	}

	TArray<TWeakObjectPtr<UGameInstance>> GameInstances;
	TArray<UBlueprintEventRecorder*> Recorders;
};
} // namespace

TEST_F(SubSystemRouting, EveryManagerResultReachesItsOwnEventUnchanged)
{
	UBlueprintEventRecorder* Recorder = nullptr;
	UVocalithSubSystem* SubSystem = StartGame(Recorder);
	ASSERT_NE(SubSystem, nullptr);
	ExpectEveryResultReaches(Recorder);
}

TEST_F(SubSystemRouting, ResultsGoToTheInstanceConstructedLastUntilAnotherRebinds)
{
	UBlueprintEventRecorder* First = nullptr;
	UBlueprintEventRecorder* Second = nullptr;
	UVocalithSubSystem* FirstSubSystem = StartGame(First);
	StartGame(Second);
	ExpectEveryResultReaches(Second);

	FirstSubSystem->InitBindResponseDelegate();
	ExpectEveryResultReaches(First);
}

TEST_F(SubSystemRouting, ResultAfterShutdownReachesNobody)
{
	UBlueprintEventRecorder* Earlier = nullptr;
	UBlueprintEventRecorder* Bound = nullptr;
	StartGame(Earlier);
	StartGame(Bound);

	// The bound instance is destroyed with its game instance; late results must find nothing to call.
	UGameInstance* BoundGame = GameInstances.Last().Get();
	BoundGame->Shutdown();
	BoundGame->ConditionalBeginDestroy();
	ExpectEveryResultReaches(nullptr);

	GameInstances[0].Get()->Shutdown();
	ExpectEveryResultReaches(nullptr);
}

TEST_F(SubSystemRouting, UnknownRequestIdentifiersGetTheManagersAnswers)
{
	UBlueprintEventRecorder* Recorder = nullptr;
	UVocalithSubSystem* SubSystem = StartGame(Recorder);
	const FGuid Unknown(1, 2, 3, 4);
	EXPECT_FALSE(SubSystem->IsValidRequest(Unknown));
	SubSystem->CancelRequest(Unknown);
	EXPECT_FALSE(SubSystem->IsValidRequest(FGuid()));
	EXPECT_EQ(Recorder->Calls.Num(), 0);
}
