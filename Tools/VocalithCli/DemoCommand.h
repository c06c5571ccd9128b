#pragma once

#include <string>

/**
 * The newcomer's tour. Uses the server at InURL, or starts vocalith-server on a free port when
 * nothing answers there; then synthesizes a sentence, recognizes it back, classifies it,
 * punctuates the recognized text, streams a second sentence over HTTP, speaks two texts in real
 * time and recognizes the first WAV file in real time through the virtual microphone. Prints a
 * table of the steps and returns the exit status: 0 only when every step worked.
 */
int RunDemo(const std::string& InURL);
