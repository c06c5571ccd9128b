# Unreal Build Tool compiles a plug-in's modules as C++17 and, by default, as unity builds: it joins
# a module's sources, in path order, into unity files of about NumIncludedBytesPerUnityCPP bytes
# each, and the generated .gen.cpp files into unity files of their own. Its clang toolchains treat
# every warning as an error, shadowing and undefined macros among them, and Windows makes its
# "hides" warnings (C4456 to C4459) errors too. vocalith_add_plugin_build_checks checks the
# plug-in's modules once more that way, parsing them without generating code:
#   PluginCxx17  each source alone as C++17
#   PluginUnity  each module as path-ordered unity files, and once more in reverse path order, so
#                that a name one file leaves in scope meets the files after it in either order
# Both are built with the build's own compiler and, where the build's compiler is GCC and clang++
# is installed, with clang too: their shadowing checks do not cover the same cases (only clang sees
# a parameter hide a file-scope constant, only GCC a local hide a base class's member), and Windows
# sees both. Neither target is part of the default build; CI builds both.

# The size at which Unreal Build Tool starts a new unity file.
set(VOCALITH_UNITY_FILE_BYTES 393216 CACHE STRING "Bytes of source after which a unity file of the build checks ends")

# What Unreal Build Tool's clang toolchains report as errors, with -Wextra on top as everywhere
# in this build, and a module's defaults of no run-time type information and no exceptions, so
# that dynamic_cast, typeid, throw and try fail here as they would there. A flag the compiler does
# not know is left out.
set(VocalithBuildCheckFlags -Wall -Wextra -Werror -Wshadow -Wundef -Wdelete-non-virtual-dtor -Wsequence-point -fno-rtti -fno-exceptions)
# -Wshadow-all adds, for Windows' sake, a constructor's parameter hiding a member and a field
# hiding a base class's field.
set(VocalithClangOnlyFlags -Wshadow-all -Wenum-conversion -Wbitfield-enum-conversion)

include(CheckCXXCompilerFlag)

# vocalith_write_unity_files(<OutVar> <Folder> <Stem> <sources...>)
#
# Writes <Folder>/<Stem>.1.cpp, <Stem>.2.cpp, ... that #include the sources in the order given, a
# new file starting once one holds VOCALITH_UNITY_FILE_BYTES of source; sets <OutVar> to them.
# A file is rewritten only when its list changes, so a configure run recompiles nothing else.
function(vocalith_write_unity_files OutVar Folder Stem)
	set(UnityFiles "")
	set(Index 0)
	set(Content "")
	set(Bytes 0)
	foreach(Source IN LISTS ARGN)
		string(APPEND Content "#include \"${Source}\"\n")
		# A generated source does not exist yet at configure time; it counts for nothing.
		if(EXISTS ${Source})
			file(SIZE ${Source} SourceBytes)
			math(EXPR Bytes "${Bytes} + ${SourceBytes}")
		endif()
		if(Bytes GREATER_EQUAL VOCALITH_UNITY_FILE_BYTES)
			math(EXPR Index "${Index} + 1")
			file(CONFIGURE OUTPUT ${Folder}/${Stem}.${Index}.cpp CONTENT "${Content}" @ONLY)
			list(APPEND UnityFiles ${Folder}/${Stem}.${Index}.cpp)
			set(Content "")
			set(Bytes 0)
		endif()
	endforeach()
	if(NOT Content STREQUAL "")
		math(EXPR Index "${Index} + 1")
		file(CONFIGURE OUTPUT ${Folder}/${Stem}.${Index}.cpp CONTENT "${Content}" @ONLY)
		list(APPEND UnityFiles ${Folder}/${Stem}.${Index}.cpp)
	endif()
	set(${OutVar} ${UnityFiles} PARENT_SCOPE)
endfunction()

# vocalith_unity_sources(<OutVar> <Module> <Order>)
#
# The unity files of <Module> in <Order> (Forward or Reverse path order): its own sources first,
# then its generated ones, each group in files of its own.
function(vocalith_unity_sources OutVar Module Order)
	get_target_property(Sources ${Module} SOURCES)
	set(Own "")
	set(Generated "")
	foreach(Source IN LISTS Sources)
		if(Source MATCHES "\\.gen\\.cpp$")
			list(APPEND Generated ${Source})
		else()
			list(APPEND Own ${Source})
		endif()
	endforeach()
	set(UnityFiles "")
	foreach(Group IN ITEMS Own Generated)
		list(SORT ${Group} COMPARE STRING CASE INSENSITIVE)
		if(Order STREQUAL "Reverse")
			list(REVERSE ${Group})
		endif()
		set(Stem ${Module})
		if(Group STREQUAL "Generated")
			set(Stem ${Module}.gen)
		endif()
		vocalith_write_unity_files(GroupFiles ${CMAKE_BINARY_DIR}/Unity/${Order} ${Stem} ${${Group}})
		list(APPEND UnityFiles ${GroupFiles})
	endforeach()
	set(${OutVar} ${UnityFiles} PARENT_SCOPE)
endfunction()

