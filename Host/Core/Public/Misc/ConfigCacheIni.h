#pragma once

#include "CoreTypes.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"

#include <mutex>

/**
 * Settings read from .ini files: "[Section]" lines open sections, "Key=Value" lines set keys,
 * and lines starting with ';' or '#' are comments. Section and key names ignore case. A key
 * that appears more than once keeps its first value; the array prefixes '+' and '.' are read as
 * plain keys. Each file is read once, on its first use; a missing file has no keys.
 */
class CORE_API FConfigCacheIni
{
public:
	using FConfigSection = TMap<FString, FString>;
	using FConfigFile = TMap<FString, FConfigSection>;

	/** True with the value if the key exists; otherwise Value is left as it was. */
	bool GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename);

	/** "true", "yes", "on" (any case) and non-zero numbers are true. */
	bool GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename);
	bool GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename);
	bool GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename);
	bool GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename);

	/**
	 * Points GEngineIni and GGameIni at the project's Config/DefaultEngine.ini and
	 * Config/DefaultGame.ini (see FPaths::ProjectDir) and forgets every file read so far. It runs when the library loads; call it again after changing
	 * the project folder, for example in a test.
	 */
	static void InitializeConfigSystem();

private:
	const FString* FindValue(const TCHAR* Section, const TCHAR* Key, const FString& Filename);

	std::mutex Mutex;
	TMap<FString, FConfigFile> Files;
};

/** The process-wide settings. */
extern CORE_API FConfigCacheIni* GConfig;

/** The file name under which GConfig finds the engine settings. */
extern CORE_API FString GEngineIni;

/** The file name under which GConfig finds the game's settings, those of config=Game classes among them. */
extern CORE_API FString GGameIni;
