# Unreal Build Tool compiles a plug-in's modules as C++17 and, by default, as unity builds (every
# source of a module in one translation unit). vocalith_add_plugin_build_checks compiles the
# plug-in's modules once more in both forms, objects only: the target PluginCxx17 builds each
# source alone as C++17, PluginUnity builds each module as one C++17 unity source. Neither is part
# of the default build; CI builds both.
function(vocalith_add_plugin_build_checks)
	add_custom_target(PluginCxx17)
	add_custom_target(PluginUnity)
	foreach(Module IN LISTS ARGN)
		get_target_property(Sources ${Module} SOURCES)
		foreach(Form IN ITEMS Cxx17 Unity)
			set(Check ${Module}${Form}Check)
			add_library(${Check} OBJECT EXCLUDE_FROM_ALL ${Sources})
			# The module's include folders and definitions, with those of the modules it depends on.
			target_include_directories(${Check} PRIVATE $<TARGET_PROPERTY:${Module},INCLUDE_DIRECTORIES>)
			target_compile_definitions(${Check} PRIVATE $<TARGET_PROPERTY:${Module},COMPILE_DEFINITIONS>)
			add_dependencies(${Check} ${Module})
			set_target_properties(${Check} PROPERTIES CXX_STANDARD 17)
			if(Form STREQUAL "Unity")
				set_target_properties(${Check} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
			endif()
			add_dependencies(Plugin${Form} ${Check})
		endforeach()
	endforeach()
endfunction()
