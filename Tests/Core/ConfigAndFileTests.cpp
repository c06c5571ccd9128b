#include "HAL/FileManager.h"
#include "LogCapture.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "StringPrinter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
/** A fresh project folder under the temporary folder, made the host's project while the test runs. */
class FTempProjectTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ProjectDir = std::filesystem::temp_directory_path() / ("VocalithCoreTests-" + std::string(FTCHARToUTF8(*FGuid::NewGuid().ToString()).Get()));
		std::filesystem::create_directories(ProjectDir / "Config");
		setenv("VOCALITH_PROJECT_DIR", ProjectDir.c_str(), 1);
		FConfigCacheIni::InitializeConfigSystem();
	}

	void TearDown() override
	{
		unsetenv("VOCALITH_PROJECT_DIR");
		FConfigCacheIni::InitializeConfigSystem();
		std::filesystem::remove_all(ProjectDir);
	}

	FString PathOf(const char* Relative) const
	{
		return FString((ProjectDir / Relative).c_str());
	}

	void WriteFile(const char* Relative, const char* Text) const
	{
		const std::string Bytes(Text);
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArrayView<const uint8>(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size())), *PathOf(Relative)));
	}

	std::filesystem::path ProjectDir;
};

TEST_F(FTempProjectTest, ReadsTheProjectsDefaultEngineIni)
{
	WriteFile("Config/DefaultEngine.ini",
		"; engine settings\r\n"
		"[/Script/Engine.RendererSettings]\r\n"
		"bEnabled=False\r\n"
		"\r\n"
		"[Voice]\r\n"
		"bEnabled=true\r\n"
		"bEnabled=false\r\n"
		"  SampleRate = 16000 \r\n"
		"+WavFile=\"Saved/Mic Input.wav\"\r\n"
		"Volume=0.75\r\n"
		"[Other]\r\n"
		"bYes=Yes\n"
		"bOne=1\n"
		"bOff=Off\n");

	EXPECT_TRUE(GEngineIni.Equals(PathOf("Config/DefaultEngine.ini")));
	bool bEnabled = false;
	EXPECT_TRUE(GConfig->GetBool(TEXT("Voice"), TEXT("bEnabled"), bEnabled, GEngineIni));
	EXPECT_TRUE(bEnabled);
	EXPECT_TRUE(GConfig->GetBool(TEXT("voice"), TEXT("BENABLED"), bEnabled, GEngineIni));
	int32 SampleRate = 0;
	EXPECT_TRUE(GConfig->GetInt(TEXT("Voice"), TEXT("SampleRate"), SampleRate, GEngineIni));
	EXPECT_EQ(SampleRate, 16000);
	FString WavFile;
	EXPECT_TRUE(GConfig->GetString(TEXT("Voice"), TEXT("WavFile"), WavFile, GEngineIni));
	EXPECT_TRUE(WavFile.Equals(TEXT("Saved/Mic Input.wav")));
	float Volume = 0.0f;
	EXPECT_TRUE(GConfig->GetFloat(TEXT("Voice"), TEXT("Volume"), Volume, GEngineIni));
	EXPECT_FLOAT_EQ(Volume, 0.75f);

	const struct
	{
		const TCHAR* Key;
		bool bExpected;
	} Booleans[] = {{TEXT("bYes"), true}, {TEXT("bOne"), true}, {TEXT("bOff"), false}};
	for (const auto& Boolean : Booleans)
	{
		bool bValue = !Boolean.bExpected;
		EXPECT_TRUE(GConfig->GetBool(TEXT("Other"), Boolean.Key, bValue, GEngineIni));
		EXPECT_EQ(bValue, Boolean.bExpected);
	}

	bool bUntouched = true;
	EXPECT_FALSE(GConfig->GetBool(TEXT("Voice"), TEXT("bMissing"), bUntouched, GEngineIni));
	EXPECT_FALSE(GConfig->GetBool(TEXT("Missing"), TEXT("bEnabled"), bUntouched, GEngineIni));
	EXPECT_TRUE(bUntouched);
}

TEST_F(FTempProjectTest, AMissingIniHasNoKeys)
{
	bool bEnabled = false;
	EXPECT_FALSE(GConfig->GetBool(TEXT("Voice"), TEXT("bEnabled"), bEnabled, GEngineIni));
}

