# The plug-in's three modules, built from Source/ exactly as Unreal Build Tool would see them,
# against the host's engine modules. Dependencies follow each module's Build.cs.
set(PluginSource ${PROJECT_SOURCE_DIR}/Source)

if(EXISTS ${PluginSource}/Vocalith/Private)
	vocalith_add_module(Vocalith ROOT ${PluginSource}/Vocalith
		DEPENDS Core CoreUObject DeveloperSettings HTTP Json WebSockets
		PRIVATE_DEPENDS Voice)
endif()

if(EXISTS ${PluginSource}/VocalithSubSystem/Private)
	vocalith_add_module(VocalithSubSystem ROOT ${PluginSource}/VocalithSubSystem
		DEPENDS Core CoreUObject Engine Vocalith)
endif()

if(EXISTS ${PluginSource}/VocalithAudio/Private)
	vocalith_add_module(VocalithAudio ROOT ${PluginSource}/VocalithAudio
		DEPENDS Core CoreUObject Engine Vocalith VocalithSubSystem
		PRIVATE_DEPENDS HTTP Json)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/PluginBuildChecks.cmake)
vocalith_add_plugin_build_checks(Vocalith VocalithSubSystem VocalithAudio)
