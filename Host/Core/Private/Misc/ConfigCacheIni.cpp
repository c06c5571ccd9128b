#include "Misc/ConfigCacheIni.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

namespace
{
FConfigCacheIni& GetConfigCache()
{
	static FConfigCacheIni Cache;
	return Cache;
}

FString UnquoteValue(const FString& Value)
{
	if (Value.Len() >= 2 && Value[0] == '"' && Value[Value.Len() - 1] == '"')
	{
		return Value.Mid(1, Value.Len() - 2);
	}
	return Value;
}

FConfigCacheIni::FConfigFile ParseConfigText(const FString& Text)
{
	FConfigCacheIni::FConfigFile File;
	TArray<FString> Lines;
	Text.ParseIntoArray(Lines, TEXT("\n"), true);
	FConfigCacheIni::FConfigSection* CurrentSection = nullptr;
	for (const FString& RawLine : Lines)
	{
		const FString Line = RawLine.TrimStartAndEnd();
		if (Line.IsEmpty() || Line[0] == ';' || Line[0] == '#')
		{
			continue;
		}
		if (Line[0] == '[' && Line[Line.Len() - 1] == ']')
		{
			CurrentSection = &File.FindOrAdd(Line.Mid(1, Line.Len() - 2).TrimStartAndEnd());
			continue;
		}
		FString Key;
		FString Value;
		if (!CurrentSection || !Line.Split(TEXT("="), &Key, &Value))
		{
			continue;
		}
		Key.TrimEndInline();
		if (!Key.IsEmpty() && (Key[0] == '+' || Key[0] == '.'))
		{
			Key.RemoveAt(0);
		}
		if (!Key.IsEmpty() && !CurrentSection->Contains(Key))
		{
			CurrentSection->Add(Key, UnquoteValue(Value.TrimStart()));
		}
	}
	return File;
}
} // namespace

FConfigCacheIni* GConfig = &GetConfigCache();
FString GEngineIni;
FString GGameIni;

namespace
{
// The engine sets up its configuration while starting; the host does so when the library loads.
const bool bConfigSystemInitialized = (FConfigCacheIni::InitializeConfigSystem(), true);
} // namespace

void FConfigCacheIni::InitializeConfigSystem()
{
	FConfigCacheIni& Cache = GetConfigCache();
	const std::lock_guard<std::mutex> Lock(Cache.Mutex);
	GEngineIni = FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini");
	GGameIni = FPaths::ProjectConfigDir() + TEXT("DefaultGame.ini");
	Cache.Files.Empty();
}

const FString* FConfigCacheIni::FindValue(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
{
	FConfigFile* File = Files.Find(Filename);
	if (!File)
	{
		FString Text;
		File = &Files.Add(Filename, FFileHelper::LoadFileToString(Text, *Filename) ? ParseConfigText(Text) : FConfigFile());
	}
	const FConfigSection* FoundSection = File->Find(Section);
	return FoundSection ? FoundSection->Find(Key) : nullptr;
}

bool FConfigCacheIni::GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename)
{
	const std::lock_guard<std::mutex> Lock(Mutex);
	const FString* Found = FindValue(Section, Key, Filename);
	if (Found)
	{
		Value = *Found;
	}
	return Found != nullptr;
}

bool FConfigCacheIni::GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::ToBool(*Text);
	return true;
}

bool FConfigCacheIni::GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atoi(*Text);
	return true;
}

bool FConfigCacheIni::GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atof(*Text);
	return true;
}

bool FConfigCacheIni::GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atod(*Text);
	return true;
}
