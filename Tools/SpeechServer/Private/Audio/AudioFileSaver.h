#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace VocalithServer
{
/**
 * Saves synthesized audio inside Folder under the file name alone of RequestedPath (any
 * folders in it are dropped, so a client cannot write elsewhere). A name ending in "wav"
 * gets a WAV file, any other raw 16-bit PCM. The file appears whole or not at all.
 * On success OutFileName is the name used; on failure OutError says why.
 */
bool SaveAudioFile(const std::filesystem::path& Folder, std::string_view RequestedPath, std::span<const int16_t> Samples, int SampleRate, std::string& OutFileName, std::string& OutError);
} // namespace VocalithServer
