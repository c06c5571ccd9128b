# vocalith_add_plugin(<folder>)
#
# Builds the plug-in's modules from <folder>/Source exactly as Unreal Build Tool would see them,
# against the host's engine modules: one module per Source/<Name>/<Name>.Build.cs, whose
# dependency lists are read from that file, so that this build and the engine's cannot drift apart.
function(vocalith_add_plugin PluginDir)
	file(GLOB Rules CONFIGURE_DEPENDS ${PluginDir}/Source/*/*.Build.cs)
	foreach(Rule IN LISTS Rules)
		get_filename_component(Root ${Rule} DIRECTORY)
		get_filename_component(Name ${Root} NAME)
		vocalith_read_build_rules(${Rule})
		vocalith_add_module(${Name} ROOT ${Root}
			DEPENDS ${PublicDependencyModuleNames}
			PRIVATE_DEPENDS ${PrivateDependencyModuleNames}
			PRIVATE_INCLUDE_MODULES ${PrivateIncludePathModuleNames}
			RUNTIME_MODULES ${DynamicallyLoadedModuleNames})
	endforeach()
endfunction()

# vocalith_read_build_rules(<file>)
#
# Sets, in the caller's scope, one list per module list of a Build.cs that the build knows
# (PublicDependencyModuleNames, PrivateDependencyModuleNames, PrivateIncludePathModuleNames,
# DynamicallyLoadedModuleNames) from its Add("Name") and AddRange(new string[] { ... }) calls.
# Any other module list is an error: the build would not follow it. Calls inside an
# "if (Target.Platform == ...) { ... }" block that does not name Linux are another platform's.
function(vocalith_read_build_rules Rule)
	set(Known PublicDependencyModuleNames PrivateDependencyModuleNames PrivateIncludePathModuleNames DynamicallyLoadedModuleNames)
	foreach(List IN LISTS Known)
		set(${List} "")
	endforeach()
	# A change to the rules configures the build again.
	set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${Rule})
	file(READ ${Rule} Text)
	# Statements' semicolons would split the blocks below as CMake lists; the calls do not need them.
	string(REPLACE ";" "\n" Text "${Text}")
	string(REGEX MATCHALL "if[ \t]*\\([ \t]*Target\\.Platform[^{]*[{][^}]*[}]" PlatformBlocks "${Text}")
	foreach(Block IN LISTS PlatformBlocks)
		if(NOT Block MATCHES "UnrealTargetPlatform\\.Linux")
			string(REPLACE "${Block}" "" Text "${Text}")
		endif()
	endforeach()
	string(REGEX MATCHALL "[A-Za-z]+ModuleNames\\.Add(Range)?\\([^)]*\\)" Calls "${Text}")
	foreach(Call IN LISTS Calls)
		string(REGEX REPLACE "^([A-Za-z]+ModuleNames).*" "\\1" List "${Call}")
		if(NOT List IN_LIST Known)
			message(FATAL_ERROR "${Rule}: the build does not follow ${List}")
		endif()
		string(REGEX MATCHALL "\"[A-Za-z0-9_]+\"" Quoted "${Call}")
		string(REPLACE "\"" "" Names "${Quoted}")
		list(APPEND ${List} ${Names})
	endforeach()
	foreach(List IN LISTS Known)
		set(${List} ${${List}} PARENT_SCOPE)
	endforeach()
endfunction()
