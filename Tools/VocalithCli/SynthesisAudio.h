#pragma once

#include "CoreMinimal.h"
#include "CliExit.h"
#include "WavAudio.h"

#include <optional>
#include <string>
#include <variant>

/**
 * The audio of a synthesis answer, checked before anything is written: present, Base64, a WAV
 * file the program can read, with a header that agrees with its data. Otherwise the failure
 * (exit 1) that says the server's answer was unusable and why.
 */
std::variant<VocalithWire::FWavInfo, FCommandOutcome> CheckSynthesisAudio(const FString& InBase64);

/** The failure for an answer the server sent that cannot be used; InWhy says what is wrong with it. */
FCommandOutcome UnusableAnswer(const std::string& InWhy);