TEST_F(FTempProjectTest, SavedFilesReplaceOldOnesAndLoadBack)
{
	const FString Filename = PathOf("Saved/Audio/clip_0.wav");
	TArray<uint8> Long;
	Long.Init(0xAB, 1000);
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Long, *Filename));
	const TArray<uint8> Short = {1, 2, 3};
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Short, *Filename));

	EXPECT_TRUE(IFileManager::Get().FileExists(*Filename));
	EXPECT_EQ(IFileManager::Get().FileSize(*Filename), 3);
	TArray<uint8> Loaded;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Loaded, *Filename));
	EXPECT_EQ(Loaded, Short);

	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Short, *Filename, &IFileManager::Get(), FILEWRITE_Append));
	EXPECT_EQ(IFileManager::Get().FileSize(*Filename), 6);
	EXPECT_FALSE(FFileHelper::SaveArrayToFile(Short, *Filename, &IFileManager::Get(), FILEWRITE_NoReplaceExisting));

	EXPECT_TRUE(IFileManager::Get().Delete(*Filename));
	EXPECT_FALSE(IFileManager::Get().FileExists(*Filename));
	EXPECT_FALSE(FFileHelper::LoadFileToArray(Loaded, *Filename));
}

TEST_F(FTempProjectTest, LoadingAFileThatCannotBeOpenedWarnsUnlessSilent)
{
	const FString Filename = PathOf("absent.wav");
	VocalithTest::FLogCapture Capture("LogStreaming");
	TArray<uint8> Loaded;
	EXPECT_FALSE(FFileHelper::LoadFileToArray(Loaded, *Filename));
	ASSERT_EQ(Capture.GetLines().size(), 1u);
	EXPECT_EQ(Capture.GetLines()[0].Verbosity, ELogVerbosity::Warning);
	EXPECT_NE(Capture.GetLines()[0].Message.find("absent.wav"), std::string::npos);

	Capture.Clear();
	EXPECT_FALSE(FFileHelper::LoadFileToArray(Loaded, *Filename, FILEREAD_Silent));
	EXPECT_TRUE(Capture.GetLines().empty());
}

TEST_F(FTempProjectTest, SavingFailsWhereNoFileCanBe)
{
	const TArray<uint8> Bytes = {1};
	// A folder stands where the file would go, and a file where a parent folder would.
	EXPECT_FALSE(FFileHelper::SaveArrayToFile(Bytes, *PathOf("Config")));
	WriteFile("Blocker", "x");
	EXPECT_FALSE(FFileHelper::SaveArrayToFile(Bytes, *PathOf("Blocker/inner.bin")));
}

TEST_F(FTempProjectTest, TextFilesRoundTripInEachEncoding)
{
	const FString Ascii(TEXT("plain text\n"));
	const FString Unicode(TEXT("na\u00efve \u4f60\u597d \U0001F600"));
	const struct
	{
		const FString& Text;
		FFileHelper::EEncodingOptions Encoding;
	} Cases[] = {
		{Ascii, FFileHelper::EEncodingOptions::AutoDetect},
		{Unicode, FFileHelper::EEncodingOptions::AutoDetect},
		{Unicode, FFileHelper::EEncodingOptions::ForceUnicode},
		{Unicode, FFileHelper::EEncodingOptions::ForceUTF8},
		{Unicode, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM},
	};
	const FString Filename = PathOf("text.txt");
	for (const auto& Case : Cases)
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Case.Text, *Filename, Case.Encoding));
		FString Loaded;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Filename));
		EXPECT_TRUE(Loaded.Equals(Case.Text)) << static_cast<int32>(Case.Encoding);
	}
}

TEST(FPaths, SplitsPathsIntoTheirParts)
{
	const FString Path(TEXT("Saved/Audio/clip_3.wav"));
	EXPECT_TRUE(FPaths::GetCleanFilename(Path).Equals(TEXT("clip_3.wav")));
	EXPECT_TRUE(FPaths::GetBaseFilename(Path).Equals(TEXT("clip_3")));
	EXPECT_TRUE(FPaths::GetExtension(Path).Equals(TEXT("wav")));
	EXPECT_TRUE(FPaths::GetExtension(Path, true).Equals(TEXT(".wav")));
	EXPECT_TRUE(FPaths::GetPath(Path).Equals(TEXT("Saved/Audio")));
	EXPECT_TRUE(FPaths::GetExtension(TEXT("dir.d/file")).IsEmpty());
	EXPECT_TRUE(FPaths::Combine(TEXT("a/"), FString(TEXT("/b")), TEXT("c")).Equals(TEXT("a/b/c")));
	EXPECT_TRUE(FPaths::ProjectDir().EndsWith(TEXT("/")));
}
} // namespace
