// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

using UnrealBuildTool;

public class VocalithAudio : ModuleRules
{
	public VocalithAudio(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = ModuleRules.PCHUsageMode.UseExplicitOrSharedPCHs;

		PublicDependencyModuleNames.AddRange(new string[]
		{
			"Core",
			"CoreUObject",
			"Engine",
			"Vocalith",
			"VocalithSubSystem"
		});

		// The speech stream asks the server for its sample rate.
		PrivateDependencyModuleNames.AddRange(new string[]
		{
			"HTTP",
			"Json"
		});
	}
}