# vocalith_add_syntax_check(<Check> <Module> <CompilerId> <sources...>)
#
# The target <Check> has the compiler CheckCompiler<CompilerId> parse and check each source, with
# <Module>'s include folders and definitions and the checks' flags CheckFlags<CompilerId> (both
# set by the caller), and generate no code: every warning the checks
# are for comes from the compiler's front end, and the plain build, which compiles the same
# sources with -Werror, already meets those that optimization finds. A stamp per source marks it
# checked.
function(vocalith_add_syntax_check Check Module CompilerId)
	set(Stamps "")
	set(Folder ${CMAKE_BINARY_DIR}/BuildChecks/${Check})
	foreach(Source IN LISTS ARGN)
		get_filename_component(Name ${Source} NAME)
		# Named after the whole path, as two folders of a module may hold sources of the same name.
		file(RELATIVE_PATH Relative ${CMAKE_SOURCE_DIR} ${Source})
		string(MAKE_C_IDENTIFIER ${Relative} StampName)
		set(Stamp ${Folder}/${StampName}.checked)
		add_custom_command(
			OUTPUT ${Stamp}
			COMMAND ${CheckCompiler${CompilerId}} -std=c++17 -fsyntax-only -fPIC ${CheckFlags${CompilerId}}
				"$<$<BOOL:$<TARGET_PROPERTY:${Module},INCLUDE_DIRECTORIES>>:-I$<JOIN:$<TARGET_PROPERTY:${Module},INCLUDE_DIRECTORIES>,;-I>>"
				"$<$<BOOL:$<TARGET_PROPERTY:${Module},COMPILE_DEFINITIONS>>:-D$<JOIN:$<TARGET_PROPERTY:${Module},COMPILE_DEFINITIONS>,;-D>>"
				-MD -MT ${Stamp} -MF ${Stamp}.d -c ${Source}
			COMMAND ${CMAKE_COMMAND} -E touch ${Stamp}
			DEPENDS ${Source}
			DEPFILE ${Stamp}.d
			COMMENT "Checking ${Name} with ${CompilerId}"
			COMMAND_EXPAND_LISTS
			VERBATIM)
		list(APPEND Stamps ${Stamp})
	endforeach()
	add_custom_target(${Check} DEPENDS ${Stamps})
	# The module's generated headers are written by its own build.
	add_dependencies(${Check} ${Module})
endfunction()

# The checks' flags that the given compiler knows, in <OutVar>.
function(vocalith_known_check_flags OutVar Compiler)
	set(Known "")
	foreach(Flag IN LISTS VocalithBuildCheckFlags VocalithClangOnlyFlags)
		string(MAKE_C_IDENTIFIER "VOCALITH_${Compiler}_KNOWS${Flag}" Result)
		if(Compiler STREQUAL "Clang" AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
			# CheckCXXCompilerFlag asks the build's compiler only.
			execute_process(COMMAND ${VOCALITH_CHECK_CLANG} -Werror ${Flag} -x c++ -fsyntax-only -
				INPUT_FILE /dev/null RESULT_VARIABLE Failed OUTPUT_QUIET ERROR_QUIET)
			if(NOT Failed)
				list(APPEND Known ${Flag})
			endif()
		else()
			check_cxx_compiler_flag(${Flag} ${Result})
			if(${Result})
				list(APPEND Known ${Flag})
			endif()
		endif()
	endforeach()
	set(${OutVar} ${Known} PARENT_SCOPE)
endfunction()

function(vocalith_add_plugin_build_checks)
	add_custom_target(PluginCxx17)
	add_custom_target(PluginUnity)

	set(Compilers ${CMAKE_CXX_COMPILER_ID})
	set(CheckCompiler${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER})
	vocalith_known_check_flags(CheckFlags${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_ID})
	if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
		find_program(VOCALITH_CHECK_CLANG clang++)
		if(VOCALITH_CHECK_CLANG)
			list(APPEND Compilers Clang)
			set(CheckCompilerClang ${VOCALITH_CHECK_CLANG})
			vocalith_known_check_flags(CheckFlagsClang Clang)
		endif()
	endif()

	foreach(Module IN LISTS ARGN)
		get_target_property(Sources ${Module} SOURCES)
		foreach(Compiler IN LISTS Compilers)
			# The build's own compiler's checks keep their first names.
			set(Suffix "")
			if(NOT Compiler STREQUAL CMAKE_CXX_COMPILER_ID)
				set(Suffix ${Compiler})
			endif()
			vocalith_add_syntax_check(${Module}Cxx17${Suffix}Check ${Module} ${Compiler} ${Sources})
			add_dependencies(PluginCxx17 ${Module}Cxx17${Suffix}Check)
			foreach(Order IN ITEMS Forward Reverse)
				vocalith_unity_sources(UnitySources ${Module} ${Order})
				vocalith_add_syntax_check(${Module}Unity${Order}${Suffix}Check ${Module} ${Compiler} ${UnitySources})
				add_dependencies(PluginUnity ${Module}Unity${Order}${Suffix}Check)
			endforeach()
		endforeach()
	endforeach()
endfunction()
