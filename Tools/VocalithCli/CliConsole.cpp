#include "CliConsole.h"

#include <cstdio>

void FCliConsole::PrintLine(const std::string& InLine) const
{
	if (Mode == EMode::Text)
	{
		std::printf("%s\n", InLine.c_str());
		std::fflush(stdout);
	}
}

void FCliConsole::PrintJsonLine(const std::string& InJson) const
{
	std::printf("%s\n", InJson.c_str());
	std::fflush(stdout);
}
