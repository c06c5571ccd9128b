#pragma once

#include <string>
#include <vector>

/** What one run of the vocalith program printed and how it ended. */
struct FVocalithRun
{
	int ExitCode = -1;
	std::string Output;
	std::string Error;

	/** Standard output split into lines. */
	std::vector<std::string> GetOutputLines() const;
};

/** Runs the vocalith program that sits beside the test program with InArguments and waits for it. */
FVocalithRun RunVocalith(const std::vector<std::string>& InArguments);

/** A fresh folder for one test's files, under the temporary folder. */
std::string MakeTestFolder();

/** A port of 127.0.0.1 where nothing listens (bound, then released). */
int FindClosedPort();
