// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

using UnrealBuildTool;

public class VocalithSubSystem : ModuleRules
{
	public VocalithSubSystem(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = ModuleRules.PCHUsageMode.UseExplicitOrSharedPCHs;

		PublicDependencyModuleNames.AddRange(new string[]
		{
			"Core",
			"CoreUObject",
			"Engine",
			"Vocalith"
		});
	}
}
